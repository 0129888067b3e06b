// The variant and name buffers a program selected; private to the reader and writer.
#pragma once

#include "pgm_io.h"

extern const PgmConsole* pgm_console;
extern const char* pgm_load_name;
extern const char* pgm_save_name;
