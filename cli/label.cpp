// binimg label: the 8-connected regions, the automatic size threshold (or --min-size), the kept
// regions as the image, and optionally the label image and a table of the regions.

#include "binimg/label.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command.h"
#include "subcommands.h"

namespace binimg_cli {

namespace {

// The shortest text that reads back as the same value (a float's own digits for a float).
template <typename Real>
std::string number(Real value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

void put(std::FILE* out, const std::string& text, const std::string& name) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    throw binimg::Error("cannot write " + name);
  }
}

std::string stats_csv(const binimg::LabelResult& result) {
  const binimg::SizeThreshold& t = result.threshold;
  std::string csv = "# min_area " + std::to_string(t.min_area) + " (" +
                    (t.automatic ? "automatic" : "--min-size") + "), automatic choice " +
                    std::to_string(t.automatic_min_area) + " at the largest drop " +
                    number(t.largest_drop) + " from step " + std::to_string(t.first_step) +
                    ", second region's share " + number(t.second_share) + "; " +
                    std::to_string(result.kept_count) + " of " +
                    std::to_string(result.regions.size()) + " regions kept\n";
  csv += "label,area,x,y,width,height,centroid_x,centroid_y,kept\n";
  for (const binimg::Region& r : result.regions) {
    csv += std::to_string(r.label) + "," + std::to_string(r.area) + "," + std::to_string(r.x) +
           "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height) + "," + number(r.centroid_x) + "," + number(r.centroid_y) +
           "," + (r.kept ? "kept" : "dropped") + "\n";
  }
  return csv;
}

std::string stats_json(const binimg::LabelResult& result) {
  const binimg::SizeThreshold& t = result.threshold;
  nlohmann::ordered_json json;
  json["threshold"] = {{"min_area", t.min_area},
                       {"automatic", t.automatic},
                       {"automatic_min_area", t.automatic_min_area},
                       {"largest_drop", t.largest_drop},
                       {"first_step", t.first_step},
                       {"second_share", t.second_share},
                       {"drops", t.drops}};
  json["kept_count"] = result.kept_count;
  nlohmann::ordered_json regions = nlohmann::ordered_json::array();
  for (const binimg::Region& r : result.regions) {
    regions.push_back({{"label", r.label},
                       {"area", r.area},
                       {"x", r.x},
                       {"y", r.y},
                       {"width", r.width},
                       {"height", r.height},
                       {"centroid_x", r.centroid_x},
                       {"centroid_y", r.centroid_y},
                       {"kept", r.kept}});
  }
  json["regions"] = std::move(regions);
  return json.dump(2) + "\n";
}

bool is_json(const std::string& path) {
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

std::vector<std::uint16_t> labels16(const binimg::LabelImage& labels, std::size_t regions,
                                    const std::string& name) {
  if (regions > 65535) {
    throw binimg::Error(name + ": " + std::to_string(regions) +
                        " regions do not fit a 16-bit label image");
  }
  std::vector<std::uint16_t> values;
  values.reserve(static_cast<std::size_t>(labels.width()) *
                 static_cast<std::size_t>(labels.height()));
  for (int y = 0; y < labels.height(); ++y) {
    const std::int32_t* const row = labels.row(y);
    for (int x = 0; x < labels.width(); ++x) {
      values.push_back(static_cast<std::uint16_t>(row[x]));
    }
  }
  return values;
}

}  // namespace

void add_label(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "label", "Label the white regions (8-connected) and keep those above a size threshold");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    std::optional<std::int64_t> min_size;
    std::string labels;
    std::string stats;
  };
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  command
      ->add_option("-m,--min-size", options->min_size,
                   "Keep regions of at least N pixels (default: the threshold at the largest "
                   "relative drop between region sizes)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--labels", options->labels,
                      "Also write the label image, 16-bit PGM or PNG (one input)");
  command->add_option("--stats", options->stats,
                      "Also write one row a region and the threshold: CSV, or JSON for .json "
                      "(one input; - for standard output)");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        binimg::LabelOptions label_options;
        label_options.min_size = options->min_size;
        label_options.threads = job.threads;
        const binimg::LabelResult result =
            binimg::label(read_input(job.input, options->input), label_options);
        OutputSet outputs;
        write_output(outputs, job, result.kept);
        if (!options->labels.empty()) {
          const std::string& path = options->labels;
          const std::string name = display_name(path, true);
          binimg::write_image16(outputs.open(path),
                                labels16(result.labels, result.regions.size(), name),
                                result.labels.width(), result.labels.height(),
                                image_format_of("--labels", path), name);
        }
        if (!options->stats.empty()) {
          const std::string& path = options->stats;
          put(outputs.open(path), is_json(path) ? stats_json(result) : stats_csv(result),
              display_name(path, true));
        }
        outputs.commit();
      };
      const auto check = [&] {
        check_threshold(options->input.threshold);
        check_single_extras(options->batch, {options->labels, options->stats});
        if (!options->labels.empty() &&
            image_format_of("--labels", options->labels) == binimg::ImageFormat::pbm) {
          throw UsageError("--labels " + options->labels + ": labels need a PGM or PNG file");
        }
      };
      return run_batch("label", options->batch, work, check);
    };
  });
}

}  // namespace binimg_cli
