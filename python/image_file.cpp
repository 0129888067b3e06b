/*
 * Gives Python one function that decodes an image file into a numpy array and one that encodes an
 * array into a file. Both first turn the path into the system's bytes, which then serve to find
 * the file and to name it in messages. Reading lets Python load the whole file and decodes those
 * bytes in the library with the GIL released; writing hands the array's pixels to the library with
 * a format chosen from the name. Library errors are caught here, not left to the module's
 * translator, so a failed read is a ValueError and a failed write an OSError.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "arrays.h"
#include "bindings.h"
#include "binimg/image_file.h"

namespace binimg_python {

namespace {

constexpr char kReadDoc[] = R"(Reads a PBM, PGM, PPM, PAM, PNG, TIFF or JPEG file as a binary image.

Any netpbm layout (plain or raw, any maxval up to 65535, comments anywhere in the header) and
any PNG (1 to 16 bits, grey, colour, palette, alpha), any TIFF page libtiff decodes (bilevel in
every compression, Group 4 included, 8- and 16-bit grey, RGB, RGBA, palette, strips or tiles)
and any grey or colour JPEG (CMYK is refused) is read. Colour becomes grey by the Rec. 601
weights of netpbm's ppmtopgm; a pixel is foreground when its grey value is at least
``threshold`` (by default half the maxval), or below it with ``invert=True`` (dark ink on light
paper). A truncated or corrupt file is refused, never padded.

Parameters
----------
path : str, bytes or os.PathLike
    As ``open`` takes it; a name that holds a NUL is refused (ValueError).
threshold : int, optional
    The least grey value of a foreground pixel, on the file's own scale (0 to its maxval).
invert : bool, optional
index : int, optional
    Which image of a netpbm stream or page of a TIFF that holds several (0, the first).
grey : bool, optional
    Give the grey values (uint8, or uint16 above a maxval of 255) instead of a binary image.
max_pixels : int or None, optional
    Refuse an image of more pixels than this (width times height) before its memory is taken;
    by default ``binimg.DEFAULT_MAX_PIXELS``, 16384 x 16384, as PIL's ``MAX_IMAGE_PIXELS``
    guards against decompression bombs. None: no limit. A file is refused as well when it is
    too short to hold the pixels it claims (a PNG's data at deflate's largest ratio).

Returns
-------
image : (M, N) ndarray of uint8
    255 foreground, 0 background (or the grey values with ``grey=True``).

Raises
------
OSError
    The file cannot be opened or read.
ValueError
    The file is not an image the reader takes, is damaged, or claims more than ``max_pixels``;
    the message names the file.
MemoryError
    The image does not fit in memory; the message names the file.

Examples
--------
>>> import binimg
>>> image = binimg.read("page.png", invert=True)          # doctest: +SKIP
>>> binimg.write("skeleton.png", binimg.thin(image))       # doctest: +SKIP
)";

constexpr char kWriteDoc[] =
    R"(Writes a binary image as PGM, PBM, PNG or TIFF, chosen by the file's extension.

``.pgm`` is the suite's own P5 form (the six programs read it), ``.pbm`` raw P4 (foreground
white), ``.png`` 8-bit grey, ``.tif`` or ``.tiff`` a Group 4 page when the image is 0 and 255
only, else 8-bit grey (Deflate). The file is written whole or not at all: a temporary file beside
it, then renamed over the name.

Parameters
----------
path : str, bytes or os.PathLike
image : (M, N) ndarray of bool or uint8
    True, or any non-zero uint8 value, is foreground, written as the suite's 255 (so that a 0/1
    mask reads back as the same mask).

Raises
------
ValueError
    The extension is none of these, or the image is not a 2-D bool or uint8 array.
OSError
    The file cannot be written.
)";

// The name as the system takes it, from str, bytes or os.PathLike as open() takes them: str
// through os.fsencode (so a name that is not UTF-8 comes back to its bytes), and a NUL refused
// as open() refuses it.
std::string file_name(const py::handle& path) {
  // An argument of a wrong type raises Python's own TypeError from this call, before any file is
  // touched.
  const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
  std::string name = encoded;
  // std::string keeps embedded NULs, so the search sees the whole name; a C string would stop at
  // the first one and name another file.
  if (name.find('\0') != std::string::npos) {
    throw py::value_error("embedded null byte");
  }
  return name;
}

// Raises `type` with a message that may hold a file's bytes, decoded as os.fsdecode would.
[[noreturn]] void raise_named(PyObject* type, const std::string& message) {
  // The caller must hold the GIL, as this calls the Python API.
  PyObject* const text =
      PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  // When decoding fails, Python has already set an exception, and the throw below carries that
  // one. PyErr_SetObject takes its own reference to the text, so ours is given back.
  if (text != nullptr) {
    PyErr_SetObject(type, text);
    Py_DECREF(text);
  }
  throw py::error_already_set();
}

binimg::ReadOptions read_options(int index, std::optional<std::int64_t> max_pixels) {
  binimg::ReadOptions options;
  options.index = index;
  // The count arrives signed so that 0 or a negative number gets this message; past this check the
  // conversion to unsigned cannot change the value.
  if (max_pixels && *max_pixels <= 0) {
    throw py::value_error("max_pixels must be a positive number of pixels, or None for no limit");
  }
  options.max_pixels = max_pixels ? std::optional<std::uint64_t>(*max_pixels) : std::nullopt;
  return options;
}

// Loads the file, decodes it into either a grey or a binary image, and wraps the result as an
// array. The threshold is unsigned, so pybind11 refuses a negative one with a TypeError before
// this body runs.
py::array read(const PathArg& path, std::optional<unsigned> threshold, bool invert, int index,
               bool grey, std::optional<std::int64_t> max_pixels) {
  const std::string name = file_name(path);
  // Checked before the file is opened, so a bad max_pixels is reported even for a path that does
  // not exist.
  const binimg::ReadOptions options = read_options(index, max_pixels);
  // Python opens the file, so a missing or unreadable one raises the usual OSError.
  const py::bytes bytes =
      py::module_::import("io").attr("open")(py::bytes(name), "rb").attr("read")();
  // A view into the bytes object, not a copy. It stays valid without the GIL because the local
  // `bytes` holds a reference and Python bytes do not change.
  const std::string_view data = bytes;
  binimg::GreyImage image;
  binimg::Image binary;
  try {
    // Ends with the try block: on an exception, unwinding takes the GIL back before a handler
    // runs, which raise_named depends on.
    py::gil_scoped_release release;
    const std::span bytes_read(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    if (grey) {
      image = binimg::decode_grey(bytes_read, name, options);
    } else {
      const binimg::Threshold rule{threshold, invert};
      // The callback ignores its argument and gives the caller's rule whatever the decoder passes.
      binary = binimg::decode_binary(bytes_read, name, options, [&](unsigned) { return rule; });
    }
  } catch (const binimg::Error& e) {
    raise_named(PyExc_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    raise_named(PyExc_MemoryError, name + ": not enough memory for its image");
  }
  // `grey` decides which of the two images was filled, so it must be tested the same way here as
  // at the decoding. Arrays are made from here on, with the GIL held again.
  if (!grey) {
    return to_array(std::move(binary), false);
  }
  const auto height = static_cast<py::ssize_t>(image.height);
  const auto width = static_cast<py::ssize_t>(image.width);
  // The sample width follows the file's maxval: 255 still gives uint8, 256 already gives uint16.
  if (image.maxval > 255) {
    py::array_t<std::uint16_t> out({height, width});
    // The new array is contiguous in row order, so one copy fills it; the decoder's vector must
    // hold exactly height times width samples. The size is in bytes, hence the factor.
    std::memcpy(out.mutable_data(), image.grey16.data(),
                image.grey16.size() * sizeof(std::uint16_t));
    return out;
  }
  py::array_t<std::uint8_t> out({height, width});
  std::memcpy(out.mutable_data(), image.grey8.data(), image.grey8.size());
  return out;
}

void write(const PathArg& path, const ArrayArg& image) {
  const std::string name = file_name(path);
  // Settled before the array is looked at, so a wrong extension is reported first when both
  // arguments are bad.
  const std::optional<binimg::ImageFormat> format = binimg::format_for_path(name);
  if (!format) {
    raise_named(PyExc_ValueError, name + ": the name must end in .pgm, .pbm, .png or .tif");
  }
  // Built outside the try block, so a refusal of the array keeps its own exception type instead of
  // becoming the OSError below. It must also outlive the write, which reads through its view.
  const InputImage input(image, "image");
  try {
    py::gil_scoped_release release;
    binimg::write_image_file(name, input.view(), *format);
  } catch (const binimg::Error& e) {
    raise_named(PyExc_OSError, e.what());
  } catch (const std::bad_alloc&) {
    raise_named(PyExc_MemoryError, name + ": not enough memory to write it");
  }
}

}  // namespace

void register_image_file(py::module_& m) {
  m.attr("DEFAULT_MAX_PIXELS") = binimg::kDefaultMaxPixels;
  // The default is cast to the signed type that read() takes. Everything after `path` is
  // keyword-only.
  m.def("read", &read, py::arg("path"), py::kw_only(), py::arg("threshold") = py::none(),
        py::arg("invert") = false, py::arg("index") = 0, py::arg("grey") = false,
        py::arg("max_pixels") = static_cast<std::int64_t>(binimg::kDefaultMaxPixels), kReadDoc);
  m.def("write", &write, py::arg("path"), py::arg("image"), kWriteDoc);
}

}  // namespace binimg_python
