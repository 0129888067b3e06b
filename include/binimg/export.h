// BINIMG_API marks what the shared library exports. The library is built with hidden visibility,
// so a function, class or variable of the public API carries this mark and nothing else is
// exported: the symbol list of libbinimg.so is then a decision, not an accident.
#pragma once

#if defined(_WIN32)
#define BINIMG_API
#else
#define BINIMG_API __attribute__((visibility("default")))
#endif
