// Every program under the limits a real machine sets: little address space, and a second run of
// the same program in the same folder at the same time.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

// Runs the programs with a capped address space, then two at a time in one folder, and judges them
// by exit status, console text and output bytes. The two memory tests skip themselves in sanitizer
// builds. The test of simultaneous runs first does each job alone to learn its outputs, then
// starts both together round after round and accepts only the complete set of one job.
const std::vector<std::string> kPrograms = {"skeletonize", "labeler",  "rotator",
                                            "houghplane",  "linedraw", "peakpair"};

// Decided when the test is compiled, so the macro must be defined for this file too when the
// sanitizers are on.
bool sanitized() {
#ifdef BINIMG_SANITIZED
  return true;
#else
  return false;
#endif
}

// Checks a run under a limit.
void expect_under_limit(const std::string& program, bool passed, const std::string& what) {
  // EXPECT lets the loop go on, so one failing program does not hide the others.
  EXPECT_TRUE(passed) << program << " " << what;
}

TEST(MemoryLimits, EveryProgramAnswersHelpInTwentyMegabytes) {
  if (sanitized()) {
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
  }
  for (const std::string& program : kPrograms) {
    const e2e::Scratch scratch;
    const e2e::Result r =
        e2e::run(program, {"--help"}, "", scratch.path(), {.address_space_limit = 20000 * 1024ULL});
    expect_under_limit(program, r.status == 0 && r.out.starts_with("Usage: " + program + " "),
                       "--help under ulimit -v 20000 (status " + std::to_string(r.status) + ")");
  }
}

TEST(MemoryLimits, AnImageTooLargeForTheMemoryIsRefusedWithAMessage) {
  if (sanitized()) {
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
  }
  // 8192 x 8192 in the header, the pixels left out (they would read as 255): the raster alone
  // needs 64 MiB, the limit gives 40.
  const std::string header = "P5\n8192 8192\n255\n";
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  } runs[] = {
      {"skeletonize", {"in.pgm"}, {"Thinning.pgm"}},
      {"labeler", {"in.pgm"}, {"Labeling.pgm"}},
      {"rotator", {"in.pgm", "30"}, {"image.pgm"}},
      {"houghplane", {"in.pgm"}, {"HoughPlane.pgm"}},
      {"linedraw", {"in.pgm", "in.pgm"}, {"Hough_R.txt", "Hough.pgm", "Hough_R.pgm"}},
  };
  for (const auto& run : runs) {
    const e2e::Scratch scratch;
    scratch.write("in.pgm", header);
    for (const std::string& output : run.outputs) {
      // Older outputs are put in place so that the test can tell whether a refused run touched
      // them.
      scratch.write(output, "earlier " + output);
    }
    // 40 << 20 bytes are the 40960 KiB named in the message below.
    const e2e::Result r =
        e2e::run(run.program, run.args, "", scratch.path(), {.address_space_limit = 40ULL << 20});
    bool kept = true;
    for (const std::string& output : run.outputs) {
      kept = kept && scratch.read(output) == "earlier " + output;
    }
    // The message quotes at most the last 60 characters; the min keeps the start from wrapping
    // below zero when the console is shorter.
    expect_under_limit(run.program,
                       r.status == 1 && r.out.ends_with("\n") &&
                           r.out.find("not enough memory") != std::string::npos && kept,
                       "on 8192 x 8192 under ulimit -v 40960 (status " + std::to_string(r.status) +
                           ", console ending " +
                           r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 60)) +
                           ")");
  }
}

// ---- two runs at once ---------------------------------------------------------------------------

std::string image(int side, int seed) {
  std::string pixels;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Whole-number division makes bands 7 pixels wide, one in three of them white, shifted from
      // row to row, plus a diagonal line. With seed 1, row 0 is white for x from 0 to 5, black
      // from 6 to 19 and white again from 20.
      const bool white = ((x + seed) / 7 + (y * seed) / 5) % 3 == 0 || x == y + seed;
      pixels += white ? '\xff' : '\0';
    }
  }
  return e2e::pgm(side, side, pixels);
}

std::string plane(int seed) {
  std::string cells(360 * 720, '\0');
  // Five single cells with rising votes. For seed 2 and i = 4 the cell is row 330, column 162,
  // with 26 votes.
  for (int i = 0; i < 5; ++i) {
    cells[static_cast<std::size_t>((300 + 7 * i + seed) * 360 + 40 * i + seed)] =
        static_cast<char>(20 + i + seed);
  }
  return e2e::pgm(360, 720, cells);
}

