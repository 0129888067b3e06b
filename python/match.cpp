/*
 * Binds the pairing of two peak lists at the least total distance. Both arguments are checked and
 * copied into vectors of peaks while the GIL is held, the library pairs them without it, and the
 * pairs and distances are then copied into new arrays. The result object holds those arrays beside
 * the total.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include "bindings.h"
#include "binimg/match.h"
#include "peaks.h"

namespace binimg_python {

namespace {

constexpr char kMatchDoc[] = R"(Pairs two peak lists one to one at the least total distance.

Every peak of the shorter list is paired with a distinct peak of the longer one so that the sum
of the distances is least, the distance allowing for the wrap of the theta-rho plane (a line at
theta index t and rho index r is also the one at t + 360 and 720 - r). The method is exact and
polynomial (the Hungarian method, in integers), for lists of any length; its least total is the
``peakpair`` program's on every pair of lists that it takes (the pairing itself may differ where
two pairings tie).

Parameters
----------
first, second : (K, 2) or (K, 3) arrays of int
    Rho index and theta index of each peak (a third column, the votes, is ignored), as
    ``hough_peaks`` gives them.

Returns
-------
match : Match
    ``pairs`` ((P, 2) int64: an index into ``first`` and one into ``second`` per pair, P the
    length of the shorter list, in the order of ``first``), ``distances`` ((P,) float64) and
    ``total`` (float).

Examples
--------
>>> import numpy as np, binimg
>>> a = np.array([[400, 10], [300, 200]]); b = np.array([[301, 200], [400, 12], [10, 10]])
>>> m = binimg.match(a, b)
>>> m.pairs.tolist(), m.total
([[0, 1], [1, 0]], 3.0)
)";

// What match() found.
struct Match {
  // Row k of `pairs` and element k of `distances` describe the same pair.
  py::array pairs;
  py::array distances;
  double total = 0.0;
};

Match match(const ArrayArg& first, const ArrayArg& second) {
  // The peaks are copies, so the matching below needs no Python memory and can run without the
  // GIL.
  const std::vector<binimg::Peak> a = peaks_of(first, "first");
  const std::vector<binimg::Peak> b = peaks_of(second, "second");
  binimg::PeakMatch found;
  {
    py::gil_scoped_release release;
    found = binimg::match_peaks(a, b);
  }
  // One count sizes both arrays and bounds the loop, which matters because the unchecked accessors
  // below do not test their indices. With no pairs the arrays have shapes (0, 2) and (0,).
  const auto count = static_cast<py::ssize_t>(found.pairs.size());
  py::array_t<std::int64_t> pairs({count, py::ssize_t{2}});
  py::array_t<double> distances(count);
  auto p = pairs.mutable_unchecked<2>();
  auto d = distances.mutable_unchecked<1>();
  for (py::ssize_t k = 0; k < count; ++k) {
    // In the docstring's example row 0 is (0, 1) at distance 2, from [400, 10] to [400, 12], and
    // row 1 is (1, 0) at distance 1, from [300, 200] to [301, 200]; the total is 3.0.
    const binimg::PeakPair& pair = found.pairs[static_cast<std::size_t>(k)];
    p(k, 0) = static_cast<std::int64_t>(pair.first);
    p(k, 1) = static_cast<std::int64_t>(pair.second);
    d(k) = pair.distance;
  }
  return Match{pairs, distances, found.total};
}

}  // namespace

void register_match(py::module_& m) {
  py::class_<Match>(m, "Match", "What binimg.match found: pairs, distances and total.")
      .def_readonly("pairs", &Match::pairs)
      .def_readonly("distances", &Match::distances)
      .def_readonly("total", &Match::total)
      .def("__repr__", [](const Match& match) {
        // shape(0) counts the pairs, where size() would count two cells for each. The total goes
        // through Python's float so that it prints as 3.0, not as 3.000000.
        return "<binimg.Match: " + std::to_string(match.pairs.shape(0)) + " pairs, total " +
               py::str(py::float_(match.total)).cast<std::string>() + ">";
      });
  m.def("match", &match, py::arg("first"), py::arg("second"), kMatchDoc);
}

}  // namespace binimg_python
