// binimg hough: the theta-rho vote plane of an image's straight lines, the lines found listed
// with their place in pixels and degrees, their segments, and the lines or segments drawn over
// the image, in one run.

#include "binimg/hough.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "binimg/hough_lines.h"
#include "binimg/hough_segments.h"
#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

namespace {

// A white pixel of the image under the drawn lines, dimmed as linedraw dims it.
constexpr std::uint8_t kDimmed = 80;

std::string number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Two decimals: a hundredth of a pixel is finer than any stroke's end. A value that rounds to
// zero is written 0.00, whatever its sign.
std::string fixed(double value) {
  char text[64];
  const std::string written(
      text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr);
  return written == "-0.00" ? "0.00" : written;
}

constexpr const char* kPeaksHeader =
    "rho_index,theta_index,value,rho,theta_deg,pixels,x0,y0,x1,y1\n";

// A line's end points within the image, or empty fields when it misses the image.
std::string ends_csv(const binimg::LineEnds& ends) {
  return ends.visible ? "," + fixed(ends.x0) + "," + fixed(ends.y0) + "," + fixed(ends.x1) + "," +
                            fixed(ends.y1) + "\n"
                      : ",,,,\n";
}

// The kept lines, most pixels first: each by its cell (and the cell's value in the plane), its
// fitted rho and theta, the pixels it explains and its ends within the image.
std::string lines_csv(const std::vector<binimg::HoughLine>& lines, binimg::ConstImageView plane,
                      int width, int height) {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  std::string csv = kPeaksHeader;
  for (const binimg::HoughLine& l : lines) {
    csv += std::to_string(l.rho_index) + "," + std::to_string(l.theta_index) + "," +
           std::to_string(plane[l.rho_index][l.theta_index]) + "," + number(l.rho) + "," +
           number(l.theta * kDegrees) + "," + std::to_string(l.pixels) +
           ends_csv(binimg::line_ends(l, width, height));
  }
  return csv;
}

// Every cell of the raw plane above 10, most votes first (ties in scan order): the cell's own
// rho and theta, its votes, and its line's first and last pixel as drawn.
std::string cells_csv(const binimg::HoughVotes& votes, binimg::ConstImageView plane, int width,
                      int height) {
  std::vector<binimg::PlanePeak> peaks = binimg::list_plane_peaks(plane, binimg::kNoPeakLimit);
  std::stable_sort(peaks.begin(), peaks.end(), [&](const auto& a, const auto& b) {
    return votes.at(a.theta_index, a.rho_index) > votes.at(b.theta_index, b.rho_index);
  });
  std::string csv = kPeaksHeader;
  for (const binimg::PlanePeak& p : peaks) {
    const binimg::PlaneLine line = binimg::plane_line(p.theta_index, p.rho_index, width, height);
    csv += std::to_string(p.rho_index) + "," + std::to_string(p.theta_index) + "," +
           std::to_string(p.votes) + "," + number(line.rho) + "," + number(line.theta_degrees) +
           "," + std::to_string(votes.at(p.theta_index, p.rho_index));
    csv += line.visible ? "," + std::to_string(line.x0) + "," + std::to_string(line.y0) + "," +
                              std::to_string(line.x1) + "," + std::to_string(line.y1) + "\n"
                        : ",,,,\n";
  }
  return csv;
}

bool is_json(const std::string& path) {
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

std::string segments_text(const std::vector<binimg::HoughSegment>& segments,
                          const binimg::SegmentOptions& options, bool json) {
  if (json) {
    nlohmann::ordered_json out;
    out["max_gap"] = options.max_gap;
    out["min_length"] = options.min_length;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const binimg::HoughSegment& s : segments) {
      list.push_back({{"x0", s.x0},
                      {"y0", s.y0},
                      {"x1", s.x1},
                      {"y1", s.y1},
                      {"length", s.length},
                      {"width", s.width},
                      {"pixels", s.pixels},
                      {"line", s.line}});
    }
    out["segments"] = std::move(list);
    return out.dump(2) + "\n";
  }
  std::string csv = "x0,y0,x1,y1,length,width,pixels,line\n";
  for (const binimg::HoughSegment& s : segments) {
    csv += fixed(s.x0) + "," + fixed(s.y0) + "," + fixed(s.x1) + "," + fixed(s.y1) + "," +
           fixed(s.length) + "," + fixed(s.width) + "," + std::to_string(s.pixels) + "," +
           std::to_string(s.line) + "\n";
  }
  return csv;
}

void write_text(OutputSet& outputs, const std::string& path, const std::string& text) {
  std::FILE* const out = outputs.open(path);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    throw binimg::Error("cannot write " + display_name(path, true));
  }
}

