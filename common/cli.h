// What every program does before its first step: a sound console, then --help and --version.
//
// start_program(argc, argv, program, usage):
//  - opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so no output file
//    can take the console's place;
//  - ignores SIGPIPE and SIGXFSZ: a console whose reader has gone and a file size limit become
//    failed writes, so the job still ends in order (its files whole, or its earlier ones kept);
//  - when the command line holds exactly one argument and it is "--help" or "-h", or
//    "--version", prints `usage` or "PROGRAM VERSION" (the suite's version) on standard output
//    and ends the process with status 0. Otherwise it returns and every argument is still a
//    name: `labeler --help extra` reads an image called "--help";
//  - makes an allocation that fails end the process with "not enough memory" and status 1 (a
//    program may set its own handler later);
//  - arranges that, when the process ends, a standard output that could not be written (a full
//    device, a closed pipe) is reported on standard error as "PROGRAM: cannot write the
//    console: REASON" and the status is 1, after the job has written its files.
#pragma once

void start_program(int argc, char** argv, const char* program, const char* usage);
