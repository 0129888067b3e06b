// The netpbm reader: P1 to P7, plain and raw, one image of a multi-image stream.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "image_file_internal.h"

namespace binimg::detail {

namespace {

// netpbm's white space: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(std::uint8_t c) noexcept {
  // The range from tab (9) to carriage return (13) takes in line feed, vertical tab and form feed
  // too.
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool is_digit(std::uint8_t c) noexcept {
  return c >= '0' && c <= '9';
}

// Past this a number is only "too large": it saturates instead of wrapping.
constexpr std::uint64_t kNumberCap = std::uint64_t{1} << 40;

enum class Kind { pbm, pgm, ppm, pam };

// The defaults matter: a PBM header states no maxval, so its samples keep the maximum of 1. The
// fields are 64 bits wide so that a saturated number is still held whole until the range checks
// refuse it.
struct Header {
  Kind kind = Kind::pgm;
  bool plain = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t depth = 1;
  std::uint64_t maxval = 1;
};

// A cursor over the file's bytes, which it does not own; the name is held by reference too, so
// both must outlive it. `peek`, `here` and `advance` check no bounds: callers test `at_end` or
// `remaining` first, and `remaining` would wrap if the position ever passed the end.
class Parser {
 public:
  Parser(std::span<const std::uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  [[noreturn]] void fail(const std::string& what) const { refuse(name_, what); }
  bool at_end() const noexcept { return pos_ >= bytes_.size(); }
  std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
  std::size_t pos() const noexcept { return pos_; }
  void advance(std::size_t n) noexcept { pos_ += n; }
  std::uint8_t peek() const noexcept { return bytes_[pos_]; }
  const std::uint8_t* here() const noexcept { return bytes_.data() + pos_; }

  // Ends after a single line feed or carriage return. With a CR LF pair the line feed stays
  // unread, and a later skip of white space takes it.
  void skip_comment() noexcept {
    while (!at_end() && peek() != '\n' && peek() != '\r') {
      ++pos_;
    }
    if (!at_end()) {
      ++pos_;
    }
  }
  void skip_space_and_comments() noexcept {
    while (!at_end()) {
      if (is_space(peek())) {
        ++pos_;
      } else if (peek() == '#') {
        skip_comment();
      } else {
        return;
      }
    }
  }
  void skip_space() noexcept {
    while (!at_end() && is_space(peek())) {
      ++pos_;
    }
  }
  // Digits at the current position; false when there are none.
  bool digits(std::uint64_t& value) noexcept {
    // On failure neither the position nor `value` has changed.
    if (at_end() || !is_digit(peek())) {
      return false;
    }
    value = 0;
    while (!at_end() && is_digit(peek())) {
      // The value is below 2^40 before each step, so ten times it plus 9 stays far from the 64-bit
      // limit. Once at the cap it stops growing, but the remaining digits are still consumed, so
      // the parser ends up after the whole number.
      if (value < kNumberCap) {
        value = value * 10 + (peek() - '0');
      }
      ++pos_;
    }
    return true;
  }
  // Leaves the position just after the last digit: the byte that ends the number is unread, which
  // lets `read_header` check what separates the header from the raster.
  std::uint64_t header_number() {
    skip_space_and_comments();
    if (at_end()) {
      fail("the header ends early");
    }
    std::uint64_t value = 0;
    if (!digits(value)) {
      fail("bad number in the header");
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
  std::size_t pos_ = 0;
};

// A number at or past the cap may have lost digits, so the message gives the bound, 1099511627776,
// rather than a false value.
std::string text(std::uint64_t value) {
  return value >= kNumberCap ? std::string("beyond ") + std::to_string(kNumberCap)
                             : std::to_string(value);
}

// Reads keyword lines in whatever order they come until ENDHDR; a repeated field overwrites the
// earlier value. `have` records what was seen, because the header's defaults (depth 1, maxval 1)
// would otherwise hide a missing line.
void read_pam_header(Parser& in, Header& header) {
  bool have[4] = {false, false, false, false};
  static constexpr const char* kFields[4] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
  std::uint64_t* const values[4] = {&header.width, &header.height, &header.depth, &header.maxval};
  for (;;) {
    in.skip_space();
    if (in.at_end()) {
      in.fail("the header ends early");
    }
    if (in.peek() == '#') {
      in.skip_comment();
      continue;
    }
    std::string key;
    while (!in.at_end() && !is_space(in.peek())) {
      key += static_cast<char>(in.peek());
      in.advance(1);
    }
    if (key == "ENDHDR") {
      // The raster begins after the end of this line.
      while (!in.at_end() && in.peek() != '\n') {
        // White space after ENDHDR is let through, so a line ending in CR LF works; the raster
        // starts after the line feed, not after the first white space.
        if (!is_space(in.peek())) {
          in.fail("PAM header: text after ENDHDR");
        }
        in.advance(1);
      }
      if (in.at_end()) {
        in.fail("the header ends early");
      }
      in.advance(1);
      break;
    }
    // The tuple type is passed over: the depth alone decides how the samples are read.
    if (key == "TUPLTYPE") {
      while (!in.at_end() && in.peek() != '\n') {
        in.advance(1);
      }
      continue;
    }
    int field = 0;
    while (field < 4 && key != kFields[field]) {
      ++field;
    }
    if (field == 4) {
      // The key runs to the next white space and may be very long in a file that is not really
      // PAM, so the message quotes at most 40 characters.
      in.fail("PAM header: unknown field " + key.substr(0, 40));
    }
    // A line break is not skipped here, so the value must stand on its keyword's line: WIDTH
    // followed by a new line fails as a bad number.
    while (!in.at_end() && (in.peek() == ' ' || in.peek() == '\t')) {
      in.advance(1);
    }
    if (!in.digits(*values[field])) {
      in.fail("bad number in the header");
    }
    have[field] = true;
  }
  for (int field = 0; field < 4; ++field) {
    if (!have[field]) {
      in.fail(std::string("PAM header: no ") + kFields[field]);
    }
  }
}

// Expects that `starts_image` has just held: two bytes are present and the second is '1' to '7'.
// On return the position is at the first byte of the raster.
Header read_header(Parser& in) {
  Header header;
  const std::uint8_t digit = in.here()[1];
  if (digit == '7') {
    header.kind = Kind::pam;
    in.advance(2);
    if (in.at_end() || !is_space(in.peek())) {
      in.fail("not a PNM or PNG file");
    }
    read_pam_header(in, header);
  } else {
    static constexpr Kind kKinds[3] = {Kind::pbm, Kind::pgm, Kind::ppm};
    // '3' gives form 2, plain PPM; '5' gives form 4, and 4 % 3 = 1 selects PGM, raw because 4 is
    // not below 3.
    const int form = digit - '1';  // 0 to 5
    header.kind = kKinds[form % 3];
    header.plain = form < 3;
    header.depth = header.kind == Kind::ppm ? 3 : 1;
    in.advance(2);
    header.width = in.header_number();
    header.height = in.header_number();
    if (header.kind != Kind::pbm) {
      header.maxval = in.header_number();
    }
    // One white-space byte (or a comment to the end of its line) ends the header.
    // At the end of the file the raster, checked below, ends early.
    if (in.at_end()) {
    } else if (in.peek() == '#') {
      in.skip_comment();
    } else if (is_space(in.peek())) {
      in.advance(1);
    } else {
      in.fail("no white space after the header");
    }
  }
  // With zero ruled out here, a row has at least one byte, and `read_raw` can divide by
  // `row_bytes`.
  if (header.width == 0 || header.height == 0) {
    in.fail(std::string(header.width == 0 ? "width" : "height") + " 0 is not valid");
  }
  // The readers collect a tuple in an array of four samples, so a greater depth must not get past
  // this point.
  if (header.depth == 0 || header.depth > 4) {
    in.fail("depth " + text(header.depth) + " is not supported");
  }
  if (header.maxval == 0 || header.maxval > 65535) {
    in.fail("maxval " + text(header.maxval) + " is not between 1 and 65535");
  }
  return header;
}

// Bytes (raw) or samples (plain) of a whole raster, refused when any count overflows.
struct RasterSize {
  std::size_t samples = 0;    // width x height x depth
  std::size_t row_bytes = 0;  // raw bytes of one row
  std::size_t bytes = 0;      // raw bytes of the raster
};

// Works out the sizes that the readers index with, after `read_header` has refused zeros.
// Dimensions are held to INT_MAX because the image stores them as int.
RasterSize raster_size(const Parser& in, const Header& h) {
  const auto too_large = [&] {
    in.fail("image size " + text(h.width) + " x " + text(h.height) + " is too large");
  };
  if (h.width > INT_MAX || h.height > INT_MAX) {
    too_large();
  }
  RasterSize size;
  const std::size_t w = h.width;
  const std::size_t sample_bytes = h.maxval > 255 ? 2 : 1;
  std::size_t pixels = 0;
  std::size_t held = 0;  // grey and opacity, two bytes each
  // Four bytes a pixel are counted even for an image without opacity, so the limit does not depend
  // on the depth. PTRDIFF_MAX bounds it because offsets into the buffers are signed.
  if (__builtin_mul_overflow(w, static_cast<std::size_t>(h.height), &pixels) ||
      __builtin_mul_overflow(pixels, std::size_t{4}, &held) || held > PTRDIFF_MAX ||
      __builtin_mul_overflow(pixels, static_cast<std::size_t>(h.depth), &size.samples)) {
    too_large();
  }
  if (h.kind == Kind::pbm) {
    // Each PBM row is padded to a whole byte: a width of 10 gives 1 + 1 = 2 bytes. In the other
    // branch `w * h.depth` cannot wrap, as its product with the height was checked above.
    size.row_bytes = w / 8 + (w % 8 != 0);
  } else if (__builtin_mul_overflow(w * h.depth, sample_bytes, &size.row_bytes)) {
    too_large();
  }
  if (__builtin_mul_overflow(size.row_bytes, static_cast<std::size_t>(h.height), &size.bytes)) {
    too_large();
  }
  return size;
}

// Takes the row counted from 0 and reports it counted from 1.
[[noreturn]] void ends_early(const Parser& in, std::size_t row, std::uint64_t height) {
  in.fail("the pixels end early at row " + std::to_string(row + 1) + " of " +
          std::to_string(height));
}

// Grey (and opacity) from one tuple of `depth` samples.
void store_tuple(GreyImage& image, std::size_t at, const unsigned* s, std::uint64_t depth) {
  // With depth 2 or 4 the last sample is opacity, and `alpha` must already have its full size;
  // `read_image` sees to that before either reader runs.
  switch (depth) {
    case 1:
      image.set(at, s[0]);
      break;
    case 2:
      image.set(at, s[0]);
      image.alpha[at] = static_cast<std::uint16_t>(s[1]);
      break;
    case 3:
      image.set(at, luminance(s[0], s[1], s[2]));
      break;
    default:
      image.set(at, luminance(s[0], s[1], s[2]));
      image.alpha[at] = static_cast<std::uint16_t>(s[3]);
      break;
  }
}

void read_raw(Parser& in, const Header& h, const RasterSize& size, GreyImage* image) {
  // One test of the whole raster covers every row read below. The quotient is the number of
  // complete rows: with 7 bytes left and 3 a row it is 2, so the message names row 3.
  if (in.remaining() < size.bytes) {
    ends_early(in, in.remaining() / size.row_bytes, h.height);
  }
  // No image means the raster is only passed over; its samples go unchecked.
  if (image == nullptr) {
    in.advance(size.bytes);
    return;
  }
  const std::size_t w = h.width;
  const bool wide = h.maxval > 255;
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t* row = in.here() + y * size.row_bytes;
    std::size_t at = y * w;
    if (h.kind == Kind::pbm) {
      for (std::size_t x = 0; x < w; ++x) {
        // The leftmost pixel is the highest bit: x = 9 is bit 6 of the second byte. A set bit is
        // black in PBM, so it becomes grey 0 and a clear bit becomes 1, which is white at maxval
        // 1.
        const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
        image->grey8[at + x] = black ? 0 : 1;
      }
      continue;
    }
    if (h.depth == 1 && !wide) {
      // 8-bit grey is the image's own layout: the row as it is, then its samples checked.
      std::copy_n(row, w, image->grey8.begin() + static_cast<std::ptrdiff_t>(at));
      // A byte cannot exceed 255, so the search is needed only for a smaller maxval. The row is
      // already copied by then, but a failure throws and the image is lost with it.
      if (h.maxval < 255) {
        const std::uint8_t* const above =
            std::find_if(row, row + w, [&](std::uint8_t v) { return v > h.maxval; });
        if (above != row + w) {
          in.fail("sample " + std::to_string(*above) + " above maxval " + std::to_string(h.maxval) +
                  " at row " + std::to_string(y + 1));
        }
      }
      continue;
    }
    for (std::size_t x = 0; x < w; ++x, ++at) {
      unsigned s[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < h.depth; ++k) {
        // Two-byte samples have their high byte first: 0x01, 0x2c is 300. `row` moves on sample by
        // sample, and the next turn of the outer loop computes it afresh.
        s[k] = wide ? (unsigned{row[0]} << 8 | row[1]) : row[0];
        row += wide ? 2 : 1;
        if (s[k] > h.maxval) {
          in.fail("sample " + std::to_string(s[k]) + " above maxval " + std::to_string(h.maxval) +
                  " at row " + std::to_string(y + 1));
        }
      }
      store_tuple(*image, at, s, h.depth);
    }
  }
  in.advance(size.bytes);
}

// The length of a plain raster is known only by reading it, so all samples are parsed and checked
// even when `image` is null and nothing is stored.
void read_plain(Parser& in, const Header& h, GreyImage* image) {
  const std::size_t w = h.width;
  for (std::size_t y = 0; y < h.height; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      unsigned s[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < h.depth; ++k) {
        in.skip_space_and_comments();
        if (in.at_end()) {
          ends_early(in, y, h.height);
        }
        if (h.kind == Kind::pbm) {
          // Plain PBM samples are single characters, with or without space between them.
          const std::uint8_t c = in.peek();
          if (c != '0' && c != '1') {
            in.fail("bad plain sample at row " + std::to_string(y + 1));
          }
          in.advance(1);
          // Inverted as in the raw form: '1' is black, grey 0. The text 0110 is four samples,
          // where the other plain kinds would read one number.
          s[0] = c == '0' ? 1 : 0;
          continue;
        }
        std::uint64_t value = 0;
        if (!in.digits(value)) {
          in.fail("bad plain sample at row " + std::to_string(y + 1));
        }
        // A saturated value is far above 65535, so it is caught here before the cast to unsigned
        // could cut it down.
        if (value > h.maxval) {
          in.fail("sample " + text(value) + " above maxval " + std::to_string(h.maxval) +
                  " at row " + std::to_string(y + 1));
        }
        s[k] = static_cast<unsigned>(value);
      }
      if (image != nullptr) {
        store_tuple(*image, y * w + x, s, h.depth);
      }
    }
  }
}

// Reads the image at the parser's position; without `keep` it is only passed over.
GreyImage read_image(Parser& in, bool keep, const ReadOptions& options, const std::string& name) {
  const Header h = read_header(in);
  const RasterSize size = raster_size(in, h);
  // The caller's limit concerns the image that is returned; one that is passed over takes no
  // memory for its pixels.
  if (keep) {
    check_pixel_limit(options, h.width, h.height, name);
  }
  GreyImage image;
  // A raster that the rest of the file cannot hold is refused before memory is taken for it:
  // a raw one needs its bytes, a plain one at least a byte a sample.
  const bool fits = h.plain ? in.remaining() >= size.samples : in.remaining() >= size.bytes;
  if (keep && fits) {
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.maxval = static_cast<unsigned>(h.maxval);
    image.allocate();
    if (h.depth == 2 || h.depth == 4) {
      image.alpha.resize(image.pixels());
    }
  }
  // When the raster does not fit, the reader still runs, without a target: it is bound to run out
  // of data or meet a bad sample, and its error names the row. So a kept image is not returned
  // unfilled.
  GreyImage* const target = keep && fits ? &image : nullptr;
  if (h.plain) {
    read_plain(in, h, target);
  } else {
    read_raw(in, h, size, target);
  }
  return image;
}

bool starts_image(const Parser& in) noexcept {
  return in.remaining() >= 2 && in.here()[0] == 'P' && in.here()[1] >= '1' && in.here()[1] <= '7';
}

}  // namespace

// Describes raw rows that can be used where they lie: PBM, and PGM of one byte a sample. Other
// kinds give nullopt, while a faulty P4 or P5 header throws. Only the header is read; whether all
// the rows are present is not tested here.
std::optional<RawLayout> raw_layout(std::span<const std::uint8_t> bytes, const std::string& name) {
  Parser in(bytes, name);
  if (!starts_image(in) || (in.here()[1] != '4' && in.here()[1] != '5')) {
    return std::nullopt;
  }
  const Header h = read_header(in);
  if (h.maxval > 255) {
    return std::nullopt;
  }
  const RasterSize size = raster_size(in, h);
  RawLayout layout;
  layout.pbm = h.kind == Kind::pbm;
  layout.width = static_cast<int>(h.width);
  layout.height = static_cast<int>(h.height);
  layout.maxval = static_cast<unsigned>(h.maxval);
  // `read_header` has consumed the byte or comment that ends the header, so this is where row 0
  // starts.
  layout.offset = in.pos();
  layout.row_bytes = size.row_bytes;
  return layout;
}

int count_pnm_images(std::span<const std::uint8_t> bytes, const std::string& name) {
  Parser in(bytes, name);
  if (!starts_image(in)) {
    in.fail(bytes.empty() ? "the file is empty" : "not a PNM or PNG file");
  }
  // Default options are enough, since a passed-over image consults none of them.
  const ReadOptions options;
  for (int held = 1;; ++held) {
    try {
      read_image(in, false, options, name);
    } catch (const Error&) {
      return held;  // a damaged image counts: reading it tells what is wrong with it
    }
    in.skip_space();
    // Whatever follows that does not look like a header ends the count without an error.
    if (!starts_image(in)) {
      return held;
    }
  }
}

// The index counts from 0. Images carry no directory, so each one before it must be walked
// through, and an error in an earlier image is thrown before the wanted one is reached. A negative
// index matches nothing and ends as not found.
GreyImage decode_pnm(std::span<const std::uint8_t> bytes, const std::string& name,
                     const ReadOptions& options) {
  const int index = options.index;
  Parser in(bytes, name);
  if (!starts_image(in)) {
    in.fail(bytes.empty() ? "the file is empty" : "not a PNM or PNG file");
  }
  for (int held = 0;; ++held) {
    if (held == index) {
      return read_image(in, true, options, name);
    }
    read_image(in, false, options, name);
    // Images follow one another, a plain one perhaps with white space after its last sample.
    in.skip_space();
    if (!starts_image(in)) {
      in.fail("image " + std::to_string(index) + " not found: the file holds " +
              std::to_string(held + 1));
    }
  }
}

}  // namespace binimg::detail
