// binimg binarize and the threshold options every subcommand takes, end to end.
#include <gtest/gtest.h>

#include <string>

#include "binimg/image_file.h"
#include "binimg/thin.h"
#include "binimg/threshold.h"
#include "e2e.h"
#include "images.h"

namespace {

using e2e::Case;
// Closes the expected standard error of the two refused command lines below, both of which end
// with status 2.
const std::string kUsage = "Run with --help for more information.\n";

// Dark strokes on paper lit from one side: grey 60 ink on paper from 110 (left) to 250 (right).
binimg::GreyImage uneven_page() {
  binimg::GreyImage page;
  page.width = 60;
  page.height = 40;
  page.maxval = 255;
  page.allocate();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool ink = x % 12 == 3 || x % 12 == 4 || y == 20;
      // The product is taken before the division, so the paper climbs in small steps: 110 at x 0,
      // 250 at x 59. Ink is half the paper at its column. On row 20 that makes ink 125 at the
      // right edge, lighter than the bare paper of 110 at the left, so no single grey value parts
      // ink from paper.
      const int paper = 110 + 140 * x / 59;
      page.grey8[static_cast<std::size_t>(y * 60 + x)] =
          static_cast<std::uint8_t>(ink ? paper / 2 : paper);
    }
  }
  return page;
}

// Reads grey8 alone, so it suits images that keep one byte a pixel there, as uneven_page does. The
// bytes go over unscaled.
std::string pgm_of(const binimg::GreyImage& image) {
  std::string pixels(image.grey8.begin(), image.grey8.end());
  return e2e::pgm(image.width, image.height, pixels);
}

TEST(BinimgBinarize, EveryMethodGivesTheLibrarysPixels) {
  const binimg::GreyImage page = uneven_page();
  // Takes the expected bytes from the library itself, so the cases compare the command with the
  // library rather than with stored pixels. The command lines pass no invert option, so a match
  // also pins dark ink as the default foreground.
  const auto with = [&](binimg::ThresholdMethod method, int window, double offset) {
    binimg::Threshold t;
    t.method = method;
    t.invert = true;
    t.window = window;
    t.offset = offset;
    return binimg_test::file_of(binimg::binarize(page, t), binimg::ImageFormat::pgm);
  };
  const std::string sauvola = with(binimg::ThresholdMethod::sauvola, 25, 0);
  // A global threshold cannot follow the light: the two differ.
  ASSERT_NE(sauvola, with(binimg::ThresholdMethod::otsu, 15, 0));
  // Only the method and invert are set; window and offset keep the library's defaults, since the
  // thin command line names neither.
  binimg::Threshold otsu;
  otsu.method = binimg::ThresholdMethod::otsu;
  otsu.invert = true;
  // The option is spelled -t in some rows and --threshold in another, and goes to binarize, thin
  // and label, so a change to the shared parsing shows up here. A near miss such as otsu2 is
  // refused, not matched by its beginning, and an even window is refused too. Both refusals must
  // leave no out.pgm behind.
  const std::vector<Case> cases = {
      {.name = "sauvola",
       .args = {"binarize", "-t", "sauvola", "-w", "25", "-i", "in.pgm", "-o", "out.pgm"},
       .inputs = {{"in.pgm", pgm_of(page)}},
       .outputs = {{"out.pgm", sauvola}},
       .err = ""},
      {.name = "adaptive_mean",
       .args = {"binarize", "-t", "adaptive-mean", "--window", "9", "--offset", "4", "-i", "in.pgm",
                "-o", "out.pgm"},
       .inputs = {{"in.pgm", pgm_of(page)}},
       .outputs = {{"out.pgm", with(binimg::ThresholdMethod::adaptive_mean, 9, 4)}},
       .err = ""},
      {.name = "thin_after_otsu",
       .args = {"thin", "--threshold", "otsu", "-i", "in.pgm", "-o", "out.pgm"},
       .inputs = {{"in.pgm", pgm_of(page)}},
       .outputs = {{"out.pgm", binimg_test::file_of(binimg::thin(binimg::binarize(page, otsu)),
                                                    binimg::ImageFormat::pgm)}},
       .err = ""},
      {.name = "unknown_method",
       .args = {"binarize", "-t", "otsu2", "in.pgm", "-o", "out.pgm"},
       .inputs = {{"in.pgm", pgm_of(page)}},
       .status = 2,
       .absent = {"out.pgm"},
       .err = "binimg binarize: --threshold otsu2: give a grey value (0 to 65535), a percentage "
              "(0% to 100%) or a method (otsu, li, yen, triangle, isodata, mean, sauvola, "
              "niblack, adaptive-mean, adaptive-gaussian)\n" +
              kUsage},
      {.name = "even_window",
       .args = {"label", "-t", "sauvola", "-w", "10", "in.pgm", "-o", "out.pgm"},
       .inputs = {{"in.pgm", pgm_of(page)}},
       .status = 2,
       .absent = {"out.pgm"},
       .err = "--window: give an odd size of 3 or more\n" + kUsage},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

}  // namespace
