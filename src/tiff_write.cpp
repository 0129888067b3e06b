// The TIFF writer, over libtiff: one page encoded in memory, then written out in one piece
// (libtiff seeks back to link the directory, which a pipe cannot do).

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "image_file_internal.h"
#include "tiff_memory.h"

namespace binimg::detail {

void encode_tiff(std::FILE* out, const void* rows, std::size_t row_bytes, int width, int height,
                 int bits, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  TiffMemory memory;
  memory.output = &bytes;
  {
    const TiffHandle handle = open_tiff(memory, name, "w");
    if (!handle) {
      refuse(name, std::string("TIFF: ") + memory.error);
    }
    TIFF* const tif = handle.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (bits == 1) {
      // A fax page: 1 is black, Group 4, one strip.
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    } else {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    const auto* const data = static_cast<const std::uint8_t*>(rows);
    // The predictor differences the row in place, so libtiff gets a copy of each.
    std::vector<std::uint8_t> row(row_bytes);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* const source = data + static_cast<std::size_t>(y) * row_bytes;
      std::copy(source, source + row_bytes, row.begin());
      if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
        refuse(name, std::string("TIFF: ") + memory.error);
      }
    }
    if (TIFFWriteDirectory(tif) == 0) {
      refuse(name, std::string("TIFF: ") + memory.error);
    }
  }
  if (memory.error[0] != '\0') {
    refuse(name, std::string("TIFF: ") + memory.error);
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    throw Error("cannot write " + name + ": " +
                std::generic_category().message(errno == 0 ? EIO : errno));
  }
}

}  // namespace binimg::detail
