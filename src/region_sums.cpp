// Region properties of a label image held in pieces: the raster pass's exact sums of each tile,
// moved to the whole image's coordinates, merged, and derived as region_props derives them.
#include "binimg/region_sums.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "parallel.h"
#include "region_props_internal.h"

namespace binimg {

namespace {

using detail::Int128;
using detail::Sums4;
using P = RegionProperty;

// What a region's pixels of some tiles sum to; rows of the sums counted from `top`, columns from
// the image's left edge, as the raster pass counts them. Plain bytes, so that it is sent as is.
struct Part {
  std::int32_t label = 0;
  int top = 0, left = 0, bottom = 0, right = 0;  // inclusive, in the whole image
  std::int64_t area = 0;
  std::int64_t intensity_min = 0;
  std::int64_t intensity_max = 0;
  Sums4 sums{};
  Sums4 weighted{};
};
// to_bytes() and from_bytes() copy whole arrays of Part with memcpy, which the language allows
// only for trivially copyable types; a std::vector or std::string member would stop the build
// here.
static_assert(std::is_trivially_copyable_v<Part>);

// What the sums were gathered for, and of which image.
struct Kind {
  // These needs are recorded after the closure of the asked properties. merge() compares all five
  // fields, and a width of 0 with no parts marks sums that have taken in no tile yet.
  std::int32_t moment_order = 1;
  std::int32_t intensity = 0;
  std::int32_t weighted = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Kind&) const = default;
};

// Eight characters with no terminating zero, so it is copied and compared by sizeof. A changed
// layout of Kind or Part needs another value here, or bytes written before the change could be
// read by the new layout.
constexpr char kMagic[8] = {'b', 'i', 'n', 'i', 'm', 'g', 'R', '1'};

// Meaningful only when both sums count from the same origin; merged() shifts them to a common top
// first.
Sums4 add(const Sums4& a, const Sums4& b) {
  Sums4 out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      out[i][j] = a[i][j] + b[i][j];
    }
  }
  return out;
}

// Both parts must carry the same label and come from tiles that do not overlap, since a shared
// pixel would be added twice.
Part merged(const Part& a, const Part& b) {
  Part out = a;
  out.top = std::min(a.top, b.top);
  out.left = std::min(a.left, b.left);
  out.bottom = std::max(a.bottom, b.bottom);
  out.right = std::max(a.right, b.right);
  out.area = a.area + b.area;
  out.intensity_min = std::min(a.intensity_min, b.intensity_min);
  out.intensity_max = std::max(a.intensity_max, b.intensity_max);
  // Both parts' rows counted from the common top, exactly.
  const auto down = [&](const Sums4& s, int top) {
    // With a.top = 10 and b.top = 4 the common top is 4, so a's sums move by -6 and its row offset
    // 0 becomes 6, while b's move by 0. Columns need no move because gather() already counts them
    // from the image's left edge.
    return detail::shifted(s, Int128{out.top} - top, 0);
  };
  out.sums = add(down(a.sums, a.top), down(b.sums, b.top));
  out.weighted = add(down(a.weighted, a.top), down(b.weighted, b.top));
  return out;
}

void require_summed(std::span<const RegionProperty> properties) {
  for (const P p : properties) {
    if (!region_property_summed(p)) {
      throw Error("region property " + std::string(region_property_name(p)) +
                  " does not come from sums over pieces");
    }
  }
}

struct Gathered {
  Kind kind;
  std::vector<Part> parts;  // by increasing label
};

}  // namespace

struct RegionSums::State : Gathered {};

// The properties refused here depend on neighbouring pixels across tile borders or on the shape of
// the whole region, which sums of separate tiles cannot give. A new enumerator counts as summed
// until it is listed here.
bool region_property_summed(RegionProperty property) noexcept {
  switch (property) {
    case P::perimeter:
    case P::perimeter_crofton:
    case P::euler_number:
    case P::area_convex:
    case P::area_filled:
    case P::feret_diameter_max:
    case P::solidity:
      return false;
    default:
      return true;
  }
}

RegionSums::RegionSums() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as destroying the owned state requires.
RegionSums::~RegionSums() = default;
RegionSums::RegionSums(RegionSums&&) noexcept = default;
RegionSums& RegionSums::operator=(RegionSums&&) noexcept = default;

