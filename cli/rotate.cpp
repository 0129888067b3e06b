// binimg rotate: rotator's turn about the centre with its clean-up, at any size.

#include "binimg/rotate.h"

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

void add_rotate(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "rotate", "Rotate about the centre (clockwise as displayed), then remove specks and holes");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    double angle = 0.0;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command->add_option("-a,--angle", options->angle, "Angle in degrees")
      ->required()
      ->check(finite_real());
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      return run_batch(
          "rotate", options->batch,
          [&](const Job& job) {
            write_output(
                job, binimg::rotate(read_input(job, options->input), options->angle, job.threads));
          },
          [&] { check_threshold(options->input.threshold); });
    };
  });
}

}  // namespace binimg_cli
