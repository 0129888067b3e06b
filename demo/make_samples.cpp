// Writes the demo's sample images into a folder: binary shapes and strokes, regions with specks,
// line segments with noise, and a grey page as a scanner would give it (dark ink on uneven light
// paper), as PNG where the library reads PNG. Deterministic, so every demo run sees the same
// pictures.
#include <binimg/image.h>
#include <binimg/image_file.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Image {
  int width, height;
  std::vector<unsigned char> pixels;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0) {}
  void set(int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
      pixels[static_cast<std::size_t>(y * width + x)] = 255;
    }
  }
  void box(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        set(x, y);
      }
    }
  }
  void disc(int cx, int cy, double outer, double inner = -1) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d <= outer && d > inner) {
          set(x, y);
        }
      }
    }
  }
  // A stroke from (x0, y0) to (x1, y1), `thick` pixels across.
  void stroke(double x0, double y0, double x1, double y1, double thick) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length);
        if (t < 0 || t > 1) {
          continue;
        }
        const double d = std::hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0)));
        if (d <= thick / 2) {
          set(x, y);
        }
      }
    }
  }
  bool save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n# demo sample\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
  }
};

Image shapes() {
  Image image(320, 240);
  image.box(20, 20, 100, 80);
  image.disc(170, 55, 38);
  image.disc(265, 55, 38, 26);
  const double thickness[] = {1, 2, 3, 5, 8};
  for (int i = 0; i < 5; ++i) {
    const double y = 120 + i * 22;
    image.stroke(20, y, 140, y, thickness[i]);
    image.stroke(170 + i * 28, 120, 190 + i * 28, 225, thickness[i]);
  }
  return image;
}

Image regions() {
  Image image(320, 240);
  image.disc(60, 60, 40);
  image.box(150, 20, 300, 70);
  image.disc(240, 170, 50, 30);
  image.stroke(20, 200, 140, 130, 9);
  std::mt19937 random(20261221);
  for (int i = 0; i < 60; ++i) {
    const int x = static_cast<int>(random() % 320), y = static_cast<int>(random() % 240);
    // One draw a statement: the order of a call's arguments is the compiler's.
    const int height = 1 + static_cast<int>(random() % 2);
    const int width = 1 + static_cast<int>(random() % 2);
    image.box(x, y, x + width, y + height);
  }
  return image;
}

Image lines() {
  Image image(256, 256);
  image.stroke(20, 40, 230, 60, 1.5);
  image.stroke(40, 230, 200, 30, 1.5);
  image.stroke(128, 10, 128, 240, 1.5);
  image.stroke(10, 200, 245, 200, 1.5);
  std::mt19937 random(7);
  for (int i = 0; i < 80; ++i) {
    const int y = static_cast<int>(random() % 256);
    const int x = static_cast<int>(random() % 256);
    image.set(x, y);
  }
  return image;
}

// A root system: a taproot from the top that forks again and again, each fork thinner, with
// short hairs along the roots and bulges where they fork (the thick places whose skeletons grow
// spurs). The random numbers are mt19937's own, which the standard fixes, turned into doubles
// here, so every build draws the same roots.
class Roots {
 public:
  Roots() : image_(480, 360), random_(2024) {}

  Image draw() {
    root(240, 6, kPi / 2, 105, 16, 0);
    return image_;
  }

 private:
  static constexpr double kPi = 3.14159265358979323846;

  double uniform() { return static_cast<double>(random_()) / 4294967296.0; }

  void blob(double cx, double cy, double radius) {
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y) {
      for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
        if (std::hypot(x - cx, y - cy) <= radius) {
          image_.set(x, y);
        }
      }
    }
  }

  // A root from (x, y) heading `angle` (0 is to the right, pi/2 down), `length` pixels long and
  // `thick` across at its start, narrowing to two thirds; then two or three roots from its tip.
  void root(double x, double y, double angle, double length, double thick, int depth) {
    const int steps = static_cast<int>(length);
    for (int i = 0; i < steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      blob(x, y, std::max(0.6, thick * (1 - t / 3) / 2));
      angle += (uniform() - 0.5) * 0.12;
      // Gravity pulls the heading back towards straight down.
      angle += (kPi / 2 - angle) * 0.006;
      x += std::cos(angle);
      y += std::sin(angle);
      if (depth >= 1 && uniform() < 0.015) {
        const double side = uniform() < 0.5 ? -1 : 1;
        const double turn = 0.9 + 0.6 * uniform();
        hair(x, y, angle + side * turn);
      }
    }
    if (depth == 4 || thick < 1.5) {
      return;
    }
    blob(x, y, thick * 0.55);  // a bulge where the root forks
    const int forks = uniform() < 0.3 ? 3 : 2;
    for (int k = 0; k < forks; ++k) {
      const double spread = forks == 3 ? (k - 1) * 0.85 : (k == 0 ? -0.65 : 0.65);
      const double scale = 0.65 + 0.2 * uniform();
      const double bend = (uniform() - 0.5) * 0.3;
      root(x, y, angle + spread + bend, length * scale, thick * 0.62, depth + 1);
    }
  }

  // A root hair: a short line two pixels across.
  void hair(double x, double y, double angle) {
    const int steps = 5 + static_cast<int>(uniform() * 10);
    for (int i = 0; i < steps; ++i) {
      blob(x, y, 1.0);
      x += std::cos(angle);
      y += std::sin(angle);
    }
  }

  Image image_;
  std::mt19937 random_;
};

