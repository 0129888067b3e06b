// --help and --version end to end: alone they answer and end with status 0, writing nothing;
// beside another argument they are names like any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binimg/version.h"
#include "e2e.h"

namespace {

// Runs the programs through e2e::run, one table row at a time in a fresh scratch directory, and
// compares exit status and output with the row. For a lone --help only the first line is in the
// table; the closing manual line and the -h answer are checked beside it, while other rows must
// match in full. In the rows with status 1 the option was taken as a file name, so they hold the
// echo of that name and the refusal. After each row the directory must still be empty.
struct CliCase {
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string out;  // the whole output, or its first line for --help
};

// A run whose first name "--help" or "--version" is refused as a file that does not exist.
const std::string kBasicRefusal =
    "-------  Load image data (.pgm )--------------\n"
    "-------  monokuro \n"
    "-------  File Formart: pgm\n"
    "input the original image (*.pgm): the file is not exist \n";

// Some rows join kBasicRefusal at start-up, so that string must stay defined above this table: the
// objects of one source file are initialised in order of definition.
const CliCase kCases[] = {
    {"skeletonize", {"--help"}, 0, "Usage: skeletonize IMAGE\n"},
    {"labeler", {"--help"}, 0, "Usage: labeler IMAGE\n"},
    {"rotator", {"--help"}, 0, "Usage: rotator IMAGE ANGLE\n"},
    {"houghplane", {"--help"}, 0, "Usage: houghplane IMAGE [raw]\n"},
    {"linedraw", {"--help"}, 0, "Usage: linedraw IMAGE PLANE\n"},
    {"peakpair", {"--help"}, 0, "Usage: peakpair TARGET TEMPLATE\n"},
    {"skeletonize", {"--version"}, 0, "skeletonize " BINIMG_VERSION "\n"},
    {"labeler", {"--version"}, 0, "labeler " BINIMG_VERSION "\n"},
    {"rotator", {"--version"}, 0, "rotator " BINIMG_VERSION "\n"},
    {"houghplane", {"--version"}, 0, "houghplane " BINIMG_VERSION "\n"},
    {"linedraw", {"--version"}, 0, "linedraw " BINIMG_VERSION "\n"},
    {"peakpair", {"--version"}, 0, "peakpair " BINIMG_VERSION "\n"},
    {"skeletonize",
     {"--version", "extra"},
     1,
     "load_file_name=--version,--version=argv[1]" + kBasicRefusal},
    {"labeler", {"--help", "extra"}, 1, "load_file_name=--help,--help=argv[1]" + kBasicRefusal},
    {"labeler", {"--helpx"}, 1, "load_file_name=--helpx,--helpx=argv[1]" + kBasicRefusal},
    {"skeletonize", {"-h", "extra"}, 1, "load_file_name=-h,-h=argv[1]" + kBasicRefusal},
    {"rotator",
     {"--help", "30"},
     1,
     "load_file_name=--help,--help=argv[1]\n"
     "-------  Load image data (.pgm )--------------\n"
     "input file  (*.pgm) :--help\n  the file is not exist \n"},
    {"houghplane",
     {"--version", "raw"},
     1,
     "load_file_name=--version,--version=argv[1]" + kBasicRefusal},
    {"linedraw",
     {"--help", "plane.pgm"},
     1,
     "load_file_name=--help,--help=argv[1]まず，元の画像データを読み込みます．\n"
     "-------  Load image data (.pgm )--------------\n"
     "-------  monokuro \n"
     "-------  File Formart: pgm\n"
     "input file  (*.pgm) :  the file is not exist \n"},
    {"peakpair",
     {"--version", "p.txt"},
     1,
     "load_fileName1=--version,--version=argv[1]input_data  \n the file is not exist \n"},
};

TEST(HelpAndVersion, AnswerAloneAndAreNamesOtherwise) {
  for (const CliCase& c : kCases) {
    std::string line = c.program;
    for (const std::string& a : c.args) {
      line += " " + a;
    }
    // The rows share the same checks, so a failure shows which command line it came from.
    SCOPED_TRACE(line);
    e2e::Scratch scratch;
    const e2e::Result result = e2e::run(c.program, c.args, "", scratch.path());
    EXPECT_EQ(result.status, c.status);
    // The whole list is compared, so {"--help", "30"} goes to the other branch and is matched in
    // full.
    if (c.args == std::vector<std::string>{"--help"}) {
      // The + 1 keeps the line break. With no line break at all, npos + 1 wraps to 0, the piece is
      // empty and the check fails.
      EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.out);
      EXPECT_TRUE(result.out.ends_with("The manual: man " + c.program + "\n")) << result.out;
      // This second run uses the same directory, so the emptiness check below covers it too.
      EXPECT_EQ(e2e::run(c.program, {"-h"}, "", scratch.path()).out, result.out)
          << "-h answers as --help";
    } else {
      EXPECT_EQ(result.out, c.out);
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "a file was written";
  }
}

}  // namespace
