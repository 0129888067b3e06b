// Region properties: their names, what each rests on, the values derived from the raster pass's
// sums and the per-region steps, and the table of columns.
#include "binimg/region_props.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "parallel.h"
#include "region_props_internal.h"

namespace binimg {

namespace {

using detail::Int128;
using detail::Sums4;
using P = RegionProperty;

// The order must be that of the RegionProperty enumerators: the enum value indexes this array, and
// `region_property_named` casts an index back to the enum. A name inserted in one place only would
// shift all those after it.
constexpr std::string_view kNames[kRegionPropertyCount] = {
    "label",
    "area",
    "area_bbox",
    "area_convex",
    "area_filled",
    "axis_major_length",
    "axis_minor_length",
    "bbox",
    "centroid",
    "centroid_local",
    "centroid_weighted",
    "centroid_weighted_local",
    "eccentricity",
    "equivalent_diameter_area",
    "euler_number",
    "extent",
    "feret_diameter_max",
    "inertia_tensor",
    "inertia_tensor_eigvals",
    "intensity_max",
    "intensity_mean",
    "intensity_min",
    "moments",
    "moments_central",
    "moments_hu",
    "moments_normalized",
    "moments_weighted",
    "moments_weighted_central",
    "moments_weighted_hu",
    "moments_weighted_normalized",
    "orientation",
    "perimeter",
    "perimeter_crofton",
    "solidity",
};

// scikit-image's older lower-case names of the same properties.
struct Alias {
  std::string_view name;
  P property;
};
// Aliases are accepted as input only; `region_property_name` gives back the name from the main
// list.
constexpr Alias kAliases[] = {
    {"bbox_area", P::area_bbox},
    {"convex_area", P::area_convex},
    {"equivalent_diameter", P::equivalent_diameter_area},
    {"filled_area", P::area_filled},
    {"local_centroid", P::centroid_local},
    {"major_axis_length", P::axis_major_length},
    {"max_intensity", P::intensity_max},
    {"mean_intensity", P::intensity_mean},
    {"min_intensity", P::intensity_min},
    {"minor_axis_length", P::axis_minor_length},
    {"weighted_centroid", P::centroid_weighted},
    {"weighted_local_centroid", P::centroid_weighted_local},
    {"weighted_moments", P::moments_weighted},
    {"weighted_moments_central", P::moments_weighted_central},
    {"weighted_moments_hu", P::moments_weighted_hu},
    {"weighted_moments_normalized", P::moments_weighted_normalized},
};

// The properties of scikit-image that are images, slices or coordinate lists, not numbers.
constexpr std::string_view kObjectNames[] = {
    "image",           "coords",       "slice",        "image_convex",    "image_filled",
    "image_intensity", "convex_image", "filled_image", "intensity_image",
};

using Set = detail::PropertySet;

bool has(const Set& s, P p) {
  return s.test(static_cast<std::size_t>(p));
}

}  // namespace

// Adds to the requested properties the ones whose values they are computed from. `derive` and
// `pass_needs` test this closed set, so they can look at the base properties alone.
Set detail::property_closure(std::span<const RegionProperty> properties) {
  Set s;
  for (const P p : properties) {
    s.set(static_cast<std::size_t>(p));
  }
  const auto needs = [&s](P p, std::initializer_list<P> on) {
    if (has(s, p)) {
      for (const P q : on) {
        s.set(static_cast<std::size_t>(q));
      }
    }
  };
  // The rules run once, in order, so a rule that adds a property must stand above the rule for
  // that property. Eccentricity, for example, adds the eigenvalues, they add the tensor, then come
  // the central and the raw moments, each by a line further down.
  needs(P::solidity, {P::area_convex});
  needs(P::feret_diameter_max, {P::area_convex});
  needs(P::axis_major_length, {P::inertia_tensor_eigvals});
  needs(P::axis_minor_length, {P::inertia_tensor_eigvals});
  needs(P::eccentricity, {P::inertia_tensor_eigvals});
  needs(P::inertia_tensor_eigvals, {P::inertia_tensor});
  needs(P::orientation, {P::inertia_tensor});
  needs(P::inertia_tensor, {P::moments_central});
  needs(P::moments_hu, {P::moments_normalized});
  needs(P::moments_normalized, {P::moments_central});
  needs(P::moments_central, {P::moments});
  needs(P::moments_weighted_hu, {P::moments_weighted_normalized});
  needs(P::moments_weighted_normalized, {P::moments_weighted_central});
  needs(P::moments_weighted_central, {P::moments_weighted});
  needs(P::centroid_weighted, {P::centroid_weighted_local});
  return s;
}

namespace {

std::size_t u(int i) {
  return static_cast<std::size_t>(i);
}

// Valid for n and k from 0 to 3, which is as far as the moments go; entries with k above n are 0.
double binomial(int n, int k) {
  static constexpr double rows[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  return rows[n][k];
}

}  // namespace

// Moves the origin of the sums to (dr, dc) by expanding (r - dr)^i (c - dc)^j, in whole numbers
// throughout. Rows 1, 2, 3 have sums 3, 6, 14 for orders 0, 1, 2; with dr = 2 the second order
// becomes 14 - 2 * 2 * 6 + 4 * 3 = 2, which is 1 + 0 + 1.
Sums4 detail::shifted(const Sums4& s, Int128 dr, Int128 dc) {
  Sums4 out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      Int128 total = 0;
      Int128 pr = 1;  // (-dr)^(i - k), k from i down
      for (int k = i; k >= 0; --k) {
        Int128 pc = 1;
        for (int l = j; l >= 0; --l) {
          // The coefficients are at most 9, so their product in double is exact and the cast loses
          // nothing.
          total += static_cast<Int128>(binomial(i, k) * binomial(j, l)) * pr * pc * s[u(k)][u(l)];
          pc *= -dc;
        }
        pr *= -dr;
      }
      out[u(i)][u(j)] = total;
    }
  }
  return out;
}

