#include "e2e.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

fs::path program_path(std::string_view program) {
  return fs::path(BINIMG_BIN_DIR) / program;
}

Result run(std::string_view program, const std::vector<std::string>& args, const std::string& input,
           const fs::path& dir) {
  const fs::path in_path = dir.parent_path() / (dir.filename().string() + ".stdin");
  const fs::path out_path = dir.parent_path() / (dir.filename().string() + ".stdout");
  const fs::path err_path = dir.parent_path() / (dir.filename().string() + ".stderr");
  std::ofstream(in_path, std::ios::binary) << input;

  const std::string path = program_path(program).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  Result result;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  std::ifstream out(out_path, std::ios::binary);
  result.out.assign(std::istreambuf_iterator<char>(out), {});
  std::ifstream err(err_path, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  fs::remove(in_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return result;
}

void check(std::string_view program, const Case& c,
           const std::function<std::string(std::string)>& normalize) {
  SCOPED_TRACE(std::string(program) + ": " + c.name);
  Scratch scratch;
  for (const auto& [name, bytes] : c.inputs) {
    scratch.write(name, bytes);
  }
  if (c.setup) {
    c.setup(scratch.path());
  }
  Result result = run(program, c.args, c.input, scratch.path());
  if (normalize) {
    result.out = normalize(result.out);
  }
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.out, c.out);
  if (c.err) {
    EXPECT_EQ(result.err, *c.err);
  }
  for (const auto& [name, bytes] : c.outputs) {
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / name)) << name << " was not written";
    EXPECT_TRUE(scratch.read(name) == bytes) << name << " differs";
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path() / name))) << name << " exists";
  }
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "binimg-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch directory";
  }
  path_ = pattern;
}

Scratch::~Scratch() {
  if (!::testing::Test::HasFailure()) {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
}

void Scratch::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string Scratch::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pgm(int width, int height, std::string_view pixels) {
  std::ostringstream file;
  file << "P5\n# Created by Image Processing\n" << width << ' ' << height << "\n255\n" << pixels;
  return file.str();
}

std::string pixels(std::initializer_list<std::string_view> rows) {
  std::string bytes;
  for (const std::string_view row : rows) {
    for (const char c : row) {
      bytes += c == '1' ? '\xff' : c == 'm' ? '\x80' : c == 'g' ? '\x64' : '\0';
    }
  }
  return bytes;
}

std::string pgm_rows(std::initializer_list<std::string_view> rows) {
  const int width = rows.size() == 0 ? 0 : static_cast<int>(rows.begin()->size());
  return pgm(width, static_cast<int>(rows.size()), pixels(rows));
}

}  // namespace e2e
