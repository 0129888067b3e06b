// Which non-zero values an image holds, and the two-valued pass that turns a picture into 0/255
// and back: the passes over a whole picture that a caller outside the suite's 0/255 adds to a
// threaded call, so they share its threads.
#include "binimg/pixel_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "parallel.h"
#include "rotate_internal.h"
#include "simd.h"

namespace binimg {

namespace {

// Bands of about 256 KiB: many more than threads on a large picture, so that a thread slowed by
// the machine's other work leaves its share to the others.
std::int64_t band_rows(int width) {
  return std::max<std::int64_t>(1, (std::int64_t{1} << 18) / width);
}

// The answer for rows [top, end), stopping once another band has seen two values.
NonzeroValues band_values(ConstImageView image, int top, int end,
                          const std::atomic<bool>& several_seen) {
  NonzeroValues found;
  for (int y = top; y < end && !several_seen.load(std::memory_order_relaxed); ++y) {
    const std::uint8_t* from = image.row(y);
    const std::uint8_t* const row_end = from + image.width();
    if (found.value == 0) {
      from = simd::first_other(from, row_end, 0);
      if (from == row_end) {
        continue;
      }
      found.value = *from;
    }
    if (simd::first_other(from, row_end, found.value) != row_end) {
      found.several = true;
      return found;
    }
  }
  return found;
}

}  // namespace

NonzeroValues nonzero_values(ConstImageView image, Threads threads) {
  if (image.empty()) {
    return {};
  }
  const std::int64_t rows = band_rows(image.width());
  const std::int64_t bands = (image.height() + rows - 1) / rows;
  std::vector<NonzeroValues> found(static_cast<std::size_t>(bands));
  std::atomic<bool> several_seen{false};
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    const auto top = static_cast<int>(band * rows);
    const auto end = static_cast<int>(std::min<std::int64_t>(image.height(), top + rows));
    NonzeroValues& mine = found[static_cast<std::size_t>(band)];
    mine = band_values(image, top, end, several_seen);
    if (mine.several) {
      several_seen = true;
    }
  });
  // The bands in raster order; a band stopped early leaves `several` true elsewhere.
  NonzeroValues all;
  for (const NonzeroValues& band : found) {
    if (band.several || (band.value != 0 && all.value != 0 && band.value != all.value)) {
      return {0, true};
    }
    all.value = all.value != 0 ? all.value : band.value;
  }
  return all;
}

void select_into(ConstImageView source, ImageView target, std::uint8_t value, std::uint8_t if_equal,
                 std::uint8_t otherwise, Threads threads) {
  require_same_size("select_into", source, target);
  if (source.data() != target.data() || source.stride() != target.stride()) {
    require_apart("select_into", source, target);
  }
  if (source.empty()) {
    return;
  }
  const std::int64_t rows = band_rows(source.width());
  detail::run_pieces(threads, (source.height() + rows - 1) / rows, [&](std::int64_t band, int) {
    const auto top = static_cast<int>(band * rows);
    const auto end = static_cast<int>(std::min<std::int64_t>(source.height(), top + rows));
    for (int y = top; y < end; ++y) {
      simd::select_bytes(source.row(y), target.row(y), source.width(), value, if_equal, otherwise);
    }
  });
}

}  // namespace binimg
