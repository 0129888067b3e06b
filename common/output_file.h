// Output files of the programs, written whole or not at all (binimg::AtomicFile underneath).
//
// open_output(name, mode, at_line_start) starts the file: it is written under a temporary name
// beside `name`, so the earlier file of that name stays as it was until the new one is complete.
// close_output(out, name, at_line_start) checks every write and closes it, then renames it over
// `name` (a link under that name is replaced, its target never written). `mode` is kept for the
// callers' sake; every output is binary, so a line ends in a bare line feed.
//
// On any failure (a folder under the name, a folder that takes no new file, a write, the close or
// the rename) the temporary file is removed, the earlier file stays, "cannot write the file NAME"
// is printed on a line of its own (after a line feed when the console is in the middle of a line)
// and the process ends with status 1.
//
// A program with several outputs calls hold_outputs() before the first: closed outputs then wait
// for commit_held_outputs(), which renames all of them or, on a failure, none. Outputs still
// waiting when the process ends are removed.
#pragma once

#include <cstdio>

std::FILE* open_output(const char* name, const char* mode, bool at_line_start);
void close_output(std::FILE* out, const char* name, bool at_line_start);

void hold_outputs();
void commit_held_outputs(bool at_line_start);