namespace {

// Rounds halves away from zero, in integers: 7 / 2 gives 16 / 4 = 4, and -7 / 2 gives -4. The
// negative side is mirrored because integer division truncates towards zero.
Int128 nearest_quotient(Int128 a, Int128 b) {  // b > 0
  const Int128 q = a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
  return q;
}

// Large sums may be rounded here, which is why `central` shifts first and converts afterwards.
Moments4 to_doubles(const Sums4& s) {
  Moments4 m{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      m[u(i)][u(j)] = static_cast<double>(s[u(i)][u(j)]);
    }
  }
  return m;
}

// Central moments from exact sums about the box's corner: first moved exactly to the whole
// pixel nearest the centroid, then by the remaining fraction (at most half a pixel) in doubles,
// so that no large terms cancel.
Moments4 central(const Sums4& local) {
  Moments4 mu{};
  const Int128 m00 = local[0][0];
  // A weight sum of zero, as in a region whose intensities are all 0, has no centroid: all sixteen
  // moments become NaN instead of only those that a division would spoil.
  if (m00 == 0) {
    for (auto& row : mu) {
      row.fill(std::numeric_limits<double>::quiet_NaN());
    }
    return mu;
  }
  const Int128 r0 = nearest_quotient(local[1][0], m00);
  const Int128 c0 = nearest_quotient(local[0][1], m00);
  const Sums4 exact = detail::shifted(local, r0, c0);
  const Moments4 near = to_doubles(exact);
  // What is left of the centroid after the whole-pixel move. Two pixels in rows 0 and 1 have a row
  // sum of 1: r0 is 1, the moved rows are -1 and 0, and dr is -0.5.
  const double dr = near[1][0] / near[0][0];
  const double dc = near[0][1] / near[0][0];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double total = 0.0;
      for (int k = 0; k <= i; ++k) {
        for (int l = 0; l <= j; ++l) {
          // The same expansion as in `shifted`, now with fractional offsets. A zero offset does no
          // harm, since std::pow gives 1 for the power 0.
          total += binomial(i, k) * binomial(j, l) * std::pow(-dr, i - k) * std::pow(-dc, j - l) *
                   near[u(k)][u(l)];
        }
      }
      mu[u(i)][u(j)] = total;
    }
  }
  // The first and second orders exactly as quotients of whole numbers, so that a moment that
  // symmetry makes zero (or two that it makes equal) is so to the last bit.
  mu[1][0] = 0.0;
  mu[0][1] = 0.0;
  // Computes m00 * s_ij minus the product of two first-order sums, then divides once. For pixels
  // in rows -1 and 0 the row term is 2 * 1 - (-1) * (-1) = 1, and 1 / 2 = 0.5, the sum of two
  // squared distances of one half. These results replace the ones from the loop.
  const auto second = [&](int i, int j, int a, int b) {
    const Int128 num = m00 * exact[u(i)][u(j)] - exact[u(a)][u(b)] * exact[u(i - a)][u(j - b)];
    return static_cast<double>(num) / static_cast<double>(m00);
  };
  mu[2][0] = second(2, 0, 1, 0);
  mu[1][1] = second(1, 1, 1, 0);
  mu[0][2] = second(0, 2, 0, 1);
  return mu;
}

