// binimg hough: the theta-rho vote plane of an image's straight lines, the peaks listed from it
// with each line's place in pixels and degrees, and the lines drawn over the image, in one run.

#include "binimg/hough.h"

#include <string>
#include <vector>

#include "binimg/hough_lines.h"
#include "command.h"
#include "subcommands.h"
#include "table.h"

namespace binimg_cli {

namespace {

// A white pixel of the image under the drawn lines, dimmed as linedraw dims it.
constexpr std::uint8_t kDimmed = 80;

// One row a peak: its cell, its votes, its line in pixels and degrees and the line's end points
// in the image (empty for a line that misses the image).
Table peaks_table(const std::vector<binimg::PlanePeak>& peaks, int width, int height) {
  Table table;
  table.records = "peaks";
  table.columns = {"rho_index", "theta_index", "votes", "rho", "theta_deg", "x0", "y0", "x1", "y1"};
  for (const binimg::PlanePeak& p : peaks) {
    const binimg::PlaneLine line = binimg::plane_line(p.theta_index, p.rho_index, width, height);
    std::vector<Cell> row = {p.rho_index, p.theta_index, p.votes, line.rho, line.theta_degrees};
    if (line.visible) {
      row.insert(row.end(), {line.x0, line.y0, line.x1, line.y1});
    } else {
      row.resize(table.columns.size());
    }
    table.rows.push_back(std::move(row));
  }
  table.meta["image"] = {{"width", width}, {"height", height}};
  return table;
}

binimg::Image drawing(binimg::ConstImageView image, binimg::ConstImageView plane) {
  binimg::Image drawn(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      drawn.row(y)[x] = image.row(y)[x] == binimg::kForeground ? kDimmed : image.row(y)[x];
    }
  }
  binimg::draw_plane_lines(plane, drawn);
  return drawn;
}

}  // namespace

void add_hough(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "hough",
      "The theta-rho vote plane of the straight lines (houghplane's), its peaks and "
      "their lines drawn (linedraw's), in one run");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    std::string plane = "peaks";
    std::string peaks;
    std::string draw;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command
      ->add_option("--plane", options->plane,
                   "The plane written: peaks (one cell a line, houghplane's default) or raw "
                   "(every vote)")
      ->check(CLI::IsMember({"peaks", "raw"}));
  command->add_option("--peaks", options->peaks,
                      "Also write the plane's peaks (cells above 10): rho_index, theta_index, "
                      "votes, rho, theta_deg and the line's end points x0, y0, x1, y1 in the "
                      "image; CSV, or JSON for .json (one input; - for standard output)");
  command->add_option("--draw", options->draw,
                      "Also write the image dimmed with the peaks' lines drawn over it, as "
                      "linedraw's Hough_R.pgm (one input)");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        const binimg::Image image = read_input(job, options->input);
        const binimg::HoughVotes votes = binimg::hough_votes(image);
        const binimg::Image plane = options->plane == "raw"
                                        ? binimg::hough_raw_plane(votes)
                                        : binimg::hough_peak_plane(image, votes).plane;
        OutputSet outputs;
        write_output(outputs, job, plane);
        if (!options->peaks.empty()) {
          write_table(outputs, options->peaks,
                      peaks_table(binimg::list_plane_peaks(plane, binimg::kNoPeakLimit),
                                  image.width(), image.height()));
        }
        if (!options->draw.empty()) {
          binimg::write_image(outputs.open(options->draw), drawing(image, plane),
                              image_format_of("--draw", options->draw),
                              display_name(options->draw, true));
        }
        outputs.commit();
      };
      const auto check = [&] {
        check_threshold(options->input.threshold);
        check_single_extras(options->batch, {options->peaks, options->draw});
        if (!options->draw.empty()) {
          image_format_of("--draw", options->draw);
        }
      };
      return run_batch("hough", options->batch, work, check);
    };
  });
}

}  // namespace binimg_cli
