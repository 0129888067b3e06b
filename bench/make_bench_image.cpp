// make_bench_image KIND WIDTH HEIGHT FILE: real-looking binary content at any size for the
// benchmarks. KIND is blobs (filled discs of varied size), discs (large filled discs), strokes
// (thick and thin curves), lines (straight segments), combs (many regions with jagged upper
// edges), white or black.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Canvas {
  int width, height;
  std::vector<unsigned char> pixels;
  void set(long x, long y) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
      pixels[static_cast<std::size_t>(y) * width + x] = 255;
    }
  }
  void disc(double cx, double cy, double radius) {
    for (long y = std::lround(cy - radius); y <= std::lround(cy + radius); ++y) {
      const double half = std::sqrt(std::max(0.0, radius * radius - (y - cy) * (y - cy)));
      for (long x = std::lround(cx - half); x <= std::lround(cx + half); ++x) {
        set(x, y);
      }
    }
  }
  void segment(double x0, double y0, double x1, double y1, double radius) {
    const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0)) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      if (radius < 1) {
        set(std::lround(x0 + t * (x1 - x0)), std::lround(y0 + t * (y1 - y0)));
      } else {
        disc(x0 + t * (x1 - x0), y0 + t * (y1 - y0), radius);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::printf("usage: make_bench_image KIND WIDTH HEIGHT FILE\n");
    return 2;
  }
  const std::string kind = argv[1];
  Canvas canvas{std::atoi(argv[2]), std::atoi(argv[3]), {}};
  if (canvas.width <= 0 || canvas.height <= 0 || canvas.width > 8192 || canvas.height > 8192) {
    std::printf("sizes from 1 to 8192\n");
    return 2;
  }
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 0);
  std::mt19937 random(12345);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const double scale = std::min(canvas.width, canvas.height);
  if (kind == "white") {
    canvas.pixels.assign(canvas.pixels.size(), 255);
  } else if (kind == "blobs") {
    // About 2000 regions on a 2048x2048 image, in proportion elsewhere.
    const int count = static_cast<int>(2000.0 * canvas.width * canvas.height / (2048.0 * 2048));
    for (int i = 0; i < std::max(count, 4); ++i) {
      // One draw a statement: the order of function arguments is unspecified.
      const double x = uniform(0, canvas.width), y = uniform(0, canvas.height);
      canvas.disc(x, y, uniform(1, 12) * scale / 2048 + 1);
    }
  } else if (kind == "discs") {
    // Filled discs over about a quarter of the area.
    for (int i = 0; i < 12; ++i) {
      const double x = uniform(0, canvas.width), y = uniform(0, canvas.height);
      canvas.disc(x, y, uniform(0.05, 0.15) * scale);
    }
  } else if (kind == "strokes") {
    for (int i = 0; i < 40; ++i) {
      double x = uniform(0, canvas.width), y = uniform(0, canvas.height), angle = uniform(0, 6.3);
      const double radius = uniform(0, 6) * scale / 1024;
      for (int step = 0; step < 40; ++step) {
        const double nx = x + std::cos(angle) * scale / 60, ny = y + std::sin(angle) * scale / 60;
        canvas.segment(x, y, nx, ny, radius);
        x = nx;
        y = ny;
        angle += uniform(-0.3, 0.3);
      }
    }
  } else if (kind == "lines") {
    for (int i = 0; i < 12; ++i) {
      const double x0 = uniform(0, canvas.width), y0 = uniform(0, canvas.height);
      const double x1 = uniform(0, canvas.width), y1 = uniform(0, canvas.height);
      canvas.segment(x0, y0, x1, y1, 0);
    }
  } else if (kind == "combs") {
    // Combs with their teeth up, one in each cell of a grid: teeth one pixel wide with gaps of one
    // and tops at random heights, on a spine. Each tooth starts a region of its own in a raster
    // scan until the spine joins them, so about 1900 regions on a 2048x2048 image carry tens of
    // thousands of such starts.
    const int cell = std::max(12, static_cast<int>(46 * scale / 2048));
    for (int top = 0; top + cell <= canvas.height; top += cell) {
      for (int left = 0; left + cell <= canvas.width; left += cell) {
        const int width = static_cast<int>(uniform(cell / 2, cell - 3));
        const int spine = static_cast<int>(uniform(2, 5));
        const int x0 = left + 1 + static_cast<int>(uniform(0, cell - 2 - width));
        const int bottom = top + cell - 2;
        for (int x = x0; x < x0 + width; ++x) {
          const int height = x % 2 == 0 ? static_cast<int>(uniform(spine + 1, cell - 3)) : spine;
          for (int y = bottom - height; y < bottom; ++y) {
            canvas.set(x, y);
          }
        }
      }
    }
  } else if (kind != "black") {
    std::printf("unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::ofstream out(argv[4], std::ios::binary);
  out << "P5\n" << canvas.width << ' ' << canvas.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(canvas.pixels.data()),
            static_cast<std::streamsize>(canvas.pixels.size()));
  return out ? 0 : 1;
}