// Divides by a power of the total that grows with the order: 2 for second-order moments, 2.5 for
// third. Orders 0 and 1 have no normalized value and are NaN, so later code must not read them;
// `hu` starts at order 2.
Moments4 normalized(const Moments4& mu) {
  Moments4 nu{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      nu[u(i)][u(j)] = i + j < 2 ? std::numeric_limits<double>::quiet_NaN()
                                 : mu[u(i)][u(j)] / std::pow(mu[0][0], (i + j) / 2.0 + 1.0);
    }
  }
  return nu;
}

// Hu's invariants, in scikit-image's order of operations.
std::array<double, 7> hu(const Moments4& nu) {
  // The four temporaries are reused with new meanings, so the statements below cannot be reordered
  // freely.
  std::array<double, 7> h{};
  double t0 = nu[3][0] + nu[1][2];
  double t1 = nu[2][1] + nu[0][3];
  double q0 = t0 * t0;
  double q1 = t1 * t1;
  const double n4 = 4 * nu[1][1];
  const double s = nu[2][0] + nu[0][2];
  const double d = nu[2][0] - nu[0][2];
  h[0] = s;
  h[1] = d * d + n4 * nu[1][1];
  h[3] = q0 + q1;
  // This must come before t0 and t1 are scaled, and h[3] before q0 and q1 are replaced.
  h[5] = d * (q0 - q1) + n4 * t0 * t1;
  // Both lines still need the squares in q0 and q1; from here on t0 and t1 are the long factors
  // shared by h[4] and h[6].
  t0 *= q0 - 3 * q1;
  t1 *= 3 * q0 - q1;
  // Now q0 and q1 become the third-order differences, no longer squares.
  q0 = nu[3][0] - 3 * nu[1][2];
  q1 = 3 * nu[2][1] - nu[0][3];
  h[2] = q0 * q0 + q1 * q1;
  h[4] = q0 * t0 + q1 * t1;
  h[6] = q1 * t0 - q0 * t1;
  return h;
}

// Perimeter weights of the border codes: straight runs 1, corners (1 + sqrt 2) / 2, diagonal
// steps sqrt 2.
double perimeter_of(const std::array<std::int64_t, 50>& codes) {
  // Codes that are given no weight below count for nothing. Four pixels of code 5 and two of code
  // 21 give 4 + 2 * 1.414 = 6.828.
  std::array<double, 50> weight{};
  for (const int k : {5, 7, 15, 17, 25, 27}) {
    weight[u(k)] = 1.0;
  }
  weight[21] = weight[33] = std::sqrt(2.0);
  weight[13] = weight[23] = (1 + std::sqrt(2.0)) / 2;
  double total = 0.0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    total += static_cast<double>(codes[k]) * weight[k];
  }
  return total;
}

// The Crofton perimeter in 4 directions and the Euler number of 8-connected regions, from the
// 2 x 2 window patterns (Ohser's coefficients).
double crofton_of(const std::array<std::int64_t, 16>& w) {
  const double pi = std::numbers::pi;
  const double sqrt2 = std::sqrt(2.0);
  // Indexed by the window pattern, so the order is tied to how the pass numbers its patterns.
  // Patterns 0, 4, 6, 14 and 15 add nothing. One window each of patterns 1 and 3 gives about 1.341
  // + 1.111 = 2.451.
  const double c[16] = {0,
                        pi / 4 * (1 + 1 / sqrt2),
                        pi / (4 * sqrt2),
                        pi / (2 * sqrt2),
                        0,
                        pi / 4 * (1 + 1 / sqrt2),
                        0,
                        pi / (4 * sqrt2),
                        pi / 4,
                        pi / 2,
                        pi / (4 * sqrt2),
                        pi / (4 * sqrt2),
                        pi / 4,
                        pi / 2,
                        0,
                        0};
  double total = 0.0;
  for (std::size_t k = 0; k < 16; ++k) {
    total += c[k] * static_cast<double>(w[k]);
  }
  return total;
}

