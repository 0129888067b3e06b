// binimg label: the 8-connected regions, the automatic size threshold (or --min-size), the kept
// regions as the image, and optionally the label image and a table of the regions.

#include "binimg/label.h"

#include <string>
#include <vector>

#include "command.h"
#include "subcommands.h"
#include "table.h"

namespace binimg_cli {

namespace {

// One row a region; the threshold and the figures that chose it go to the JSON form only.
Table stats_table(const binimg::LabelResult& result) {
  const binimg::SizeThreshold& t = result.threshold;
  Table table;
  table.records = "regions";
  table.columns = {"label",  "area",       "x",          "y",   "width",
                   "height", "centroid_x", "centroid_y", "kept"};
  for (const binimg::Region& r : result.regions) {
    table.rows.push_back(
        {r.label, r.area, r.x, r.y, r.width, r.height, r.centroid_x, r.centroid_y, r.kept});
  }
  nlohmann::ordered_json drops = nlohmann::ordered_json::array();
  for (const float drop : t.drops) {
    drops.push_back(json_value(drop));
  }
  table.meta["threshold"] = {{"min_area", t.min_area},
                             {"automatic", t.automatic},
                             {"automatic_min_area", t.automatic_min_area},
                             {"largest_drop", json_value(t.largest_drop)},
                             {"first_step", t.first_step},
                             {"second_share", t.second_share},
                             {"drops", std::move(drops)}};
  table.meta["kept_count"] = result.kept_count;
  return table;
}

template <typename Value>
std::vector<Value> label_values(const binimg::LabelImage& labels) {
  std::vector<Value> values;
  values.reserve(static_cast<std::size_t>(labels.width()) *
                 static_cast<std::size_t>(labels.height()));
  for (int y = 0; y < labels.height(); ++y) {
    const std::int32_t* const row = labels.row(y);
    for (int x = 0; x < labels.width(); ++x) {
      values.push_back(static_cast<Value>(row[x]));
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
      ->check(whole_in(0, std::numeric_limits<std::int64_t>::max()));
  add_output_option(*command, options->batch, "--labels", options->labels,
                    "Also write the label image, 16-bit PGM, PNG or TIFF, or 32-bit TIFF past "
                    "65535 regions (one input)");
  add_output_option(*command, options->batch, "--stats", options->stats,
                    "Also write one row a region: CSV, or JSON for .json, which adds the "
                    "threshold and the figures that chose it (one input; - for standard "
                    "output)");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        binimg::LabelOptions label_options;
        label_options.min_size = options->min_size;
        label_options.threads = job.threads;
        const binimg::LabelResult result =
            binimg::label(read_input(job, options->input), label_options);
        OutputSet outputs;
        write_output(outputs, job, result.kept);
        if (!options->labels.empty()) {
          const std::string& path = options->labels;
          const std::string name = display_name(path, true);
          const binimg::ImageFormat format = image_format_of("--labels", path);
          const std::size_t regions = result.regions.size();
          if (regions <= 65535) {
            binimg::write_image16(outputs.open(path), label_values<std::uint16_t>(result.labels),
                                  result.labels.width(), result.labels.height(), format, name);
          } else if (format == binimg::ImageFormat::tiff) {
            // Past 16 bits only TIFF holds the labels: 32-bit grey.
            binimg::write_image32(outputs.open(path), label_values<std::uint32_t>(result.labels),
                                  result.labels.width(), result.labels.height(), format, name);
          } else {
            throw binimg::Error(name + ": " + std::to_string(regions) +
                                " regions do not fit a 16-bit label image (a .tif takes 32 bits)");
          }
        }
        if (!options->stats.empty()) {
          write_table(outputs, options->stats, stats_table(result));
        }
        outputs.commit();
      };
      const auto check = [&] {
        check_threshold(options->input.threshold);
        if (!options->labels.empty() &&
            image_format_of("--labels", options->labels) == binimg::ImageFormat::pbm) {
          throw UsageError("--labels " + options->labels + ": labels need a PGM, PNG or TIFF file");
        }
      };
      return run_batch("label", options->batch, work, check);
    };
  });
}

}  // namespace binimg_cli
