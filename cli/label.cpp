// binimg label: the 8-connected regions, the automatic size threshold (or --min-size), the kept
// regions as the image, and optionally the label image, a table of the regions (their records,
// or with --props the region properties of scikit-image's regionprops) and the threshold's line.

#include "binimg/label.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "binimg/region_props.h"
#include "command.h"
#include "subcommands.h"
#include "table.h"

namespace binimg_cli {

namespace {

// The threshold and the figures that chose it, for the JSON form's `meta`.
void add_threshold_meta(Table& table, const binimg::LabelResult& result) {
  // Shared by stats_table() and props_table(), so the JSON form carries the same figures whichever
  // columns were asked for.
  const binimg::SizeThreshold& t = result.threshold;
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
}

// One row a region; the threshold and the figures that chose it go to the JSON form only.
Table stats_table(const binimg::LabelResult& result) {
  Table table;
  table.records = "regions";
  table.columns = {"label",  "area",       "x",          "y",   "width",
                   "height", "centroid_x", "centroid_y", "kept"};
  for (const binimg::Region& r : result.regions) {
    table.rows.push_back(
        {r.label, r.area, r.x, r.y, r.width, r.height, r.centroid_x, r.centroid_y, r.kept});
  }
  add_threshold_meta(table, result);
  return table;
}

// What --props names: scikit-image's property names, "all", or "default", the set that reads well
// on a screen.
constexpr const char* kDefaultProps[] = {"label",
                                         "area",
                                         "bbox",
                                         "centroid",
                                         "axis_major_length",
                                         "axis_minor_length",
                                         "eccentricity",
                                         "orientation",
                                         "perimeter",
                                         "solidity",
                                         "euler_number"};

// Turns the value of --props into a list of names without checking them; parse_region_properties()
// does that. with_grey matters only for "all", where it is passed on to choose the properties
// listed.
std::vector<std::string> props_named(const std::string& list, bool with_grey) {
  std::vector<std::string> names;
  if (list == "default") {
    return {std::begin(kDefaultProps), std::end(kDefaultProps)};
  }
  if (list == "all") {
    for (const binimg::RegionProperty p : binimg::all_region_properties(with_grey)) {
      names.emplace_back(binimg::region_property_name(p));
    }
    return names;
  }
  // Splits at commas and keeps empty pieces. For "area,bbox" the first comma is at 4, giving
  // "area"; the next search finds none, so the end, 9, stands in for it and gives "bbox". The test
  // is <= so that a trailing comma still yields a last, empty name: "area," gives "area" and "".
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    names.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return names;
}

// The regions' properties, scikit-image's columns, and whether the size threshold kept each.
Table props_table(const binimg::LabelResult& result, const std::vector<std::string>& names,
                  const binimg::GreyImage& grey) {
  // The names are needed twice: parsed, to say what to compute, and as given, to lay out the
  // table. The header is taken from the resulting columns and not from names, since one property,
  // such as bbox, can fill several columns.
  const std::vector<binimg::RegionProperty> which = binimg::parse_region_properties(names);
  const std::vector<binimg::RegionColumn> columns =
      binimg::region_props_table(binimg::region_props(result.labels, which, grey), names);
  Table table;
  table.records = "regions";
  for (const binimg::RegionColumn& c : columns) {
    table.columns.push_back(c.name);
  }
  table.columns.emplace_back("kept");
  table.rows.resize(result.regions.size());
  // Row k joins entry k of each column with result.regions[k]. The columns must therefore have one
  // value a region, in the order of result.regions, or a kept flag would land beside another
  // region's figures.
  for (std::size_t k = 0; k < result.regions.size(); ++k) {
    std::vector<Cell>& row = table.rows[k];
    for (const binimg::RegionColumn& c : columns) {
      const double v = c.values[k];
      // Columns hold doubles whatever they measure. Those marked integer are turned back to whole
      // numbers, so that the cell has an integer type and a count is not written as a real number.
      if (c.integer) {
        row.emplace_back(static_cast<std::int64_t>(v));
      } else {
        row.emplace_back(v);
      }
    }
    row.emplace_back(result.regions[k].kept);
  }
  add_threshold_meta(table, result);
  return table;
}

// The threshold in one line: the least area kept, how it was chosen, and how many regions passed.
std::string threshold_line(const binimg::LabelResult& result) {
  // Gives the automatic choice even when --min-size overrode it, so the two can be compared. With
  // min_area 100, automatic false, automatic_min_area 40 and 3 of 12 regions kept, it starts
  // "min_area 100 (--min-size), automatic choice 40" and ends "3 of 12 regions kept".
  const binimg::SizeThreshold& t = result.threshold;
  return "min_area " + std::to_string(t.min_area) + " (" +
         (t.automatic ? "automatic" : "--min-size") + "), automatic choice " +
         std::to_string(t.automatic_min_area) + " at the largest drop " +
         json_value(t.largest_drop).dump() + " from step " + std::to_string(t.first_step) +
         ", second region's share " + json_value(t.second_share).dump() + "; " +
         std::to_string(result.kept_count) + " of " + std::to_string(result.regions.size()) +
         " regions kept\n";
}

// Flattens the labels row by row from the top, with no gap between rows, into the type the image
// writer takes. The cast does not check the range, so the caller must pick a Value wide enough: as
// 16 bits, 65536 would become 0.
template <typename Value>
std::vector<Value> label_values(const binimg::LabelImage& labels) {
  std::vector<Value> values;
  // Each side is widened before the product: 50000 by 50000 is 2.5 billion, more than a 32-bit int
  // holds.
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

// Declares the options and stores the work in run. Each job reads the image once as grey, labels
// its thresholded form, and writes the kept regions and any extra files as one set.
void add_label(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "label", "Label the white regions (8-connected) and keep those above a size threshold");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    // Left empty unless -m is given, which keeps "choose automatically" apart from an explicit 0.
    std::optional<std::int64_t> min_size;
    std::string labels;
    std::string stats;
    std::string props;
    std::string threshold_info;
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
  command->add_option(
      "--props", options->props,
      "The --stats table's columns: region properties by scikit-image's names, comma-separated "
      "(area, bbox, centroid, perimeter, euler_number, area_convex, moments_hu, "
      "intensity_mean, ...), 'default' for a set to read on screen, or 'all'; each region's "
      "'kept' follows");
  add_output_option(*command, options->batch, "--threshold-info", options->threshold_info,
                    "Also write the size threshold and the figures that chose it, one line "
                    "(one input; - for standard output)");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        binimg::LabelOptions label_options;
        label_options.min_size = options->min_size;
        label_options.threads = job.threads;
        InputOptions input = options->input;  // the job's page, as read_input(job, ...) reads
        // A negative page means the job names none, and the index from the options stands. The
        // change is made on the job's own copy, so it cannot carry over to another job.
        if (job.page >= 0) {
          input.index = job.page;
        }
        // The grey image is kept beside the binary one because props_table() measures intensities,
        // such as intensity_mean, on it.
        const binimg::GreyImage grey = read_grey_input(job.input, input);
        const binimg::LabelResult result =
            binimg::label(binarize_input(job.input, grey, input), label_options);
        OutputSet outputs;
        write_output(outputs, job, result.kept);
        if (!options->labels.empty()) {
          const std::string& path = options->labels;
          const std::string name = display_name(path, true);
          const binimg::ImageFormat format = image_format_of("--labels", path);
          const std::size_t regions = result.regions.size();
          // 65535 is the largest value 16 bits hold, so a table of exactly that many regions still
          // takes the narrow form, and 65536 is the first count to need another.
          if (regions <= 65535) {
            binimg::write_image16(outputs.open(path), label_values<std::uint16_t>(result.labels),
                                  result.labels.width(), result.labels.height(), format, name);
          } else if (format == binimg::ImageFormat::tiff) {
            // Past 16 bits only TIFF holds the labels: 32-bit grey.
            binimg::write_image32(outputs.open(path), label_values<std::uint32_t>(result.labels),
                                  result.labels.width(), result.labels.height(), format, name);
          } else {
            // The region count is known only after labeling, so this cannot be refused along with
            // the options. The exception leaves before commit().
            throw binimg::Error(name + ": " + std::to_string(regions) +
                                " regions do not fit a 16-bit label image (a .tif takes 32 bits)");
          }
        }
        // --props replaces the columns of --stats and does not add a second table. Both branches
        // write to the same path, so their conditions must exclude each other.
        if (!options->stats.empty() && options->props.empty()) {
          write_table(outputs, options->stats, stats_table(result));
        }
        if (!options->props.empty()) {
          write_table(outputs, options->stats,
                      props_table(result, props_named(options->props, true), grey));
        }
        if (!options->threshold_info.empty()) {
          const std::string line = threshold_line(result);
          std::FILE* const out = outputs.open(options->threshold_info);
          // A short count from fwrite is the sign of a failed write, and the exception then skips
          // commit().
          if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
            throw binimg::Error("cannot write " + display_name(options->threshold_info, true));
          }
        }
        outputs.commit();
      };
      const auto check = [&] {
        check_threshold(options->input.threshold);
        if (!options->props.empty()) {
          if (options->stats.empty()) {
            throw UsageError("--props names the columns of --stats, which is not given");
          }
          // A trial parse whose result is dropped. It turns a bad property name into a usage error
          // that names the option, where props_table() would meet the same name only after the
          // labeling.
          try {
            binimg::parse_region_properties(props_named(options->props, true));
          } catch (const binimg::Error& e) {
            throw UsageError(std::string("--props: ") + e.what());
          }
        }
        // PBM has one bit a pixel, which cannot tell one label from another.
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