// Uses just three of the pattern counts, in whole numbers: counts of 5, 1 and 2 for patterns 8, 6
// and 14 give 5 - 1 - 2 = 2.
std::int64_t euler_of(const std::array<std::int64_t, 16>& w) {
  return w[8] - w[6] - w[14];
}

// One chain serves plain and weighted moments; `weighted` only chooses which properties are
// tested. Each step reads the output of the one before, and the closed set guarantees that the
// earlier step has run. Outputs that were not asked for are left as they were.
void derive_moments(const Sums4& local, Moments4& m, Moments4& mu, Moments4& nu,
                    std::array<double, 7>* h, const Set& s, bool weighted) {
  m = to_doubles(local);
  const P central_p = weighted ? P::moments_weighted_central : P::moments_central;
  const P normalized_p = weighted ? P::moments_weighted_normalized : P::moments_normalized;
  const P hu_p = weighted ? P::moments_weighted_hu : P::moments_hu;
  if (has(s, central_p)) {
    mu = central(local);
  }
  if (has(s, normalized_p)) {
    nu = normalized(mu);
  }
  if (has(s, hu_p)) {
    *h = hu(nu);
  }
}

}  // namespace

// Fills one record from one region's gathered sums. Cheap values are set for each region; the rest
// sit behind tests that match `pass_needs`, since the pass gathers their inputs only on request. A
// new property therefore needs its test in both places, and a closure rule if it builds on
// another.
void detail::derive(const detail::RegionPass& g, const Set& s, RegionProps& r) {
  r.label = g.label;
  r.area = g.area;
  // The pass keeps the last row and column inclusive, while the box ends one past them: top 2 and
  // bottom 4 give the bounds 2 and 5, and 3 rows.
  r.bbox = {g.top, g.left, g.bottom + 1, g.right + 1};
  const std::int64_t rows = g.bottom - g.top + 1;
  const std::int64_t cols = g.right - g.left + 1;
  r.area_bbox = rows * cols;
  const auto area = static_cast<double>(g.area);
  // The pass's sums count rows from the box's top and columns from the image's left edge.
  const Int128 left = g.left;
  const double row_sum = static_cast<double>(g.sums[1][0]);
  // Subtracting the left edge once per pixel makes the columns local. Columns 10, 11, 12 sum to
  // 33; with left at 10 that leaves 3, a local centroid of 1, against 33 / 3 = 11 in the image.
  // Rows need the opposite step: the top is added for the image's centroid.
  const double col_sum = static_cast<double>(g.sums[0][1] - left * g.sums[0][0]);
  r.centroid_local = {row_sum / area, col_sum / area};
  r.centroid = {static_cast<double>(g.sums[1][0] + Int128{g.top} * g.sums[0][0]) / area,
                static_cast<double>(g.sums[0][1]) / area};
  if (has(s, P::moments)) {
    // Rows already start at the box's top, so only the columns have to move for the moments to be
    // about its corner.
    derive_moments(detail::shifted(g.sums, 0, left), r.moments, r.moments_central,
                   r.moments_normalized, &r.moments_hu, s, false);
  }
  // Reads the central moments, so it must follow the block above; the closure makes sure that
  // block ran.
  if (has(s, P::inertia_tensor)) {
    const Moments4& mu = r.moments_central;
    const double mu0 = mu[0][0];
    // Algebraically a is mu02 / mu00 and c is mu20 / mu00. Adding both and taking one away again
    // can round differently in doubles, so simplifying these lines may change the last bits of the
    // results.
    const double a = (mu[2][0] + mu[0][2] - mu[2][0]) / mu0;
    const double c = (mu[2][0] + mu[0][2] - mu[0][2]) / mu0;
    const double b = -mu[1][1] / mu0;
    r.inertia_tensor = {a, b, b, c};
    // The eigenvalues of a symmetric 2 x 2 matrix are the mean of its diagonal plus and minus the
    // spread. Three pixels side by side give a = 2/3 and b = c = 0, so both terms are 1/3 and the
    // eigenvalues are 2/3 and 0.
    const double mean = (a + c) / 2;
    const double spread = std::hypot((a - c) / 2, b);
    // Rounding can push the smaller value just below zero, and its square root would then be NaN.
    r.inertia_tensor_eigvals = {std::max(mean + spread, 0.0), std::max(mean - spread, 0.0)};
    const double l1 = r.inertia_tensor_eigvals[0];
    const double l2 = r.inertia_tensor_eigvals[1];
    // For the three pixels in a row above, the major axis is 4 * sqrt(2/3), about 3.27, and the
    // minor axis is 0.
    r.axis_major_length = 4 * std::sqrt(l1);
    r.axis_minor_length = 4 * std::sqrt(l2);
    // A single pixel has both eigenvalues 0; the test avoids 0 / 0 and calls it round.
    r.eccentricity = l1 == 0 ? 0.0 : std::sqrt(1 - l2 / l1);
    // Equal diagonal entries take scikit-image's branch; its own tensor reaches it only where
    // its rounding makes them equal, which exact sums always do for such regions.
    r.orientation = a - c == 0 ? (b < 0 ? -std::numbers::pi / 4 : std::numbers::pi / 4)
                               : 0.5 * std::atan2(-2 * b, c - a);
  }
  // The diameter of the disc with the same area: one pixel gives about 1.128.
  r.equivalent_diameter_area = std::pow(4.0 * area / std::numbers::pi, 1.0 / 2.0);
  r.extent = area / static_cast<double>(r.area_bbox);
  if (has(s, P::perimeter)) {
    r.perimeter = perimeter_of(g.border_codes);
  }
  if (has(s, P::perimeter_crofton)) {
    r.perimeter_crofton = crofton_of(g.windows);
  }
  if (has(s, P::euler_number)) {
    r.euler_number = euler_of(g.windows);
  }
  if (has(s, P::area_convex)) {
    // Solidity and the Feret diameter both add the convex area to the set, so this one test covers
    // all three. The diameter is requested from the hull only when it is wanted.
    const detail::ConvexMeasures hull = detail::convex_measures(g, has(s, P::feret_diameter_max));
    r.area_convex = hull.area;
    r.feret_diameter_max = hull.feret_diameter;
    r.solidity = area / static_cast<double>(hull.area);
  }
  if (has(s, P::area_filled)) {
    r.area_filled = detail::filled_area(g);
  }
  // The three come from the same gathered data, so asking for one of them sets them all. The mean
  // uses the zeroth weighted sum, which is the plain sum of intensities.
  if (has(s, P::intensity_min) || has(s, P::intensity_max) || has(s, P::intensity_mean)) {
    r.intensity_min = static_cast<double>(g.intensity_min);
    r.intensity_max = static_cast<double>(g.intensity_max);
    r.intensity_mean = static_cast<double>(g.weighted[0][0]) / area;
  }
  // Needs only the sums of order 0 and 1. When all intensities are 0 both quotients are 0 / 0, and
  // the weighted centroids are NaN.
  if (has(s, P::centroid_weighted_local) || has(s, P::moments_weighted)) {
    const double w = static_cast<double>(g.weighted[0][0]);
    const double wr = static_cast<double>(g.weighted[1][0]);
    const double wc = static_cast<double>(g.weighted[0][1] - left * g.weighted[0][0]);
    r.centroid_weighted_local = {wr / w, wc / w};
    r.centroid_weighted = {r.centroid_weighted_local[0] + g.top,
                           r.centroid_weighted_local[1] + g.left};
  }
  if (has(s, P::moments_weighted)) {
    derive_moments(detail::shifted(g.weighted, 0, left), r.moments_weighted,
                   r.moments_weighted_central, r.moments_weighted_normalized,
                   &r.moments_weighted_hu, s, true);
  }
}

