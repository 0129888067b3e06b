// binimg killed at random moments in a batch: whatever it left is whole, and a rerun with
// --skip-existing finishes the batch, every output equal to a clean run's, no temporary left.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "images.h"

namespace {

namespace fs = std::filesystem;

// Starts binimg in `dir` with its standard streams on /dev/null.
pid_t start(const std::vector<std::string>& args, const fs::path& dir) {
  const std::string path = e2e::program_path("binimg").string();
  // argv holds bare pointers into path and args, so both must stay alive and unchanged until
  // execv; the casts only meet its signature.
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) == 0 && freopen("/dev/null", "w", stderr) != nullptr) {
      execv(path.c_str(), argv.data());
    }
    // Reached when chdir, freopen or execv fails. _exit skips the exit handlers and stdio flush
    // the child inherited from the test process; 127 shows up in finish as an ordinary failed
    // status.
    _exit(127);
  }
  return pid;
}

// Reaps the child and folds its wait status into one number, as shells do: the exit code, or 128
// plus the signal, so SIGKILL (9) gives 137.
int finish(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(BinimgKill, ABatchKilledAtRandomResumesToTheCleanResult) {
  const e2e::Scratch scratch;
  fs::create_directory(scratch.path() / "in");
  // The fixed seed repeats the pictures on every run; the kill moments come from the same
  // generator but are scaled by the measured time, so they vary.
  std::mt19937 random(20);
  std::vector<std::string> batch = {"thin", "-j", "2", "-O", "out"};
  for (int i = 0; i < 150; ++i) {
    binimg::Image picture(64, 48);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        picture.row(y)[x] = random() % 3 != 0 ? binimg::kForeground : binimg::kBackground;
      }
    }
    const std::string name = "in/" + std::to_string(i) + (i % 2 == 0 ? ".png" : ".pgm");
    scratch.write(name, binimg_test::file_of(picture, i % 2 == 0 ? binimg::ImageFormat::png
                                                                 : binimg::ImageFormat::pgm));
    batch.push_back(name);
  }
  // The clean run, timed, so the kills fall anywhere within a run.
  std::vector<std::string> clean = batch;
  // Index 4 is the value after -O; a change to the leading arguments of batch must keep this in
  // step, or the reference run writes elsewhere.
  clean[4] = "clean";
  fs::create_directory(scratch.path() / "clean");
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(finish(start(clean, scratch.path())), 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - began)
                        .count();
  std::uniform_int_distribution<long> moment(0, took);

  std::vector<std::string> resume = batch;
  resume.push_back("--skip-existing");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(scratch.path() / "out");
    fs::create_directory(scratch.path() / "out");
    const pid_t pid = start(batch, scratch.path());
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    // A batch that finished before the sleep ended is still unreaped, so its pid cannot have been
    // reused and the signal does nothing. finish's result is ignored because either ending is
    // allowed.
    kill(pid, SIGKILL);
    finish(pid);
    // Killed: every output there is whole; a temporary may stay.
    for (const auto& entry : fs::directory_iterator(scratch.path() / "out")) {
      const std::string name = entry.path().filename().string();
      if (name[0] != '.') {
        EXPECT_TRUE(scratch.read("out/" + name) == scratch.read("clean/" + name)) << name;
      }
    }
    ASSERT_EQ(finish(start(resume, scratch.path())), 0);
    // Comparing the files found would pass on an empty directory; the count proves that all 150
    // inputs got an output.
    std::size_t outputs = 0;
    for (const auto& entry : fs::directory_iterator(scratch.path() / "out")) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name[0], '.') << "a temporary stayed: " << name;
      EXPECT_TRUE(scratch.read("out/" + name) == scratch.read("clean/" + name)) << name;
      ++outputs;
    }
    EXPECT_EQ(outputs, 150U);
  }
}

}  // namespace
