/*
 * Checks output files that gather their bytes in a temporary file beside the wanted name and take
 * that name only on commit. Each test works in a scratch folder and looks both at the bytes under
 * the name and at the folder's list of names, where a forgotten temporary would show. Faults come
 * from a full device or from a folder standing at the name, and must leave the earlier files as
 * they were. Devices, FIFOs and sockets are written directly instead. Tests that close the console
 * descriptors or end a writer early do so in a forked child, so the test process itself is
 * unharmed.
 */
#include "binimg/atomic_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binimg/image.h"
#include "e2e.h"
#include "error_of.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so the tests compare with text that is
// not empty. On a FIFO this blocks until a writer opens it and returns once the writer has closed.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary object, so the bytes are flushed and the file closed by the end of
  // the statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, so a test sees that no temporary file stayed behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Makes every later write of the file fail as on a full disk.
void fill_up(binimg::AtomicFile& file) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Only the descriptor under the stream is exchanged; the stream keeps its buffer. Text put in
  // before this call and not yet flushed therefore meets the full device at commit. A failed
  // ASSERT here leaves this helper, not the calling test.
  ASSERT_GE(::dup2(full, ::fileno(file.stream())), 0);
  ::close(full);
}

using test_errors::error_of;

TEST(AtomicFile, CommitPutsTheWholeFileUnderItsNameWithTheUsualMode) {
  const e2e::Scratch dir;
  const fs::path path = dir.path() / "out.pgm";
  write(path, "earlier");
  {
    binimg::AtomicFile file(path.string());
    EXPECT_EQ(file.path(), path.string());
    // The temporary must be in the same folder, because a rename works only within one file
    // system.
    EXPECT_EQ(fs::path(file.temporary_path()).parent_path(), dir.path());
    std::fputs("new bytes", file.stream());
    EXPECT_EQ(read(path), "earlier") << "the name changes only on commit";
    file.commit();
    EXPECT_TRUE(file.committed());
  }
  EXPECT_EQ(read(path), "new bytes");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.pgm"});

  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // With a mask of 022, for example, the mode must be 0644, as for a file opened in the ordinary
  // way.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, WithoutCommitNothingChangesAndNothingStays) {
  const e2e::Scratch dir;
  const fs::path kept = dir.path() / "kept.txt";
  write(kept, "earlier");
  {
    binimg::AtomicFile file(kept.string());
    std::fputs("never seen", file.stream());
    // A second file, for a name that does not exist yet: dropping it must not create the name.
    // Both files are destroyed uncommitted at the end of this block.
    binimg::AtomicFile other((dir.path() / "new.txt").string());
  }
  EXPECT_EQ(read(kept), "earlier");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.txt"});
}

TEST(AtomicFile, ReplacesALinkAndLeavesItsTargetAlone) {
  const e2e::Scratch dir;
  const fs::path target = dir.path() / "victim.txt";
  write(target, "precious");
  const fs::path link = dir.path() / "Thinning.pgm";
  fs::create_symlink(target, link);
  binimg::AtomicFile file(link.string());
  std::fputs("output", file.stream());
  file.commit();
  // is_symlink looks at the name itself without following it, so this shows that the link was
  // replaced and not written through.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read(link), "output");
  EXPECT_EQ(read(target), "precious");
}

TEST(AtomicFile, AFailedWriteOrRenameKeepsTheEarlierFile) {
  const e2e::Scratch dir;
  const fs::path path = dir.path() / "out.txt";
  write(path, "earlier");
  {
    binimg::AtomicFile file(path.string());
    std::fputs("lost", file.stream());
    // "lost" is still in the stream's buffer here, so the error appears only when commit flushes
    // it.
    fill_up(file);
    const std::string message = error_of([&] { file.commit(); });
    EXPECT_EQ(message, "cannot write " + path.string() + ": No space left on device");
    // After a failed commit there is no stream left to write to.
    EXPECT_EQ(file.stream(), nullptr);
    EXPECT_THROW(file.commit(), binimg::Error) << "a failed file stays failed";
  }
  EXPECT_EQ(read(path), "earlier");

  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  write(folder / "inside", "kept");
  {
    // Creating the file succeeds even though the name is a folder; the fault comes at commit,
    // where a file cannot be renamed over a directory.
    binimg::AtomicFile file(folder.string());
    std::fputs("lost", file.stream());
    EXPECT_EQ(error_of([&] { file.commit(); }),
              "cannot write " + folder.string() + ": Is a directory");
  }
  EXPECT_EQ(read(folder / "inside"), "kept");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "out.txt"}));
}

TEST(AtomicFile, RefusesAFolderItCannotWriteIn) {
  const e2e::Scratch dir;
  const fs::path path = dir.path() / "missing" / "out.txt";
  // The constructor itself throws, and the message names the path asked for, not a temporary name.
  EXPECT_EQ(error_of([&] { binimg::AtomicFile file(path.string()); }),
            "cannot create a file beside " + path.string() + ": No such file or directory");
}