std::string_view region_property_name(RegionProperty property) noexcept {
  return kNames[static_cast<std::size_t>(property)];
}

// Matches exactly, case included: first the current names, then the aliases. The names of images
// and coordinate lists give nullopt here; `parse_region_properties` tells them apart for its
// message.
std::optional<RegionProperty> region_property_named(std::string_view name) noexcept {
  for (int k = 0; k < kRegionPropertyCount; ++k) {
    if (kNames[k] == name) {
      return static_cast<RegionProperty>(k);
    }
  }
  for (const Alias& a : kAliases) {
    if (a.name == name) {
      return a.property;
    }
  }
  return std::nullopt;
}

// Must agree with the intensity test in `pass_needs`: a property missing here would be offered by
// `all_region_properties` without an intensity image, and `require_intensity` would not name it.
bool region_property_needs_intensity(RegionProperty property) noexcept {
  switch (property) {
    case P::centroid_weighted:
    case P::centroid_weighted_local:
    case P::intensity_max:
    case P::intensity_mean:
    case P::intensity_min:
    case P::moments_weighted:
    case P::moments_weighted_central:
    case P::moments_weighted_hu:
    case P::moments_weighted_normalized:
      return true;
    default:
      return false;
  }
}

// In enum order. Without intensity the list leaves out what would make `region_props` throw for
// want of an intensity image.
std::vector<RegionProperty> all_region_properties(bool with_intensity) {
  std::vector<RegionProperty> all;
  for (int k = 0; k < kRegionPropertyCount; ++k) {
    const auto p = static_cast<RegionProperty>(k);
    if (with_intensity || !region_property_needs_intensity(p)) {
      all.push_back(p);
    }
  }
  return all;
}

