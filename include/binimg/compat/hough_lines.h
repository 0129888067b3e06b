// The listing of a plane's peaks with a listener, for a console that prints each peak as it is
// listed and tells of every cell past a full table. The same list as binimg::hough_list_peaks
// (binimg/hough_lines.h). Not part of the exported library.
#pragma once

#include <cstddef>
#include <vector>

#include "binimg/hough_lines.h"

namespace binimg::compat {

struct PeakListObserver {
  virtual ~PeakListObserver() = default;
  virtual void on_peak(const Peak& /*peak*/) {}
  // A cell above the threshold met once `listed` peaks fill the list.
  virtual void on_list_full(std::size_t /*listed*/) {}
};

// binimg::hough_list_peaks, with `observer` (may be null) hearing each listed peak and each cell
// left out; refusals as hough_list_peaks's.
std::vector<Peak> hough_list_peaks(ConstImageView plane, std::size_t max_peaks,
                                   PeakListObserver* observer);

}  // namespace binimg::compat
