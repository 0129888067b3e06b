// houghplane end to end: transcripts and "HoughPlane.pgm" byte for byte, and the round trip
// through linedraw on images of known segments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "segment_images.h"
#include "transcripts.h"

namespace {

using e2e::Case;

// Runs houghplane, and at the end linedraw, in scratch directories and compares what they print
// and write with text and images built here from known pixels. An expected transcript is joined in
// print order: the argument echo, the lines for reading the image, report, then the lines for
// writing the plane. The last test has no fixed bytes; it feeds houghplane's plane to linedraw and
// checks the peaks and drawn pixels against the segments' geometry.
const std::string kEcho = "load_file_name=in.pgm,in.pgm=argv[1]";

std::string report(int width, int height, int white, const char* step, int strongest, int kept,
                   bool raw) {
  return "houghplane: image " + std::to_string(width) + " x " + std::to_string(height) +
         ", white pixels " + std::to_string(white) + ", theta-rho plane 360 x 720\nrho step " +
         step + " pixels, theta step 0.5 degrees\nstrongest vote " + std::to_string(strongest) +
         "\ncells kept " + std::to_string(kept) + (raw ? ", raw votes\n" : ", peaks only\n");
}

// Each cell is {row, column, value}, rho before theta, in a plane 360 wide and 720 high; the
// others stay black. {402, 180, 255} sets the byte at 402 * 360 + 180 = 144900.
std::string plane(const std::vector<std::vector<int>>& cells) {
  std::string bytes(360 * 720, '\0');
  for (const auto& c : cells) {
    bytes[static_cast<std::size_t>(c[0] * 360 + c[1])] = static_cast<char>(c[2]);
  }
  return e2e::pgm(360, 720, bytes);
}

// A 64 x 64 image with a row of 50 white pixels at y = 10: S = 256 / 3, so distance 10 is row
// 402.19 of theta 90 degrees (column 180), where all 50 vote; the rows lie 0.237 pixels apart.
std::string row_image() {
  std::string bytes(64 * 64, '\0');
  for (int x = 7; x < 57; ++x) {
    bytes[10 * 64 + x] = '\xff';
  }
  return e2e::pgm(64, 64, bytes);
}

// Row 402.19 falls in row 402. The kept peak is written as 255, not as its 50 votes, so transcript
// and image carry different numbers for the same cell.
TEST(Houghplane, WritesThePeakOfASegment) {
  e2e::check("houghplane", {.name = "one row of 50 pixels",
                            .args = {"in.pgm"},
                            .inputs = {{"in.pgm", row_image()}},
                            .out = kEcho + e2e::read_lines_basic(64, 64) +
                                   report(64, 64, 50, "0.237", 50, 1, false) +
                                   e2e::write_lines_basic("HoughPlane.pgm", 360, 720),
                            .outputs = {{"HoughPlane.pgm", plane({{402, 180, 255}})}}});
}

TEST(Houghplane, WritesTheRawVotes) {
  // One pixel at the origin is distance 0 at every angle: one vote in each cell of row 360.
  std::vector<std::vector<int>> row;
  // The cell value here is the vote count itself, 1, not the 255 of a kept peak, and all 360 cells
  // count as kept.
  for (int t = 0; t < 360; ++t) {
    row.push_back({360, t, 1});
  }
  e2e::check("houghplane",
             {.name = "one pixel at the origin",
              .args = {"in.pgm", "raw", "ignored"},
              .inputs = {{"in.pgm", e2e::pgm_rows({"100", "000"})}},
              .out = kEcho + e2e::read_lines_basic(3, 2) + report(3, 2, 1, "0.009", 1, 360, true) +
                     e2e::write_lines_basic("HoughPlane.pgm", 360, 720),
              .outputs = {{"HoughPlane.pgm", plane(row)}}});
}

// Without arguments the name is read from standard input, and the prompt stands where the echo
// would be.
TEST(Houghplane, AsksForTheImageWhenNotGiven) {
  e2e::check("houghplane",
             {.name = "prompt",
              .inputs = {{"in.pgm", row_image()}},
              .input = "in.pgm\n",
              .out = "input the original image (*.pgm):" + e2e::read_lines_basic(64, 64) +
                     report(64, 64, 50, "0.237", 50, 1, false) +
                     e2e::write_lines_basic("HoughPlane.pgm", 360, 720),
              .outputs = {{"HoughPlane.pgm", plane({{402, 180, 255}})}}});
}

// The refusals differ in how far the transcript gets: an unknown mode stops before the echo, a
// missing image during reading, a taken output name only after the full report.
TEST(Houghplane, RefusesWithStatus1AndNoOutput) {
  const Case cases[] = {
      {.name = "unknown mode",
       .args = {"in.pgm", "rawer"},
       .inputs = {{"in.pgm", row_image()}},
       .out = "unknown mode rawer: houghplane IMAGE [raw]\n"},
      {.name = "missing image",
       .args = {"in.pgm"},
       .out = kEcho + "-------  Load image data (.pgm )--------------\n"
                      "-------  monokuro \n"
                      "-------  File Formart: pgm\n"
                      "input the original image (*.pgm): the file is not exist \n"},
      {.name = "output name taken by a folder",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", row_image()}},
       .out = kEcho + e2e::read_lines_basic(64, 64) + report(64, 64, 50, "0.237", 50, 1, false) +
              "------------- Save image data (pgm) -----------------\n"
              "------------- (pgm) \n"
              "output file name  (*.pgm) :HoughPlane.pgm \ncannot write the file HoughPlane.pgm\n",
       .setup =
           [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "HoughPlane.pgm");
           }},
  };
  for (Case c : cases) {
    c.status = 1;
    // The case with a setup has a folder under the output name, so only the others can demand that
    // the name be absent.
    if (c.setup == nullptr) {
      c.absent = {"HoughPlane.pgm"};
    }
    e2e::check("houghplane", c);
  }
}

