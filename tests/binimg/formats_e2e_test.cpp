// binimg on TIFF and JPEG files end to end: a Group 4 page out, every page of a TIFF in a batch,
// damaged files refused with their names and nothing written.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>

#include "binimg/image_file.h"
#include "e2e.h"

namespace {

namespace fs = std::filesystem;

// Three 8-bit grey pages of 6 x 4: page p is all 60 p + 20 but its first pixel, 250.
void write_pages(const fs::path& path) {
  // The ASSERT macros need a function that returns void, and a failure in one leaves only
  // write_pages, not the test that called it.
  TIFF* const tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (int page = 0; page < 3; ++page) {
    // The tags belong to one page: TIFFWriteDirectory starts the next with fresh ones, so they are
    // set again on each pass, before the first row is written.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    for (std::uint32_t y = 0; y < 4; ++y) {
      std::uint8_t row[6];
      for (int x = 0; x < 6; ++x) {
        row[x] = static_cast<std::uint8_t>(x == 0 && y == 0 ? 250 : 60 * page + 20);
      }
      ASSERT_GE(TIFFWriteScanline(tif, row, y, 0), 0);
    }
    // Ends the page and links it into the file; without it the next pass would go on in the same
    // directory.
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  // Flushes and closes the file, which must happen before the command or scratch.read opens it.
  TIFFClose(tif);
}

TEST(BinimgTiff, EveryPageOfABatchAndGroup4Out) {
  const e2e::Scratch scratch;
  write_pages(scratch.path() / "scan.tif");
  fs::create_directory(scratch.path() / "out");
  // The pages are 20, 80 and 140, so 128 leaves only the last one light; the first pixel, 250, is
  // light on each.
  const e2e::Result all = e2e::run(
      "binimg", {"binarize", "-t", "128", "--all-pages", "scan.tif", "-O", "out", "-f", "tif"}, "",
      scratch.path());
  ASSERT_EQ(all.status, 0) << all.err;
  for (int page = 0; page < 3; ++page) {
    const binimg::GreyImage image = binimg::read_grey(
        (scratch.path() / "out" / ("scan-" + std::to_string(page) + ".tif")).string());
    // Group 4 reads back as PBM does: white 1. Page 2 (140) is light, the rest dark.
    ASSERT_EQ(image.maxval, 1U);
    EXPECT_EQ(image.at(0), 1);
    EXPECT_EQ(image.at(1), page == 2 ? 1 : 0);
  }
  const e2e::Result one =
      e2e::run("binimg", {"binarize", "-t", "100", "--index", "2", "scan.tif", "-o", "p2.pbm"}, "",
               scratch.path());
  ASSERT_EQ(one.status, 0) << one.err;
  const binimg::GreyImage p2 = binimg::read_grey((scratch.path() / "p2.pbm").string());
  EXPECT_EQ(p2.at(1), 1);  // 140 >= 100
  // Pages count from 0, so 3 is the first index past the end. That depends on the file and gives
  // status 1, while --all-pages with a single -o name is a usage error with status 2.
  const e2e::Result past = e2e::run(
      "binimg", {"binarize", "--index", "3", "scan.tif", "-o", "p3.pgm"}, "", scratch.path());
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "binimg binarize: scan.tif: image 3 not found: the file holds 3\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "p3.pgm"));
  const e2e::Result usage = e2e::run(
      "binimg", {"binarize", "--all-pages", "scan.tif", "-o", "x.pgm"}, "", scratch.path());
  EXPECT_EQ(usage.status, 2);
}

TEST(BinimgTiff, DamagedTiffAndJpegAreRefusedAndNothingIsWritten) {
  const e2e::Scratch scratch;
  write_pages(scratch.path() / "scan.tif");
  const std::string whole = scratch.read("scan.tif");
  // The first third keeps the TIFF header, so the file is still known as a TIFF and the reading
  // fails later.
  scratch.write("cut.tif", whole.substr(0, whole.size() / 3));
  // The length 11 is needed because the literal holds a zero byte as its fifth; without it the
  // string would end there. The bytes open a JPEG file, and what follows them is no valid JPEG
  // data.
  scratch.write("bad.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + "garbage");
  for (const char* name : {"cut.tif", "bad.jpg"}) {
    const e2e::Result result =
        e2e::run("binimg", {"thin", name, "-o", "out.png"}, "", scratch.path());
    EXPECT_EQ(result.status, 1) << name;
    // rfind from position 0 tests the beginning only: the message must name the subcommand and the
    // file, while the reason after them is left open.
    EXPECT_EQ(result.err.rfind(std::string("binimg thin: ") + name + ": ", 0), 0U) << result.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "out.png")) << name;
  }
}

}  // namespace
