// Output files written whole or not at all.
//
// AtomicFile(path) writes a regular file under a new temporary name in the folder of `path`
// (".NAME.binimg-XXXXXXXX", created exclusively, so it never follows or reuses a link or an
// existing file). Everything is written to stream(); commit() then checks every write, closes the
// temporary file and renames it over `path`:
//   - the name is replaced, never written through: an output that is a link to a regular file is
//     replaced by the new file and the link's target is untouched;
//   - the new file gets the mode of the regular file it replaces (the permission bits; setuid,
//     setgid and sticky too when its owner could be kept), and its owner and group where the
//     writer may set them (as root; a group of the writer's), else the writer's; a file that is
//     new gets 0666 less the umask, as fopen would give it. The temporary file has that mode from
//     the start, so a private file's new bytes are never readable by others;
//   - readers of `path` see either the earlier file or the whole new one, never a mix, even when
//     two runs write the same name at once (the last rename wins);
//   - on any failure (a write, the close or the rename) the temporary file is removed, the
//     earlier file under `path` is left as it was, and binimg::Error is thrown:
//     "cannot write PATH: REASON" (REASON is the system's text for the fault).
// A name that is a character or block device, a FIFO or a socket (or a link to one, such as
// /dev/stdout) is not replaced: it is opened (a socket connected) and written as it is, and
// commit() only checks the writes, like a stream. The constructor throws binimg::Error "cannot
// create a file beside PATH: REASON" when the temporary file cannot be made (a missing or
// unwritable folder, ...), or "cannot write PATH: REASON" when a special file cannot be opened. A
// file destroyed without a successful commit() removes its temporary file; `path` is never
// touched.
//
// Descriptors: every descriptor is opened close-on-exec and numbered 3 or more, so an output is
// never taken for a console in a process whose descriptors 0 to 2 are closed.
//
// After a kill: the writer holds an flock on its temporary file from its creation to its rename,
// so remove_stale_temporaries(folder) can tell the temporary files of writers that are gone (no
// lock) from those being written, and removes the first. A temporary file is created while the
// folder is flocked shared, and the removal holds it exclusively, so no temporary file is taken
// between its creation and its lock.
//
// commit_all(files) commits several files together: all are written and closed first, and only
// when every one succeeded are they renamed. A name that cannot take a file (a folder) is found
// before anything is renamed; should a rename still fail, the names already renamed get their
// earlier files back. While a set is renamed its folders are flocked, so two sets committed there
// at once never mix. On failure every temporary file is removed and Error names the file that
// failed; otherwise every file is committed. A file already committed or failed is refused.
// What a set promises holds against every fault its process sees, not against its death: killed
// between its renames (one rename() a file, back to back: for a set of three, 0.17 ms from the
// end of the first to the end of the last at the median on ext4, a few ms at worst on a loaded
// machine) it leaves some names new and the others earlier, each of them whole; a later
// remove_stale_temporaries() removes the temporary and kept files it left behind.
//
// An AtomicFile is used by one thread at a time; distinct AtomicFiles are independent. A process
// killed before commit() leaves its temporary file behind, never a cut `path`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

#include "binimg/export.h"

namespace binimg {

class AtomicFile {
 public:
  BINIMG_API explicit AtomicFile(std::string path);
  BINIMG_API ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Where to write; null once the file is committed or has failed.
  std::FILE* stream() noexcept { return stream_; }
  // Checks every write and closes the temporary file, so a fault shows before the rename; on
  // failure as commit(). commit() and commit_all() take a closed file too.
  BINIMG_API void close();
  BINIMG_API void commit();
  // The name the file gets on commit.
  const std::string& path() const noexcept { return path_; }
  // The temporary name it is written under until then; empty for a special file, written as it is.
  const std::string& temporary_path() const noexcept { return temporary_; }
  bool committed() const noexcept { return state_ == State::committed; }
  // The file whose own write, close or rename failed (commit_all gives up the others with it).
  bool at_fault() const noexcept { return at_fault_; }

 private:
  friend void commit_all(std::span<AtomicFile* const> files);
  enum class State { open, closed, committed, failed };

  // Removes the temporary file and throws Error naming path_ and the fault `error`.
  [[noreturn]] void fail(int error);
  // Removes the temporary file and lets its lock go.
  void discard() noexcept;
  void release_lock() noexcept;
  bool direct() const noexcept { return temporary_.empty(); }

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  int lock_ = -1;  // holds the temporary file's flock until its rename or removal
  State state_ = State::open;
  bool at_fault_ = false;
};

BINIMG_API void commit_all(std::span<AtomicFile* const> files);

// Removes the temporary files (and the earlier files a set kept to go back to) that writers
// killed in `folder` left behind: those no live writer holds. Returns how many it removed; 0
// when the folder cannot be read.
BINIMG_API std::size_t remove_stale_temporaries(const std::string& folder);

}  // namespace binimg