namespace {

Gathered gather(ConstLabelView tile, int x, int y, int width, int height,
                std::span<const RegionProperty> properties, const detail::GreyRows& grey) {
  require_summed(properties);
  const detail::PropertySet s = detail::property_closure(properties);
  detail::require_intensity(properties, s, grey.data != nullptr);
  if (grey.data != nullptr && (grey.width != tile.width() || grey.height != tile.height())) {
    throw Error("intensity image " + std::to_string(grey.width) + " x " +
                std::to_string(grey.height) + " does not match labels " +
                std::to_string(tile.width()) + " x " + std::to_string(tile.height()));
  }
  // Widened before adding, so that a large offset plus the tile's size cannot overflow int and
  // slip past the test.
  if (width < 0 || height < 0 || x < 0 || y < 0 ||
      static_cast<long long>(x) + tile.width() > width ||
      static_cast<long long>(y) + tile.height() > height) {
    throw Error("the tile at (" + std::to_string(x) + ", " + std::to_string(y) + ") of " +
                std::to_string(tile.width()) + " x " + std::to_string(tile.height()) +
                " is not inside the " + std::to_string(width) + " x " + std::to_string(height) +
                " image");
  }
  detail::PassNeeds needs = detail::pass_needs(s);
  // A Part has no room for border codes, windows or runs, so the pass is spared gathering them.
  needs.perimeter = needs.windows = needs.runs = false;
  if (needs.moment_order > 1 || needs.weighted) {
    // The whole image's sums, not only the tile's, must stay exact.
    detail::check_moment_range(width, height, needs.weighted ? (grey.wide ? 16 : 8) : 0);
  }
  Gathered state;
  state.kind = {needs.moment_order, needs.intensity ? 1 : 0, needs.weighted ? 1 : 0, width, height};
  // The regions come sorted by label, the order that merge() needs of the parts.
  const std::vector<detail::RegionPass> gathered = detail::gather_regions(tile, grey, needs);
  state.parts.reserve(gathered.size());
  for (const detail::RegionPass& g : gathered) {
    Part p;
    p.label = g.label;
    p.top = g.top + y;
    p.left = g.left + x;
    p.bottom = g.bottom + y;
    p.right = g.right + x;
    p.area = g.area;
    p.intensity_min = g.intensity_min;
    p.intensity_max = g.intensity_max;
    // Rows stay counted from the region's top; columns move to the image's left edge.
    p.sums = detail::shifted(g.sums, 0, -Int128{x});
    // In a tile at x = 512, a pixel in column 3 counts as column 515 after the move, in agreement
    // with the box above.
    p.weighted = detail::shifted(g.weighted, 0, -Int128{x});
    state.parts.push_back(p);
  }
  return state;
}

}  // namespace

// The parts hold values only, so the tile and its grey image need not outlive the call.
RegionSums RegionSums::of_tile(ConstLabelView tile, int x, int y, int width, int height,
                               std::span<const RegionProperty> properties,
                               ConstImageView intensity) {
  RegionSums out;
  static_cast<Gathered&>(*out.state_) =
      gather(tile, x, y, width, height, properties, detail::grey_rows(intensity));
  return out;
}

RegionSums RegionSums::of_tile(ConstLabelView tile, int x, int y, int width, int height,
                               std::span<const RegionProperty> properties,
                               const GreyImage& intensity) {
  RegionSums out;
  static_cast<Gathered&>(*out.state_) =
      gather(tile, x, y, width, height, properties, detail::grey_rows(intensity));
  return out;
}

// Walks two lists sorted by label once, so the result is sorted too: labels 2, 5 and 5, 9 give 2,
// 5, 9, with the two parts of 5 combined.
void RegionSums::merge(const RegionSums& other) {
  const std::vector<Part>& theirs = other.state_->parts;
  // The width tells a fresh RegionSums from a tile that holds only background: the latter has no
  // parts either, but its kind must still match.
  if (theirs.empty() && other.state_->kind.width == 0) {
    return;  // an empty RegionSums() merges with anything
  }
  if (state_->parts.empty() && state_->kind.width == 0) {
    state_->kind = other.state_->kind;
  }
  if (!(state_->kind == other.state_->kind)) {
    throw Error("region sums of other properties or another image do not merge");
  }
  const std::vector<Part>& ours = state_->parts;
  std::vector<Part> out;
  out.reserve(ours.size() + theirs.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < ours.size() || j < theirs.size()) {
    // The index tests come first in both conditions, so that neither list is read past its end.
    if (j == theirs.size() || (i < ours.size() && ours[i].label < theirs[j].label)) {
      out.push_back(ours[i++]);
    } else if (i == ours.size() || theirs[j].label < ours[i].label) {
      out.push_back(theirs[j++]);
    } else {
      out.push_back(merged(ours[i++], theirs[j++]));
    }
  }
  // Replaced only after the loop, which reads the old parts through `ours`.
  state_->parts = std::move(out);
}

