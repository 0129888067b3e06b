#include "binimg/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "binimg/image.h"

namespace binimg {

namespace {

// A temporary name stays within NAME_MAX however long the final name is.
constexpr std::size_t kNameBytesKept = 200;
constexpr int kNameAttempts = 100;

std::string reason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// ".NAME.XXXXXXXX" in the folder of `path`, with random letters.
std::string temporary_name(const std::string& path, std::mt19937& random) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view base = std::string_view(path).substr(base_at, kNameBytesKept);
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = path.substr(0, base_at);
  name += '.';
  name += base;
  name += '.';
  for (int i = 0; i < 8; ++i) {
    name += kLetters[pick(random)];
  }
  return name;
}

std::mt19937 seeded_random() {
  std::random_device device;
  std::seed_seq seed{device(), device(), static_cast<unsigned>(::getpid())};
  return std::mt19937(seed);
}

// A new hard link to `path` under a fresh name beside it, so its file can be put back; empty when
// the file system cannot link (the rename then goes ahead without a way back).
std::string keep_earlier(const std::string& path, std::mt19937& random) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = temporary_name(path, random);
    if (::link(path.c_str(), name.c_str()) == 0) {
      return name;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return {};
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// An exclusive flock on a folder, held by every process committing a set there; nothing at all
// for an empty name or a folder that cannot be opened (the set is then renamed unlocked).
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    if (folder.empty()) {
      return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) {
      ::close(fd_);  // releases the lock
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  std::mt19937 random = seeded_random();
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    temporary_ = temporary_name(path_, random);
    // O_EXCL never follows a link; the kernel applies the umask to 0666 as for fopen's files.
    const int fd =
        ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      continue;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
      error = errno;
      ::close(fd);
      ::unlink(temporary_.c_str());
      break;
    }
    return;
  }
  state_ = State::failed;
  throw Error("cannot create a file beside " + path_ + ": " + reason(error));
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
  }
  if (state_ == State::open || state_ == State::closed) {
    ::unlink(temporary_.c_str());
  }
}

void AtomicFile::fail(int error) {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  ::unlink(temporary_.c_str());
  state_ = State::failed;
  at_fault_ = true;
  throw Error("cannot write " + path_ + ": " + reason(error));
}

void AtomicFile::close() {
  if (state_ == State::closed) {
    return;
  }
  if (state_ != State::open) {
    throw Error("cannot write " + path_ + ": already " +
                (state_ == State::committed ? "committed" : "given up"));
  }
  // The stream's error flag covers every earlier write; the flush and close cover the rest.
  const bool written = std::ferror(stream_) == 0 && std::fflush(stream_) == 0;
  const int write_error = written ? 0 : (errno != 0 ? errno : EIO);
  std::FILE* const stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0 && written) {
    fail(errno);
  }
  if (!written) {
    fail(write_error);
  }
  state_ = State::closed;
}

void AtomicFile::commit() {
  AtomicFile* const self = this;
  commit_all(std::span<AtomicFile* const>(&self, 1));
}

void commit_all(std::span<AtomicFile* const> files) {
  // Any fault gives up every file that is not committed yet, then passes the fault on.
  const auto give_up_all = [&] {
    for (AtomicFile* const file : files) {
      if (file->state_ == AtomicFile::State::open || file->state_ == AtomicFile::State::closed) {
        if (file->stream_ != nullptr) {
          std::fclose(file->stream_);
          file->stream_ = nullptr;
        }
        ::unlink(file->temporary_.c_str());
        file->state_ = AtomicFile::State::failed;
      }
    }
  };
  try {
    for (AtomicFile* const file : files) {
      file->close();
    }
    // A folder under the name would refuse its rename: find it before anything is renamed.
    std::vector<bool> existed(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
      struct stat status {};
      if (::lstat(files[i]->path_.c_str(), &status) == 0) {
        existed[i] = true;
        if (S_ISDIR(status.st_mode)) {
          files[i]->fail(EISDIR);
        }
      }
    }
    // Alone, a rename is all or nothing already; together, earlier files are kept to go back to,
    // and the folder is locked while the set is renamed, so two sets never mix.
    std::vector<std::string> earlier(files.size());
    const FolderLock lock(files.size() > 1 ? folder_of(files.front()->path_) : std::string());
    if (files.size() > 1) {
      std::mt19937 random = seeded_random();
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (existed[i]) {
          earlier[i] = keep_earlier(files[i]->path_, random);
        }
      }
    }
    const auto drop_earlier = [&] {
      for (const std::string& name : earlier) {
        if (!name.empty()) {
          ::unlink(name.c_str());
        }
      }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
      AtomicFile& file = *files[i];
      if (::rename(file.temporary_.c_str(), file.path_.c_str()) != 0) {
        const int error = errno;
        for (std::size_t j = 0; j < i; ++j) {
          if (!earlier[j].empty()) {
            ::rename(earlier[j].c_str(), files[j]->path_.c_str());
            earlier[j].clear();
          } else if (!existed[j]) {
            ::unlink(files[j]->path_.c_str());
          }
          files[j]->state_ = AtomicFile::State::failed;
        }
        drop_earlier();
        file.fail(error);
      }
      file.state_ = AtomicFile::State::committed;
    }
    drop_earlier();
  } catch (...) {
    give_up_all();
    throw;
  }
}

}  // namespace binimg
