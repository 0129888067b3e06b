// Output files written whole or not at all.
//
// AtomicFile(path) creates a new temporary file in the folder of `path` (a hidden name beginning
// ".NAME.", created exclusively, so it never follows or reuses a link or an existing file), with
// mode 0666 less the umask, as fopen would give a new file. Everything is written to stream();
// commit() then checks every write, closes the temporary file and renames it over `path`:
//   - the name is replaced, never written through: an output that is a link is replaced by the
//     new file and the link's target is untouched;
//   - readers of `path` see either the earlier file or the whole new one, never a mix, even when
//     two runs write the same name at once (the last rename wins);
//   - on any failure (a write, the close or the rename) the temporary file is removed, the
//     earlier file under `path` is left as it was, and binimg::Error is thrown:
//     "cannot write PATH: REASON" (REASON is the system's text for the fault).
// The constructor throws binimg::Error "cannot create a file beside PATH: REASON" when the
// temporary file cannot be made (a missing or unwritable folder, ...). A file destroyed without
// a successful commit() removes its temporary file; `path` is never touched.
//
// commit_all(files) commits several files together: all are written and closed first, and only
// when every one succeeded are they renamed. A name that cannot take a file (a folder) is found
// before anything is renamed; should a rename still fail, the names already renamed get their
// earlier files back. While a set is renamed its folder (that of the first file) is locked
// (flock), so two sets committed there at once never mix. On failure every temporary file is
// removed and Error names the file that failed; otherwise every file is committed. A file already
// committed or failed is refused.
//
// An AtomicFile is used by one thread at a time; distinct AtomicFiles are independent. A process
// killed before commit() leaves its temporary file behind, never a cut `path`.
#pragma once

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
  // The temporary name it is written under until then.
  const std::string& temporary_path() const noexcept { return temporary_; }
  bool committed() const noexcept { return state_ == State::committed; }
  // The file whose own write, close or rename failed (commit_all gives up the others with it).
  bool at_fault() const noexcept { return at_fault_; }

 private:
  friend void commit_all(std::span<AtomicFile* const> files);
  enum class State { open, closed, committed, failed };

  // Removes the temporary file and throws Error naming path_ and the fault `error`.
  [[noreturn]] void fail(int error);

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  State state_ = State::open;
  bool at_fault_ = false;
};

BINIMG_API void commit_all(std::span<AtomicFile* const> files);

}  // namespace binimg
