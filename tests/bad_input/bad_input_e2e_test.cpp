// Every program on every kind of bad input, end to end: one table, one row a run, each with its
// whole console, exit status and files. A refused input leaves outputs of earlier runs as they
// were, so every refusal starts with old files under the output names and checks them after.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "transcripts.h"

namespace {

namespace fs = std::filesystem;
using e2e::Case;
using e2e::Files;

// One run of one program. The same program name recurs over many rows; what tells them apart in a
// failure is the case's own name.
struct Row {
  std::string program;
  Case c;
};

using e2e::mask_time;

// The constants of this file are built from one another at start-up, in the order they are
// written, so each has to stay below those it uses: kBasicBanner and kLinedrawBanner read this
// one.
const std::string kLoadBanner = "-------  Load image data (.pgm )--------------\n";
const std::string kBasicBanner = kLoadBanner +
                                 "-------  monokuro \n"
                                 "-------  File Formart: pgm\n"
                                 "input the original image (*.pgm):";
const std::string kLinedrawBanner = kLoadBanner +
                                    "-------  monokuro \n"
                                    "-------  File Formart: pgm\n"
                                    "input file  (*.pgm) : ";
// The rotator prints the name it was given inside its banner, so its banner is a function where
// the other readers have a constant. The whole name is expected here, even when the echo before it
// shows a cut one.
std::string rotator_banner(const std::string& name) {
  return kLoadBanner + "input file  (*.pgm) :" + name + "\n ";
}
const std::string kSaveBanner = "------------- Save image data (pgm) -----------------\n";
const std::string kNotExist = " the file is not exist \n";
const std::string kNotP5 = "file formart is different with  P5. \n";

// The numbers come as text because the console shows what the reader made of them, not what the
// file said: a width of 4294967297 in the file is expected as 2147483647 here.
std::string header_lines(const std::string& width, const std::string& height,
                         const std::string& maxval) {
  return "X pixel = " + width + ", Y pixel = " + height + "\nmax  = " + maxval + "\n";
}
// Expected after header_lines, never alone: the reader tells the size it found before it refuses
// it.
const std::string kTooLarge = " over  8192 x 8192.\nplease use smaller size file \n";

// A file named as an input that the reader refuses, and the reader's lines after its banner.
struct Refused {
  // Appended to ImageRead::label to make the case's name.
  std::string what;
  std::optional<std::string> bytes;  // none: no file at all
  // Set for the row where a folder stands under the input's name; bytes is none there, since no
  // file is written.
  bool folder;
  // What follows the banner. For a refusal after the whole header was read it starts with
  // header_lines, otherwise it is a single message.
  std::string lines;
};

// The table is built at the first call and shared by every program that reads an image. Contents
// with a zero byte are given with an explicit length, as a plain literal would end at that byte:
// "P5", "1 1" and "65535" with their line ends are 13 bytes, and two zero bytes of pixel data make
// the 15 given.
const std::vector<Refused>& refused_files() {
  static const std::vector<Refused> files = {
      {"missing file", std::nullopt, false, kNotExist},
      {"empty file", "", false, kNotP5},
      {"a folder", std::nullopt, true, kNotP5},
      {"not P5", std::string("P2\n1 1\n255\n\0", 13), false, kNotP5},
      {"magic line alone", "P5\n", false, kNotP5},
      {"header ends before the maxval", "P5\n1 1\n", false, kNotP5},
      {"header ends within comments", "P5\n# size\n# comes\n", false, kNotP5},
      // A zero size does not complete the size line, so the maxval line is read as a width.
      {"sizes 0", "P5\n0 0\n255\n", false, kNotP5},
      {"width 0", "P5\n0 1\n255\n\xff", false, kNotP5},
      {"only maxval line 0", "P5\n1 1\n0\n\xff", false, kNotP5},
      {"negative width", "P5\n-1 1\n255\n\xff", false,
       header_lines("-1", "1", "255") + "image size is wrong !\n"},
      {"negative height", "P5\n1 -7\n255\n\xff", false,
       header_lines("1", "-7", "255") + "image size is wrong !\n"},
      {"width 8193", "P5\n8193 1\n255\n", false, header_lines("8193", "1", "255") + kTooLarge},
      {"height 8193", "P5\n1 8193\n255\n", false, header_lines("1", "8193", "255") + kTooLarge},
      {"width beyond 32 bits", "P5\n4294967297 1\n255\n", false,
       header_lines("2147483647", "1", "255") + kTooLarge},
      {"height beyond 32 bits, negative", "P5\n1 -99999999999999999999\n255\n", false,
       header_lines("1", "-2147483648", "255") + "image size is wrong !\n"},
      {"maxval 1", "P5\n1 1\n1\n\x01", false,
       header_lines("1", "1", "1") + "max_gray is wrong !\n"},
      {"maxval 65535", std::string("P5\n1 1\n65535\n\0\0", 15), false,
       header_lines("1", "1", "65535") + "max_gray is wrong !\n"},
      {"maxval beyond 32 bits", "P5\n1 1\n99999999999\n\xff", false,
       header_lines("1", "1", "2147483647") + "max_gray is wrong !\n"},
      {"too large with a wrong maxval: the size is told", "P5\n8193 1\n1\n", false,
       header_lines("8193", "1", "1") + kTooLarge},
  };
  return files;
}

// The text holds the file's own name, so an old output that ended up under another output's name
// would not compare equal.
std::string old_bytes(const std::string& name) {
  return "an earlier run's " + name + "\n";
}

// Old files under the output names, as inputs and as the outputs expected unchanged.
Files old_outputs(const std::vector<std::string>& names) {
  // Used on both sides of a case: the files go in before the run and the same list is expected
  // after it, so a change to one side alone would turn every refusal into a failure.
  Files files;
  for (const std::string& name : names) {
    files.emplace_back(name, old_bytes(name));
  }
  return files;
}

// Where a program reads one of its input images: the run's arguments and good inputs, the
// console before the reader's lines of the file `name`, and the outputs it would write.
struct ImageRead {
  std::string program;
  // Put before the name of each refused file to tell the reads of one program apart, as "original:
  // " and "plane: " for linedraw; empty for a program with one image.
  std::string label;
  std::vector<std::string> args;
  // The good inputs besides the refused one. For linedraw's original this is the plane, so that
  // nothing but the original can be the reason of the refusal.
  Files inputs;
  // Has to end with the reader's banner, since the refused file's lines are put straight after it.
  std::string before;
  std::string name;
  std::vector<std::string> outputs;
};

// Makes one row for each refused file. The file is put under read.name in one of three ways:
// written from its bytes, created as a folder by the setup, or left out altogether. Each row
// expects status 1, the console up to the banner plus the refusal, and every output name still
// holding its old file.
void add_refused_reads(std::vector<Row>& rows, const ImageRead& read) {
  for (const Refused& file : refused_files()) {
    Case c{.name = read.label + file.what, .args = read.args, .inputs = read.inputs, .status = 1};
    // Tests whether there are bytes at all, not whether there are some: the "empty file" row holds
    // an empty string and does create a file, while "missing file" holds none and does not.
    if (file.bytes) {
      c.inputs.emplace_back(read.name, *file.bytes);
    }
    if (file.folder) {
      // The name is copied into the function because the setup runs later, when the table is
      // checked and `read` is gone.
      c.setup = [name = read.name](const fs::path& dir) { fs::create_directory(dir / name); };
    }
    // One list serves as input and as expected output, so the row fails if the program touches an
    // old output before it has accepted the image.
    const Files old = old_outputs(read.outputs);
    c.inputs.insert(c.inputs.end(), old.begin(), old.end());
    c.outputs = old;
    c.out = read.before + file.lines;
    rows.push_back({read.program, std::move(c)});
  }
}

// An output that cannot be written: its name taken by a folder, or no room left for it (a file
// size limit, as on a full disk). Every output name of the run holds an earlier run's file, and
// every one of them is still there afterwards: a program with several outputs writes all of them
// or none. The console runs to the writer's name line (`head`); `size_line` is what the writer
// prints after creating the file; the two flags tell whether the message then starts a line of
// its own when the file cannot be created (a folder) and when it cannot be written.
struct Unwritable {
  std::string program;
  // The arguments and inputs describe a run that would succeed; only the output named below stands
  // in its way.
  std::vector<std::string> args;
  Files inputs;
  std::string name;
  // Has to stop exactly where the program is about to create the file. Whether its last character
  // is a line end decides the two flags below.
  std::string head;
  // Used in the row without room only: when a folder has the name, the file is never created and
  // this line is never printed.
  std::string size_line;
  bool folder_at_line_start;
  bool full_at_line_start;
  std::vector<std::string> outputs;  // every output name of the run, `name` among them
  // The bytes a file may take so that the outputs before `name` fit and `name` does not; none
  // when no such limit exists (an output as large as an earlier one).
  std::optional<std::uint64_t> room;
};

// Adds the row with the folder and, where a limit exists, the row without room. Both end in the
// same message and status 1. They differ in the console before the message and in what stands
// under u.name: a folder in the first row, an earlier run's file in the second.
void add_unwritable(std::vector<Row>& rows, const Unwritable& u) {
  const std::string message = "cannot write the file " + u.name + "\n";
  // Every output but u.name, whose place the folder takes in the first row. The second row has a
  // file under that name too and uses old_outputs on the whole list.
  Files others;
  for (const std::string& output : u.outputs) {
    if (output != u.name) {
      others.emplace_back(output, old_bytes(output));
    }
  }
  // The message follows the head directly. The extra line end is there for writers whose name line
  // is still open: skeletonize ends its head with the file name and a space, so the message needs
  // a line end before it.
  Case folder{.name = u.name + " taken by a folder",
              .args = u.args,
              .inputs = u.inputs,
              .status = 1,
              .out = u.head + (u.folder_at_line_start ? "" : "\n") + message,
              .outputs = others,
              .setup = [name = u.name](const fs::path& dir) {
                fs::create_directory(dir / name);
                // A file inside makes the folder one that cannot simply be removed or replaced by
                // a rename. It is expected again among the outputs, which shows that the folder
                // was left alone.
                std::FILE* const inside = std::fopen((dir / name / "inside").c_str(), "w");
                std::fclose(inside);
              }};
  folder.inputs.insert(folder.inputs.end(), others.begin(), others.end());
  folder.outputs.emplace_back(u.name + "/inside", "");
  rows.push_back({u.program, folder});
  // No limit fits the output, so the folder row is the only one. Hough_R.pgm is such a case: it is
  // as large as Hough.pgm, and a limit that lets the one through lets the other through too.
  if (!u.room) {
    return;
  }
  // Here the file can be created but not filled, so size_line comes between the head and the
  // message. All output names, u.name included, must still hold their old bytes, so a program may
  // not empty or replace the old file before the new one is complete.
  Case no_room{.name = u.name + " with no room for it",
               .args = u.args,
               .inputs = u.inputs,
               .status = 1,
               .out = u.head + u.size_line + (u.full_at_line_start ? "" : "\n") + message,
               .outputs = old_outputs(u.outputs),
               .start = {.file_size_limit = *u.room}};
  no_room.inputs.insert(no_room.inputs.end(), no_room.outputs.begin(), no_room.outputs.end());
  rows.push_back({u.program, no_room});
}

// A complete run whose output names are links to other files: each link is replaced by the
// output, and the file it pointed to keeps its bytes. And the same run with its console closed,
// broken (no reader left) or full: the outputs are written all the same; a console that could not
// be written is told on standard error and the status is 1.
void add_run_faults(std::vector<Row>& rows, const std::string& program, const Case& complete) {
  // What a complete run is expected to do when its console fails. A closed console counts as the
  // caller's choice and keeps status 0; a broken or a full one gives status 1 and a line on
  // standard error that begins with the program's name.
  const struct {
    const char* what;
    e2e::Console console;
    int status;
    std::string err;
  } consoles[] = {
      {"closed", e2e::Console::closed, 0, ""},
      {"broken", e2e::Console::broken, 1, program + ": cannot write the console: Broken pipe\n"},
      {"full", e2e::Console::full, 1,
       program + ": cannot write the console: No space left on device\n"},
  };
  for (const auto& console : consoles) {
    Case c = complete;
    c.name = std::string("console ") + console.what;
    c.status = console.status;
    // Nothing is expected from the console itself, while the outputs stay those of the complete
    // run: losing the console must not cost a file.
    c.out = "";
    c.start.console = console.console;
    c.err = console.err;
    rows.push_back({program, c});
  }

  Case run = complete;
  run.name = "outputs that are links";
  // The names are collected before the victims are added to run.outputs below. Collected
  // afterwards, the list would hold the victims as well, and each of them would get a link and a
  // victim of its own.
  std::vector<std::string> names;
  for (const auto& output : run.outputs) {
    names.push_back(output.first);
  }
  // Takes the place of any setup in the complete case; the cases given to this function have none.
  // The list is captured by value, as the setup runs long after this function has returned.
  run.setup = [names](const fs::path& dir) {
    for (const std::string& name : names) {
      std::FILE* const victim = std::fopen((dir / ("victim of " + name)).c_str(), "w");
      std::fputs("precious", victim);
      std::fclose(victim);
      // The link's target is a bare file name, which is looked up in the link's own folder, so the
      // link holds wherever the run's folder happens to be.
      fs::create_symlink("victim of " + name, dir / name);
    }
  };
  for (const std::string& name : names) {
    // A program that opened its output through the link would overwrite the victim and leave the
    // link in place. "precious" in the victim after the run shows that the link itself was
    // replaced.
    run.outputs.emplace_back("victim of " + name, "precious");
  }
  rows.push_back({program, run});
}

// The line ends with a space and no line end, as the writer goes on with the file size on the same
// line. This is why the callers say that a message about a folder does not start a line of its
// own.
std::string basic_write_head(const std::string& name) {
  return kSaveBanner + "------------- (pgm) \noutput file name  (*.pgm) :" + name + " ";
}

// A name longer than every buffer that takes it from the command line, and what the cut keeps
// of it as the name of another file: the whole name is always the file read.
const std::string kLongName(60, 'n');
// Text that no image reader accepts, put under the cut name. A program that opened the cut name by
// mistake would find a file there and end with another message than for a missing one.
const std::string kNotAnImage = "not an image";
// Takes the list by value and returns it longer, so calls can be nested when two names are cut, as
// in linedraw's and peakpair's typed names.
Files with_cut(Files files, const std::string& cut) {
  files.emplace_back(cut, kNotAnImage);
  return files;
}
// The smallest image there is. It keeps the expected consoles short, and programs that go by white
// pixels have exactly one to work on.
const std::string kWhite1 = e2e::pgm_rows({"1"});
// Serves as an expected result: the one pixel of a 1 x 1 image is lost by the rotator and crossed
// by no line in linedraw.
const std::string kBlack1 = e2e::pgm_rows({"0"});

// ---- skeletonize ------------------------------------------------------------------------------

const std::string kSkeletonizeOpening =
    "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
    "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44\n";

// From the reader's banner to the end of a run on a 1 x 1 white image.
const std::string kSkeletonizeRun = e2e::read_lines_basic(1, 1) + kSkeletonizeOpening +
                                    "path : 1\n" + e2e::write_lines_basic("Thinning.pgm", 1, 1);

// The cut name comes first and the whole name second. For "in.pgm" both are the same, giving
// "load_file_name=in.pgm,in.pgm=argv[1]"; for kLongName 24 letters stand before the comma and 60
// after it. There is no line end, so the next output runs on.
std::string echo_basic(const std::string& given, std::size_t keep = 24) {
  return "load_file_name=" + given.substr(0, keep) + "," + given + "=argv[1]";
}

// The cases of a program that reads one image with the basic console: pixel data cut short or
// running on, names cut to 24 characters, no name at all. `run` is the console after the echo
// of a complete run on a 1x1 white image, `done` what that run writes.
void add_one_name_cases(std::vector<Row>& rows, const std::string& program, const std::string& run,
                        const std::vector<std::string>& outputs, const Files& done) {
  // The long names come in pairs. In one case the whole name exists next to the cut one, and the
  // run has to succeed. In the other only the cut name exists, and the run has to report a missing
  // file instead of reading it. Typed names give no echo: the prompt alone stands before the
  // reader's banner. A name never given, or an empty one, ends like a missing file.
  const Case cases[] = {
      {.name = "truncated pixel data reads as 255",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P5\n1 1\n255\n"}},
       .out = echo_basic("in.pgm") + run,
       .outputs = done},
      {.name = "overlong pixel data is ignored",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", std::string("P5\n1 1\n255\n\xff\0\0\xff", 15)}},
       .out = echo_basic("in.pgm") + run,
       .outputs = done},
      {.name = "long argument cut to 24 characters, read whole",
       .args = {kLongName},
       .inputs = with_cut({{kLongName, kWhite1}}, kLongName.substr(0, 24)),
       .out = echo_basic(kLongName) + run,
       .outputs = done},
      {.name = "long argument whose cut names another file",
       .args = {kLongName},
       .inputs = with_cut(old_outputs(outputs), kLongName.substr(0, 24)),
       .status = 1,
       .out = echo_basic(kLongName) + kBasicBanner + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "long typed name cut to 24 characters, read whole",
       .inputs = with_cut({{kLongName, kWhite1}}, kLongName.substr(0, 24)),
       .input = kLongName + "\n",
       .out = "input the original image (*.pgm):" + run,
       .outputs = done},
      {.name = "long typed name whose cut names another file",
       .inputs = with_cut(old_outputs(outputs), kLongName.substr(0, 24)),
       .input = kLongName + "\n",
       .status = 1,
       .out = "input the original image (*.pgm):" + kBasicBanner + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "input ends at the prompt",
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = "input the original image (*.pgm):" + kBasicBanner + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "empty argument",
       .args = {""},
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = echo_basic("") + kBasicBanner + kNotExist,
       .outputs = old_outputs(outputs)},
  };
  for (const Case& c : cases) {
    rows.push_back({program, c});
  }
}

// The pattern the other programs follow as well: refused reads, cases of the program's own, an
// unwritable output, then console faults and links. A new output has to be added to `outputs`, or
// the refusals will not check that its old file survives.
void add_skeletonize(std::vector<Row>& rows) {
  const std::vector<std::string> outputs = {"Thinning.pgm"};
  add_refused_reads(
      rows,
      {"skeletonize", "", {"in.pgm"}, {}, echo_basic("in.pgm") + kBasicBanner, "in.pgm", outputs});
  // Thinning leaves a single white pixel as it is, so the expected file equals the input.
  add_one_name_cases(rows, "skeletonize", kSkeletonizeRun, outputs, {{"Thinning.pgm", kWhite1}});
  // Room 0 fits here because Thinning.pgm is the only output: nothing has to be written before it.
  // That value also selects the row for the test on a full file system.
  add_unwritable(rows, {"skeletonize",
                        {"in.pgm"},
                        {{"in.pgm", kWhite1}},
                        "Thinning.pgm",
                        echo_basic("in.pgm") + e2e::read_lines_basic(1, 1) + kSkeletonizeOpening +
                            "path : 1\n" + basic_write_head("Thinning.pgm"),
                        "file size 1 1\n",
                        false,
                        true,
                        outputs,
                        0});
  // Complete run for the faults: image in, thinned image out.
  add_run_faults(rows, "skeletonize",
                 {.args = {"in.pgm"},
                  .inputs = {{"in.pgm", kWhite1}},
                  .out = echo_basic("in.pgm") + kSkeletonizeRun,
                  .outputs = {{"Thinning.pgm", kWhite1}}});
}

// ---- labeler ----------------------------------------------------------------------------------

// From the end of the reader's lines to the writer, for a 1 x 1 white image (time masked).
std::string labeler_tables() {
  // The time is given as T because the table is checked with mask_time, which puts the real
  // console into the same form; a real time here would never match twice.
  std::string lines =
      " Let begining the first Labeling !\nCNT=1\nlookups:0=0\nlookups:0=0\n1=1\nCNT=1\n"
      "~~~~~~~~~~~~time=T~~~~~~~~~~~~~~\n";
  // One line for each label from 0 to 29. Label 1 holds the image's only pixel, so its line ends
  // in 1 and the other 29 end in 0.
  for (int l = 0; l < 30; ++l) {
    lines += "numb[" + std::to_string(l) + "]=" + (l == 1 ? "1" : "0") + "\n";
  }
  return lines +
         "all_pixel_number=1\n"
         " {    1   1} \n\n"
         "0=1 1=1\n"
         "#########################Per=0.000000########################\n"
         "max--------0.000000, average_num=0 \n"
         " {    1   1} \n\n"
         " real ==1 \n"
         "CNT=1\nラベリング番号1\n";
}

void add_labeler(std::vector<Row>& rows) {
  const std::vector<std::string> outputs = {"Labeling.pgm"};
  add_refused_reads(
      rows,
      {"labeler", "", {"in.pgm"}, {}, echo_basic("in.pgm") + kBasicBanner, "in.pgm", outputs});
  // The same console serves every complete run of the labeler. The long-name cases and the link
  // row differ only in the echo or prompt before it.
  const std::string run =
      e2e::read_lines_basic(1, 1) + labeler_tables() + e2e::write_lines_basic("Labeling.pgm", 1, 1);
  const Files done = {{"Labeling.pgm", kWhite1}};
  Files too_wide = old_outputs(outputs);
  // One pixel wider than the 2048 the program's raster takes, yet far below the 8192 of the
  // reader. The image is therefore read in full, the reader's lines are printed, and the refusal
  // comes from the labeler itself.
  too_wide.emplace_back("in.pgm", e2e::pgm(2049, 1, std::string(2049, '\xff')));
  const Case cases[] = {
      {.name = "wider than the label raster",
       .args = {"in.pgm"},
       .inputs = too_wide,
       .status = 1,
       .out = echo_basic("in.pgm") + e2e::read_lines_basic(2049, 1) +
              " error check 1  the pixel size (y_size1=1 x_size1=2049)is large than label size "
              "(2048)\n",
       .outputs = old_outputs(outputs)},
  };
  for (const Case& c : cases) {
    rows.push_back({"labeler", c});
  }
  add_one_name_cases(rows, "labeler", run, outputs, done);
  // The head repeats `run` only as far as the writer's name line: the size line and the rest of
  // the writer's console belong to a file that could be created.
  add_unwritable(rows, {"labeler",
                        {"in.pgm"},
                        {{"in.pgm", kWhite1}},
                        "Labeling.pgm",
                        echo_basic("in.pgm") + e2e::read_lines_basic(1, 1) + labeler_tables() +
                            basic_write_head("Labeling.pgm"),
                        "file size 1 1\n",
                        false,
                        true,
                        outputs,
                        0});
  add_run_faults(rows, "labeler",
                 {.args = {"in.pgm"},
                  .inputs = {{"in.pgm", kWhite1}},
                  .out = echo_basic("in.pgm") + run,
                  .outputs = done});
}

// ---- rotator ----------------------------------------------------------------------------------

// A typed name longer than the rotator's 255-character buffer: a folder and a file in it. The
// setup makes the folder, the file under the cut name (another file) and, when given, the whole.
const std::string kDeepName = std::string(200, 'd') + "/" + std::string(100, 'n');
// Builds the setup for a typed name longer than the buffer. Without `whole` only the cut name
// exists, and the program has to report a missing file.
std::function<void(const fs::path&)> deep_files(std::optional<std::string> whole) {
  return [whole](const fs::path& dir) {
    // The first 200 characters of kDeepName, the part before the slash. It has to exist before
    // either file is written into it. The name is split in two because one path component of 301
    // characters is more than common file systems allow.
    fs::create_directory(dir / kDeepName.substr(0, 200));
    const auto write = [&](const std::string& name, const std::string& bytes) {
      std::FILE* const out = std::fopen((dir / name).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    };
    // 200 letters d, the slash and 54 letters n make 255 characters. This is a valid name of
    // another file in the same folder, so a program that used its cut buffer would open it.
    write(kDeepName.substr(0, 255), kNotAnImage);
    if (whole) {
      write(kDeepName, *whole);
    }
  };
}

// Differs from echo_basic in two ways: 25 characters are kept instead of 24, and the echo ends its
// line.
std::string echo_rotator(const std::string& given, std::size_t keep = 25) {
  return "load_file_name=" + given.substr(0, keep) + "," + given + "=argv[1]\n";
}

// "%lf" of a value the program computes at run time (the sign of a not-a-number is the maths
// library's own).
std::string lf(double v) {
  // Long enough for what is printed here: the table's angles are 0, infinite or not a number, and
  // sines and cosines stay within -1 and 1. An angle of very many digits would be cut at 63
  // characters.
  char text[64];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

// From "THITA = " to the writer's name line, for an angle as strtod reads it.
std::string rotator_angle_lines(double thita) {
  // Being volatile, the value has to be loaded when the test runs. Otherwise the compiler might
  // work out the sine and cosine of a fixed angle itself, and the sign it gives a not-a-number
  // could differ from the library's.
  volatile double value = thita;
  // Degrees to radians with this short value of pi; the order of the operations and the digits of
  // the constant decide the last printed decimals of the sine and cosine.
  const double rad = (value / 180.0) * 3.141592653589;
  char short_thita[64];
  // For 0 this gives "0.0" and for an infinite angle "inf". The whole text for 0 then reads "THITA
  // = 0.000000", a cosine of 1.000000, a sine of 0.000000 and "thita = 0.0".
  std::snprintf(short_thita, sizeof short_thita, "%2.1f", thita);
  return "THITA = " + lf(thita) + "\n\n Filtering :\n _CosThita = " + lf(std::cos(rad)) +
         " _SinThita = " + lf(std::sin(rad)) + " \nM = 1.0, thita = " + short_thita + "\n";
}

void add_rotator(std::vector<Row>& rows) {
  const std::vector<std::string> outputs = {"image.pgm"};
  // The angle is given as well, so that no prompt for it can mix with the refusal. The refusal
  // comes before the angle is used, and so no "thita=" line is expected.
  add_refused_reads(rows, {"rotator",
                           "",
                           {"in.pgm", "0"},
                           {},
                           echo_rotator("in.pgm") + rotator_banner("in.pgm"),
                           "in.pgm",
                           outputs});
  const std::string read1 = e2e::read_lines_rotator("in.pgm", 1, 1);
  // The console from the angle on, for every 1 x 1 run at 0 degrees. What comes before it differs:
  // "thita=0" when the angle was an argument, the prompt when it was typed or input had ended.
  const std::string after0 = rotator_angle_lines(0.0) + e2e::write_lines_rotator(1, 1);
  // The pixel is lost even at 0 degrees. The rotator keeps no pixel at the image's edge, and a 1 x
  // 1 image has nothing but edge, so every complete run on it writes black.
  const Files done = {{"image.pgm", kBlack1}};
  // A vector and not an array, as the angle cases are added to it in the loop below.
  std::vector<Case> cases = {
      {.name = "truncated pixel data",
       .args = {"in.pgm", "0"},
       .inputs = {{"in.pgm", "P5\n1 1\n255\n"}},
       .out = echo_rotator("in.pgm") + read1 + "thita=0\n" + after0,
       .outputs = done},
      {.name = "overlong pixel data",
       .args = {"in.pgm", "0"},
       .inputs = {{"in.pgm", std::string("P5\n1 1\n255\n\xff\0\0\xff", 15)}},
       .out = echo_rotator("in.pgm") + read1 + "thita=0\n" + after0,
       .outputs = done},
      {.name = "long argument cut to 25 characters, read whole",
       .args = {kLongName, "0"},
       .inputs = with_cut({{kLongName, kWhite1}}, kLongName.substr(0, 25)),
       .out = echo_rotator(kLongName) + e2e::read_lines_rotator(kLongName, 1, 1) + "thita=0\n" +
              after0,
       .outputs = done},
      {.name = "long argument whose cut names another file",
       .args = {kLongName, "0"},
       .inputs = with_cut(old_outputs(outputs), kLongName.substr(0, 25)),
       .status = 1,
       .out = echo_rotator(kLongName) + rotator_banner(kLongName) + kNotExist,
       .outputs = old_outputs(outputs)},
      // Past the buffer's 255 characters (a folder's name and a file's); the rest of the word is
      // consumed, so the next word answers the angle's prompt.
      {.name = "long typed name cut to 255 characters, read whole",
       .input = kDeepName + " 0\n",
       .out = "input the original image (*.pgm):" + e2e::read_lines_rotator(kDeepName, 1, 1) +
              "input THITA:" + after0,
       .outputs = done,
       .setup = deep_files(kWhite1)},
      {.name = "long typed name whose cut names another file",
       .inputs = old_outputs(outputs),
       .input = kDeepName + " 0\n",
       .status = 1,
       .out = "input the original image (*.pgm):" + rotator_banner(kDeepName) + kNotExist,
       .outputs = old_outputs(outputs),
       .setup = deep_files(std::nullopt)},
      {.name = "input ends at the name prompt",
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = "input the original image (*.pgm):" + rotator_banner("") + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "empty argument",
       .args = {"", "0"},
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = echo_rotator("") + rotator_banner("") + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "input ends at the angle prompt: 0 degrees",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", kWhite1}},
       .out = echo_rotator("in.pgm") + read1 + "input THITA:" + after0,
       .outputs = done},
  };
  // Angles over a 5 x 5 white image: at 0 degrees its 3 x 3 interior stays; an infinite or
  // not-a-number angle drops every pixel.
  const std::string white5 = e2e::pgm_rows({"11111", "11111", "11111", "11111", "11111"});
  // The 5 x 5 image after a turn by 0 degrees: the outer ring is black, and the 3 x 3 block within
  // it shows that the pixels were really copied, which a 1 x 1 image could not show.
  const std::string block5 = e2e::pgm_rows({"00000", "01110", "01110", "01110", "00000"});
  const std::string black5 = e2e::pgm_rows({"00000", "00000", "00000", "00000", "00000"});
  // What strtod returns for a number too large, such as 1e400, and equal to infinity in IEEE
  // arithmetic, so "inf" and "1e400" share one expected console.
  const double inf = HUGE_VAL;
  // Each text with the angle it is read as. Text that is no number and a number too small for a
  // double both give 0. The last row has 300 zeros before "45": the expected angle of 0 shows that
  // the word is cut long before its last two digits, as an argument and when typed.
  const struct {
    std::string text;
    double thita;
    bool dropped;
  } angles[] = {
      {"abc", 0.0, false},  {"", 0.0, false},        {"1e-400", 0.0, false},
      {"1e400", inf, true}, {"-1e400", -inf, true},  {"inf", inf, true},
      {"-nan", -NAN, true}, {"nan(123)", NAN, true}, {std::string(300, '0') + "45", 0.0, false},
  };
  for (const auto& a : angles) {
    // The program echoes at most 25 characters of the angle. The same cut keeps the case's name
    // short for the row of 302 characters.
    const std::string kept = a.text.substr(0, 25);
    const std::string image = a.dropped ? black5 : block5;
    const std::string tail = rotator_angle_lines(a.thita) + e2e::write_lines_rotator(5, 5);
    // The row named "angle argument abc" is looked up by its name further down, so the wording
    // here and the text "abc" belong together.
    cases.push_back({.name = "angle argument " + kept,
                     .args = {"in.pgm", a.text},
                     .inputs = {{"in.pgm", white5}},
                     .out = echo_rotator("in.pgm") + e2e::read_lines_rotator("in.pgm", 5, 5) +
                            "thita=" + kept + "\n" + tail,
                     .outputs = {{"image.pgm", image}}});
    if (a.text.empty()) {
      continue;  // a typed word is never empty
    }
    // The spaces before the angle have to be skipped and the word after it ignored. No "thita="
    // line is expected, because a typed angle is not echoed; the prompt stands in its place.
    cases.push_back({.name = "typed angle " + kept,
                     .args = {"in.pgm"},
                     .inputs = {{"in.pgm", white5}},
                     .input = "  " + a.text + " more\n",
                     .out = echo_rotator("in.pgm") + e2e::read_lines_rotator("in.pgm", 5, 5) +
                            "input THITA:" + tail,
                     .outputs = {{"image.pgm", image}}});
  }
  for (const Case& c : cases) {
    rows.push_back({"rotator", c});
  }
  // Both flags are true here: the rotator ends its name line before it creates the file, so the
  // message begins a line in either row.
  add_unwritable(rows, {"rotator",
                        {"in.pgm", "0"},
                        {{"in.pgm", kWhite1}},
                        "image.pgm",
                        echo_rotator("in.pgm") + read1 + "thita=0\n" + rotator_angle_lines(0.0) +
                            kSaveBanner + "output file name  (*.pgm) : file_name = image.pgm\n",
                        "file size 1 1\n",
                        true,
                        true,
                        outputs,
                        0});
  add_run_faults(rows, "rotator", std::find_if(rows.begin(), rows.end(), [](const Row& row) {
                                    return row.c.name == "angle argument abc";
                                  })->c);
}

// ---- houghplane -------------------------------------------------------------------------------

// The report and the writer's lines of a run on a 1 x 1 white image: its one pixel, at the
// origin, gives one vote to every cell of row 360, too few for a peak.
const std::string kHoughplaneReport =
    "houghplane: image 1 x 1, white pixels 1, theta-rho plane 360 x 720\n"
    "rho step 0.004 pixels, theta step 0.5 degrees\n"
    "strongest vote 1\n"
    "cells kept 0, peaks only\n";
// Serves as houghplane's expected output and as linedraw's input: a plane of the right size in
// which no cell holds a peak.
const std::string kEmptyPlane = e2e::pgm(360, 720, std::string(360 * 720, '\0'));

// The 1 x 1 image gives a plane of 360 x 720 cells, so the writer's lines and the size line tell
// that size and not the input's.
void add_houghplane(std::vector<Row>& rows) {
  const std::vector<std::string> outputs = {"HoughPlane.pgm"};
  add_refused_reads(
      rows,
      {"houghplane", "", {"in.pgm"}, {}, echo_basic("in.pgm") + kBasicBanner, "in.pgm", outputs});
  const std::string run = e2e::read_lines_basic(1, 1) + kHoughplaneReport +
                          e2e::write_lines_basic("HoughPlane.pgm", 360, 720);
  const Files done = {{"HoughPlane.pgm", kEmptyPlane}};
  // The mode is refused before the image is touched: neither the echo of the name nor the reader's
  // banner is expected, although a good in.pgm is there.
  const Case cases[] = {
      {.name = "unknown mode",
       .args = {"in.pgm", "peaks"},
       .inputs =
           [&] {
             // The old output and the good image have to go into one list within the initializer,
             // so a function called on the spot puts them together.
             Files files = old_outputs(outputs);
             files.emplace_back("in.pgm", kWhite1);
             return files;
           }(),
       .status = 1,
       .out = "unknown mode peaks: houghplane IMAGE [raw]\n",
       .outputs = old_outputs(outputs)},
  };
  for (const Case& c : cases) {
    rows.push_back({"houghplane", c});
  }
  add_one_name_cases(rows, "houghplane", run, outputs, done);
  add_unwritable(rows, {"houghplane",
                        {"in.pgm"},
                        {{"in.pgm", kWhite1}},
                        "HoughPlane.pgm",
                        echo_basic("in.pgm") + e2e::read_lines_basic(1, 1) + kHoughplaneReport +
                            basic_write_head("HoughPlane.pgm"),
                        "file size 360 720\n",
                        false,
                        true,
                        outputs,
                        0});
  add_run_faults(rows, "houghplane",
                 {.args = {"in.pgm"},
                  .inputs = {{"in.pgm", kWhite1}},
                  .out = echo_basic("in.pgm") + run,
                  .outputs = done});
}

// ---- linedraw ---------------------------------------------------------------------------------

const std::string kLinedrawFirst = "まず，元の画像データを読み込みます．\n";
// Comes after the plane's name was echoed or asked for and before the reader's banner. It is
// printed even when input ended at the prompt.
const std::string kLinedrawSecond = "θρ平面のデータを読み込みます．\n";
// Printed only once the plane was read and found to be 360 x 720; a plane of another size gets
// kWrongPlane in its place.
const std::string kReproduce = "読み込んだθρ平面から，画像上の直線を再現します．\n";
const std::string kWrongPlane = "これは対象とするθρ平面のデータと異なります\n";
const std::string kPeakListLines =
    "------------- Save 3D data  ---------\n"
    "-input save  3D data file name (txt) \n";
// Has no line end, like echo_basic, so kLinedrawSecond follows on the same line.
const std::string kPlaneEcho = "load_file_name=plane.pgm,plane.pgm=argv[2]";

// Takes the number of peaks that were kept, not of those found: for a full list it is 100 however
// many more were dropped.
std::string count_line(int n) {
  return "全部で" + std::to_string(n) + "本の直線が検出されました．\n";
}

// The console of a run over a 1 x 1 original, from the plane's read on.
std::string linedraw_from_plane(const std::string& listing) {
  // `listing` is what the peak search prints and has to include its closing count_line. After it
  // the three outputs come in the order they are written: the peak list, Hough.pgm and
  // Hough_R.pgm.
  return e2e::read_lines_linedraw(360, 720) + kReproduce + listing + kPeakListLines +
         "the data are writen correctly \n" + e2e::kRule +
         e2e::write_lines_basic("Hough.pgm", 1, 1) + e2e::write_lines_linedraw();
}

// The one program here with two images and three outputs. Each image goes through the refused
// reads with the other one good. Each output in turn is made unwritable, with the expected console
// growing by what was written before it.
void add_linedraw(std::vector<Row>& rows) {
  // In the order the program writes them. Every row that fails expects old files under all three
  // names, whichever of them was the cause.
  const std::vector<std::string> outputs = {"Hough_R.txt", "Hough.pgm", "Hough_R.pgm"};
  const std::vector<std::string> args = {"in.pgm", "plane.pgm"};
  const std::string first = echo_basic("in.pgm") + kLinedrawFirst;
  const std::string original_read = first + e2e::read_lines_linedraw(1, 1);
  // The console of every run that got as far as reading the plane: echo and lines of the original,
  // then the echo of the plane's name and its announcement.
  const std::string plane_prefix = original_read + kPlaneEcho + kLinedrawSecond;
  // The good plane is there, but its echo is not expected: the program ends at the original before
  // it turns to the second argument.
  add_refused_reads(rows, {"linedraw",
                           "original: ",
                           args,
                           {{"plane.pgm", kEmptyPlane}},
                           first + kLinedrawBanner,
                           "in.pgm",
                           outputs});
  add_refused_reads(rows, {"linedraw",
                           "plane: ",
                           args,
                           {{"in.pgm", kWhite1}},
                           plane_prefix + kLinedrawBanner,
                           "plane.pgm",
                           outputs});

  // A plane of another size, among them the original read a second time when input ends at
  // the plane's prompt.
  const auto wrong_size = [&](const std::string& name, int width, int height) {
    // The plane holds the right number of pixels for its own header, so it reads without complaint
    // and only its size can be the reason for refusing it. 720 x 360 has as many cells as 360 x
    // 720, which a test of the total would let pass; 359 and 721 are each one off.
    Files inputs = old_outputs(outputs);
    inputs.emplace_back("in.pgm", kWhite1);
    inputs.emplace_back("plane.pgm",
                        e2e::pgm(width, height, std::string(std::size_t(width) * height, '\0')));
    return Case{.name = name,
                .args = args,
                .inputs = inputs,
                .status = 1,
                .out = plane_prefix + e2e::read_lines_linedraw(width, height) + kWrongPlane,
                .outputs = old_outputs(outputs)};
  };
  // The list of a run without peaks: the count and its comma, then no lines.
  const std::string done_list = "0, \n";
  const std::string lines1 = kBlack1;
  // The white pixel of the original comes out as 0x50 in the drawing, while Hough.pgm, which holds
  // only lines, is black there.
  const std::string drawing1 = e2e::pgm(1, 1, "\x50");
  const Files done = {{"Hough_R.txt", done_list}, {"Hough.pgm", lines1}, {"Hough_R.pgm", drawing1}};
  // The plane's last row cut off: its 360 cells read as 255, so the first 100 are listed and
  // the other 260 told as overflow; none of their lines crosses the one pixel.
  std::string listing;
  // The first line gives the number of peaks listed, and has to agree with the limit of 100 in the
  // loop below.
  std::string full_list = "100, \n";
  // The missing row is the last one, 719, and every one of its 360 cells is found as a peak of
  // 255. Cells 0 to 99 fill the list, in the order of their column; cells 100 to 359 give one
  // overflow line each and leave nothing in the file.
  for (int t = 0; t < 360; ++t) {
    if (t < 100) {
      listing += "new Cluster 719 " + std::to_string(t) + " 255 \n ";
      full_list += "719 " + std::to_string(t) + " 255 \n";
    } else {
      listing += "Hough Clustering Count is more than MAX Hough_CL_CNT={100}\n";
    }
  }
  listing += count_line(100);
  // Both names begin with the same 24 letters, so the two echoes show the same cut text and differ
  // only in the "p" at the end of the whole name.
  const std::string long_echo =
      echo_basic(kLongName) + kLinedrawFirst + e2e::read_lines_linedraw(1, 1) +
      "load_file_name=" + kLongName.substr(0, 24) + "," + kLongName + "p=argv[2]";
  // Cases that read both images share plane_prefix. Those that type a name or stop early spell out
  // their console, because echo and prompt differ.
  std::vector<Case> cases = {
      wrong_size("plane 720 x 360", 720, 360),
      wrong_size("plane 359 x 720", 359, 720),
      wrong_size("plane 360 x 721", 360, 721),
      {.name = "input ends at the plane's prompt: the original is read again",
       .args = {"in.pgm"},
       .inputs =
           [&] {
             // No plane is given and none can be typed, so the program reads in.pgm once more. At
             // 1 x 1 it fails the test for size, which shows as kWrongPlane and not as a missing
             // file.
             Files files = old_outputs(outputs);
             files.emplace_back("in.pgm", kWhite1);
             return files;
           }(),
       .status = 1,
       .out = original_read + "input the theta-rho plane (*.pgm):" + kLinedrawSecond +
              e2e::read_lines_linedraw(1, 1) + kWrongPlane,
       .outputs = old_outputs(outputs)},
      {.name = "input ends at the first prompt",
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = "input the original image (*.pgm):" + kLinedrawFirst + kLinedrawBanner + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "empty arguments",
       .args = {"", ""},
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = echo_basic("") + kLinedrawFirst + kLinedrawBanner + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "original's pixel data truncated",
       .args = args,
       .inputs = {{"in.pgm", "P5\n1 1\n255\n"}, {"plane.pgm", kEmptyPlane}},
       .out = plane_prefix + linedraw_from_plane(count_line(0)),
       .outputs = done},
      {.name = "original's pixel data overlong",
       .args = args,
       .inputs = {{"in.pgm", std::string("P5\n1 1\n255\n\xff\0\0\xff", 15)},
                  {"plane.pgm", kEmptyPlane}},
       .out = plane_prefix + linedraw_from_plane(count_line(0)),
       .outputs = done},
      {.name = "plane's last row cut off",
       .args = args,
       .inputs = {{"in.pgm", kWhite1},
                  {"plane.pgm", e2e::pgm(360, 720, std::string(360 * 719, '\0'))}},
       .out = plane_prefix + linedraw_from_plane(listing),
       .outputs = {{"Hough_R.txt", full_list}, {"Hough.pgm", lines1}, {"Hough_R.pgm", drawing1}}},
      {.name = "plane's pixel data overlong",
       .args = args,
       .inputs = {{"in.pgm", kWhite1}, {"plane.pgm", kEmptyPlane + std::string(1000, '\xff')}},
       .out = plane_prefix + linedraw_from_plane(count_line(0)),
       .outputs = done},
      // Both names cut to the same 24 characters in the buffer; each is read whole.
      {.name = "long arguments cut to 24 characters, read whole",
       .args = {kLongName, kLongName + "p"},
       .inputs = with_cut({{kLongName, kWhite1}, {kLongName + "p", kEmptyPlane}},
                          kLongName.substr(0, 24)),
       .out = long_echo + kLinedrawSecond + linedraw_from_plane(count_line(0)),
       .outputs = done},
      {.name = "long plane argument whose cut names another file",
       .args = {kLongName, kLongName + "p"},
       .inputs =
           [&] {
             // The original exists under its whole name and the cut name exists too, while the
             // plane's whole name does not. A plane opened by the cut name would be refused as no
             // image, not reported as missing.
             Files files = with_cut(old_outputs(outputs), kLongName.substr(0, 24));
             files.emplace_back(kLongName, kWhite1);
             return files;
           }(),
       .status = 1,
       .out = long_echo + kLinedrawSecond + kLinedrawBanner + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "long typed names cut to 24 characters, read whole",
       .inputs = with_cut(with_cut({{kLongName, kWhite1}, {std::string(30, 'p'), kEmptyPlane}},
                                   kLongName.substr(0, 24)),
                          std::string(24, 'p')),
       .input = kLongName + " " + std::string(30, 'p') + "\n",
       .out = "input the original image (*.pgm):" + kLinedrawFirst +
              e2e::read_lines_linedraw(1, 1) + "input the theta-rho plane (*.pgm):" +
              kLinedrawSecond + linedraw_from_plane(count_line(0)),
       .outputs = done},
  };
  for (const Case& c : cases) {
    rows.push_back({"linedraw", c});
  }

  const Files good = {{"in.pgm", kWhite1}, {"plane.pgm", kEmptyPlane}};
  // Each of the next strings is the console up to the writing of one output. They build on each
  // other, so a change in an earlier writer's lines carries over to the later rows.
  const std::string to_outputs = plane_prefix + e2e::read_lines_linedraw(360, 720) + kReproduce +
                                 count_line(0) + kPeakListLines;
  // The console already says that the list was written when Hough.pgm fails. The old Hough_R.txt
  // is expected all the same, so a program may not put the list in place until the other outputs
  // are complete.
  const std::string after_list = to_outputs + "the data are writen correctly \n" + e2e::kRule;
  const std::string after_lines = after_list + e2e::write_lines_basic("Hough.pgm", 1, 1);
  add_unwritable(rows,
                 {"linedraw", args, good, "Hough_R.txt", to_outputs, "", true, true, outputs, 0});
  // The limit is the length of the empty list, "0, " and its line end, 4 bytes. Hough_R.txt just
  // fits, and Hough.pgm, whose header alone is longer, does not.
  add_unwritable(rows,
                 {"linedraw", args, good, "Hough.pgm", after_list + basic_write_head("Hough.pgm"),
                  "file size 1 1\n", false, true, outputs, done_list.size()});
  // The head ends within a line, so the message needs a line end first. With no room given, only
  // the folder row is added.
  add_unwritable(
      rows, {"linedraw", args, good, "Hough_R.pgm",
             after_lines + kSaveBanner + "------------- (pgm) \noutput file name  (*.pgm) : ", "",
             false, false, outputs, std::nullopt});
  add_run_faults(rows, "linedraw",
                 {.args = args,
                  .inputs = good,
                  .out = plane_prefix + linedraw_from_plane(count_line(0)),
                  .outputs = done});
}

// ---- peakpair ---------------------------------------------------------------------------------

const std::string kPeakEcho1 = "load_fileName1=t.txt,t.txt=argv[1]";
const std::string kPeakEcho2 = "load_fileName2=p.txt,p.txt=argv[2]";
// Printed after the name was echoed or typed and before the file is opened, so it is expected even
// when the file is missing.
const std::string kInputData = "input_data  \n";
const std::string kTables = "data1       ||   data 2 :\n";
// One peak in the form linedraw writes its list: the count with a comma, then rho, theta and votes
// on a line. `one` in add_peakpair is the same peak in numbers, and the two have to agree.
const std::string kList = "1, \n1 2 3 \n";

// The members stand in the order of a list's line, as the braces in the tables below rely on it.
struct Peak {
  int rho, theta, votes;
};

// The side-by-side print after a read: the target's peaks beside the template's.
std::string tables(const std::vector<Peak>& target, const std::vector<Peak>& templ) {
  // The shorter list is filled up with zeros. After the target alone was read, the template is
  // empty and one peak 1 2 3 gives the line "  1   2   3      0   0   0 ". Two empty lists give
  // the heading alone.
  std::string out = kTables;
  const std::size_t rows = std::max(target.size(), templ.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const Peak t = i < target.size() ? target[i] : Peak{0, 0, 0};
    const Peak p = i < templ.size() ? templ[i] : Peak{0, 0, 0};
    // Six numbers of at most 11 characters, sign included, and 10 characters between and after
    // them make 76, so the saturated values fit as well.
    char line[160];
    std::snprintf(line, sizeof line, "%3d %3d %3d    %3d %3d %3d \n", t.rho, t.theta, t.votes,
                  p.rho, p.theta, p.votes);
    out += line;
  }
  return out;
}

void add_peakpair(std::vector<Row>& rows) {
  const std::vector<std::string> outputs = {"TP.txt"};
  const std::vector<Peak> one = {{1, 2, 3}};
  // The console up to the second name, for a target that holds kList. A case with another target
  // cannot use it.
  const std::string after_target = kPeakEcho1 + kInputData + tables(one, {});
  // Old outputs under "TP.txt", with the given lists.
  const auto refused = [&](std::string name, Files lists, std::string out,
                           std::function<void(const fs::path&)> setup = {}) {
    // The lists are added behind the old TP.txt. A missing file is made by leaving it out of
    // `lists`, a folder by the setup.
    Files inputs = old_outputs(outputs);
    inputs.insert(inputs.end(), lists.begin(), lists.end());
    return Case{.name = std::move(name),
                .args = {"t.txt", "p.txt"},
                .inputs = inputs,
                .status = 1,
                .out = std::move(out),
                .outputs = old_outputs(outputs),
                .setup = std::move(setup)};
  };
  const auto no_count = [](const std::string& file) {
    return "the file " + file + " does not begin with a peak count\n";
  };
  // The count is text because the message shows what was read: a count of 99999999999 in the file
  // appears as 2147483647.
  const auto too_many = [](const std::string& file, const std::string& count) {
    return "the file " + file + " lists " + count + " peaks, but at most 20 peaks are read\n";
  };
  // A complete run of target t.txt against the template kList.
  const auto complete = [&](std::string name, const std::string& target,
                            const std::vector<Peak>& target_peaks, const std::string& matching,
                            const std::string& tp) {
    // The side-by-side print comes twice, first with the template still empty and then with both
    // lists. `matching` is all that follows: the pairing's lines, the total and the marks.
    return Case{.name = std::move(name),
                .args = {"t.txt", "p.txt"},
                .inputs = {{"t.txt", target}, {"p.txt", kList}},
                .out = kPeakEcho1 + kInputData + tables(target_peaks, {}) + kPeakEcho2 +
                       kInputData + tables(target_peaks, one) + matching,
                .outputs = {{"TP.txt", tp}}};
  };
  // The longest list that is accepted, with every line the same, so each target peak fits the
  // template equally well.
  const std::string twenty = [] {
    std::string list = "20, \n";
    for (int i = 0; i < 20; ++i) {
      list += "1 2 3 \n";
    }
    return list;
  }();
  // One peak more than is accepted. The file really holds 21 lines, so the count is the only
  // reason to refuse it.
  const std::string nested = [] {
    std::string list = "21, \n";
    for (int i = 0; i < 21; ++i) {
      list += "1 2 3 \n";
    }
    return list;
  }();
  // The end of a run in which target and template are both kList: the two peaks are equal, the
  // total is 0.000000, and the single mark 1 shows that they were paired.
  const std::string tail1 = "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\n0.000000\n1 \n";
  // Refusals first, then lists that are odd but accepted. A file without a leading number is
  // refused, while missing or unreadable numbers after the count are read as 0 and the run
  // completes.
  const Case cases[] = {
      refused("missing target", {{"p.txt", kList}}, kPeakEcho1 + kInputData + kNotExist),
      refused("missing template", {{"t.txt", kList}},
              after_target + kPeakEcho2 + kInputData + kNotExist),
      refused("empty target", {{"t.txt", ""}, {"p.txt", kList}},
              kPeakEcho1 + kInputData + no_count("t.txt")),
      refused("target is a folder", {{"p.txt", kList}}, kPeakEcho1 + kInputData + no_count("t.txt"),
              [](const fs::path& dir) { fs::create_directory(dir / "t.txt"); }),
      refused("no count: text first", {{"t.txt", "peaks 1\n1 2 3\n"}, {"p.txt", kList}},
              kPeakEcho1 + kInputData + no_count("t.txt")),
      refused("no count: blank lines only", {{"t.txt", kList}, {"p.txt", " \n\n\t\n"}},
              after_target + kPeakEcho2 + kInputData + no_count("p.txt")),
      refused("count 21", {{"t.txt", nested}, {"p.txt", kList}},
              kPeakEcho1 + kInputData + too_many("t.txt", "21")),
      refused("template count 100", {{"t.txt", kList}, {"p.txt", "100, \n"}},
              after_target + kPeakEcho2 + kInputData + too_many("p.txt", "100")),
      refused("count beyond 32 bits", {{"t.txt", "99999999999, \n1 2 3 \n"}, {"p.txt", kList}},
              kPeakEcho1 + kInputData + too_many("t.txt", "2147483647")),
      {.name = "input ends at the first prompt",
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = "Please input Target file : " + kInputData + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "empty argument",
       .args = {""},
       .inputs = old_outputs(outputs),
       .status = 1,
       .out = "load_fileName1=,=argv[1]" + kInputData + kNotExist,
       .outputs = old_outputs(outputs)},
      complete(
          "count 20 is read whole", twenty, std::vector<Peak>(20, Peak{1, 2, 3}),
          "Temp1_0,Temp2 0\nTemp1_1,Temp2 20\n0.000000\n1 " +
              [] {
                // The template's one peak is paired with the first of the twenty equal target
                // peaks, so the row of marks is a 1 followed by 19 zeros.
                std::string zeros;
                for (int j = 1; j < 20; ++j) {
                  zeros += "0 ";
                }
                return zeros;
              }() +
              "\n",
          "0\n"),
      complete("numbers missing read as 0", "3, \n1 2 3 \n", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
               "Temp1_0,Temp2 0\nTemp1_1,Temp2 3\n0.000000\n1 0 0 \n", "0\n"),
      complete("text in place of numbers stops the reading", "2, \n1 2 x \n4 5 6 \n",
               {{1, 2, 0}, {0, 0, 0}}, "Temp1_0,Temp2 0\nTemp1_1,Temp2 2\n0.000000\n1 0 \n", "0\n"),
      complete("negative count gives an empty list", "-5, \n1 2 3 \n", {},
               "Temp1_0,Temp2 0\nTemp1_0,Temp2 1\n0.000000\n", "0\n"),
      // Saturated far beyond the plane: the one pairing totals more than 9999999, so none is
      // taken.
      complete("huge numbers saturate", "1, \n99999999999 -99999999999 99999999999 \n",
               {{2147483647, -2147483648, 2147483647}},
               "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\n9999999.000000\n0 \n", "9999999\n"),
      {.name = "long arguments cut to 19 characters, read whole",
       .args = {kLongName, kLongName + "p"},
       .inputs = with_cut({{kLongName, kList}, {kLongName + "p", kList}}, kLongName.substr(0, 19)),
       .out = "load_fileName1=" + kLongName.substr(0, 19) + "," + kLongName + "=argv[1]" +
              kInputData + tables(one, {}) + "load_fileName2=" + kLongName.substr(0, 19) + "," +
              kLongName + "p=argv[2]" + kInputData + tables(one, one) + tail1,
       .outputs = {{"TP.txt", "0\n"}}},
      {.name = "long arguments whose cut names another file",
       .args = {kLongName, kLongName + "p"},
       .inputs = with_cut(old_outputs(outputs), kLongName.substr(0, 19)),
       .status = 1,
       .out = "load_fileName1=" + kLongName.substr(0, 19) + "," + kLongName + "=argv[1]" +
              kInputData + kNotExist,
       .outputs = old_outputs(outputs)},
      {.name = "long typed names cut to 19 characters, read whole",
       .inputs = with_cut(
           with_cut({{kLongName, kList}, {std::string(40, 'p'), kList}}, kLongName.substr(0, 19)),
           std::string(19, 'p')),
       .input = kLongName + "\n" + std::string(40, 'p') + "\n",
       .out = "Please input Target file : " + kInputData + tables(one, {}) +
              "Please input Template file : " + kInputData + tables(one, one) + tail1,
       .outputs = {{"TP.txt", "0\n"}}},
      {.name = "input ends at the second prompt: the first list is read again",
       .args = {"t.txt"},
       .inputs = {{"t.txt", kList}},
       .out =
           after_target + "Please input Template file : " + kInputData + tables(one, one) + tail1,
       .outputs = {{"TP.txt", "0\n"}}},
  };
  for (const Case& c : cases) {
    rows.push_back({"peakpair", c});
  }
  // The head stops before the total: the first two lines of the pairing are expected, the total
  // and the marks are not, so the file is written between them.
  add_unwritable(rows, {"peakpair",
                        {"t.txt", "p.txt"},
                        {{"t.txt", kList}, {"p.txt", kList}},
                        "TP.txt",
                        after_target + kPeakEcho2 + kInputData + tables(one, one) +
                            "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\n",
                        "",
                        true,
                        true,
                        outputs,
                        0});
  // The name stays empty because add_run_faults gives each of its rows a name of its own.
  add_run_faults(rows, "peakpair", complete("", kList, one, tail1, "0\n"));
}

// Built afresh at each call, so either test may change its rows without the other seeing it.
std::vector<Row> table() {
  std::vector<Row> rows;
  add_skeletonize(rows);
  add_labeler(rows);
  add_rotator(rows);
  add_houghplane(rows);
  add_linedraw(rows);
  add_peakpair(rows);
  return rows;
}

// The comparison is the same for every row, with mask_time applied to all programs though only the
// labeler's expected console has a masked time.
TEST(BadInput, EveryProgramEndsWithItsMessageAndStatusAndKeepsOrWritesWholeFiles) {
  for (const Row& row : table()) {
    e2e::check(row.program, row.c, mask_time);
  }
}

// A small file system of its own, mounted for a test where that is allowed (as root, outside a
// container that forbids it); unmounted again at the end.
class SmallFileSystem {
 public:
  // Leaves path_ empty when either step fails, and does not fail the test itself: the caller looks
  // at path() and skips, giving why() as the reason.
  SmallFileSystem() {
    // mkdtemp writes the name it chose over the six X, so it needs a string of its own that can be
    // changed.
    std::string pattern = (fs::temp_directory_path() / "binimg-tmpfs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    path_ = pattern;
    // Two megabytes are room enough for a run's files and little enough for fill_up to use up
    // quickly.
    if (mount("binimg", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0) {
      // Taken before the folder is removed, as the calls behind fs::remove may set errno anew.
      why_ = std::strerror(errno);
      fs::remove(path_);
      // Tells the destructor that nothing is mounted, and the test that there is nowhere to run.
      path_.clear();
    }
  }
  ~SmallFileSystem() {
    if (!path_.empty()) {
      // MNT_DETACH takes the mount out of the tree even while something in it is still in use. The
      // mount point is then an empty folder again, which fs::remove can delete; the files go with
      // the mount.
      umount2(path_.c_str(), MNT_DETACH);
      fs::remove(path_);
    }
  }
  // The object owns the mount. A copy would unmount it and remove the folder while the other still
  // used them.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  const fs::path& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  fs::path path_;
  // The reason given when no folder could be made; a failed mount replaces it with the system's
  // message.
  std::string why_ = "no scratch folder";
};

// Takes every byte the file system has left.
void fill_up(const fs::path& dir) {
  std::FILE* const filler = std::fopen((dir / "filler").c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  // Without a buffer every write goes to the file system at once, so its return value tells
  // whether room was left. With one, bytes could seem written and fail only when the file is
  // closed.
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  // Whole blocks first, for speed, until one is not taken in full.
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  // Single bytes take whatever the last block left over, so that not even a very small output
  // finds room.
  while (std::fputc('f', filler) != EOF) {
  }
  // The file is closed but stays where it is: it has to hold the space during the run.
  std::fclose(filler);
}

// The rows that find no room for their first output, on a full file system in place of a file
// size limit: the same console, status and files.
TEST(BadInput, AFullFileSystemKeepsEveryEarlierOutput) {
  // Declared before the loop, so the mount outlives every run that takes place in it.
  const SmallFileSystem small;
  if (small.path().empty()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << small.why() << ")";
  }
  int rows = 0;
  // Each row is a copy, since its name, limits, place and setup are changed for this test.
  for (Row row : table()) {
    // Limit 0 marks the rows whose first output gets no room. Rows without a limit are passed
    // over, and so is Hough.pgm's limit of 4 bytes, which needs room for one output but not for
    // the next.
    if (row.c.start.file_size_limit != std::optional<std::uint64_t>(0)) {
      continue;
    }
    ++rows;
    row.c.name += ", on a full file system";
    // With the limit left in place the run would fail for its sake, and the full file system would
    // go untested.
    row.c.start.file_size_limit.reset();
    row.c.start.where = small.path();
    // The row's own setup goes first, because it could create nothing once the file system is
    // full. It is captured by value before the new function takes its place, so the wrapper does
    // not call itself.
    row.c.setup = [setup = row.c.setup](const fs::path& dir) {
      if (setup) {
        setup(dir);
      }
      fill_up(dir);
    };
    e2e::check(row.program, row.c, mask_time);
  }
  // Guards against a test that passes by doing nothing: if the filter above stopped matching, no
  // row would run. A new program with a limit of 0 changes this number.
  EXPECT_EQ(rows, 6) << "one row a program";
}

}  // namespace