TEST(AtomicFile, CommitAllRenamesEveryFileOrNone) {
  const e2e::Scratch dir;
  const std::array<std::string, 3> names = {"Hough_R.txt", "Hough.pgm", "Hough_R.pgm"};
  for (const std::string& name : names) {
    write(dir.path() / name, "earlier " + name);
  }
  // A fault in any one of the three, by a write or by a name that cannot take a file.
  for (std::size_t failing = 0; failing < names.size(); ++failing) {
    for (const bool by_folder : {false, true}) {
      SCOPED_TRACE(names[failing] + (by_folder ? " is a folder" : " cannot be written"));
      if (by_folder) {
        fs::remove(dir.path() / names[failing]);
        fs::create_directory(dir.path() / names[failing]);
      }
      {
        // The first vector owns the files and the second lends their addresses to commit_all. As
        // each file has its own allocation, those addresses hold while the vectors grow.
        std::vector<std::unique_ptr<binimg::AtomicFile>> files;
        std::vector<binimg::AtomicFile*> pointers;
        for (const std::string& name : names) {
          files.push_back(std::make_unique<binimg::AtomicFile>((dir.path() / name).string()));
          pointers.push_back(files.back().get());
          std::fputs("new", files.back()->stream());
        }
        if (!by_folder) {
          fill_up(*files[failing]);
        }
        const std::string message = error_of([&] { binimg::commit_all(pointers); });
        // rfind from position 0 tests for a prefix: the reason at the end of the message differs
        // between the two faults.
        EXPECT_EQ(message.rfind("cannot write " + (dir.path() / names[failing]).string(), 0), 0u)
            << message;
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (by_folder && i == failing) {
          EXPECT_TRUE(fs::is_directory(dir.path() / names[i]));
        } else {
          EXPECT_EQ(read(dir.path() / names[i]), "earlier " + names[i]);
        }
      }
      EXPECT_EQ(names_in(dir.path()).size(), names.size()) << "a temporary file stayed";
      if (by_folder) {
        // Puts the earlier file back, so that the next round starts again with three plain files.
        fs::remove(dir.path() / names[failing]);
        write(dir.path() / names[failing], "earlier " + names[failing]);
      }
    }
  }

  // After the faults, the same names are committed without one, and all three must change.
  std::vector<std::unique_ptr<binimg::AtomicFile>> files;
  std::vector<binimg::AtomicFile*> pointers;
  for (const std::string& name : names) {
    files.push_back(std::make_unique<binimg::AtomicFile>((dir.path() / name).string()));
    pointers.push_back(files.back().get());
    std::fputs(("new " + name).c_str(), files.back()->stream());
  }
  binimg::commit_all(pointers);
  for (const std::string& name : names) {
    EXPECT_EQ(read(dir.path() / name), "new " + name);
  }
  EXPECT_EQ(names_in(dir.path()).size(), names.size());
}

// What the name was before: a device, FIFO or socket is written as it is and stays what it was.
TEST(AtomicFile, SpecialFilesAreWrittenAsTheyAreNeverReplaced) {
  const e2e::Scratch dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir.path() / "to-fifo");
  for (const char* name : {"fifo", "to-fifo"}) {
    SCOPED_TRACE(name);
    std::string got;
    // Opening a FIFO waits for its other end, so the reader runs in a thread of its own, started
    // before the output is opened.
    std::thread reader([&] { got = read(fifo); });
    binimg::AtomicFile file((dir.path() / name).string());
    // An empty temporary path shows that the bytes go straight to the special file.
    EXPECT_EQ(file.temporary_path(), "");
    std::fputs("through", file.stream());
    file.commit();
    // The reader ends only at end of file, and the output object is still alive here, so commit
    // itself must have closed the stream. got is read only after the join.
    reader.join();
    EXPECT_EQ(got, "through");
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "to-fifo"));

  const fs::path socket_path = dir.path() / "socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and its last byte is never copied over, so the path stays terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The kernel completes a connection into this queue before accept is called, so writer and
  // reader can take turns in one thread.
  ASSERT_EQ(::listen(listener, 1), 0);
  {
    binimg::AtomicFile file(socket_path.string());
    std::fputs("to a socket", file.stream());
    file.commit();
  }
  const int peer = ::accept(listener, nullptr, nullptr);
  char buffer[64] = {};
  // MSG_WAITALL waits for 64 bytes or the end of the stream. The 11 bytes of the text come back
  // because commit closed the sending end.
  EXPECT_EQ(::recv(peer, buffer, sizeof buffer, MSG_WAITALL), 11);
  EXPECT_STREQ(buffer, "to a socket");
  ::close(peer);
  ::close(listener);
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(socket_path)));

  // Device nodes of its own, made in the test's folder: mknod needs root.
  if (::mknod((dir.path() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod((dir.path() / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    // The skip leaves the test here, after the FIFO and socket checks have already run.
    GTEST_SKIP() << "mknod needs root: the device rows are left out";
  }
  {
    binimg::AtomicFile file((dir.path() / "null").string());
    std::fputs("gone", file.stream());
    file.commit();
  }
  {
    binimg::AtomicFile file((dir.path() / "full").string());
    std::fputs("no room", file.stream());
    // The short text waits in the stream's buffer, so the full device reports its error at commit
    // and not at fputs.
    EXPECT_EQ(error_of([&] { file.commit(); }),
              "cannot write " + (dir.path() / "full").string() + ": No space left on device");
  }
  for (const char* name : {"null", "full"}) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(dir.path() / name))) << name;
  }
  // The five names made above and nothing else: no temporary was put beside a special file.
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"fifo", "full", "null", "socket", "to-fifo"}));
}

