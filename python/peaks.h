// Peak arrays from Python: (K, 2) or (K, 3) integer arrays of rho index, theta index (and votes).
#pragma once

#include <pybind11/numpy.h>

#include <vector>

#include "binimg/match.h"

namespace binimg_python {

namespace py = pybind11;

// Refuses, naming the argument: TypeError for a non-integer array, ValueError for another shape
// or an index beyond 32 bits.
std::vector<binimg::Peak> peaks_of(const py::handle& object, const char* name);

}  // namespace binimg_python
