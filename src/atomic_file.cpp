#include "binimg/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "binimg/image.h"

namespace binimg {

namespace {

// A temporary name stays within NAME_MAX however long the final name is.
constexpr std::size_t kNameBytesKept = 200;
constexpr int kNameAttempts = 100;
// What marks a temporary name, before its random letters.
constexpr std::string_view kMark = ".binimg-";
constexpr std::size_t kRandomLetters = 8;

std::string reason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// `fd` moved to a number of 3 or more, close-on-exec; -1 (errno set) when that fails.
int above_console(int fd) {
  if (fd < 0 || fd > 2) {
    return fd;
  }
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

// ".NAME.binimg-XXXXXXXX" in the folder of `path`, with random letters.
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
  name += kMark;
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    name += kLetters[pick(random)];
  }
  return name;
}

bool is_temporary_name(std::string_view name) noexcept {
  if (name.size() < 1 + kMark.size() + kRandomLetters || name[0] != '.') {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - kRandomLetters);
  const std::string_view mark =
      name.substr(name.size() - kRandomLetters - kMark.size(), kMark.size());
  return mark == kMark && std::all_of(tail.begin(), tail.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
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

// An flock on a folder: shared while a temporary file is made there, exclusive while a set is
// renamed or stale files are removed. Nothing at all for a folder that cannot be opened.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int operation) {
    fd_ = above_console(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (fd_ >= 0 && ::flock(fd_, operation) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) {
      ::close(fd_);  // releases the lock
    }
  }
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  int fd() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// A name that is a device, FIFO or socket (or a link to one) is written as it is.
bool is_special(const struct stat& info) noexcept {
  return S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) ||
         S_ISSOCK(info.st_mode);
}

// The special file under `path` opened for writing, a socket connected; -1 with errno set.
int open_special(const std::string& path, const struct stat& info) {
  if (!S_ISSOCK(info.st_mode)) {
    return above_console(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = above_console(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The earlier file's mode, and its owner and group where this process may give them.
void take_mode_of(int fd, const struct stat& earlier) {
  bool owner_kept = ::fchown(fd, earlier.st_uid, earlier.st_gid) == 0;
  if (!owner_kept && earlier.st_uid == ::geteuid()) {
    owner_kept = ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0;
  }
  // Set-id bits only for the owner they were meant for, as cp -p keeps them.
  ::fchmod(fd, earlier.st_mode & (owner_kept ? 07777 : 0777));
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  struct stat earlier {};
  const bool exists = ::stat(path_.c_str(), &earlier) == 0;
  if (exists && is_special(earlier)) {
    const int fd = open_special(path_, earlier);
    stream_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (stream_ == nullptr) {
      const int error = errno;
      if (fd >= 0) {
        ::close(fd);
      }
      state_ = State::failed;
      throw Error("cannot write " + path_ + ": " + reason(error));
    }
    return;
  }
  const FolderLock folder(folder_of(path_), LOCK_SH);
  std::mt19937 random = seeded_random();
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    temporary_ = temporary_name(path_, random);
    // O_EXCL never follows a link; the kernel applies the umask to 0666 as for fopen's files.
    const int fd = above_console(
        ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd < 0) {
      error = errno;
      continue;
    }
    // A second descriptor of the same open file keeps the lock once the stream is closed.
    ::flock(fd, LOCK_EX | LOCK_NB);
    lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (exists && S_ISREG(earlier.st_mode)) {
      take_mode_of(fd, earlier);
    }
    stream_ = lock_ >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (stream_ == nullptr) {
      error = errno;
      ::close(fd);
      discard();
      break;
    }
    return;
  }
  temporary_.clear();
  state_ = State::failed;
  throw Error("cannot create a file beside " + path_ + ": " + reason(error));
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
  }
  if (state_ == State::open || state_ == State::closed) {
    discard();
  }
  release_lock();
}

void AtomicFile::release_lock() noexcept {
  if (lock_ >= 0) {
    ::close(lock_);
    lock_ = -1;
  }
}

void AtomicFile::discard() noexcept {
  if (!direct()) {
    ::unlink(temporary_.c_str());
  }
  release_lock();
}

void AtomicFile::fail(int error) {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  discard();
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
  errno = 0;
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
        file->discard();
        file->state_ = AtomicFile::State::failed;
      }
    }
  };
  try {
    for (AtomicFile* const file : files) {
      file->close();
    }
    // Special files were written as they went: nothing to rename.
    std::vector<AtomicFile*> renamed;
    for (AtomicFile* const file : files) {
      if (file->direct()) {
        file->state_ = AtomicFile::State::committed;
      } else {
        renamed.push_back(file);
      }
    }
    // A folder under the name would refuse its rename: find it before anything is renamed.
    std::vector<bool> existed(renamed.size(), false);
    for (std::size_t i = 0; i < renamed.size(); ++i) {
      struct stat status {};
      if (::lstat(renamed[i]->path_.c_str(), &status) == 0) {
        existed[i] = true;
        if (S_ISDIR(status.st_mode)) {
          renamed[i]->fail(EISDIR);
        }
      }
    }
    // Alone, a rename is all or nothing already; together, earlier files are kept to go back to,
    // and the folders are locked while the set is renamed (in one order, so two sets never wait
    // on each other), so two sets never mix.
    std::vector<std::string> earlier(renamed.size());
    std::vector<FolderLock> locks;
    if (renamed.size() > 1) {
      std::vector<std::pair<std::pair<dev_t, ino_t>, std::string>> folders;
      for (const AtomicFile* const file : renamed) {
        const std::string folder = folder_of(file->path_);
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0) {
          folders.push_back({{status.st_dev, status.st_ino}, folder});
        }
      }
      std::sort(folders.begin(), folders.end());
      for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i == 0 || folders[i].first != folders[i - 1].first) {
          locks.emplace_back(folders[i].second, LOCK_EX);
        }
      }
      std::mt19937 random = seeded_random();
      for (std::size_t i = 0; i < renamed.size(); ++i) {
        if (existed[i]) {
          earlier[i] = keep_earlier(renamed[i]->path_, random);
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
    for (std::size_t i = 0; i < renamed.size(); ++i) {
      AtomicFile& file = *renamed[i];
      if (::rename(file.temporary_.c_str(), file.path_.c_str()) != 0) {
        const int error = errno;
        for (std::size_t j = 0; j < i; ++j) {
          if (!earlier[j].empty()) {
            ::rename(earlier[j].c_str(), renamed[j]->path_.c_str());
            earlier[j].clear();
          } else if (!existed[j]) {
            ::unlink(renamed[j]->path_.c_str());
          }
          renamed[j]->state_ = AtomicFile::State::failed;
        }
        drop_earlier();
        file.fail(error);
      }
      file.state_ = AtomicFile::State::committed;
      file.release_lock();
    }
    drop_earlier();
  } catch (...) {
    give_up_all();
    throw;
  }
}

std::size_t remove_stale_temporaries(const std::string& folder) {
  const FolderLock lock(folder, LOCK_EX);
  if (lock.fd() < 0) {
    return 0;
  }
  DIR* const listing = ::fdopendir(::fcntl(lock.fd(), F_DUPFD_CLOEXEC, 3));
  if (listing == nullptr) {
    return 0;
  }
  // The listing's own descriptor reads from the folder's start.
  ::rewinddir(listing);
  std::vector<std::string> names;
  while (const dirent* const entry = ::readdir(listing)) {
    if (is_temporary_name(entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  std::size_t removed = 0;
  for (const std::string& name : names) {
    int fd = ::openat(lock.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      fd = ::openat(lock.fd(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
      continue;
    }
    struct stat info {};
    // No lock held: its writer is gone. (A set's kept earlier file is only ever there while the
    // folder is locked, so with the lock held here it is stale too.)
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlinkat(lock.fd(), name.c_str(), 0) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace binimg
