// Makes a small image with the binimg library and prints what it holds.
#include <binimg/image.h>

#include <cstdio>

int main() {
  binimg::Image image(8, 4);
  for (int x = 0; x < image.width(); x += 2)
    image[x % image.height()][x] = binimg::kForeground;
  int white = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      white += image[y][x] == binimg::kForeground;
  std::printf("%d x %d image, %d white pixels\n", image.width(), image.height(), white);
}
