// --help and --version, answered before a program does anything else.
//
// answer_help_or_version(argc, argv, program, usage): when the command line holds exactly one
// argument and it is "--help" or "--version", prints `usage` or "PROGRAM VERSION" (the suite's
// version) on standard output and ends the process with status 0. Otherwise it returns at once
// and every argument is still a name: `labeler --help extra` reads an image called "--help".
#pragma once

void answer_help_or_version(int argc, char** argv, const char* program, const char* usage);
