// Writes the demo's sample images into a folder: binary shapes and strokes, regions with specks,
// and line segments with noise. Deterministic, so every demo run sees the same pictures.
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
    image.box(x, y, x + 1 + static_cast<int>(random() % 2), y + 1 + static_cast<int>(random() % 2));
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
    image.set(static_cast<int>(random() % 256), static_cast<int>(random() % 256));
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const bool ok = shapes().save(folder + "/shapes.pgm") &&
                  regions().save(folder + "/regions.pgm") && lines().save(folder + "/lines.pgm");
  if (!ok) {
    std::printf("cannot write the samples into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
