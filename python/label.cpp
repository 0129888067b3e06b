/*
 * Binds region labeling to Python: one function labels a whole image, another applies the size
 * threshold to region records gathered elsewhere. Labeling runs in the library with the GIL
 * released; then the label image is handed to numpy, the kept image is turned back into the
 * input's form, and the regions become a structured array whose rows have the layout of a C++
 * record. Both functions build the region rows and the figures with the same helpers, so their
 * results have one form. The record's dtype must be registered before either function is called.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "arrays.h"
#include "bindings.h"
#include "binimg/label.h"

namespace binimg_python {

namespace {

constexpr char kLabelDoc[] =
    R"(Labels the 8-connected foreground regions and keeps those of at least a size.

Regions join through all eight neighbours, except that two pixels of the outermost rows or
columns join directly only in the raster scan's own order (the ``labeler`` program's rule).
Labels are 1 to N in the raster order of each region's first pixel. Without ``min_size`` the
size threshold sits at the largest relative drop between the areas of consecutive regions of
the size ranking; ``kept`` is then exactly the ``labeler`` program's image.

Parameters
----------
image : (M, N) ndarray of bool or uint8
    True, or any non-zero uint8 value, is foreground. ``kept`` keeps the input's dtype and its
    foreground value (0/1 gives 0/1; several non-zero values give 0/255).
min_size : int, optional
    A fixed minimum area in pixels instead of the automatic threshold.

threads : int, optional
    Threads to use within this one image: 1 (the default) keeps the work in the calling
    thread, n uses up to n, -1 one a core. The result is the same for every count.
Returns
-------
result : Labels
    ``labels`` ((M, N) int32, 0 for background), ``kept`` ((M, N), the input's dtype),
    ``regions`` (a structured array, one row a region: ``label``, ``area``, ``x``, ``y``,
    ``width``, ``height`` (the bounding box), ``centroid_x``, ``centroid_y``, ``kept``),
    ``threshold`` (the least area kept) and ``figures`` (a dict of what chose it).

Examples
--------
>>> import numpy as np, binimg
>>> image = np.zeros((8, 8), dtype=bool); image[1:5, 1:5] = True; image[6, 6] = True
>>> result = binimg.label(image)
>>> result.regions["area"], result.threshold, int(result.kept.sum())
(array([16,  1]), 16, 16)
)";

// One row of the `regions` array. numpy reads these bytes directly, and the code below fills the
// struct by position, so a change of field order must be made in the initializers as well.
struct RegionRecord {
  std::int32_t label;
  std::int64_t area;
  std::int32_t x, y, width, height;
  double centroid_x, centroid_y;
  bool kept;
};

// Everything that label() found, as arrays.
struct Labels {
  // The field order is also the order of the pickled tuple and of the initializer that restores
  // it.
  py::array labels;
  py::array kept;
  py::array regions;
  std::int64_t threshold = 0;
  py::dict figures;
};

// The labels as an int32 array that takes over the label image's cells.
py::array label_array(binimg::LabelImage&& labels) {
  // The pointer and the sizes are taken before the move, since the image need not hold them
  // afterwards. The cells stay where they are and the array becomes their owner.
  std::int32_t* const cells = labels.data();
  const auto height = static_cast<py::ssize_t>(labels.height());
  const auto width = static_cast<py::ssize_t>(labels.width());
  return adopt(std::move(labels), cells, height, width);
}

// Copies the regions in their given order, one row each; no regions give an array of length 0.
py::array region_array(const std::vector<binimg::Region>& regions) {
  py::array_t<RegionRecord> out(static_cast<py::ssize_t>(regions.size()));
  RegionRecord* const rows = out.mutable_data();
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const binimg::Region& r = regions[i];
    rows[i] = RegionRecord{r.label,  r.area,       r.x,          r.y,   r.width,
                           r.height, r.centroid_x, r.centroid_y, r.kept};
  }
  return out;
}

// Collects the numbers behind the threshold. The threshold itself, min_area, is not among them:
// both callers return it separately. It serves the table of rank_regions() and the full result of
// label() alike.
py::dict figures_of(const binimg::RegionTable& table) {
  const binimg::SizeThreshold& t = table.threshold;
  py::dict figures;
  figures["automatic"] = t.automatic;
  figures["second_share"] = t.second_share;
  figures["first_step"] = t.first_step;
  figures["drops"] = t.drops;
  figures["largest_drop"] = t.largest_drop;
  figures["automatic_min_area"] = t.automatic_min_area;
  figures["ranking"] = table.ranking;
  figures["kept_count"] = table.kept_count;
  return figures;
}

// The threshold of records found in pieces (binimg.dask.label): the library's own rule.
py::tuple rank_regions(
    const py::array_t<RegionRecord, py::array::c_style | py::array::forcecast>& records,
    std::pair<int, int> shape, std::optional<std::int64_t> min_size) {
  // The argument type makes pybind11 convert the records to a contiguous array first, so rows can
  // be read by plain index.
  std::vector<binimg::Region> regions(static_cast<std::size_t>(records.size()));
  const RegionRecord* const rows = records.data();
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const RegionRecord& r = rows[i];
    // Record i must be label i + 1, the same indexing that label() gives. A list that starts with
    // label 2 is refused with "record 0 has label 2, not 1". The module's translator turns this
    // error into a ValueError.
    if (r.label != static_cast<std::int32_t>(i + 1)) {
      throw binimg::Error("rank_regions: record " + std::to_string(i) + " has label " +
                          std::to_string(r.label) + ", not " + std::to_string(i + 1));
    }
    // The incoming kept flag is dropped: the ranking decides it anew.
    regions[i] = binimg::Region{r.label,  r.area,       r.x,          r.y,  r.width,
                                r.height, r.centroid_x, r.centroid_y, false};
  }
  binimg::LabelOptions options;
  options.min_size = min_size;
  // Python's shape is (height, width) while the library takes the width first, so (480, 640) is
  // passed on as 640, 480.
  const binimg::RegionTable table =
      binimg::rank_regions(std::move(regions), shape.second, shape.first, options);
  return py::make_tuple(region_array(table.regions), table.threshold.min_area, figures_of(table));
}

// Labels one image and wraps each part of the result. The checked thread count also serves the
// reading of the input and the conversion of the kept image.
Labels label(const ArrayArg& image, std::optional<std::int64_t> min_size, int threads) {
  binimg::LabelOptions options;
  options.min_size = min_size;
  options.threads = threads_of(threads);
  // Made while the GIL is held and kept to the end: the library reads through its view, and
  // like_input() later needs what it knows of the original array.
  const InputImage input(image, "image", InputImage::binary, options.threads);
  binimg::LabelResult result;
  {
    // No Python object may be touched in this block. The result is declared outside it so that it
    // outlives the block.
    py::gil_scoped_release release;
    result = binimg::label(input.view(), options);
  }
  Labels out;
  // The two images are moved out of the result here and on the next line; what follows reads its
  // regions, threshold and figures, which the moves leave alone.
  out.labels = label_array(std::move(result.labels));
  out.kept = input.like_input(std::move(result.kept), options.threads);
  out.regions = region_array(result.regions);
  out.threshold = result.threshold.min_area;
  out.figures = figures_of(result);
  return out;
}

}  // namespace

void register_label(py::module_& m) {
  // Describes the record to numpy with the compiler's own offsets, padding included. It must run
  // before an array of records is made, so it comes first.
  PYBIND11_NUMPY_DTYPE(RegionRecord, label, area, x, y, width, height, centroid_x, centroid_y,
                       kept);
  py::class_<Labels>(m, "Labels",
                     "What binimg.label found: labels, kept, regions, threshold, figures.")
      .def_readonly("labels", &Labels::labels)
      .def_readonly("kept", &Labels::kept)
      .def_readonly("regions", &Labels::regions)
      .def_readonly("threshold", &Labels::threshold)
      .def_readonly("figures", &Labels::figures)
      // A result travels back from a Dask worker or a process pool by pickle: its fields.
      .def(py::pickle(
          [](const Labels& l) {
            // The arrays go in as they are, so pickling them is left to numpy.
            return py::make_tuple(l.labels, l.kept, l.regions, l.threshold, l.figures);
          },
          [](const py::tuple& state) {
            // The length is checked before indexing; a field of the wrong type then fails in its
            // cast.
            if (state.size() != 5) {
              throw std::runtime_error("binimg.Labels: a pickled state of 5 fields is expected");
            }
            return Labels{state[0].cast<py::array>(), state[1].cast<py::array>(),
                          state[2].cast<py::array>(), state[3].cast<std::int64_t>(),
                          state[4].cast<py::dict>()};
          }))
      .def("__repr__", [](const Labels& l) {
        // The records are one-dimensional, so the array's size is the number of regions.
        return "<binimg.Labels: " + std::to_string(l.regions.size()) + " regions, threshold " +
               std::to_string(l.threshold) + ">";
      });
  m.def("rank_regions", &rank_regions, py::arg("regions"), py::arg("shape"),
        py::arg("min_size") = py::none(),
        "label()'s size threshold over records found elsewhere (regions[l - 1] of label l) of an "
        "image of that shape: (regions with their kept flags, threshold, figures).");
  // min_size may be given by position, threads only by keyword.
  m.def("label", &label, py::arg("image"), py::arg("min_size") = py::none(), py::kw_only(),
        py::arg("threads") = 1, kLabelDoc);
}

}  // namespace binimg_python