TEST(AtomicFile, AReplacementKeepsTheEarlierFilesModeAndOwner) {
  const e2e::Scratch dir;
  const fs::path path = dir.path() / "private.pgm";
  write(path, "earlier");
  // chmod sets the mode exactly, whatever the umask took away when the file was made.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  }
  binimg::AtomicFile file(path.string());
  struct stat status {};
  // The bytes being written are as private as the file they replace, from the start.
  ASSERT_EQ(::stat(file.temporary_path().c_str(), &status), 0);
  // The mask 07777 takes in the set-user, set-group and sticky bits too, so none of these may be
  // set either.
  EXPECT_EQ(status.st_mode & 07777, 0600U);
  std::fputs("new", file.stream());
  file.commit();
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600U);
  EXPECT_EQ(read(path), "new");
  // Comes after the mode and content checks, so those run for every user.
  if (!root) {
    GTEST_SKIP() << "only root can give a file another owner: the owner is left unchecked";
  }
  EXPECT_EQ(status.st_uid, 4321U);
  EXPECT_EQ(status.st_gid, 4322U);
}

// In a process whose descriptors 0 to 2 are closed, an output takes none of them, and no
// descriptor of it passes to a program the process runs.
TEST(AtomicFile, NeverTakesAConsoleDescriptorNorPassesOneOn) {
  const e2e::Scratch dir;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    try {
      binimg::AtomicFile file((dir.path() / "out").string());
      const int fd = ::fileno(file.stream());
      // The system hands out the lowest free descriptor, which would be 0 here, so the output has
      // to move above 2. F_GETFD gives -1 on a closed descriptor, which shows that 0 to 2 were
      // left closed.
      const bool fine = fd > 2 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 &&
                        ::fcntl(0, F_GETFD) == -1 && ::fcntl(1, F_GETFD) == -1 &&
                        ::fcntl(2, F_GETFD) == -1;
      std::fputs("whole", file.stream());
      file.commit();
      ::_exit(fine ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit status 1 means that a descriptor was wrong, 2 that something threw. The child leaves by
  // _exit, so its copies of the test's objects are not destroyed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read(dir.path() / "out"), "whole");
}

// A writer killed before its commit leaves its temporary file unlocked; one still writing holds
// its lock. Only the first is removed.
TEST(AtomicFile, StaleTemporariesOfKilledWritersAreRemoved) {
  const e2e::Scratch dir;
  const pid_t child = ::fork();
  if (child == 0) {
    binimg::AtomicFile file((dir.path() / "killed.pgm").string());
    std::fputs("half", file.stream());
    // _exit does not flush streams, so without this the half-written text would never reach the
    // temporary file.
    std::fflush(file.stream());
    ::_exit(0);  // as a kill would: no destructor runs
  }
  int status = 0;
  // Once the child has been waited for, its lock is gone, so the clean-up below cannot find it
  // still held.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  write(dir.path() / ".notes.binimg-draft", "a user's file: not a temporary name");
  binimg::AtomicFile live((dir.path() / "live.pgm").string());
  std::fputs("still writing", live.stream());
  // The killed writer's temporary, the live writer's temporary and the user's draft; neither .pgm
  // name exists yet.
  ASSERT_EQ(names_in(dir.path()).size(), 3U);
  EXPECT_EQ(binimg::remove_stale_temporaries(dir.path().string()), 1U);
  // The names are sorted, so this order relies on the live temporary's name coming before the
  // draft's.
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{fs::path(live.temporary_path()).filename().string(),
                                      ".notes.binimg-draft"}));
  // The commit still works, so the clean-up did not take the temporary file from under the live
  // writer.
  live.commit();
  EXPECT_EQ(read(dir.path() / "live.pgm"), "still writing");
  // A folder that does not exist counts as nothing removed and is not an error.
  EXPECT_EQ(binimg::remove_stale_temporaries((dir.path() / "missing").string()), 0U);
}

}  // namespace
