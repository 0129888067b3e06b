// Output files that are either written whole or not left behind at all.
//
// open_output(name, at_line_start) creates or truncates the file; close_output(out, name,
// at_line_start) closes it after checking every write. On any failure the partial file is
// removed, "cannot write the file NAME" is printed on a line of its own (after a line feed when
// the console is in the middle of a line) and the process ends with status 1.
#pragma once

#include <cstdio>

std::FILE* open_output(const char* name, const char* mode, bool at_line_start);
void close_output(std::FILE* out, const char* name, bool at_line_start);
