// The programs among the image tools people already have: every output image is taken by
// netpbm's pamfile and ImageMagick's identify at its size, and images written by netpbm and
// ImageMagick, or with comment lines and CRLF line ends in the header, give every program the
// same run as the same image in the suite's own form. Tests whose tools are missing are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"
#include "transcripts.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 48;
constexpr int kHeight = 40;

struct Block {
  int x, y, width, height;
};
// Two blocks and a speck: regions to label, shapes to thin and turn, edges to vote.
const Block kBlocks[] = {{4, 4, 20, 10}, {36, 8, 6, 24}, {10, 30, 2, 2}};
// Two cells of 255 in the theta-rho plane given to linedraw: (column, row).
const std::pair<int, int> kPlaneCells[] = {{180, 380}, {90, 400}};

std::string own_image() {
  std::string pixels(kWidth * kHeight, '\0');
  for (const Block& b : kBlocks) {
    for (int y = b.y; y < b.y + b.height; ++y) {
      for (int x = b.x; x < b.x + b.width; ++x) {
        pixels[y * kWidth + x] = '\xff';
      }
    }
  }
  return e2e::pgm(kWidth, kHeight, pixels);
}

std::string own_plane() {
  std::string pixels(360 * 720, '\0');
  for (const auto& [t, r] : kPlaneCells) {
    pixels[r * 360 + t] = '\xff';
  }
  return e2e::pgm(360, 720, pixels);
}

// The inputs every job draws on, in the suite's own form.
const std::map<std::string, std::string>& own_inputs() {
  static const std::map<std::string, std::string> inputs = {{"in.pgm", own_image()},
                                                            {"plane.pgm", own_plane()}};
  return inputs;
}

struct Output {
  std::string name;
  int width, height;
};

// One run of an image program: its arguments (those naming an input are its files) and the
// images it writes.
struct Job {
  std::string program;
  std::vector<std::string> args;
  std::vector<Output> outputs;
};

const Job kJobs[] = {
    {"skeletonize", {"in.pgm"}, {{"Thinning.pgm", kWidth, kHeight}}},
    {"labeler", {"in.pgm"}, {{"Labeling.pgm", kWidth, kHeight}}},
    {"rotator", {"in.pgm", "30"}, {{"image.pgm", kWidth, kHeight}}},
    {"houghplane", {"in.pgm"}, {{"HoughPlane.pgm", 360, 720}}},
    {"houghplane", {"in.pgm", "raw"}, {{"HoughPlane.pgm", 360, 720}}},
    {"linedraw",
     {"in.pgm", "plane.pgm"},
     {{"Hough.pgm", kWidth, kHeight}, {"Hough_R.pgm", kWidth, kHeight}}},
};

using e2e::mask_time;

// Runs a shell command in dir with standard error discarded (netpbm talks there); true on
// status 0.
bool shell(const std::string& command, const fs::path& dir) {
  const std::string line = "cd '" + dir.string() + "' && { " + command + " ; } 2>/dev/null";
  return std::system(line.c_str()) == 0;
}

bool have_tools(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
      return false;
    }
  }
  return true;
}

bool have_netpbm() {
  return have_tools({"pamfile", "pgmmake", "pbmmake", "pnmpaste", "pamdepth", "pnmtopnm",
                     "pamtopam", "pamtopnm", "pnmtopng", "pngtopnm", "ppmtopgm"});
}

// convert alone may be another program of that name, so ImageMagick is asked who it is.
bool have_imagemagick() {
  return have_tools({"identify", "convert"}) &&
         std::system("convert -version 2>/dev/null | grep -q ImageMagick") == 0;
}

// What a command prints, run in dir; empty when it fails.
std::string capture(const std::string& command, const fs::path& dir) {
  const std::string line = "cd '" + dir.string() + "' && " + command + " 2>/dev/null";
  std::FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) {
    return {};
  }
  std::string out;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  return pclose(pipe) == 0 ? out : std::string{};
}

bool names_input(const std::string& arg) {
  return own_inputs().contains(arg);
}

// Runs each job on its own-form inputs and hands its scratch directory to `look`.
void for_each_output(const std::function<void(const fs::path&, const Output&)>& look) {
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.program + " " + job.args.back());
    e2e::Scratch scratch;
    for (const std::string& arg : job.args) {
      if (names_input(arg)) {
        scratch.write(arg, own_inputs().at(arg));
      }
    }
    ASSERT_EQ(e2e::run(job.program, job.args, "", scratch.path()).status, 0);
    for (const Output& output : job.outputs) {
      SCOPED_TRACE(output.name);
      look(scratch.path(), output);
    }
  }
}

TEST(OutputImages, PassNetpbmsPamfile) {
  if (!have_netpbm()) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  for_each_output([](const fs::path& dir, const Output& output) {
    EXPECT_EQ(capture("pamfile " + output.name, dir),
              output.name + ":\tPGM raw, " + std::to_string(output.width) + " by " +
                  std::to_string(output.height) + "  maxval 255\n");
  });
}

TEST(OutputImages, PassImageMagicksIdentify) {
  if (!have_imagemagick()) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  for_each_output([](const fs::path& dir, const Output& output) {
    EXPECT_EQ(capture("identify -format '%m %w %h %z\\n' " + output.name, dir),
              "PGM " + std::to_string(output.width) + " " + std::to_string(output.height) + " 8\n");
  });
}

// A way of writing the inputs other than the suite's own: `make` gives the bytes of one input
// file from its own-form bytes, in a scratch directory of its own; empty when a tool failed.
struct Form {
  std::string name;
  std::function<bool()> available;
  std::function<std::string(const std::string& file, const std::string& own)> make;
};

void PrintTo(const Form& form, std::ostream* os) {
  *os << form.name;
}

