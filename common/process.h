// A sound process for anything that writes files, before its first step:
//  - each of the descriptors 0, 1 and 2 that is closed is opened on /dev/null, so no output
//    file can take the console's place (and a message never lands in a file);
//  - SIGPIPE and SIGXFSZ are ignored: a console whose reader has gone and a file size limit
//    become failed writes, reported as any other, so the job still ends in order (its files
//    whole, or its earlier ones kept) and a batch goes on with its other files.
// Returns false when a closed descriptor cannot be opened; the caller then ends with status 1.
#pragma once

bool sound_process() noexcept;