binimg::Image dimmed(binimg::ConstImageView image) {
  binimg::Image drawn(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      drawn.row(y)[x] = image.row(y)[x] == binimg::kForeground ? kDimmed : image.row(y)[x];
    }
  }
  return drawn;
}

binimg::Image drawing(binimg::ConstImageView image, binimg::ConstImageView plane) {
  binimg::Image drawn = dimmed(image);
  binimg::draw_plane_lines(plane, drawn);
  return drawn;
}

binimg::Image drawing(binimg::ConstImageView image,
                      const std::vector<binimg::HoughSegment>& segments) {
  binimg::Image drawn = dimmed(image);
  for (const binimg::HoughSegment& s : segments) {
    binimg::draw_segment(s.x0, s.y0, s.x1, s.y1, drawn);
  }
  return drawn;
}

}  // namespace

// A length in pixels: a number of 0 or more.
const CLI::Validator kLength(
    [](std::string& text) {
      double value = 0;
      const char* const end = text.data() + text.size();
      const auto [ptr, fault] = std::from_chars(text.data(), end, value);
      return fault == std::errc() && ptr == end && value >= 0.0
                 ? std::string()
                 : "'" + text + "' is not a number of 0 or more";
    },
    "PIXELS");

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
    std::string segments;
    binimg::SegmentOptions segment_options;
    std::string draw;
    bool draw_segments = false;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command
      ->add_option("--plane", options->plane,
                   "The plane written: peaks (one cell a line, houghplane's default) or raw "
                   "(every vote)")
      ->check(CLI::IsMember({"peaks", "raw"}));
  command->add_option("--peaks", options->peaks,
                      "Also write the lines found as CSV, most pixels first: rho_index, "
                      "theta_index and value of the plane's cell, the line's fitted rho (pixels) "
                      "and theta_deg, the pixels it explains, and its ends x0, y0, x1, y1 in the "
                      "image; with --plane raw every cell above 10, most votes first, with its "
                      "votes as pixels (one input; - for standard output)");
  command->add_option("--segments", options->segments,
                      "Also write the lines' segments: x0, y0, x1, y1 (the ends, on the fitted "
                      "line), length, width (mean, pixels), pixels and line (the line's row in "
                      "--peaks, from 0); CSV, or JSON for a name ending in .json (one input; - "
                      "for standard output)");
  command
      ->add_option("--max-gap", options->segment_options.max_gap,
                   "The longest gap a segment bridges, in pixels (dashes, crossings)")
      ->check(kLength)
      ->capture_default_str();
  command
      ->add_option("--min-length", options->segment_options.min_length,
                   "The shortest segment listed, in pixels")
      ->check(kLength)
      ->capture_default_str();
  command->add_option("--draw", options->draw,
                      "Also write the image dimmed with the peaks' lines drawn over it, as "
                      "linedraw's Hough_R.pgm (one input)");
  command->add_flag("--draw-segments", options->draw_segments,
                    "Draw the segments instead of the lines with --draw");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        const binimg::Image image = read_input(job.input, options->input);
        const binimg::HoughVotes votes = binimg::hough_votes(image);
        const bool raw = options->plane == "raw";
        const bool segments = !options->segments.empty() || options->draw_segments;
        binimg::HoughPeakPlane peaks;
        if (!raw || segments) {
          peaks = binimg::hough_peak_plane(image, votes);
        }
        const binimg::Image plane = raw ? binimg::hough_raw_plane(votes) : std::move(peaks.plane);
        std::vector<binimg::HoughSegment> found;
        if (segments) {
          found = binimg::hough_segments(image, peaks.lines, options->segment_options);
        }
        OutputSet outputs;
        write_output(outputs, job, plane);
        if (!options->peaks.empty()) {
          write_text(outputs, options->peaks,
                     raw ? cells_csv(votes, plane, image.width(), image.height())
                         : lines_csv(peaks.lines, plane, image.width(), image.height()));
        }
        if (!options->segments.empty()) {
          write_text(outputs, options->segments,
                     segments_text(found, options->segment_options, is_json(options->segments)));
        }
        if (!options->draw.empty()) {
          binimg::write_image(
              outputs.open(options->draw),
              options->draw_segments ? drawing(image, found) : drawing(image, plane),
              image_format_of("--draw", options->draw), display_name(options->draw, true));
        }
        outputs.commit();
      };
      const auto check = [&] {
        check_threshold(options->input.threshold);
        check_single_extras(options->batch, {options->peaks, options->segments, options->draw});
        if (options->draw_segments && options->draw.empty()) {
          throw UsageError("--draw-segments needs --draw");
        }
        if (!options->draw.empty()) {
          image_format_of("--draw", options->draw);
        }
      };
      return run_batch("hough", options->batch, work, check);
    };
  });
}

}  // namespace binimg_cli