// Runs `command` on the own-form bytes in "own.pgm" and returns what it left in "out.pgm".
std::string convert_with(const std::string& command, const std::string& own) {
  e2e::Scratch scratch;
  scratch.write("own.pgm", own);
  return shell(command, scratch.path()) ? scratch.read("out.pgm") : std::string{};
}

// The header's width, height and maxval laid out with `newline` between lines and comment lines
// around them.
std::string commented(const std::string& own, const std::string& newline) {
  const std::string header_end = "\n255\n";
  const std::size_t size_at = own.find('\n', 3) + 1;  // after the magic and comment lines
  const std::size_t pixels_at = own.find(header_end, size_at) + header_end.size();
  const std::string size = own.substr(size_at, own.find('\n', size_at) - size_at);
  return "P5" + newline + "# made by hand" + newline + "#" + newline + size + newline +
         "# maxval next" + newline + "255" + newline + own.substr(pixels_at);
}

// netpbm builds the same image and plane from nothing: black canvases with white pasted in.
std::string netpbm_made(const std::string& file, const std::string& canvas,
                        const std::string& white, const std::string& to_pgm) {
  std::string command;
  if (file == "in.pgm") {
    command = canvas + " " + std::to_string(kWidth) + " " + std::to_string(kHeight);
    int index = 0;
    for (const Block& b : kBlocks) {
      const std::string piece = "b" + std::to_string(index++) + ".pnm";
      command = white + " " + std::to_string(b.width) + " " + std::to_string(b.height) + " > " +
                piece + " && " + command + " | pnmpaste " + piece + " " + std::to_string(b.x) +
                " " + std::to_string(b.y);
    }
  } else {
    command = white + " 1 1 > dot.pnm && " + canvas + " 360 720";
    for (const auto& [t, r] : kPlaneCells) {
      command += " | pnmpaste dot.pnm " + std::to_string(t) + " " + std::to_string(r);
    }
  }
  e2e::Scratch scratch;
  return shell(command + to_pgm + " > out.pgm", scratch.path()) ? scratch.read("out.pgm")
                                                                : std::string{};
}

const Form kForms[] = {
    {"comment_lines", [] { return true; },
     [](const std::string&, const std::string& own) { return commented(own, "\n"); }},
    {"crlf_line_ends", [] { return true; },
     [](const std::string&, const std::string& own) { return commented(own, "\r\n"); }},
    {"netpbm_pgmmake", have_netpbm,
     [](const std::string& file, const std::string&) {
       return netpbm_made(file, "pgmmake 0", "pgmmake 1", "");
     }},
    // A bitmap stays P4 through pnmtopnm; pamdepth makes it a P5 of maxval 255.
    {"netpbm_pbmmake", have_netpbm,
     [](const std::string& file, const std::string&) {
       return netpbm_made(file, "pbmmake -black", "pbmmake -white", " | pamdepth 255");
     }},
    {"netpbm_pnmtopnm", have_netpbm,
     [](const std::string&, const std::string& own) {
       return convert_with("pnmtopnm own.pgm > out.pgm", own);
     }},
    {"netpbm_pamtopnm", have_netpbm,
     [](const std::string&, const std::string& own) {
       return convert_with("pamtopam < own.pgm | pamtopnm > out.pgm", own);
     }},
    // pnmtopng writes a 0/255 image as a 1-bit PNG, which pngtopnm gives back as a P4 bitmap.
    {"netpbm_pngtopnm", have_netpbm,
     [](const std::string&, const std::string& own) {
       return convert_with("pnmtopng own.pgm | pngtopnm | ppmtopgm | pamdepth 255 > out.pgm", own);
     }},
    {"imagemagick_convert", have_imagemagick,
     [](const std::string&, const std::string& own) {
       return convert_with("convert own.pgm -depth 8 pgm:out.pgm", own);
     }},
    {"imagemagick_from_png", have_imagemagick,
     [](const std::string&, const std::string& own) {
       return convert_with("convert own.pgm png:own.png && convert own.png -depth 8 pgm:out.pgm",
                           own);
     }},
};

class ForeignForm : public testing::TestWithParam<Form> {};

TEST_P(ForeignForm, GivesTheRunOfTheOwnForm) {
  const Form& form = GetParam();
  if (!form.available()) {
    GTEST_SKIP() << "the tools of " << form.name << " are not installed";
  }
  std::map<std::string, std::string> foreign;
  for (const auto& [file, own] : own_inputs()) {
    foreign[file] = form.make(file, own);
    ASSERT_FALSE(foreign[file].empty()) << file << " was not made";
    // Not the own form again, or the comparison below would prove nothing.
    ASSERT_NE(foreign[file], own) << file;
    const std::size_t pixels = file == "in.pgm" ? kWidth * kHeight : 360 * 720;
    ASSERT_TRUE(foreign[file].ends_with(own.substr(own.size() - pixels)))
        << file << ": other pixels";
  }
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.program + " " + job.args.back());
    e2e::Scratch own_dir;
    e2e::Scratch foreign_dir;
    for (const std::string& arg : job.args) {
      if (names_input(arg)) {
        own_dir.write(arg, own_inputs().at(arg));
        foreign_dir.write(arg, foreign.at(arg));
      }
    }
    const e2e::Result expected = e2e::run(job.program, job.args, "", own_dir.path());
    const e2e::Result got = e2e::run(job.program, job.args, "", foreign_dir.path());
    EXPECT_EQ(expected.status, 0);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(mask_time(got.out), mask_time(expected.out));
    for (const Output& output : job.outputs) {
      EXPECT_TRUE(foreign_dir.read(output.name) == own_dir.read(output.name))
          << output.name << " differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Interop, ForeignForm, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& info) { return info.param.name; });

}  // namespace
