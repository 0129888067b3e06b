// The TIFF and JPEG readers on any bytes: each decodes to a grey image whose samples stay within
// its maxval and whose size matches its values, or is refused with binimg::Error; what it
// decodes thresholds (Otsu and Sauvola) to 0 and 255 only. The first byte picks the page and
// whether the rest is taken as it is or after a TIFF (either byte order) or JPEG signature, so
// that the fuzzer spends its time inside the decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "binimg/image_file.h"
#include "binimg/threshold.h"

namespace {

void check_binary(const binimg::Image& binary) {
  for (int y = 0; y < binary.height(); ++y) {
    for (int x = 0; x < binary.width(); ++x) {
      if (binary[y][x] != 0 && binary[y][x] != 255) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  static constexpr std::uint8_t kSignatures[3][4] = {
      {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {0xFF, 0xD8, 0xFF, 0xE0}};
  const unsigned choice = data[0] % 4;
  std::vector<std::uint8_t> bytes;
  if (choice < 3) {
    bytes.assign(kSignatures[choice], kSignatures[choice] + 4);
  }
  bytes.insert(bytes.end(), data + 1, data + size);
  binimg::ReadOptions options;
  options.index = (data[0] / 4) % 3;
  options.max_pixels = std::uint64_t{1} << 20;  // a fuzzer's page, not a poster
  binimg::GreyImage grey;
  try {
    grey = binimg::decode_grey(bytes, "fuzz", options);
  } catch (const binimg::Error&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const auto pixels = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
  if (grey.width <= 0 || grey.height <= 0 || grey.maxval < 1 || grey.maxval > 65535 ||
      grey.pixels() != pixels || (grey.narrow() ? !grey.grey16.empty() : !grey.grey8.empty()) ||
      (!grey.alpha.empty() && grey.alpha.size() != pixels)) {
    std::abort();
  }
  for (const std::uint16_t v : grey.values()) {
    if (v > grey.maxval) {
      std::abort();
    }
  }
  binimg::Threshold otsu;
  otsu.method = binimg::ThresholdMethod::otsu;
  check_binary(binimg::binarize(grey, otsu));
  binimg::Threshold sauvola;
  sauvola.method = binimg::ThresholdMethod::sauvola;
  sauvola.window = 3 + 2 * (data[0] % 5);
  check_binary(binimg::binarize(grey, sauvola));
  return 0;
}
