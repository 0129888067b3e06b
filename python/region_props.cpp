/*
 * Binds the measuring of labeled regions, either of a whole image at once or as sums per tile that
 * are merged later. Both ways bring the labels to a 32-bit view, used in place when the array's
 * layout allows it, and the optional grey image to an 8-bit view or a 16-bit image. Property names
 * are expanded and parsed before the library runs with the GIL released, and the columns it gives
 * become a dict of arrays. For tiles, the sums object carries the state from one call to the next:
 * gather each tile, merge, then ask for the table.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "binimg/region_props.h"
#include "binimg/region_sums.h"

namespace binimg_python {

namespace {

constexpr char kRegionpropsTableDoc[] =
    R"(Measures the labeled regions of an image, as skimage.measure.regionprops_table does.

The properties, their definitions and the columns are scikit-image's (0.19): one key a number,
non-scalar properties split into one column an element (``bbox-0`` ... ``bbox-3``,
``centroid-1``, ``moments_hu-3``, ``inertia_tensor-0-1``), integer properties as int64 and the
others as float64, so that ``pandas.DataFrame(binimg.regionprops_table(...))`` gives the frame
that scikit-image gives. Everything but the convex hull, the Feret diameter and the filled area
comes from one pass over the labels; each property costs only when it is asked for. The
properties that are images or coordinate lists (``image``, ``coords``, ``slice``, ...) are not
offered.

Parameters
----------
label_image : (M, N) ndarray of any integer dtype
    0 (and any negative value) is background; labels need not be consecutive and regions need
    not be connected. Labels must fit in 32 bits signed (at most 2147483647).
intensity_image : (M, N) ndarray of uint8 or uint16, optional
    The grey image beside the labels, for ``intensity_mean``, ``centroid_weighted``,
    ``moments_weighted`` and the like.
properties : sequence of str
    Property names, scikit-image's (its older lower-case names too); ``"all"`` alone asks for
    every one (those of the grey image only with one).
threads : int, optional
    Threads sharing the per-region work (the convex hulls, the fillings); the result is the same
    for every count.

Returns
-------
table : dict of str to ndarray
    One array a column, one value a region, regions in increasing label order.

Examples
--------
>>> import numpy as np, binimg
>>> labels = np.zeros((6, 6), dtype=np.uint8); labels[1:4, 1:5] = 3
>>> t = binimg.regionprops_table(labels, properties=("label", "area", "bbox"))
>>> t["label"], t["area"], t["bbox-3"]
(array([3]), array([12]), array([5]))
)";

// The labels of any integer array as 32-bit labels; negative values become background.
template <typename T>
void copy_labels(const py::array& array, binimg::LabelImage& out) {
  // Works on raw bytes and byte strides, so sliced, transposed and flipped arrays are read as well
  // as contiguous ones.
  const auto* const base = static_cast<const char*>(array.data());
  const py::ssize_t rs = array.strides(0);
  const py::ssize_t cs = array.strides(1);
  constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  const auto value = [&](const char* in, int x) {
    // memcpy reads the value without asking that its address be aligned for T.
    T v;
    std::memcpy(&v, in + x * cs, sizeof v);
    return v;
  };
  for (int y = 0; y < out.height(); ++y) {
    std::int32_t* const row = out.row(y);
    const char* const in = base + y * rs;
    // A plain copy with the row's extremes beside it (a loop compilers vectorize); a row that
    // holds a negative value or one past 32 bits is gone over again.
    T lo = value(in, 0);
    // Both extremes start from the row's first cell, so the width must be at least 1; the
    // constructor below returns early for an empty array.
    T hi = lo;
    // With the labels side by side the loop runs over a plain pointer; otherwise each one is
    // fetched through the stride.
    if (cs == static_cast<py::ssize_t>(sizeof(T))) {
      const T* const values = reinterpret_cast<const T*>(in);
      for (int x = 0; x < out.width(); ++x) {
        lo = std::min(lo, values[x]);
        hi = std::max(hi, values[x]);
        row[x] = static_cast<std::int32_t>(values[x]);
      }
    } else {
      for (int x = 0; x < out.width(); ++x) {
        const T v = value(in, x);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        row[x] = static_cast<std::int32_t>(v);
      }
    }
    // The row was narrowed before this test, but the throw discards the whole copy, so a changed
    // label does not get out. `hi > 0` comes first because a negative value cast to unsigned would
    // look huge: -1 would exceed the limit. 2147483647 passes and 2147483648 is refused.
    if (hi > 0 && static_cast<std::uint64_t>(hi) > top) {
      throw py::value_error("label_image holds the label " + std::to_string(hi) +
                            ", above the largest 32-bit label 2147483647");
    }
    if (lo < 0) {
      for (int x = 0; x < out.width(); ++x) {
        row[x] = std::max(row[x], 0);
      }
    }
  }
}

// The labels of an integer array: an int32 array whose rows hold their labels side by side is
// used in place (negative labels are background to the measurements as they are), any other is
// copied once into 32-bit labels.
class InputLabels {
 public:
  // Throws a TypeError for anything but a numpy array of integers, and a ValueError for a wrong
  // number of dimensions or a side beyond int.
  explicit InputLabels(const py::handle& object);
  // Points into either the caller's array or the copy, so it is valid only while this object
  // lives.
  binimg::ConstLabelView view() const noexcept { return view_; }

 private:
  // Holds a reference to the array, without which the view used in place could outlive its memory.
  py::array keep_;
  // Has cells only when the labels had to be converted.
  binimg::LabelImage copy_;
  binimg::ConstLabelView view_;
};

InputLabels::InputLabels(const py::handle& object) {
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error("label_image must be a numpy array");
  }
  keep_ = py::reinterpret_borrow<py::array>(object);
  const py::array& array = keep_;
  const char kind = array.dtype().kind();
  // Bool arrays have the kind 'b' and are refused along with floats.
  if (kind != 'i' && kind != 'u') {
    throw py::type_error("label_image must be an array of integers, not " +
                         py::str(array.dtype()).cast<std::string>());
  }
  if (array.ndim() != 2) {
    throw py::value_error("label_image must have 2 dimensions, not " +
                          std::to_string(array.ndim()));
  }
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  // An empty array leaves the view as constructed by default. The copying code relies on this
  // return, as it reads the first cell of a row.
  if (height == 0 || width == 0) {
    return;
  }
  if (height > std::numeric_limits<int>::max() || width > std::numeric_limits<int>::max()) {
    throw py::value_error("label_image is too large");
  }
  const auto w = static_cast<int>(width);
  const auto h = static_cast<int>(height);
  const py::ssize_t rs = array.strides(0);
  const py::ssize_t cs = array.strides(1);
  constexpr py::ssize_t cell = sizeof(std::int32_t);
  // In place needs signed 32-bit labels next to each other and rows a whole number of cells apart,
  // without overlap or reversal. A stride along a side of length 1 is never stepped, so it is not
  // tested. For labels[:, :3] of a (4, 6) int32 array the row stride is 24 bytes, a multiple of 4
  // and at least 12, so it is used in place with a stride of 6 cells; a transposed array has a
  // larger column stride and is copied.
  if (kind == 'i' && array.itemsize() == cell && (cs == cell || w == 1) &&
      (h == 1 || (rs % cell == 0 && rs >= cell * w))) {
    // The view counts its stride in cells, numpy in bytes. For a single row the width stands in,
    // since numpy's stride may then be any number.
    view_ = binimg::ConstLabelView(static_cast<const std::int32_t*>(array.data()), w, h,
                                   h == 1 ? w : rs / cell);
    return;
  }
  copy_ = binimg::LabelImage(w, h);
  const bool is_signed = kind == 'i';
  // Choosing by size and sign, not by type name, sends every integer type of 8 bytes down one
  // path, whether the platform calls it long or long long.
  switch (array.itemsize()) {
    case 1:
      is_signed ? copy_labels<std::int8_t>(array, copy_) : copy_labels<std::uint8_t>(array, copy_);
      break;
    case 2:
      is_signed ? copy_labels<std::int16_t>(array, copy_)
                : copy_labels<std::uint16_t>(array, copy_);
      break;
    case 4:
      is_signed ? copy_labels<std::int32_t>(array, copy_)
                : copy_labels<std::uint32_t>(array, copy_);
      break;
    case 8:
      is_signed ? copy_labels<std::int64_t>(array, copy_)
                : copy_labels<std::uint64_t>(array, copy_);
      break;
    default:
      throw py::type_error("label_image has an integer size of " +
                           std::to_string(array.itemsize()) + " bytes");
  }
  view_ = copy_;
}

// The grey image beside the labels: uint8 values read in place, uint16 ones gathered into the
// library's 16-bit form.
struct InputGrey {
  // At most one of the two members holds a value: `grey` for 8-bit pixels, `wide` for 16-bit ones,
  // and neither when no grey image was given.
  std::optional<InputImage> grey;
  std::optional<binimg::GreyImage> wide;

  explicit InputGrey(const ArrayArg& intensity_image) {
    if (intensity_image.is_none()) {
      return;
    }
    const auto array = py::reinterpret_borrow<py::array>(intensity_image);
    // Only a two-dimensional uint16 array takes the 16-bit path; anything else goes to InputImage,
    // which then judges it.
    if (py::isinstance<py::array>(intensity_image) && array.dtype().kind() == 'u' &&
        array.itemsize() == 2 && array.ndim() == 2) {
      // ensure() with c_style makes a contiguous copy if the array is not one already, so the
      // range assigned below runs row after row.
      const auto values = py::array_t<std::uint16_t, py::array::c_style>::ensure(array);
      wide.emplace();
      wide->height = static_cast<int>(values.shape(0));
      wide->width = static_cast<int>(values.shape(1));
      // The full 16-bit range, whatever values the array holds.
      wide->maxval = 65535;
      wide->grey16.assign(values.data(), values.data() + values.size());
    } else {
      grey.emplace(intensity_image, "intensity_image", InputImage::any_uint8);
    }
  }
  bool present() const { return grey.has_value() || wide.has_value(); }
  // Gives an empty view for a 16-bit image too, so a caller must look at `wide` first, as both
  // users below do.
  binimg::ConstImageView view() const { return grey ? grey->view() : binimg::ConstImageView(); }
};

// "all" alone: every property the call can give (summed ones only when `summed`).
void expand_all(std::vector<std::string>& properties, bool with_intensity, bool summed) {
  // "all" beside other names is left in the list for the parser to judge. The names are written
  // back into the caller's list because the same list is parsed and later given to the table.
  if (properties.size() == 1 && properties[0] == "all") {
    properties.clear();
    for (const binimg::RegionProperty p : binimg::all_region_properties(with_intensity)) {
      if (!summed || binimg::region_property_summed(p)) {
        properties.emplace_back(binimg::region_property_name(p));
      }
    }
  }
}

// Makes one array a column under the column's name, int64 or float64 by its flag. Should two
// columns bear the same name, the later one replaces the earlier, as in any Python dict.
py::dict columns_dict(const std::vector<binimg::RegionColumn>& columns) {
  py::dict out;
  for (const binimg::RegionColumn& c : columns) {
    const auto n = static_cast<py::ssize_t>(c.values.size());
    if (c.integer) {
      py::array_t<std::int64_t> a(n);
      std::int64_t* const data = a.mutable_data();
      for (py::ssize_t i = 0; i < n; ++i) {
        data[i] = static_cast<std::int64_t>(c.values[static_cast<std::size_t>(i)]);
      }
      out[py::str(c.name)] = a;
    } else {
      py::array_t<double> a(n);
      std::copy(c.values.begin(), c.values.end(), a.mutable_data());
      out[py::str(c.name)] = a;
    }
  }
  return out;
}

// Measures a whole image in one call: check the arguments, expand the names, measure, then lay the
// results out as columns.
py::dict regionprops_table(const ArrayArg& label_image, const ArrayArg& intensity_image,
                           std::vector<std::string> properties, int threads) {
  const binimg::Threads count = threads_of(threads);
  const InputLabels labels(label_image);
  const InputGrey grey(intensity_image);
  expand_all(properties, grey.present(), false);
  std::vector<binimg::RegionColumn> columns;
  {
    // Parsed while the GIL is still held. `columns` is declared outside the block because the dict
    // is built from it afterwards, when Python objects may be made again.
    const std::vector<binimg::RegionProperty> which = binimg::parse_region_properties(properties);
    py::gil_scoped_release release;
    // The overload depends on the grey image: the 16-bit one if there is one, else the 8-bit view,
    // which is empty when no grey image was given.
    columns = binimg::region_props_table(
        grey.wide ? binimg::region_props(labels.view(), which, *grey.wide, count)
                  : binimg::region_props(labels.view(), which, grey.view(), count),
        properties);
  }
  return columns_dict(columns);
}

constexpr char kRegionSumsDoc[] =
    R"(The sums that ``regionprops_table`` derives most properties from, of one tile of a label image.

For a label image held in pieces (tiles, dask chunks): the sums of each tile, merged with
``RegionSums.merge``, give through ``RegionSums.table`` the columns that ``regionprops_table``
gives for the whole image, bit for bit (the sums are exact integers; the same code derives the
values). The properties that come from sums are those for which ``region_property_summed`` is
True: area, the box, centroids, moments, the inertia tensor and what rests on it, and the
intensity properties; the perimeters, the Euler number, the convex and filled areas, the Feret
diameter and solidity are not, and are measured on a region's own crop.

Parameters
----------
label_image : (M, N) ndarray of any integer dtype
    The tile's labels.
intensity_image : (M, N) ndarray of uint8 or uint16, optional
    The tile's grey values.
properties : sequence of str
    The properties the sums are for (summed ones only); ``"all"`` alone asks for every one.
origin : (int, int), optional
    The (row, column) of the tile's first pixel in the whole image.
shape : (int, int), optional
    The whole image's (rows, columns); by default the tile is the whole image.

Returns
-------
sums : RegionSums
    Picklable; ``len(sums)`` regions, ``sums.labels`` their labels.

Examples
--------
>>> import numpy as np, binimg
>>> labels = np.zeros((4, 6), dtype=np.int32); labels[1:3, 1:5] = 2
>>> sums = binimg.region_sums(labels[:, :3], properties=["centroid"], shape=labels.shape)
>>> sums.merge(binimg.region_sums(labels[:, 3:], properties=["centroid"], origin=(0, 3),
...                               shape=labels.shape))
>>> sums.table(["label", "centroid"])
{'label': array([2]), 'centroid-0': array([1.5]), 'centroid-1': array([2.5])}
)";

using Shape = std::pair<py::ssize_t, py::ssize_t>;

// Takes a signed value so that a negative one gets a message of its own: an origin of (0, -1)
// gives "origin's column must be from 0 to 2147483647, not -1".
int coordinate(py::ssize_t value, const char* name) {
  if (value < 0 || value > std::numeric_limits<int>::max()) {
    throw py::value_error(std::string(name) + " must be from 0 to 2147483647, not " +
                          std::to_string(value));
  }
  return static_cast<int>(value);
}

// Gathers the sums of one tile in the coordinates of the whole image. In the docstring's example
// the left tile has 4 pixels whose columns sum to 6, and the right one, placed by origin (0, 3), 4
// pixels whose columns sum to 14; merged, centroid-1 is 20 / 8 = 2.5. Without the origin the right
// tile's columns would count from 0.
binimg::RegionSums region_sums(const ArrayArg& label_image, const ArrayArg& intensity_image,
                               std::vector<std::string> properties, const Shape& origin,
                               const std::optional<Shape>& shape) {
  const InputLabels labels(label_image);
  const InputGrey grey(intensity_image);
  expand_all(properties, grey.present(), true);
  const std::vector<binimg::RegionProperty> which = binimg::parse_region_properties(properties);
  const binimg::ConstLabelView view = labels.view();
  const int row = coordinate(origin.first, "origin's row");
  const int column = coordinate(origin.second, "origin's column");
  // Without a shape the tile's own size is taken as that of the whole image.
  const int height = shape ? coordinate(shape->first, "shape's rows") : view.height();
  const int width = shape ? coordinate(shape->second, "shape's columns") : view.width();
  // Declared last, so it is destroyed first: the GIL is back before `labels` and `grey` let go of
  // their Python references. A new local that owns a Python object must stay above this line.
  py::gil_scoped_release release;
  // The library takes x before y, so the right tile of the example passes column 3, row 0, width
  // 6, height 4.
  return grey.wide
             ? binimg::RegionSums::of_tile(view, column, row, width, height, which, *grey.wide)
             : binimg::RegionSums::of_tile(view, column, row, width, height, which, grey.view());
}

py::dict sums_table(const binimg::RegionSums& sums, std::vector<std::string> properties,
                    int threads) {
  const binimg::Threads count = threads_of(threads);
  // "all" is expanded here without the properties of the grey image; those have to be asked for by
  // name.
  expand_all(properties, false, true);
  std::vector<binimg::RegionColumn> columns;
  {
    const std::vector<binimg::RegionProperty> which = binimg::parse_region_properties(properties);
    py::gil_scoped_release release;
    // Once the sums are turned into properties, the columns are made by the same call as in
    // regionprops_table(), so both tables have the same form.
    columns = binimg::region_props_table(sums.props(which, count), properties);
  }
  return columns_dict(columns);
}

bool property_summed(const std::string& name) {
  const auto p = binimg::region_property_named(name);
  if (!p) {
    // Called for its exception alone. It must throw here, since the return below reads `p`, which
    // is empty for an unknown name.
    binimg::parse_region_properties({name});  // its refusal, with its message
  }
  return binimg::region_property_summed(*p);
}

}  // namespace

void register_region_props(py::module_& m) {
  // The default list gives the label and the four columns of the box when no properties are named.
  m.def("regionprops_table", &regionprops_table, py::arg("label_image"),
        py::arg("intensity_image") = py::none(),
        py::arg("properties") = std::vector<std::string>{"label", "bbox"}, py::kw_only(),
        py::arg("threads") = 1, kRegionpropsTableDoc);
  // The library's class is bound directly. The constructor without arguments gives an empty
  // object, merge() changes the object it is called on, and pickling goes through the library's
  // own byte form, so that sums can travel between processes.
  py::class_<binimg::RegionSums>(m, "RegionSums",
                                 "Sums of a label image's regions over some of its tiles "
                                 "(region_sums()); merge them, then table() gives the columns.")
      .def(py::init<>())
      .def("merge", &binimg::RegionSums::merge, py::arg("other"),
           "Adds another tile's sums (of the same image and properties; tiles must not overlap).")
      .def("table", &sums_table, py::arg("properties"), py::kw_only(), py::arg("threads") = 1,
           "regionprops_table's columns of the summed properties, regions in label order.")
      .def_property_readonly(
          "labels",
          [](const binimg::RegionSums& s) {
            // The labels are copied into a new array, so changing it in Python leaves the sums as
            // they were.
            const std::vector<std::int32_t> labels = s.labels();
            py::array_t<std::int32_t> out(static_cast<py::ssize_t>(labels.size()));
            std::copy(labels.begin(), labels.end(), out.mutable_data());
            return out;
          },
          "The labels held, increasing.")
      .def("__len__", &binimg::RegionSums::size)
      .def(py::pickle(
          [](const binimg::RegionSums& s) { return py::bytes(s.to_bytes()); },
          [](const py::bytes& b) { return binimg::RegionSums::from_bytes(std::string_view(b)); }));
  // The defaults, origin (0, 0) and no shape, describe a tile that is the whole image.
  m.def("region_sums", &region_sums, py::arg("label_image"),
        py::arg("intensity_image") = py::none(),
        py::arg("properties") = std::vector<std::string>{"label", "bbox"}, py::kw_only(),
        py::arg("origin") = Shape{0, 0}, py::arg("shape") = py::none(), kRegionSumsDoc);
  m.def("region_property_summed", &property_summed, py::arg("name"),
        "Whether region_sums() gathers the property NAME (scikit-image's name).");
}

}  // namespace binimg_python
