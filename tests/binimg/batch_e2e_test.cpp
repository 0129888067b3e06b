// binimg's batches end to end: a thousand files with a few damaged ones, the progress bar in a
// pseudo-terminal and its absence in a pipe, and the same job spread by GNU parallel.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "e2e.h"
#include "images.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A small random picture, and its name and file in one of the three formats binimg writes.
struct Sample {
  std::string name;
  std::string bytes;
  std::string want;  // the suite's P5 form of the picture
};

Sample sample(int i, std::mt19937& random) {
  const int width = 3 + static_cast<int>(random() % 9);
  const int height = 2 + static_cast<int>(random() % 7);
  binimg::Image picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.row(y)[x] = random() % 3 == 0 ? binimg::kForeground : binimg::kBackground;
    }
  }
  static constexpr binimg::ImageFormat kFormats[3] = {
      binimg::ImageFormat::pgm, binimg::ImageFormat::pbm, binimg::ImageFormat::png};
  static constexpr const char* kExtensions[3] = {".pgm", ".pbm", ".png"};
  const int kind = i % 3;
  char name[32];
  std::snprintf(name, sizeof name, "in/img%04d", i);
  return {name + std::string(kExtensions[kind]), binimg_test::file_of(picture, kFormats[kind]),
          binimg_test::file_of(picture, binimg::ImageFormat::pgm)};
}

std::string output_of(const std::string& input) {
  return "out/" + fs::path(input).stem().string() + ".pgm";
}

TEST(BinimgBatch, AThousandFilesWithAFewDamaged) {
  const e2e::Scratch scratch;
  fs::create_directory(scratch.path() / "in");
  fs::create_directory(scratch.path() / "out");
  std::mt19937 random(2024);
  std::vector<Sample> samples;
  for (int i = 0; i < 1000; ++i) {
    samples.push_back(sample(i, random));
  }
  // What goes wrong with each damaged file, as binimg reports it.
  std::vector<std::pair<int, std::string>> damaged = {
      {3, "the pixels end early at row 1 of 2"},
      {334, "not a PNM or PNG file"},
      {500, "PNG: end of stream"},
      {871, ""},  // listed, never written
      {998, "maxval 0 is not between 1 and 65535"},
  };
  samples[3].bytes = "P5 4 2 255\n\x01\x02"s;
  samples[334].bytes = "GIF89a";
  samples[500].bytes.resize(samples[500].bytes.size() / 2);
  samples[998].bytes = "P2 1 1 0 0";
  std::string list;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i != 871) {
      scratch.write(samples[i].name, samples[i].bytes);
    }
    list += samples[i].name + "\n";
  }
  damaged[3].second = "cannot read " + samples[871].name + ": No such file or directory";
  scratch.write("list.txt", list);

  const e2e::Result result =
      e2e::run("binimg", {"convert", "--files-from", "list.txt", "-O", "out", "-j", "4"}, "",
               scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::string summary = "binimg convert: 5 of 1000 files failed:\n";
  for (const auto& [i, what] : damaged) {
    const std::string& name = samples[static_cast<std::size_t>(i)].name;
    const std::string line = "binimg convert: " + (i == 871 ? what : name + ": " + what) + "\n";
    EXPECT_NE(result.err.find(line), std::string::npos) << line;
    summary += "  " + name + "\n";
    EXPECT_FALSE(fs::exists(scratch.path() / output_of(name))) << name;
  }
  // The failures as they happened, then the summary in the list's order; nothing else.
  ASSERT_GE(result.err.size(), summary.size());
  EXPECT_EQ(result.err.substr(result.err.size() - summary.size()), summary);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 5 + 6);
  int written = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool bad = std::any_of(damaged.begin(), damaged.end(),
                                 [&](const auto& d) { return d.first == static_cast<int>(i); });
    if (!bad) {
      EXPECT_TRUE(scratch.read(output_of(samples[i].name)) == samples[i].want) << samples[i].name;
    }
  }
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path() / "out")) {
    ++written;
  }
  EXPECT_EQ(written, 995);  // and no temporary file left behind
}

// Twenty small files in `dir`/in, their names as arguments after `args`.
std::vector<std::string> twenty_files(const e2e::Scratch& scratch, std::vector<std::string> args) {
  fs::create_directory(scratch.path() / "in");
  fs::create_directory(scratch.path() / "out");
  std::mt19937 random(5);
  for (int i = 0; i < 20; ++i) {
    const Sample s = sample(i, random);
    scratch.write(s.name, s.bytes);
    args.push_back(s.name);
  }
  return args;
}

// Runs the built binimg with its standard error (and output) on a new pseudo-terminal.
e2e::Result run_in_terminal(const std::vector<std::string>& args, const fs::path& dir) {
  const std::string path = e2e::program_path("binimg").string();
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) == 0) {
      execv(path.c_str(), argv.data());
    }
    _exit(127);
  }
  e2e::Result result;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return result;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      result.err.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(terminal);
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  }
  return result;
}

TEST(BinimgBatch, ProgressBarOnATerminalOnly) {
  {
    const e2e::Scratch scratch;
    const e2e::Result shown =
        run_in_terminal(twenty_files(scratch, {"convert", "-O", "out"}), scratch.path());
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("\r["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("] 20/20 files"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" files/s "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" left"), std::string::npos) << shown.err;
  }
  {
    const e2e::Scratch scratch;
    const e2e::Result quiet =
        run_in_terminal(twenty_files(scratch, {"convert", "-q", "-O", "out"}), scratch.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
  {
    const e2e::Scratch scratch;
    const e2e::Result piped =
        e2e::run("binimg", twenty_files(scratch, {"convert", "-O", "out"}), "", scratch.path());
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
  }
}

TEST(BinimgBatch, GnuParallelSpreadsTheSameJobs) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel is not installed";
  }
  const e2e::Scratch scratch;
  twenty_files(scratch, {});
  // The command that spreads a batch over hosts, with this host (":") as the only one.
  const std::string command =
      "cd '" + scratch.path().string() +
      "' && parallel --will-cite --sshlogin : " + "--transferfile {} --return {.}.pgm '" +
      e2e::program_path("binimg").string() +
      "' convert {} -o {.}.pgm ::: in/*.png in/*.pbm > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::mt19937 random(5);
  for (int i = 0; i < 20; ++i) {
    const Sample s = sample(i, random);
    if (i % 3 != 0) {
      const std::string out = (fs::path(s.name).replace_extension(".pgm")).string();
      EXPECT_TRUE(scratch.read(out) == s.want) << out;
    }
  }
}

}  // namespace
