// The registration functions of the module's translation units, one a capability.
#pragma once

#include <pybind11/pybind11.h>

#include "binimg/threads.h"

namespace binimg_python {

void register_hough(pybind11::module_& m);
void register_image_file(pybind11::module_& m);
void register_label(pybind11::module_& m);
void register_label_tile(pybind11::module_& m);
void register_match(pybind11::module_& m);
void register_region_props(pybind11::module_& m);
void register_rotate(pybind11::module_& m);
void register_rotate_window(pybind11::module_& m);
void register_skeleton(pybind11::module_& m);
void register_thin(pybind11::module_& m);
void register_threshold(pybind11::module_& m);

// An argument taken as it comes and checked by the function itself (InputImage and the like,
// with their own messages), named in help() and the signatures as what it must be. Used wherever
// the function wants a py::handle.
template <typename Name>
struct Argument {
  pybind11::handle object;
  operator const pybind11::handle&() const noexcept { return object; }
  bool is_none() const noexcept { return object.is_none(); }
};
struct ArrayName;
struct PathName;
using ArrayArg = Argument<ArrayName>;  // a numpy array
using PathArg = Argument<PathName>;    // a file name: str or os.PathLike

// The `threads` argument of the functions that use threads within one image: 1 (the default)
// keeps the work in the calling thread, n uses n, -1 one a core; anything else is ValueError.
binimg::Threads threads_of(int threads);

}  // namespace binimg_python

namespace pybind11::detail {

template <typename Name>
struct argument_name;
template <>
struct argument_name<binimg_python::ArrayName> {
  static constexpr auto name = const_name("numpy.ndarray");
};
template <>
struct argument_name<binimg_python::PathName> {
  static constexpr auto name = const_name("os.PathLike");
};

// Any object loads; the function refuses what it cannot use.
template <typename Name>
struct type_caster<binimg_python::Argument<Name>> {
  PYBIND11_TYPE_CASTER(binimg_python::Argument<Name>, argument_name<Name>::name);
  bool load(handle source, bool /*convert*/) {
    value.object = source;
    return true;
  }
  static handle cast(const binimg_python::Argument<Name>& argument, return_value_policy, handle) {
    return argument.object.inc_ref();
  }
};

}  // namespace pybind11::detail
