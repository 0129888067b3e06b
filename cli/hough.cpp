// binimg hough: the theta-rho vote plane of an image's straight lines, the lines found listed
// with their place in pixels and degrees, their segments, and the lines or segments drawn over
// the image, in one run.

#include "binimg/hough.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "binimg/hough_lines.h"
#include "binimg/hough_segments.h"
#include "command.h"
#include "subcommands.h"
#include "table.h"

namespace binimg_cli {

namespace {

// A white pixel of the image under the drawn lines, dimmed as linedraw dims it.
constexpr std::uint8_t kDimmed = 80;

// Both tables for --peaks share these ten columns: six that every row fills, then four for the
// line's ends. A reader of the table meets the same header with either plane.
const std::vector<std::string> kPeakColumns = {
    "rho_index", "theta_index", "value", "rho", "theta_deg", "pixels", "x0", "y0", "x1", "y1"};

// The kept lines, most pixels first: each by its cell (and the cell's value in the plane), its
// fitted rho and theta, the pixels it explains and where it enters and leaves the image (empty
// for a line that misses the image).
Table lines_table(const std::vector<binimg::HoughLine>& lines, binimg::ConstImageView plane,
                  int width, int height) {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  Table table;
  table.records = "peaks";
  table.columns = kPeakColumns;
  for (const binimg::HoughLine& l : lines) {
    // The value is looked up with rho_index as the row and theta_index as the column of the plane.
    // l.theta is in radians, so pi / 2 is written as 90.
    std::vector<Cell> row = {l.rho_index, l.theta_index,      plane[l.rho_index][l.theta_index],
                             l.rho,       l.theta * kDegrees, l.pixels};
    const binimg::LineEnds ends = binimg::line_ends(l, width, height);
    if (ends.visible) {
      row.insert(row.end(), {ends.x0, ends.y0, ends.x1, ends.y1});
    } else {
      // Pads the row from 6 cells to 10 with default ones, so it stays as long as the header when
      // there are no ends to give.
      row.resize(table.columns.size());
    }
    table.rows.push_back(std::move(row));
  }
  table.meta["image"] = {{"width", width}, {"height", height}};
  return table;
}

// Every cell of the raw plane above 10, most votes first (ties in scan order): the cell's own rho
// and theta, its votes as its pixels, and its line's first and last pixel as drawn.
Table cells_table(const binimg::HoughVotes& votes, binimg::ConstImageView plane, int width,
                  int height) {
  // The list is taken without a limit because it is sorted only afterwards: a cap here could drop
  // cells with more votes than those it kept.
  std::vector<binimg::Peak> peaks = binimg::hough_list_peaks(plane, binimg::kNoPeakLimit);
  // Sorts by the counts in votes, which the pixels column shows, and not by the plane's own
  // p.votes. The sort must be stable to leave ties in scan order. Mind the arguments: votes.at()
  // takes theta before rho, the reverse of plane[rho][theta].
  std::stable_sort(peaks.begin(), peaks.end(), [&](const auto& a, const auto& b) {
    return votes.at(a.theta_index, a.rho_index) > votes.at(b.theta_index, b.rho_index);
  });
  Table table;
  table.records = "peaks";
  table.columns = kPeakColumns;
  for (const binimg::Peak& p : peaks) {
    const binimg::HoughCellLine line =
        binimg::hough_cell_line(p.theta_index, p.rho_index, width, height);
    std::vector<Cell> row = {p.rho_index, p.theta_index,      p.votes,
                             line.rho,    line.theta_degrees, votes.at(p.theta_index, p.rho_index)};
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

// One row a segment: its ends, length, mean width, pixels and the row of its line in the peaks'
// table.
Table segments_table(const std::vector<binimg::HoughSegment>& segments,
                     const binimg::SegmentOptions& options) {
  Table table;
  table.records = "segments";
  table.columns = {"x0", "y0", "x1", "y1", "length", "width", "pixels", "line"};
  for (const binimg::HoughSegment& s : segments) {
    // s.line works as a row number because lines_table() writes its rows in the order of the
    // vector it is given. Sorting or skipping rows there would break the link.
    table.rows.push_back({s.x0, s.y0, s.x1, s.y1, s.length, s.width, s.pixels, s.line});
  }
  table.meta["max_gap"] = options.max_gap;
  table.meta["min_length"] = options.min_length;
  return table;
}

// Works on a new image, so the one that was read stays as it is. Pixels equal to kForeground
// become kDimmed and the rest are copied unchanged.
binimg::Image dimmed(binimg::ConstImageView image) {
  binimg::Image drawn(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      drawn.row(y)[x] = image.row(y)[x] == binimg::kForeground ? kDimmed : image.row(y)[x];
    }
  }
  return drawn;
}

// The lines come from the plane's cells, not from the fitted rho and theta of the peaks' table, so
// the picture follows --plane: with raw it is the raw plane that is drawn.
binimg::Image drawing(binimg::ConstImageView image, binimg::ConstImageView plane) {
  binimg::Image drawn = dimmed(image);
  binimg::hough_draw_lines(plane, drawn);
  return drawn;
}

// The type of the second argument picks this overload. With no segments the result is just the
// dimmed image.
binimg::Image drawing(binimg::ConstImageView image,
                      const std::vector<binimg::HoughSegment>& segments) {
  binimg::Image drawn = dimmed(image);
  for (const binimg::HoughSegment& s : segments) {
    binimg::draw_segment(s.x0, s.y0, s.x1, s.y1, drawn);
  }
  return drawn;
}

}  // namespace

// Declares the options and stores the work in run, to be called once the command line has been
// parsed. Each job takes the votes first, then the peaks and segments if something asks for them,
// and then writes its outputs as one set.
void add_hough(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "hough",
      "The theta-rho vote plane of the straight lines (houghplane's), the lines and their "
      "segments found, and the lines (linedraw's) or segments drawn, in one run");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    std::string plane = "peaks";
    std::string peaks;
    std::string segments;
    binimg::SegmentOptions segment_options;
    std::string draw;
    bool draw_segments = false;
  };
  // Shared ownership, because the parser fills these fields and the stored lambda reads them after
  // add_hough() has returned. The captured pointer keeps them alive.
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command
      ->add_option("--plane", options->plane,
                   "The plane written: peaks (one cell a line, houghplane's default) or raw "
                   "(every vote)")
      ->check(CLI::IsMember({"peaks", "raw"}));
  add_output_option(*command, options->batch, "--peaks", options->peaks,
                    "Also write the lines found, most pixels first: rho_index, theta_index and "
                    "value of the plane's cell, the line's fitted rho (pixels) and theta_deg, the "
                    "pixels it explains, and where it enters and leaves the image x0, y0, x1, "
                    "y1; with --plane raw every cell above 10, most votes first, with its votes "
                    "as pixels; CSV, or JSON for .json (one input; - for standard output)");
  add_output_option(*command, options->batch, "--segments", options->segments,
                    "Also write the lines' segments: x0, y0, x1, y1 (the ends, on the fitted "
                    "line), length, width (mean), pixels and line (the line's row in --peaks, "
                    "from 0); CSV, or JSON for .json (one input; - for standard output)");
  // The largest finite double: in practice the two ranges below are bounded only by 0.
  constexpr double kMost = std::numeric_limits<double>::max();
  // capture_default_str() puts the field's present value in the help, so the default is kept in
  // SegmentOptions alone.
  command
      ->add_option("--max-gap", options->segment_options.max_gap,
                   "The longest gap a segment bridges, in pixels (dashes, crossings)")
      ->check(real_in(0, kMost))
      ->capture_default_str();
  command
      ->add_option("--min-length", options->segment_options.min_length,
                   "The shortest segment listed, in pixels")
      ->check(real_in(0, kMost))
      ->capture_default_str();
  add_output_option(*command, options->batch, "--draw", options->draw,
                    "Also write the image dimmed with the peaks' lines drawn over it, as "
                    "linedraw's Hough_R.pgm (one input)");
  command->add_flag("--draw-segments", options->draw_segments,
                    "Draw the segments instead of the lines with --draw");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        const binimg::Image image = read_input(job, options->input);
        const binimg::HoughVotes votes = binimg::hough_votes(image, job.threads);
        const bool raw = options->plane == "raw";
        // --draw-segments needs the segments found even when no table of them is asked for.
        const bool segments = !options->segments.empty() || options->draw_segments;
        binimg::HoughPeakPlane peaks;
        // Segments are built from peaks.lines, so the peak plane is worked out for them under
        // --plane raw too. With raw and no segments wanted this step is skipped, and peaks stays
        // empty and unread below.
        if (!raw || segments) {
          peaks = binimg::hough_peak_plane(image, votes, job.threads);
        }
        std::vector<binimg::HoughSegment> found;
        if (segments) {
          found = binimg::hough_segments(image, peaks.lines, options->segment_options);
        }
        // Moving peaks.plane out leaves peaks.lines intact for lines_table(). From here on the
        // plane is to be read through this variable only.
        const binimg::Image plane = raw ? binimg::hough_raw_plane(votes) : std::move(peaks.plane);
        // All the job's outputs go through one set, and commit() is its last step, so an exception
        // from any write skips the commit for all of them.
        OutputSet outputs;
        write_output(outputs, job, plane);
        if (!options->peaks.empty()) {
          write_table(outputs, options->peaks,
                      raw ? cells_table(votes, plane, image.width(), image.height())
                          : lines_table(peaks.lines, plane, image.width(), image.height()));
        }
        if (!options->segments.empty()) {
          write_table(outputs, options->segments, segments_table(found, options->segment_options));
        }
        if (!options->draw.empty()) {
          binimg::write_image(
              outputs.open(options->draw),
              options->draw_segments ? drawing(image, found) : drawing(image, plane),
              image_format_of("--draw", options->draw), display_name(options->draw, true));
        }
        outputs.commit();
      };
      // Holds the refusals that depend on the options alone and need no image. The format found
      // for --draw is dropped here and asked for again when the drawing is written.
      const auto check = [&] {
        check_threshold(options->input.threshold);
        if (!options->draw.empty()) {
          image_format_of("--draw", options->draw);
        }
        if (options->draw_segments && options->draw.empty()) {
          throw UsageError("--draw-segments needs --draw");
        }
      };
      return run_batch("hough", options->batch, work, check);
    };
  });
}

}  // namespace binimg_cli
