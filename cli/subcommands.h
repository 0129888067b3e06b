// The subcommands of `binimg`: each adds itself to the app and, when chosen, sets `run` to the
// work it does after the command line has been parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace binimg_cli {

using Run = std::function<int()>;

void add_convert(CLI::App& app, Run& run);
void add_binarize(CLI::App& app, Run& run);
void add_thin(CLI::App& app, Run& run);
void add_skeleton(CLI::App& app, Run& run);
void add_label(CLI::App& app, Run& run);
void add_rotate(CLI::App& app, Run& run);
void add_hough(CLI::App& app, Run& run);
void add_match(CLI::App& app, Run& run);

}  // namespace binimg_cli