// Gives one property per name, in the same order and with repeats kept; `region_props_table`
// relies on this to pair the two lists by index. The first name that cannot be used throws.
std::vector<RegionProperty> parse_region_properties(const std::vector<std::string>& names) {
  std::vector<RegionProperty> out;
  for (const std::string& name : names) {
    if (const auto p = region_property_named(name)) {
      out.push_back(*p);
    } else if (std::find(std::begin(kObjectNames), std::end(kObjectNames), name) !=
               std::end(kObjectNames)) {
      throw Error("region property " + name + " is an image, not a number");
    } else {
      throw Error("unknown region property " + name);
    }
  }
  return out;
}

namespace detail {

// Expects the closed set: `centroid_weighted`, for instance, is not tested because its local form
// is then present too.
PassNeeds pass_needs(const PropertySet& s) {
  PassNeeds needs;
  // Order 1 is the least, because `derive` computes the centroid for each region, asked for or
  // not.
  needs.moment_order = has(s, P::moments) ? 3 : 1;
  needs.intensity = has(s, P::intensity_min) || has(s, P::intensity_max) ||
                    has(s, P::intensity_mean) || has(s, P::centroid_weighted_local) ||
                    has(s, P::moments_weighted);
  // Full weighted sums serve the weighted moments; the mean and the weighted centroid set just
  // `intensity`.
  needs.weighted = has(s, P::moments_weighted);
  needs.perimeter = has(s, P::perimeter);
  needs.windows = has(s, P::euler_number) || has(s, P::perimeter_crofton);
  needs.runs = has(s, P::area_convex) || has(s, P::area_filled);
  return needs;
}

// The decision rests on the closed set, but the search goes through the caller's own list, so the
// error names a property that was asked for, not one that the closure added.
void require_intensity(std::span<const RegionProperty> properties, const PropertySet& s,
                       bool with_intensity) {
  if (with_intensity || !pass_needs(s).intensity) {
    return;
  }
  for (const P p : properties) {
    if (region_property_needs_intensity(p)) {
      throw Error("property " + std::string(region_property_name(p)) + " needs an intensity image");
    }
  }
}

}  // namespace detail

namespace {

// The common path of both overloads: close the set, refuse what cannot be measured, gather all
// regions in one call, then derive each region's values. The checks come first, so a bad request
// fails before any pixels are read.
std::vector<RegionProps> measure(ConstLabelView labels, std::span<const RegionProperty> properties,
                                 const detail::GreyRows& intensity, Threads threads) {
  const Set s = detail::property_closure(properties);
  detail::require_intensity(properties, s, intensity.data != nullptr);
  if (intensity.data != nullptr &&
      (intensity.width != labels.width() || intensity.height != labels.height())) {
    throw Error("intensity image " + std::to_string(intensity.width) + " x " +
                std::to_string(intensity.height) + " does not match labels " +
                std::to_string(labels.width()) + " x " + std::to_string(labels.height()));
  }
  const detail::PassNeeds needs = detail::pass_needs(s);
  std::vector<detail::RegionPass> gathered = detail::gather_regions(labels, intensity, needs);
  // Sized before the pieces start, so no record moves while they write, and results keep the order
  // of the gathered regions whatever the number of threads.
  std::vector<RegionProps> out(gathered.size());
  // Each region is its own piece: no two pieces touch the same record.
  detail::run_pieces(threads, static_cast<std::int64_t>(gathered.size()),
                     [&](std::int64_t piece, int) {
                       const auto k = static_cast<std::size_t>(piece);
                       detail::derive(gathered[k], s, out[k]);
                       // The runs are done with: a region's memory goes once it is measured.
                       std::vector<detail::Run>().swap(gathered[k].runs);
                     });
  return out;
}

}  // namespace