// The page's ink: ruled lines, letter-like strokes, rings and blots, specks of dust.
Image page_ink(std::mt19937& random) {
  Image ink(480, 320);
  ink.stroke(30, 70, 450, 74, 2);  // the ruled lines
  ink.stroke(30, 150, 450, 154, 2);
  ink.stroke(30, 230, 450, 234, 2);
  // Letter-like shapes on the first line: an A, an H, an O, an L, a T.
  ink.stroke(40, 62, 55, 20, 5);
  ink.stroke(55, 20, 70, 62, 5);
  ink.stroke(46, 46, 64, 46, 4);
  ink.stroke(90, 20, 90, 62, 5);
  ink.stroke(120, 20, 120, 62, 5);
  ink.stroke(90, 41, 120, 41, 4);
  ink.disc(160, 41, 21, 15);
  ink.stroke(200, 20, 200, 62, 5);
  ink.stroke(200, 62, 225, 62, 5);
  ink.stroke(240, 20, 275, 20, 5);
  ink.stroke(257, 20, 257, 62, 5);
  // A hand-written wave on the second line, in short strokes.
  for (int i = 0; i < 36; ++i) {
    const double x0 = 40 + i * 10, x1 = x0 + 10;
    ink.stroke(x0, 115 + 18 * std::sin(x0 / 19), x1, 115 + 18 * std::sin(x1 / 19), 4);
  }
  // Blots and rings on the third line, and a few specks of dust anywhere.
  ink.disc(70, 195, 22);
  ink.disc(150, 200, 14);
  ink.disc(240, 190, 26, 18);
  ink.box(300, 175, 360, 215);
  ink.disc(410, 195, 18);
  for (int i = 0; i < 40; ++i) {
    const int x = static_cast<int>(random() % 480), y = static_cast<int>(random() % 320);
    ink.box(x, y, x + 1 + static_cast<int>(random() % 2), y + 1);
  }
  ink.stroke(60, 270, 420, 300, 3);  // a last slanted stroke
  return ink;
}

// Dark ink on light paper that darkens towards one corner, with grain; the ink is uneven too.
binimg::Image page() {
  std::mt19937 random(20261221);
  const Image ink = page_ink(random);
  std::normal_distribution<double> grain(0, 9);
  binimg::Image grey(480, 320);
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 480; ++x) {
      const double paper = 228 - 0.06 * x - 0.05 * y + 6 * std::sin(x / 53.0 + y / 71.0);
      const bool inked = ink.pixels[static_cast<std::size_t>(y * 480 + x)] != 0;
      const double value = (inked ? 55 + 0.1 * (paper - 200) : paper) + grain(random);
      grey[y][x] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  return grey;
}

// The same ink on a page lit from the left, as a phone photographs it under a lamp: the paper
// falls from 235 to 75 across the page, so the ink on the left is lighter than the paper on the
// right and no single threshold separates them.
binimg::Image uneven_page() {
  std::mt19937 random(20261221);
  const Image ink = page_ink(random);
  std::normal_distribution<double> grain(0, 5);
  binimg::Image grey(480, 320);
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 480; ++x) {
      const double light = 1 - 0.68 * std::pow(x / 479.0, 1.3) - 0.05 * y / 319.0;
      const bool inked = ink.pixels[static_cast<std::size_t>(y * 480 + x)] != 0;
      const double value = (inked ? 95 : 240) * light + grain(random);
      grey[y][x] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  return grey;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const bool ok = shapes().save(folder + "/shapes.pgm") &&
                  regions().save(folder + "/regions.pgm") && lines().save(folder + "/lines.pgm") &&
                  Roots().draw().save(folder + "/roots.pgm");
  // The page is PNG where the library reads PNG, a grey PGM where it does not.
  try {
    const bool png = binimg::png_supported();
    binimg::write_image_file(folder + (png ? "/page.png" : "/page.pgm"), page(),
                             png ? binimg::ImageFormat::png : binimg::ImageFormat::pgm);
    binimg::write_image_file(folder + (png ? "/scan.png" : "/scan.pgm"), uneven_page(),
                             png ? binimg::ImageFormat::png : binimg::ImageFormat::pgm);
  } catch (const binimg::Error& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
  if (!ok) {
    std::printf("cannot write the samples into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
