// binimg thin: Hilditch thinning, skeletonize's result or its 8-connected form.

#include "binimg/thin.h"

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

void add_thin(CLI::App& app, Run& run) {
  CLI::App* const command =
      app.add_subcommand("thin", "Thin white regions to lines one pixel wide (Hilditch)");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    int connectivity = 4;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command
      ->add_option("-c,--connectivity", options->connectivity,
                   "4: skeletonize's result; 8: regions joined through corners stay whole")
      ->check(CLI::IsMember({4, 8}));
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const binimg::Connectivity connectivity =
          options->connectivity == 8 ? binimg::Connectivity::eight : binimg::Connectivity::four;
      return run_batch(
          "thin", options->batch,
          [&](const Job& job) {
            // Thinned in the raster it was read into: no second image of its size.
            binimg::Image image = read_input(job, options->input);
            binimg::thin_in_place(image, connectivity, job.threads);
            write_output(job, image);
          },
          [&] { check_threshold(options->input.threshold); });
    };
  });
}

}  // namespace binimg_cli
