// binimg convert and binimg binarize: any image to a binary one, thresholded. The two differ only
// in name and help: convert is the way to the suite's own P5 form, binarize the way people who
// threshold scans look for (-t otsu, -t sauvola, ...).

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

namespace {

void add_thresholding(CLI::App& app, Run& run, const std::string& name,
                      const std::string& description) {
  CLI::App* const command = app.add_subcommand(name, description);
  struct Options {
    InputOptions input;
    BatchOptions batch;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  add_batch_options(*command, options->batch);
  command->callback([options, &run, name] {
    run = [options, name] {
      return run_batch(
          name, options->batch,
          [&](const Job& job) { write_output(job, read_input(job, options->input)); },
          [&] { check_threshold(options->input.threshold); });
    };
  });
}

}  // namespace

void add_convert(CLI::App& app, Run& run) {
  add_thresholding(app, run, "convert",
                   "Convert PNM or PNG images to binary images in the suite's P5 PGM form");
}

void add_binarize(CLI::App& app, Run& run) {
  add_thresholding(app, run, "binarize",
                   "Threshold grey or colour images to binary ones (-t otsu, -t sauvola, ...)");
}

}  // namespace binimg_cli
