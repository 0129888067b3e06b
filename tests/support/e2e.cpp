/*
 * Runs a built program on one case and compares what it leaves behind. check() fills a fresh
 * scratch folder, run() starts the program there in a child process with its standard streams
 * redirected, and drain() collects what it prints until both pipes end. The file for standard
 * input lies beside the scratch folder, not in it, so it cannot show up among the program's files.
 * The pgm functions build the bytes for inputs and expected outputs alike.
 */
#include "e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rows.h"

namespace e2e {

namespace fs = std::filesystem;

fs::path program_path(std::string_view program) {
  return fs::path(BINIMG_BIN_DIR) / program;
}

namespace {

// Reads both pipes to their ends at once, so neither fills while the other waits.
void drain(int out, int err, Result& result) {
  // poll() skips a negative descriptor, so -1 stands for a stream that is not read, and a finished
  // pipe is set to -1 below.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* const into[2] = {&result.out, &result.err};
  int open_pipes = (out >= 0) + (err >= 0);
  char buffer[1 << 16];
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included, since only a read of 0 bytes shows that the
      // pipe is empty and ended.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
}

void limit(int resource, const std::optional<std::uint64_t>& bytes) {
  if (bytes) {
    // The hard limit is set along with the soft one, so an ordinary process cannot raise it again.
    const rlimit value{static_cast<rlim_t>(*bytes), static_cast<rlim_t>(*bytes)};
    if (setrlimit(resource, &value) != 0) {
      _exit(127);
    }
  }
}

}  // namespace

Result run(std::string_view program, const std::vector<std::string>& args, const std::string& input,
           const fs::path& dir, const Start& start) {
  // A file of its own for each run, so runs in one folder at once never share one.
  std::string in_name = (dir.parent_path() / (dir.filename().string() + ".stdin-XXXXXX")).string();
  // mkstemp() writes the final name over the X's, so in_name is the real path from here on.
  const int in_fd = mkstemp(in_name.data());
  if (in_fd < 0) {
    ADD_FAILURE() << "cannot make a file for standard input";
    return {};
  }
  close(in_fd);
  const fs::path in_path = in_name;
  std::ofstream(in_path, std::ios::binary) << input;

  const std::string path = program_path(program).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  Result result;
  // With a closed console no output pipe is made and both its ends stay -1, which the later steps
  // test for.
  if (pipe(err_pipe) != 0 || (start.console != Console::closed && pipe(out_pipe) != 0)) {
    ADD_FAILURE() << "cannot make a pipe";
    return result;
  }
  if (start.console == Console::broken) {
    // Nobody holds the reading end, so the first write already finds the pipe broken.
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    // Standard input is opened before chdir(), so a relative path would still be found. The child
    // leaves by _exit(), which does not flush stdio buffers copied from the test process.
    if (in < 0 || dup2(in, 0) < 0 || dup2(err_pipe[1], 2) < 0 || chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    switch (start.console) {
      case Console::captured:
      case Console::broken:
        if (dup2(out_pipe[1], 1) < 0) {
          _exit(127);
        }
        break;
      case Console::closed:
        // The first file the program opens may then be given descriptor 1.
        close(1);
        break;
      case Console::full: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) < 0) {
          _exit(127);
        }
        break;
      }
    }
    // The program should inherit only descriptors 0 to 2; the copies made by dup2() stay open.
    for (const int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > 2) {
        close(fd);
      }
    }
    // A broken pipe must reach the program as it would from a shell.
    signal(SIGPIPE, SIG_DFL);
    limit(RLIMIT_FSIZE, start.file_size_limit);
    limit(RLIMIT_AS, start.address_space_limit);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // The parent has to give up its writing ends, or drain() would wait forever for the pipes to
  // end.
  close(err_pipe[1]);
  if (out_pipe[1] >= 0) {
    close(out_pipe[1]);
  }
  drain(start.console == Console::captured ? out_pipe[0] : -1, err_pipe[0], result);
  if (start.console != Console::captured && out_pipe[0] >= 0) {
    close(out_pipe[0]);
  }
  int wstatus = 0;
  while (pid > 0 && waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (pid > 0) {
    // A program ended by signal 9 gives 137. If fork() failed, the status stays at -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  fs::remove(in_path);
  return result;
}

void check(std::string_view program, const Case& c,
           const std::function<std::string(std::string)>& normalize) {
  SCOPED_TRACE(std::string(program) + ": " + c.name);
  const Scratch scratch(c.start.where.empty() ? fs::temp_directory_path() : c.start.where);
  for (const auto& [name, bytes] : c.inputs) {
    scratch.write(name, bytes);
  }
  // Setup runs after the inputs are written, so it can change them or their folder.
  if (c.setup) {
    c.setup(scratch.path());
  }
  Result result = run(program, c.args, c.input, scratch.path(), c.start);
  if (normalize) {
    result.out = normalize(result.out);
  }
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  if (c.err) {
    EXPECT_EQ(result.err, *c.err);
  }
  for (const auto& [name, bytes] : c.outputs) {
    // symlink_status() does not follow links, so a link under the output's name fails even if it
    // leads to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch.path() / name)))
        << name << " was not written as a file of its own";
    EXPECT_TRUE(scratch.read(name) == bytes) << name << " differs";
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path() / name))) << name << " exists";
  }
  // Outputs are written under hidden temporary names: none may outlive the run.
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.')
        << entry.path().filename() << " was left behind";
  }
}

Scratch::Scratch(const fs::path& parent) {
  std::string pattern = (parent / "binimg-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch directory";
  }
  path_ = pattern;
}

Scratch::~Scratch() {
  // After a failure the folder is kept for a look. HasFailure() covers the whole current test, so
  // folders of later cases in that test stay too.
  if (!::testing::Test::HasFailure()) {
    std::error_code ignored;
    // A setup may have taken away the owner's rights to the folder, which would stop the removal.
    // The error_code forms keep the destructor from throwing on a file system error.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
}

void Scratch::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string Scratch::read(const std::string& name) const {
  // A missing file reads as an empty string, so check() tests for the file separately.
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pgm(int width, int height, std::string_view pixels) {
  std::ostringstream file;
  // The length of pixels is not compared with width * height; the caller has to match them.
  file << "P5\n# Created by Image Processing\n" << width << ' ' << height << "\n255\n" << pixels;
  return file.str();
}

std::string pixels(std::initializer_list<std::string_view> rows) {
  return test_rows::pixels_of_rows(rows);
}

std::string pgm_rows(std::initializer_list<std::string_view> rows) {
  const int width = rows.size() == 0 ? 0 : static_cast<int>(rows.begin()->size());
  return pgm(width, static_cast<int>(rows.size()), pixels(rows));
}

}  // namespace e2e