// The peaks linedraw lists, from "Hough_R.txt": rho index, theta index, votes.
std::vector<std::vector<int>> peak_list(const std::string& text) {
  std::istringstream in(text);
  // The file begins with the count and a comma, so the comma goes into a char before the triples
  // are read. Without a readable count the list is empty, and numbers missing at the end stay 0.
  int count = 0;
  char comma = 0;
  in >> count >> comma;
  std::vector<std::vector<int>> peaks(static_cast<std::size_t>(count), std::vector<int>(3));
  for (auto& p : peaks) {
    in >> p[0] >> p[1] >> p[2];
  }
  return peaks;
}

TEST(HoughplaneAndLinedraw, FindAndRedrawEachSegment) {
  for (const segments::Picture& p : segments::pictures()) {
    SCOPED_TRACE(p.name);
    e2e::Scratch scratch;
    scratch.write("in.pgm", e2e::pgm(p.width, p.height, segments::pixels(p)));
    ASSERT_EQ(e2e::run("houghplane", {"in.pgm"}, "", scratch.path()).status, 0);
    ASSERT_EQ(e2e::run("linedraw", {"in.pgm", "HoughPlane.pgm"}, "", scratch.path()).status, 0);

    const auto peaks = peak_list(scratch.read("Hough_R.txt"));
    ASSERT_EQ(peaks.size(), p.segments.size());
    const std::string lines = scratch.read("Hough.pgm");
    const std::string header = "P5\n# Created by Image Processing\n" + std::to_string(p.width) +
                               " " + std::to_string(p.height) + "\n255\n";
    // Pixels are addressed from the end of this header, so it has to match exactly before one is
    // looked up.
    ASSERT_EQ(lines.substr(0, header.size()), header);
    // Points outside the image count as not drawn, which lets the search window below reach over
    // the border.
    const auto drawn = [&](int x, int y) {
      return x >= 0 && x < p.width && y >= 0 && y < p.height &&
             lines[header.size() + static_cast<std::size_t>(y * p.width + x)] == '\xff';
    };
    for (const segments::Segment& s : p.segments) {
      int on = 0;
      for (const auto& peak : peaks) {
        on += segments::distance(s, peak[0], peak[1], p.width, p.height) <= 2.0;
      }
      EXPECT_EQ(on, 1) << "segment from " << s.x0 << "," << s.y0;
      // Every point along the segment has a drawn pixel within two pixels of it.
      const int steps = static_cast<int>(std::hypot(s.x1 - s.x0, s.y1 - s.y0));
      for (int i = 0; i <= steps; ++i) {
        const int x = static_cast<int>(std::lround(s.x0 + (s.x1 - s.x0) * i / steps));
        const int y = static_cast<int>(std::lround(s.y0 + (s.y1 - s.y0) * i / steps));
        bool near = false;
        // Testing near in both loop conditions ends the search at the first hit; otherwise a later
        // black pixel would overwrite it.
        for (int dy = -2; dy <= 2 && !near; ++dy) {
          for (int dx = -2; dx <= 2 && !near; ++dx) {
            near = drawn(x + dx, y + dy);
          }
        }
        EXPECT_TRUE(near) << "nothing drawn near " << x << "," << y;
      }
    }
  }
}

}  // namespace