std::vector<std::int32_t> RegionSums::labels() const {
  std::vector<std::int32_t> out;
  out.reserve(state_->parts.size());
  for (const Part& p : state_->parts) {
    out.push_back(p.label);
  }
  return out;
}

std::size_t RegionSums::size() const noexcept {
  return state_->parts.size();
}

std::vector<RegionProps> RegionSums::props(std::span<const RegionProperty> properties,
                                           Threads threads) const {
  require_summed(properties);
  const detail::PropertySet s = detail::property_closure(properties);
  const Kind& have = state_->kind;
  // Checked one property at a time so that the error can name the one whose sums are missing. Sums
  // of a higher order serve a lower one.
  for (const P p : properties) {
    const detail::PassNeeds one = detail::pass_needs(detail::property_closure({&p, 1}));
    if ((one.moment_order > have.moment_order) || (one.intensity && have.intensity == 0) ||
        (one.weighted && have.weighted == 0)) {
      throw Error("region property " + std::string(region_property_name(p)) + " was not gathered");
    }
  }
  const std::vector<Part>& parts = state_->parts;
  std::vector<RegionProps> out(parts.size());
  // Each piece writes only its own element of `out`, sized beforehand, so the threads need no
  // lock.
  detail::run_pieces(threads, static_cast<std::int64_t>(parts.size()),
                     [&](std::int64_t piece, int) {
                       const Part& p = parts[static_cast<std::size_t>(piece)];
                       // Border codes, windows and runs stay empty; require_summed() has already
                       // refused the properties that would read them.
                       detail::RegionPass g;
                       g.label = p.label;
                       g.area = p.area;
                       g.top = p.top;
                       g.left = p.left;
                       g.bottom = p.bottom;
                       g.right = p.right;
                       g.sums = p.sums;
                       g.weighted = p.weighted;
                       g.intensity_min = p.intensity_min;
                       g.intensity_max = p.intensity_max;
                       detail::derive(g, s, out[static_cast<std::size_t>(piece)]);
                     });
  return out;
}

// The layout is the magic, the Kind, then the parts by increasing label, all in this machine's
// byte order and struct layout, so the reader must share both.
std::string RegionSums::to_bytes() const {
  const std::vector<Part>& parts = state_->parts;
  std::string out(sizeof kMagic + sizeof(Kind) + parts.size() * sizeof(Part), '\0');
  char* at = out.data();
  std::memcpy(at, kMagic, sizeof kMagic);
  at += sizeof kMagic;
  std::memcpy(at, &state_->kind, sizeof(Kind));
  at += sizeof(Kind);
  // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
  if (!parts.empty()) {
    std::memcpy(at, parts.data(), parts.size() * sizeof(Part));
  }
  return out;
}

RegionSums RegionSums::from_bytes(std::string_view bytes) {
  constexpr std::size_t head = sizeof kMagic + sizeof(Kind);
  // The length is tested first: it guards both the comparison of the magic and the unsigned
  // subtraction, which would wrap on shorter input.
  if (bytes.size() < head || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      (bytes.size() - head) % sizeof(Part) != 0) {
    throw Error("these bytes are not region sums");
  }
  RegionSums out;
  std::memcpy(&out.state_->kind, bytes.data() + sizeof kMagic, sizeof(Kind));
  std::vector<Part>& parts = out.state_->parts;
  parts.resize((bytes.size() - head) / sizeof(Part));
  if (!parts.empty()) {
    // Copied rather than read in place: the parts start 28 bytes in, which is not a multiple of
    // their alignment.
    std::memcpy(parts.data(), bytes.data() + head, parts.size() * sizeof(Part));
  }
  const Kind& k = out.state_->kind;
  bool sound = k.moment_order >= 1 && k.moment_order <= 3 && k.width >= 0 && k.height >= 0;
  for (std::size_t i = 0; i < parts.size() && sound; ++i) {
    const Part& p = parts[i];
    // Strictly increasing labels are what merge() relies on to pair equal regions. The bytes of an
    // empty RegionSums() have no parts to test and are accepted with width and height 0.
    sound = p.label > 0 && (i == 0 || parts[i - 1].label < p.label) && p.area > 0 && p.top >= 0 &&
            p.left >= 0 && p.top <= p.bottom && p.left <= p.right && p.bottom < k.height &&
            p.right < k.width;
  }
  if (!sound) {
    throw Error("these bytes are not region sums");
  }
  return out;
}

}  // namespace binimg