detail::GreyRows detail::grey_rows(ConstImageView intensity) {
  // An empty view stands for no intensity at all: the null data pointer is what `measure` tests.
  if (intensity.empty()) {
    return {};
  }
  return {intensity.data(), intensity.stride(), false, intensity.width(), intensity.height()};
}

// Unlike an empty view, an empty GreyImage is an error. The result points into the image's own
// buffer, so the image must outlive it.
detail::GreyRows detail::grey_rows(const GreyImage& intensity) {
  const auto cells =
      static_cast<std::size_t>(intensity.width) * static_cast<std::size_t>(intensity.height);
  // The sample count must match the dimensions, and the buffer of the other depth must be empty;
  // otherwise the pointer chosen below might not hold the values the image claims.
  if (intensity.width <= 0 || intensity.height <= 0 || intensity.pixels() != cells ||
      (intensity.narrow() ? !intensity.grey16.empty() : !intensity.grey8.empty())) {
    throw Error("intensity image " + std::to_string(intensity.width) + " x " +
                std::to_string(intensity.height) + " does not hold its values");
  }
  const bool wide = !intensity.narrow();
  const void* const samples =
      wide ? static_cast<const void*>(intensity.grey16.data()) : intensity.grey8.data();
  // The rows lie end to end, so the stride equals the width.
  return {samples, intensity.width, wide, intensity.width, intensity.height};
}

std::vector<RegionProps> region_props(ConstLabelView labels,
                                      std::span<const RegionProperty> properties,
                                      ConstImageView intensity, Threads threads) {
  return measure(labels, properties, detail::grey_rows(intensity), threads);
}

std::vector<RegionProps> region_props(ConstLabelView labels,
                                      std::span<const RegionProperty> properties,
                                      const GreyImage& intensity, Threads threads) {
  return measure(labels, properties, detail::grey_rows(intensity), threads);
}

namespace {

// Appends columns to `out` in the order of the calls. It holds references only, so both vectors
// must outlive it.
struct ColumnMaker {
  const std::vector<RegionProps>& regions;
  std::vector<RegionColumn>& out;

  template <typename Get>
  void add(const std::string& name, bool integer, Get get) {
    RegionColumn c;
    c.name = name;
    c.integer = integer;
    c.values.reserve(regions.size());
    for (const RegionProps& r : regions) {
      // Whole numbers are stored as doubles too, exact up to 2^53; the `integer` flag tells a
      // reader of the table which columns they are.
      c.values.push_back(static_cast<double>(get(r)));
    }
    out.push_back(std::move(c));
  }
  template <typename Field>
  void vector(const std::string& name, bool integer, Field field, int n) {
    // The index becomes a suffix: bbox gives bbox-0 to bbox-3. The lambda may capture `i` by
    // reference because `add` has finished with it before the loop moves on.
    for (int i = 0; i < n; ++i) {
      add(name + "-" + std::to_string(i), integer,
          [&](const RegionProps& r) { return (r.*field)[u(i)]; });
    }
  }
  // Sixteen columns, with the column order varying fastest: name-0-0, name-0-1 and so on to
  // name-3-3.
  void matrix(const std::string& name, Moments4 RegionProps::*field) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        add(name + "-" + std::to_string(i) + "-" + std::to_string(j), false,
            [&](const RegionProps& r) { return (r.*field)[u(i)][u(j)]; });
      }
    }
  }
};

}  // namespace

