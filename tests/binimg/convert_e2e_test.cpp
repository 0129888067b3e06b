// binimg convert end to end: every input form to the suite's P5 form, the output options, and
// the refusals with their messages on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e.h"
#include "images.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using e2e::Case;

// The picture every layout below holds: white (foreground) where '1'.
const std::string kWant = e2e::pgm_rows({"101", "011"});

// Builds a case that runs convert on one input file and expects out.pgm to hold want. With no want
// given the result must be kWant, so most rows differ only in how the same picture is stored.
Case converts(std::string name, std::string input_name, std::string bytes,
              std::vector<std::string> options = {}, std::string want = kWant) {
  // This copies input_name and has to come before the return statement, which moves the name into
  // the inputs.
  std::vector<std::string> args = {"convert", input_name, "-o", "out.pgm"};
  args.insert(args.end(), options.begin(), options.end());
  // Designated initializers must follow the order in which Case declares its members; a new one
  // goes in at its declared place, not at the end.
  return Case{.name = std::move(name),
              .args = std::move(args),
              .inputs = {{std::move(input_name), std::move(bytes)}},
              .outputs = {{"out.pgm", std::move(want)}},
              .err = ""};
}

// In raw PBM each row fills whole bytes from the high bit: 0x40 begins 010 and 0x80 begins 100,
// the rest is padding. The 16 bit samples are high byte first, so 03 e8 is 1000, the maxval, and
// thus white. Literals with zero bytes carry the s suffix, as a plain C string would end at the
// first of them.
TEST(BinimgConvert, EveryInputForm) {
  const binimg::Image picture = binimg_test::image_of({"101", "011"});
  // The threshold rows sit on the boundary: a pixel equal to the threshold is foreground. With -t
  // 10, 10 is white and 9 black; 50% of maxval 200 is 100, so 100 passes and 99 does not; the
  // default for maxval 255 parts 128 from 127. --index counts from 0, so 1 picks the second image
  // of the stream, the first being all black.
  const std::vector<Case> cases = {
      converts("suite_pgm", "in.pgm", kWant),
      // PBM's 1 is black ink: the white foreground is 0.
      converts("plain_pbm", "in.pbm", "P1\n# ink\n3 2\n010\n100\n"),
      converts("raw_pbm", "in.pbm", "P4 3 2\n\x40\x80"s),
      converts("plain_pgm_maxval_15", "in.pgm", "P2 3 2 15\n15 0 15\n0 15 15\n"),
      converts("raw_pgm_16_bit", "in.pgm",
               "P5 3 2 1000\n\x03\xe8\x00\x00\x03\xe8\x00\x00\x03\xe8\x03\xe8"s),
      converts("plain_ppm", "in.ppm",
               "P3 3 2 255\n255 255 255 0 0 0 255 255 255\n"
               "0 0 0 255 255 255 255 255 255\n"),
      converts(
          "raw_ppm", "in.ppm",
          "P6 3 2 255\n\xff\xff\xff\x00\x00\x00\xff\xff\xff\x00\x00\x00\xff\xff\xff\xff\xff\xff"s),
      converts("pam_grey_alpha", "in.pam",
               "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
               "\xff\xff\x00\xff\xff\xff\x00\xff\xff\xff\xff\xff"s),
      converts("second_image_of_two", "in.pgm", e2e::pgm_rows({"000"}) + kWant, {"--index", "1"}),
      converts("png", "in.png", binimg_test::file_of(picture, binimg::ImageFormat::png)),
      converts("invert", "in.pgm", e2e::pgm_rows({"010", "100"}), {"--invert"}),
      converts("threshold_value", "in.pgm", "P2 3 2 255\n10 9 10\n9 10 10\n", {"-t", "10"}),
      converts("threshold_percent", "in.pgm", "P2 3 2 200\n100 99 100\n99 100 100\n",
               {"--threshold", "50%"}),
      converts("default_threshold_is_half", "in.pgm", "P2 3 2 255\n128 127 128\n127 128 128\n"),
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

TEST(BinimgConvert, OutputsAndStreams) {
  const binimg::Image picture = binimg_test::image_of({"101", "011"});
  // The outputs are compared with these bytes as they stand, so the command has to write exactly
  // what the library's writer gives for the same picture.
  const std::string png = binimg_test::file_of(picture, binimg::ImageFormat::png);
  const std::string pbm = binimg_test::file_of(picture, binimg::ImageFormat::pbm);
  // With its extension the name has 244 characters, inside the usual limit of 255. A temporary
  // name made from the whole of it, in the form .NAME.binimg-XXXXXXXX that the hostile tests show,
  // would have 261 and could not be created.
  const std::string long_name(240, 'n');
  // The path has 604 characters, while each folder name in it stays within the 255 a file system
  // usually allows.
  const std::string deep =
      "d/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c');
  // The lambda keeps its own copy of the path, so the case that stores it does not lean on this
  // function's locals. The stream is a temporary: it closes at the end of its statement, and the
  // file is complete before the command reads it.
  const auto make_deep = [deep](const fs::path& dir) {
    fs::create_directories(dir / deep);
    std::ofstream(dir / deep / "in.pgm", std::ios::binary) << kWant;
  };
  // A format given with -f must agree with a known extension, or the run is refused; it decides
  // alone where the name has no extension or goes to standard output. With -O the folder of the
  // input is dropped and .pgm is the default ending. Under --all-pages numbering starts at 0, even
  // for a file with one image. The third image of scan.pnm has maxval 15, so 0 0 15 15 15 0
  // becomes 001 over 110. The blank line in the list from standard input is skipped.
  const std::vector<Case> cases = {
      {.name = "to_png",
       .args = {"convert", "in.pgm", "-o", "out.png"},
       .inputs = {{"in.pgm", kWant}},
       .outputs = {{"out.png", png}},
       .err = ""},
      {.name = "to_pbm_upper_case",
       .args = {"convert", "in.pgm", "-o", "OUT.PBM"},
       .inputs = {{"in.pgm", kWant}},
       .outputs = {{"OUT.PBM", pbm}},
       .err = ""},
      {.name = "stdin_to_stdout",
       .args = {"convert", "-", "-o", "-"},
       .input = png,
       .out = kWant,
       .err = ""},
      {.name = "stdout_format",
       .args = {"convert", "in.pgm", "-o", "-", "--format", "pbm"},
       .inputs = {{"in.pgm", kWant}},
       .out = pbm,
       .err = ""},
      {.name = "format_against_extension",
       .args = {"convert", "in.pgm", "-o", "x.pgm", "-f", "png"},
       .inputs = {{"in.pgm", kWant}},
       .status = 2,
       .absent = {"x.pgm"},
       .err = "binimg convert: -o x.pgm and -f png disagree: give a name ending in .png, or "
              "leave -f out\nRun with --help for more information.\n"},
      {.name = "format_for_a_name_without_extension",
       .args = {"convert", "in.pgm", "-o", "x", "-f", "png"},
       .inputs = {{"in.pgm", kWant}},
       .outputs = {{"x", png}},
       .err = ""},
      {.name = "output_dir",
       .args = {"convert", "a.png", "b.pbm", "-O", "o"},
       .inputs = {{"a.png", png}, {"b.pbm", pbm}},
       .outputs = {{"o/a.pgm", kWant}, {"o/b.pgm", kWant}},
       .absent = {"o/a.png"},
       .setup = [](const fs::path& dir) { fs::create_directory(dir / "o"); },
       .err = ""},
      {.name = "long_names",
       .args = {"convert", long_name + ".png", "-o", long_name + ".pgm"},
       .inputs = {{long_name + ".png", png}},
       .outputs = {{long_name + ".pgm", kWant}},
       .err = ""},
      {.name = "deep_path",
       .args = {"convert", deep + "/in.pgm", "-O", deep, "-f", "png"},
       .outputs = {{deep + "/in.png", png}},
       .setup = make_deep,
       .err = ""},
      // Every image of a netpbm stream, and the one image of another file, as NAME-N.
      {.name = "all_pages_of_a_pnm_stream",
       .args = {"convert", "--all-pages", "scan.pnm", "one.png", "-O", "o"},
       .inputs = {{"scan.pnm", kWant + "P1 3 2 010 100\n P2 3 2 15 0 0 15 15 15 0\n"},
                  {"one.png", png}},
       .outputs = {{"o/scan-0.pgm", kWant},
                   {"o/scan-1.pgm", kWant},
                   {"o/scan-2.pgm", e2e::pgm_rows({"001", "110"})},
                   {"o/one-0.pgm", kWant}},
       .absent = {"o/scan-3.pgm", "o/scan.pgm"},
       .setup = [](const fs::path& dir) { fs::create_directory(dir / "o"); },
       .err = ""},
      {.name = "files_from_stdin",
       .args = {"convert", "--files-from", "-", "-O", "."},
       .inputs = {{"a.png", png}, {"b.pbm", pbm}},
       .input = "a.png\n\nb.pbm\n",
       .outputs = {{"a.pgm", kWant}, {"b.pgm", kWant}},
       .err = ""},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

// Follows the messages for a wrong command line, status 2. Messages about files that cannot be
// read or written, status 1, end without it.
const std::string kUsage = "Run with --help for more information.\n";

// Several status 2 rows name inputs that were not created, such as a/x.pgm and b/x.png. The
// complaint must still be about the command line, so these checks have to run before the inputs
// are opened.
TEST(BinimgConvert, RefusalsNameTheFile) {
  // Stands in out.pgm before a conversion that fails and must still be there after it, so the
  // output may not be truncated before the input has been read in full.
  const std::string old = "earlier";
  // The cut PNM promises six pixels and holds two, so it fails in the first row, counted from 1.
  // Each side of the oversized image is 2 to the power 32; their product wraps to 0 in 64 bits, so
  // the size has to be checked without trusting a plain multiplication. The output ./in.pgm and
  // the input in.pgm differ as text yet are one file, which a comparison of names alone would
  // miss.
  const std::vector<Case> cases = {
      {.name = "missing_input",
       .args = {"convert", "no.pgm", "-o", "out.pgm"},
       .status = 1,
       .absent = {"out.pgm"},
       .err = "binimg convert: cannot read no.pgm: No such file or directory\n"},
      {.name = "truncated_pnm_keeps_earlier_output",
       .args = {"convert", "in.pgm", "-o", "out.pgm"},
       .inputs = {{"in.pgm", "P5 3 2 255\n\xff\x00"s}, {"out.pgm", old}},
       .status = 1,
       .outputs = {{"out.pgm", old}},
       .err = "binimg convert: in.pgm: the pixels end early at row 1 of 2\n"},
      {.name = "corrupt_png",
       .args = {"convert", "in.png", "-o", "out.pgm"},
       .inputs = {{"in.png", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00"s}},
       .status = 1,
       .absent = {"out.pgm"},
       .err = "binimg convert: in.png: PNG: end of stream\n"},
      {.name = "size_overflows",
       .args = {"convert", "in.pgm", "-o", "out.pgm"},
       .inputs = {{"in.pgm", "P5 4294967296 4294967296 255\n"}},
       .status = 1,
       .absent = {"out.pgm"},
       .err = "binimg convert: in.pgm: image size 4294967296 x 4294967296 is too large\n"},
      {.name = "not_an_image_from_stdin",
       .args = {"convert", "-", "-o", "-"},
       .input = "hello",
       .status = 1,
       .err = "binimg convert: standard input: not a PNM or PNG file\n"},
      {.name = "output_is_the_input",
       .args = {"convert", "in.pgm", "-o", "./in.pgm"},
       .inputs = {{"in.pgm", "P2 3 2 1 1 0 1 0 1 1"}},
       .status = 2,
       .outputs = {{"in.pgm", "P2 3 2 1 1 0 1 0 1 1"}},
       .err = "binimg convert: -o ./in.pgm would write over the input in.pgm\n" + kUsage},
      {.name = "output_folder_missing",
       .args = {"convert", "in.pgm", "-O", "nowhere"},
       .inputs = {{"in.pgm", kWant}},
       .status = 1,
       .err = "binimg convert: output folder nowhere does not exist\n"},
      {.name = "output_beyond_a_missing_folder",
       .args = {"convert", "in.pgm", "-o", "no/o.pgm"},
       .inputs = {{"in.pgm", kWant}},
       .status = 1,
       .err = "binimg convert: cannot create a file beside no/o.pgm: No such file or directory\n"},
      {.name = "unknown_option",
       .args = {"convert", "--bogus"},
       .status = 2,
       .err = "The following argument was not expected: --bogus\n" + kUsage},
      {.name = "no_subcommand", .args = {}, .status = 2},
      {.name = "no_input",
       .args = {"convert", "-o", "x.pgm"},
       .status = 2,
       .err = "binimg convert: no input files (name them, or give --files-from)\n" + kUsage},
      {.name = "no_output",
       .args = {"convert", "in.pgm"},
       .inputs = {{"in.pgm", kWant}},
       .status = 2,
       .err =
           "binimg convert: no output: give -o FILE (- for standard output) or -O DIR\n" + kUsage},
      {.name = "one_output_two_inputs",
       .args = {"convert", "a", "b", "-o", "x.pgm"},
       .status = 2,
       .err = "binimg convert: -o takes one input; for 2 inputs give -O DIR\n" + kUsage},
      {.name = "unknown_extension",
       .args = {"convert", "in.pgm", "-o", "x.jpg"},
       .status = 2,
       .err = "binimg convert: x.jpg: the name does not end in .pgm, .pbm, .png or .tif (or give "
              "--format)\n" +
              kUsage},
      {.name = "bad_threshold",
       .args = {"convert", "in.pgm", "-o", "x.pgm", "-t", "half"},
       .status = 2,
       .err = "binimg convert: --threshold half: give a grey value (0 to 65535), a "
              "percentage (0% to 100%) or a method (otsu, li, yen, triangle, isodata, mean, "
              "sauvola, niblack, adaptive-mean, adaptive-gaussian)\n" +
              kUsage},
      {.name = "two_outputs_one_name",
       .args = {"convert", "a/x.pgm", "b/x.png", "-O", "."},
       .status = 2,
       .err = "binimg convert: a/x.pgm and b/x.png would both write ./x.pgm\n" + kUsage},
      {.name = "stdin_twice",
       .args = {"convert", "-", "--files-from", "-", "-O", "."},
       .status = 2,
       .err = "binimg convert: standard input can be read only once\n" + kUsage},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

// The same picture converted by netpbm and ImageMagick into other layouts and PNG forms: binimg
// reads each back as the picture.
TEST(BinimgConvert, FilesMadeByOtherTools) {
  // The shell's exit status is 0 only if it finds the tool; its output is thrown away to keep the
  // test log quiet.
  const auto have = [](const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
  };
  std::string pixels;
  // A fixed pattern, the same on each run: 7919 leaves 2 on division by 13, so pixels 0, 1 and 2
  // give 0, 2 and 4 and are white, and pixel 3 gives 6 and is black. The width of 37 is no
  // multiple of 8, so formats that pack bits must pad each row.
  for (int i = 0; i < 37 * 23; ++i) {
    pixels += (i * 7919 % 13) < 5 ? '\xff' : '\0';
  }
  const std::string picture = e2e::pgm(37, 23, pixels);
  // Each command reads in.pgm and leaves its result in made. That name has no extension, so binimg
  // has to tell the format from the contents.
  struct Tool {
    const char* tool;
    const char* command;  // from in.pgm to made
  };
  // The picture holds only 0 and 255, which each of these forms can store without loss, so the
  // result can be compared exactly. pgmtopbm needs -threshold because it dithers by default. The
  // PNG prefixes make ImageMagick write a palette, plain RGB, 16 bit samples or an alpha channel.
  const Tool tools[] = {
      {"pnmtoplainpnm", "pnmtoplainpnm in.pgm > made"},
      {"pgmtopbm", "pgmtopbm -threshold in.pgm > made"},
      {"pgmtoppm", "pgmtoppm white in.pgm > made"},
      {"pamtopam", "pamtopam < in.pgm > made"},
      {"pnmtopng", "pnmtopng in.pgm > made"},
      {"convert", "convert in.pgm PNG8:made"},
      {"convert", "convert in.pgm PNG24:made"},
      {"convert", "convert in.pgm PNG48:made"},
      {"convert", "convert in.pgm PNG32:made"},
      {"convert", "convert in.pgm -type GrayscaleAlpha PNG:made"},
      {"convert", "convert in.pgm -depth 1 -type bilevel PNG:made"},
  };
  // Counts the conversions really made, so that a machine with none of the tools reports a skip
  // instead of a pass that checked nothing.
  int ran = 0;
  for (const Tool& t : tools) {
    if (!have(t.tool)) {
      continue;
    }
    // Several rows share the tool convert; the trace tells which command a failure belongs to.
    SCOPED_TRACE(t.command);
    // A fresh folder for each row, so a file left by the tool before cannot be taken for this
    // one's result.
    const e2e::Scratch scratch;
    scratch.write("in.pgm", picture);
    // Here convert is ImageMagick's program, not binimg's subcommand. If the tool fails there is
    // nothing to read back, so the test stops at once.
    ASSERT_EQ(std::system(("cd '" + scratch.path().string() + "' && " + t.command).c_str()), 0);
    const e2e::Result got = e2e::run("binimg", {"convert", "made", "-o", "-"}, "", scratch.path());
    EXPECT_EQ(got.status, 0) << got.err;
    // EXPECT_TRUE reports only that the images differ; EXPECT_EQ would print the raw pixel bytes
    // into the log.
    EXPECT_TRUE(got.out == picture);
    ++ran;
  }
  if (ran == 0) {
    GTEST_SKIP() << "neither netpbm nor ImageMagick is installed";
  }
}

TEST(BinimgConvert, HelpAndVersion) {
  const e2e::Scratch scratch;
  const e2e::Result version = e2e::run("binimg", {"--version"}, "", scratch.path());
  EXPECT_EQ(version.status, 0);
  // The whole line is compared, so this text has to change along with the program's version.
  EXPECT_EQ(version.out, "binimg 1.0.0\n");
  const e2e::Result help = e2e::run("binimg", {"convert", "--help"}, "", scratch.path());
  EXPECT_EQ(help.status, 0);
  // Only two fragments are looked for, which leaves the rest of the help free to change. Help that
  // was asked for goes to standard output with status 0, and standard error stays empty.
  EXPECT_NE(help.out.find("Usage: binimg convert"), std::string::npos);
  EXPECT_NE(help.out.find("--threshold"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

}  // namespace