struct Job {
  std::vector<std::string> args;
};

struct Program {
  std::string name;
  // The jobs differ in their input but write the same file names, which is what makes them
  // collide.
  std::array<Job, 2> jobs;
  std::vector<std::string> outputs;
};

// Inputs of both jobs of every program, side by side in one folder.
e2e::Files inputs() {
  // None of these names is also an output name, so the inputs stay unchanged through all rounds.
  return {{"a.pgm", image(64, 1)},
          {"b.pgm", image(48, 3)},
          {"plane_a.pgm", plane(0)},
          {"plane_b.pgm", plane(2)},
          {"a.txt", "2, \n1 2 3 \n40 50 60 \n"},
          {"b.txt", "1, \n7 8 9 \n"}};
}

const Program kRuns[] = {
    {"skeletonize", {{{{"a.pgm"}}, {{"b.pgm"}}}}, {"Thinning.pgm"}},
    {"labeler", {{{{"a.pgm"}}, {{"b.pgm"}}}}, {"Labeling.pgm"}},
    {"rotator", {{{{"a.pgm", "30"}}, {{"b.pgm", "0"}}}}, {"image.pgm"}},
    {"houghplane", {{{{"a.pgm"}}, {{"b.pgm", "raw"}}}}, {"HoughPlane.pgm"}},
    {"linedraw",
     {{{{"a.pgm", "plane_a.pgm"}}, {{"b.pgm", "plane_b.pgm"}}}},
     {"Hough_R.txt", "Hough.pgm", "Hough_R.pgm"}},
    {"peakpair", {{{{"a.txt", "b.txt"}}, {{"b.txt", "b.txt"}}}}, {"TP.txt"}},
};

// What each job leaves alone: its outputs, one string each.
std::vector<std::string> outputs_of(const e2e::Scratch& dir, const Program& p) {
  std::vector<std::string> files;
  for (const std::string& name : p.outputs) {
    files.push_back(dir.read(name));
  }
  return files;
}

TEST(TwoRunsAtOnce, EveryOutputIsOneRunsWholeFileAndASetIsOneRunsSet) {
  constexpr int kRounds = 20;
  for (const Program& p : kRuns) {
    SCOPED_TRACE(p.name);
    std::array<std::vector<std::string>, 2> alone;
    // Each job gets a folder of its own here, so the second cannot pick up files of the first.
    for (int j = 0; j < 2; ++j) {
      const e2e::Scratch dir;
      for (const auto& [name, bytes] : inputs()) {
        dir.write(name, bytes);
      }
      ASSERT_EQ(e2e::run(p.name, p.jobs[j].args, "", dir.path()).status, 0);
      alone[j] = outputs_of(dir, p);
    }
    // If both jobs wrote the same bytes, a mixture of the two could not be noticed.
    ASSERT_NE(alone[0], alone[1]) << "the two jobs must write different files";

    // One folder serves all rounds, so from the second round on the runs also replace existing
    // outputs.
    const e2e::Scratch dir;
    for (const auto& [name, bytes] : inputs()) {
      dir.write(name, bytes);
    }
    for (int round = 0; round < kRounds; ++round) {
      std::array<int, 2> status = {-1, -1};
      std::thread second(
          [&] { status[1] = e2e::run(p.name, p.jobs[1].args, "", dir.path()).status; });
      // No ASSERT may stand between starting the thread and joining it: it would return early, and
      // destroying a thread not yet joined ends the whole test program.
      status[0] = e2e::run(p.name, p.jobs[0].args, "", dir.path()).status;
      // The join also makes status[1] ready to be read.
      second.join();
      ASSERT_EQ(status, (std::array<int, 2>{0, 0})) << "round " << round;
      const std::vector<std::string> now = outputs_of(dir, p);
      // The set is compared as a whole: for linedraw, a Hough_R.txt from one job beside a
      // Hough.pgm from the other fails, even if each file is complete.
      ASSERT_TRUE(now == alone[0] || now == alone[1])
          << "round " << round << ": outputs mixed from both runs or cut";
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      // No input or output name begins with a dot, so such a file can only be a leftover of a run.
      EXPECT_NE(entry.path().filename().string().front(), '.')
          << entry.path().filename() << " was left behind";
    }
  }
}

}  // namespace
