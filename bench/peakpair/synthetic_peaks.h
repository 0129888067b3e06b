// Peak lists for measuring peakpair: random cells of the theta-rho plane, and the peaks of one
// picture's straight lines beside those of the same picture turned about its centre.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace synthetic {

struct Peak {
  int rho, theta, votes;
};
using PeakList = std::vector<Peak>;

inline int votes(std::mt19937& random) {
  return 11 + static_cast<int>(random() % 245);
}

// In the order linedraw lists them: by rho index, then theta index.
inline void scan_order(PeakList& list) {
  std::sort(list.begin(), list.end(), [](const Peak& a, const Peak& b) {
    return a.rho != b.rho ? a.rho < b.rho : a.theta < b.theta;
  });
}

// `count` distinct cells anywhere on the plane: rho index 0..719, theta index 0..359.
inline PeakList random_peaks(int count, std::mt19937& random) {
  std::set<std::pair<int, int>> cells;
  PeakList list;
  while (static_cast<int>(list.size()) < count) {
    const Peak peak{static_cast<int>(random() % 720), static_cast<int>(random() % 360),
                    votes(random)};
    if (cells.insert({peak.rho, peak.theta}).second) {
      list.push_back(peak);
    }
  }
  scan_order(list);
  return list;
}

// `count` peaks in the side x side cells at the corner of the plane, repeats allowed.
inline PeakList few_cells(int count, int side, std::mt19937& random) {
  PeakList list;
  for (int i = 0; i < count; ++i) {
    list.push_back({static_cast<int>(random() % static_cast<unsigned>(side)),
                    static_cast<int>(random() % static_cast<unsigned>(side)), votes(random)});
  }
  scan_order(list);
  return list;
}

// `count` lines crossing the middle of a width x height picture, as plane cells (theta index =
// 2 x degrees; rho index = 360 + rho x 360 / S with S = (2/3)(width + height), rho measured from
// the top-left pixel), and the first `turned_count` of them after turning the picture by
// `degrees` about its centre, each index moved by -1, 0 or 1 as a vote plane's rounding would.
inline std::pair<PeakList, PeakList> turned_pair(int count, int turned_count, double degrees,
                                                 int width, int height, std::mt19937& random) {
  constexpr double kPi = 3.141592653589;
  const double cx = width / 2.0, cy = height / 2.0;
  const double span = (width + height) * 0.6666666666666666;
  const double reach = std::min(width, height) / 2.0;
  // A line given by its normal angle (degrees) and its distance from the centre.
  const auto cell = [&](double angle, double from_centre, int theta_noise, int rho_noise) {
    double index = std::round(angle * 2) + theta_noise;
    if (index >= 360) {  // the same line written half a turn back
      index -= 360;
      from_centre = -from_centre;
    } else if (index < 0) {
      index += 360;
      from_centre = -from_centre;
    }
    const double theta = index / 2 * kPi / 180;
    const double rho = from_centre + cx * std::cos(theta) + cy * std::sin(theta);
    const double rho_index = std::round(360 + rho * 360 / span) + rho_noise;
    return Peak{static_cast<int>(std::clamp(rho_index, 0.0, 719.0)), static_cast<int>(index), 0};
  };
  std::uniform_real_distribution<double> angle(0, 180), offset(-reach, reach);
  std::set<std::pair<int, int>> cells, turned_cells;
  PeakList original, turned;
  while (static_cast<int>(original.size()) < count) {
    const double a = angle(random), d = offset(random);
    Peak peak = cell(a, d, 0, 0);
    double turned_angle = a + degrees, turned_offset = d;
    if (turned_angle >= 180) {
      turned_angle -= 180;
      turned_offset = -turned_offset;
    }
    const int theta_noise = static_cast<int>(random() % 3) - 1;
    Peak copy = cell(turned_angle, turned_offset, theta_noise, static_cast<int>(random() % 3) - 1);
    if (cells.count({peak.rho, peak.theta}) || turned_cells.count({copy.rho, copy.theta})) {
      continue;
    }
    peak.votes = votes(random);
    copy.votes = std::clamp(peak.votes + static_cast<int>(random() % 11) - 5, 11, 255);
    cells.insert({peak.rho, peak.theta});
    original.push_back(peak);
    if (static_cast<int>(turned.size()) < turned_count) {
      turned_cells.insert({copy.rho, copy.theta});
      turned.push_back(copy);
    }
  }
  scan_order(original);
  scan_order(turned);
  return {original, turned};
}

// Writes a list in linedraw's form: "N, \n" and "r t v \n" lines.
inline bool write_peak_list(const PeakList& list, const char* name) {
  std::FILE* out = std::fopen(name, "w");
  if (out == nullptr) {
    return false;
  }
  std::fprintf(out, "%d, \n", static_cast<int>(list.size()));
  for (const Peak& p : list) {
    std::fprintf(out, "%d %d %d \n", p.rho, p.theta, p.votes);
  }
  return std::fclose(out) == 0;
}

}  // namespace synthetic
