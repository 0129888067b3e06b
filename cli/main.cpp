// binimg: one command for black-and-white images, a subcommand for each job of the suite.

#include <CLI/CLI.hpp>

#include "binimg/version.h"
#include "command.h"
#include "process.h"
#include "subcommands.h"

int main(int argc, char** argv) {
  if (!sound_process()) {
    return 1;
  }
  CLI::App app(
      "binimg: black-and-white images in PNM or PNG, thinned, labeled, rotated, their "
      "straight lines found and matched",
      "binimg");
  app.set_version_flag("--version", "binimg " BINIMG_VERSION);
  app.require_subcommand(1);
  binimg_cli::Run run;
  binimg_cli::add_thin(app, run);
  binimg_cli::add_skeleton(app, run);
  binimg_cli::add_label(app, run);
  binimg_cli::add_rotate(app, run);
  binimg_cli::add_hough(app, run);
  binimg_cli::add_match(app, run);
  binimg_cli::add_convert(app, run);
  binimg_cli::add_binarize(app, run);
  // `binimg thin --version` answers as `binimg --version` does, as every program of the suite.
  for (CLI::App* const command : app.get_subcommands({})) {
    command->set_version_flag("--version", "binimg " BINIMG_VERSION);
  }
  return binimg_cli::run_command(app, argc, argv, [&] { return run(); });
}
