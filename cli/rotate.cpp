// binimg rotate: a turn about the centre by inverse mapping (each pixel from its source pixel),
// optionally on a canvas that holds the whole turned image; rotator's forward map and clean-up
// under --forward-map.

#include "binimg/rotate.h"

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

// Registers the options but turns nothing yet: parsing fills Options, the callback then stores the
// batch in run, and calling run reads, turns and writes each job's image.
void add_rotate(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "rotate",
      "Rotate about the centre (clockwise as displayed), each pixel from its source pixel");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    double angle = 0.0;
    bool expand = false;
    bool forward_map = false;
  };
  // Shared, because the parser writes into these fields and the stored run reads them after this
  // function has returned; the pointer copied into each lambda keeps them alive. run itself is
  // captured by reference, so the caller's object has to outlive the parsing.
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command->add_option("-a,--angle", options->angle, "Angle in degrees")
      ->required()
      ->check(finite_real());
  command->add_flag("--expand", options->expand,
                    "Enlarge the canvas to hold the whole turned image (default: the input's size, "
                    "corners cut off)");
  command->add_flag("--forward-map", options->forward_map,
                    "rotator's turn: each pixel sent to its place, then specks removed and holes "
                    "filled (the input's size; thin lines can break)");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      return run_batch(
          "rotate", options->batch,
          [&](const Job& job) {
            const binimg::Image image = read_input(job, options->input);
            // expand reaches rotate_inverse alone. Without the check below, giving both flags
            // would drop --expand silently.
            write_output(job, options->forward_map
                                  ? binimg::rotate(image, options->angle, job.threads)
                                  : binimg::rotate_inverse(image, options->angle, options->expand,
                                                           job.threads));
          },
          [&] {
            // This second lambda looks at the options only and reads no image, so it holds for the
            // whole batch and not for one job.
            check_threshold(options->input.threshold);
            if (options->expand && options->forward_map) {
              throw UsageError(
                  "--expand and --forward-map do not go together: rotator's turn "
                  "keeps the input's size");
            }
          });
    };
  });
}

}  // namespace binimg_cli
