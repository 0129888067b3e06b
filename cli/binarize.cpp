// binimg binarize: grey or colour images to binary ones, by a value or a threshold method.

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

void add_binarize(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "binarize", "Threshold grey or colour images to binary ones (-t otsu, -t sauvola, ...)");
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
          "binarize", options->batch,
          [&](const Job& job) { write_output(job, read_input(job, options->input)); },
          [&] { check_threshold(options->input.threshold); });
    };
  });
}

}  // namespace binimg_cli
