// skeletonize end to end: whole transcripts, exit statuses and "Thinning.pgm" byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e.h"
#include "transcripts.h"

namespace {

using e2e::Case;

// The escapes fix the bytes whatever encoding the source is read in. consoles::thinning() and
// thinning_full_scan() hold the same line, so a change to it has to reach all three.
const std::string kOpening =
    "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
    "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44\n";
// There is no line end, because the program's next output follows on the same line. The first name
// is the one cut to 24 characters, which leaves in.pgm whole.
const std::string kEcho = "load_file_name=in.pgm,in.pgm=argv[1]";

// The count includes the last pass, which finds nothing to delete, so an image that thinning
// leaves alone has passes(1).
std::string passes(int count) {
  std::string lines = kOpening;
  for (int pass = 1; pass <= count; ++pass) {
    lines += "path : " + std::to_string(pass) + "\n";
  }
  return lines;
}

// A complete run on in.pgm.
Case thin(std::string name, std::initializer_list<std::string_view> in, int pass_count,
          std::initializer_list<std::string_view> out) {
  // The width comes from the first row, so a picture needs at least one row, and rows of equal
  // length.
  const int width = static_cast<int>(in.begin()->size());
  const int height = static_cast<int>(in.size());
  return Case{.name = std::move(name),
              .args = {"in.pgm"},
              .inputs = {{"in.pgm", e2e::pgm_rows(in)}},
              .out = kEcho + e2e::read_lines_basic(width, height) + passes(pass_count) +
                     e2e::write_lines_basic("Thinning.pgm", width, height),
              .outputs = {{"Thinning.pgm", e2e::pgm_rows(out)}}};
}

// In the 2x2 block, pass 1 deletes the upper two pixels. The lower two stay, because taking away
// the marked pixel diagonally above either of them would leave its two edge neighbours unlinked.
// In pass 2 each has a single neighbour, so nothing goes and the count is 2.
TEST(Skeletonize, ThinsAsHilditch) {
  // In the diagonal stroke an end pixel touches one pixel by an edge and the next by a corner, so
  // with two neighbours it is not held as a line end. Each pass takes one pixel from either end:
  // five passes delete 10 of the 12, and the sixth finds nothing.
  const Case cases[] = {
      thin("all black", {"000", "000", "000"}, 1, {"000", "000", "000"}),
      thin("single pixel stays", {"000", "010", "000"}, 1, {"000", "010", "000"}),
      thin("2x2 block keeps its lower row", {"0000", "0110", "0110", "0000"}, 2,
           {"0000", "0000", "0110", "0000"}),
      thin("3x3 block keeps its middle row", {"00000", "01110", "01110", "01110", "00000"}, 2,
           {"00000", "00000", "01110", "00000", "00000"}),
      thin("lines and outlines stay",
           {"0000000", "0111110", "0100010", "0100010", "0111110", "0000000", "1111111"}, 1,
           {"0000000", "0111110", "0100010", "0100010", "0111110", "0000000", "1111111"}),
      thin("diagonal stroke two wide",
           {"000000000", "011000000", "001100000", "000110000", "000011000", "000001100",
            "000000110", "000000000"},
           6,
           {"000000000", "000000000", "000000000", "000010000", "000010000", "000000000",
            "000000000", "000000000"}),
      thin("border counts as background", {"1111", "1111", "1111", "1111"}, 4,
           {"0000", "0010", "0010", "0010"}),
      thin("grey is kept and counts as background", {"00000", "0g110", "00000"}, 1,
           {"00000", "0g110", "00000"}),
      // A 128 of the input counts as marked for its neighbours and is cleared with the marks.
      thin("input mark cleared after deletions", {"0000", "0110", "0110", "0m00"}, 2,
           {"0000", "0000", "0110", "0000"}),
      thin("input mark kept without deletions", {"000", "0m0", "000"}, 1, {"000", "0m0", "000"}),
  };
  for (const Case& c : cases) {
    e2e::check("skeletonize", c);
  }
}

// Transcript of a run on in.pgm that the reader refuses after its banner.
std::string refused(const std::string& lines) {
  // The spelling is part of the expected bytes, so it has to stay as the program prints it.
  return kEcho +
         "-------  Load image data (.pgm )--------------\n"
         "-------  monokuro \n"
         "-------  File Formart: pgm\n"
         "input the original image (*.pgm):" +
         lines;
}

TEST(Skeletonize, RefusesBadInputWithStatus1AndNoOutput) {
  // Four cases expect this message, among them a file that does begin with P5 but stops before its
  // third number.
  const std::string not_p5 = "file formart is different with  P5. \n";
  // The width of 8193 is one above the limit. The last case has no argument, so its transcript
  // opens with a prompt instead of kEcho and cannot come from refused().
  const Case cases[] = {
      {.name = "missing file", .args = {"in.pgm"}, .out = refused(" the file is not exist \n")},
      {.name = "empty file",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", ""}},
       .out = refused(not_p5)},
      {.name = "a folder",
       .args = {"in.pgm"},
       .out = refused(not_p5),
       .setup =
           [](const std::filesystem::path& dir) {
             // Inputs can only be plain files, so the folder is made in setup.
             std::filesystem::create_directory(dir / "in.pgm");
           }},
      {.name = "P2",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P2\n1 1\n255\n0\n"}},
       .out = refused(not_p5)},
      {.name = "header ends before maxval",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P5\n2 2\n"}},
       .out = refused(not_p5)},
      {.name = "too wide",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P5\n8193 1\n255\n"}},
       .out = refused("X pixel = 8193, Y pixel = 1\nmax  = 255\n over  8192 x 8192.\n"
                      "please use smaller size file \n")},
      {.name = "negative height",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P5\n3 -1\n255\n"}},
       .out = refused("X pixel = 3, Y pixel = -1\nmax  = 255\nimage size is wrong !\n")},
      {.name = "16-bit maxval",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P5\n1 1\n65535\n\0\0"}},
       .out = refused("X pixel = 1, Y pixel = 1\nmax  = 65535\nmax_gray is wrong !\n")},
      {.name = "no input at the prompt",
       .out = "input the original image (*.pgm):-------  Load image data (.pgm )--------------\n"
              "-------  monokuro \n-------  File Formart: pgm\n"
              "input the original image (*.pgm): the file is not exist \n"},
  };
  // Taken by value, since the status and the absent output shared by the refusals are filled in
  // here.
  for (Case c : cases) {
    c.status = 1;
    c.absent = {"Thinning.pgm"};
    e2e::check("skeletonize", c);
  }
}

TEST(Skeletonize, TakesItsNameFromThePromptOrACutArgument) {
  // A lone pixel is never deleted, so the same bytes serve as input and as expected output.
  const std::string image = e2e::pgm_rows({"010"});
  const std::string body =
      e2e::read_lines_basic(3, 1) + passes(1) + e2e::write_lines_basic("Thinning.pgm", 3, 1);
  // Blanks before the name are skipped and the name ends at the next blank, so "extra" plays no
  // part.
  e2e::check("skeletonize", {.name = "prompt",
                             .inputs = {{"in.pgm", image}},
                             .input = "  in.pgm  extra\n",
                             .out = "input the original image (*.pgm):" + body,
                             .outputs = {{"Thinning.pgm", image}}});
  // The 24-character name also exists, as a file that is no image, so a program that opened the
  // cut name would be refused and the case would fail.
  const std::string arg(30, 'n');
  e2e::check("skeletonize",
             {.name = "argument cut to 24 characters in the echo, read whole",
              .args = {arg, "ignored"},
              .inputs = {{arg, image}, {arg.substr(0, 24), "not an image"}},
              .out = "load_file_name=" + arg.substr(0, 24) + "," + arg + "=argv[1]" + body,
              .outputs = {{"Thinning.pgm", image}}});
}

TEST(Skeletonize, PadsTruncatedPixelDataWith255) {
  // The explicit length of 12 keeps the zero byte, 11 header bytes and one pixel of the three. The
  // other two read as 255, giving "011", a two-pixel line that thinning leaves alone.
  e2e::check("skeletonize", {.name = "two bytes missing",
                             .args = {"in.pgm"},
                             .inputs = {{"in.pgm", std::string("P5\n3 1\n255\n\0", 12)}},
                             .out = kEcho + e2e::read_lines_basic(3, 1) + passes(1) +
                                    e2e::write_lines_basic("Thinning.pgm", 3, 1),
                             .outputs = {{"Thinning.pgm", e2e::pgm_rows({"011"})}}});
}

TEST(Skeletonize, ReportsAnOutputThatCannotBeWritten) {
  // Both failures share the transcript up to the output name. Only the second gets as far as the
  // "file size" line.
  const std::string head = kEcho + e2e::read_lines_basic(1, 1) + passes(1) +
                           "------------- Save image data (pgm) -----------------\n"
                           "------------- (pgm) \n"
                           "output file name  (*.pgm) :Thinning.pgm ";
  e2e::check("skeletonize", {.name = "output name taken by a folder",
                             .args = {"in.pgm"},
                             .inputs = {{"in.pgm", e2e::pgm_rows({"1"})}},
                             .status = 1,
                             .out = head + "\ncannot write the file Thinning.pgm\n",
                             .setup = [](const std::filesystem::path& dir) {
                               std::filesystem::create_directory(dir / "Thinning.pgm");
                             }});
  // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Status 1 and
  // the message therefore require the program to outlive the signal and report the failed write
  // itself.
  e2e::check("skeletonize", {.name = "no room for a byte",
                             .args = {"in.pgm"},
                             .inputs = {{"in.pgm", e2e::pgm_rows({"1"})}},
                             .status = 1,
                             .out = head + "file size 1 1\ncannot write the file Thinning.pgm\n",
                             .absent = {"Thinning.pgm"},
                             .start = {.file_size_limit = 0}});
}

}  // namespace
