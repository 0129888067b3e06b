// The registration functions of the module's translation units.
#pragma once

#include <pybind11/pybind11.h>

namespace binimg_python {

void register_functions(pybind11::module_& m);

}  // namespace binimg_python
