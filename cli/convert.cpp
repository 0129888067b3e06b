// binimg convert: any PNM or PNG to the suite's own P5 form (or PBM or PNG), thresholded.

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

void add_convert(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "convert", "Convert PNM or PNG images to binary images in the suite's P5 PGM form");
  struct Options {
    InputOptions input;
    BatchOptions batch;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      return run_batch(
          "convert", options->batch,
          [&](const Job& job) { write_output(job, read_input(job, options->input)); },
          [&] { check_threshold(options->input.threshold); });
    };
  });
}

}  // namespace binimg_cli
