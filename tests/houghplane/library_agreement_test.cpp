// The library against houghplane and linedraw: the raw and the peaks-only planes, the peak list
// and the drawings the programs write for the same pictures, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_lines.h"
#include "e2e.h"
#include "raw_images.h"
#include "segment_images.h"

namespace {

using test_raw::image_of;

std::string pgm_of(binimg::ConstImageView image) {
  return e2e::pgm(image.width(), image.height(), test_raw::bytes_of(image));
}

binimg::Image peak_plane(binimg::ConstImageView image) {
  return binimg::hough_peak_plane(image, binimg::hough_votes(image)).plane;
}

// The library's planes, peak list and drawings against what houghplane and linedraw write for
// the same pictures.
TEST(HoughAgreement, PlanesListsAndDrawingsAreThoseOfThePrograms) {
  for (const segments::Picture& p : segments::pictures()) {
    SCOPED_TRACE(p.name);
    const std::string pixels = segments::pixels(p);
    const binimg::Image image = image_of(p.width, p.height, pixels);
    e2e::Scratch scratch;
    scratch.write("in.pgm", e2e::pgm(p.width, p.height, pixels));

    ASSERT_EQ(e2e::run("houghplane", {"in.pgm", "raw"}, "", scratch.path()).status, 0);
    EXPECT_EQ(pgm_of(binimg::hough_raw_plane(binimg::hough_votes(image))),
              scratch.read("HoughPlane.pgm"));
    ASSERT_EQ(e2e::run("houghplane", {"in.pgm"}, "", scratch.path()).status, 0);
    const binimg::Image plane = peak_plane(image);
    EXPECT_EQ(pgm_of(plane), scratch.read("HoughPlane.pgm"));

    // The raw plane has every kind of cell value; linedraw lists 100 of its many peaks.
    for (const char* mode : {"peaks", "raw"}) {
      SCOPED_TRACE(mode);
      const std::vector<std::string> args = mode[0] == 'r'
                                                ? std::vector<std::string>{"in.pgm", "raw"}
                                                : std::vector<std::string>{"in.pgm"};
      ASSERT_EQ(e2e::run("houghplane", args, "", scratch.path()).status, 0);
      ASSERT_EQ(e2e::run("linedraw", {"in.pgm", "HoughPlane.pgm"}, "", scratch.path()).status, 0);
      const binimg::Image written =
          mode[0] == 'r' ? binimg::hough_raw_plane(binimg::hough_votes(image)) : plane.clone();
      const std::vector<binimg::Peak> peaks = binimg::hough_list_peaks(written, 100);
      std::string list = std::to_string(peaks.size()) + ", \n";
      for (const binimg::Peak& k : peaks) {
        list += std::to_string(k.rho_index) + " " + std::to_string(k.theta_index) + " " +
                std::to_string(k.votes) + " \n";
      }
      EXPECT_EQ(list, scratch.read("Hough_R.txt"));
      binimg::Image lines(p.width, p.height);
      binimg::hough_draw_lines(written, lines);
      EXPECT_EQ(pgm_of(lines), scratch.read("Hough.pgm"));
    }
  }
}

}  // namespace