// Lays out records that are already measured and computes nothing, so `regions` should come from a
// call that asked for the same properties; a field not requested there shows whatever the record
// holds.
std::vector<RegionColumn> region_props_table(const std::vector<RegionProps>& regions,
                                             const std::vector<std::string>& names) {
  const std::vector<RegionProperty> properties = parse_region_properties(names);
  std::vector<RegionColumn> out;
  ColumnMaker m{regions, out};
  for (std::size_t k = 0; k < properties.size(); ++k) {
    // The heading keeps the caller's spelling, so asking for the alias bbox_area yields a column
    // of that name. A name given twice yields its columns twice.
    const std::string& n = names[k];
    switch (properties[k]) {
      case P::label:
        m.add(n, true, [](const RegionProps& r) { return r.label; });
        break;
      case P::area:
        m.add(n, true, [](const RegionProps& r) { return r.area; });
        break;
      case P::area_bbox:
        m.add(n, true, [](const RegionProps& r) { return r.area_bbox; });
        break;
      case P::area_convex:
        m.add(n, true, [](const RegionProps& r) { return r.area_convex; });
        break;
      case P::area_filled:
        m.add(n, true, [](const RegionProps& r) { return r.area_filled; });
        break;
      case P::axis_major_length:
        m.add(n, false, [](const RegionProps& r) { return r.axis_major_length; });
        break;
      case P::axis_minor_length:
        m.add(n, false, [](const RegionProps& r) { return r.axis_minor_length; });
        break;
      case P::bbox:
        // The columns are top, left, and the row and column one past the end. With label and
        // centroid beside it, a table would have 1 + 4 + 2 = 7 columns.
        m.vector(n, true, &RegionProps::bbox, 4);
        break;
      case P::centroid:
        m.vector(n, false, &RegionProps::centroid, 2);
        break;
      case P::centroid_local:
        m.vector(n, false, &RegionProps::centroid_local, 2);
        break;
      case P::centroid_weighted:
        m.vector(n, false, &RegionProps::centroid_weighted, 2);
        break;
      case P::centroid_weighted_local:
        m.vector(n, false, &RegionProps::centroid_weighted_local, 2);
        break;
      case P::eccentricity:
        m.add(n, false, [](const RegionProps& r) { return r.eccentricity; });
        break;
      case P::equivalent_diameter_area:
        m.add(n, false, [](const RegionProps& r) { return r.equivalent_diameter_area; });
        break;
      case P::euler_number:
        m.add(n, true, [](const RegionProps& r) { return r.euler_number; });
        break;
      case P::extent:
        m.add(n, false, [](const RegionProps& r) { return r.extent; });
        break;
      case P::feret_diameter_max:
        m.add(n, false, [](const RegionProps& r) { return r.feret_diameter_max; });
        break;
      case P::inertia_tensor:
        // The tensor is stored flat, row by row, but its columns carry two indices: entry 1-0 is
        // element 2 * 1 + 0 = 2. As the tensor is symmetric, it repeats entry 0-1.
        for (int i = 0; i < 2; ++i) {
          for (int j = 0; j < 2; ++j) {
            m.add(n + "-" + std::to_string(i) + "-" + std::to_string(j), false,
                  [&](const RegionProps& r) { return r.inertia_tensor[u(2 * i + j)]; });
          }
        }
        break;
      case P::inertia_tensor_eigvals:
        m.vector(n, false, &RegionProps::inertia_tensor_eigvals, 2);
        break;
      case P::intensity_max:
        // Marked as not whole, like the mean, since the record keeps the intensities as doubles.
        m.add(n, false, [](const RegionProps& r) { return r.intensity_max; });
        break;
      case P::intensity_mean:
        m.add(n, false, [](const RegionProps& r) { return r.intensity_mean; });
        break;
      case P::intensity_min:
        m.add(n, false, [](const RegionProps& r) { return r.intensity_min; });
        break;
      case P::moments:
        m.matrix(n, &RegionProps::moments);
        break;
      case P::moments_central:
        m.matrix(n, &RegionProps::moments_central);
        break;
      case P::moments_hu:
        m.vector(n, false, &RegionProps::moments_hu, 7);
        break;
      case P::moments_normalized:
        m.matrix(n, &RegionProps::moments_normalized);
        break;
      case P::moments_weighted:
        m.matrix(n, &RegionProps::moments_weighted);
        break;
      case P::moments_weighted_central:
        m.matrix(n, &RegionProps::moments_weighted_central);
        break;
      case P::moments_weighted_hu:
        m.vector(n, false, &RegionProps::moments_weighted_hu, 7);
        break;
      case P::moments_weighted_normalized:
        m.matrix(n, &RegionProps::moments_weighted_normalized);
        break;
      case P::orientation:
        m.add(n, false, [](const RegionProps& r) { return r.orientation; });
        break;
      case P::perimeter:
        m.add(n, false, [](const RegionProps& r) { return r.perimeter; });
        break;
      case P::perimeter_crofton:
        m.add(n, false, [](const RegionProps& r) { return r.perimeter_crofton; });
        break;
      case P::solidity:
        m.add(n, false, [](const RegionProps& r) { return r.solidity; });
        break;
    }
  }
  return out;
}

}  // namespace binimg
