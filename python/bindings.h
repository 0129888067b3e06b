// The registration functions of the module's translation units, one a capability.
#pragma once

#include <pybind11/pybind11.h>

#include "binimg/threads.h"

namespace binimg_python {

void register_hough(pybind11::module_& m);
void register_image_file(pybind11::module_& m);
void register_label(pybind11::module_& m);
void register_match(pybind11::module_& m);
void register_region_props(pybind11::module_& m);
void register_rotate(pybind11::module_& m);
void register_skeleton(pybind11::module_& m);
void register_thin(pybind11::module_& m);
void register_threshold(pybind11::module_& m);

// The `threads` argument of the functions that use threads within one image: 1 (the default)
// keeps the work in the calling thread, n uses n, -1 one a core; anything else is ValueError.
binimg::Threads threads_of(int threads);

}  // namespace binimg_python
