// Reads a black-and-white picture, thins it and counts its regions with the binimg library.
#include <binimg/image_file.h>
#include <binimg/label.h>
#include <binimg/thin.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skeleton IMAGE OUTPUT.png\n");
    return 2;
  }
  try {
    const binimg::Image image = binimg::read_binary(argv[1]);  // any PNM, PNG, TIFF or JPEG
    const binimg::Image skeleton = binimg::thin(image);
    const binimg::LabelResult regions = binimg::label(image);
    const auto format = binimg::format_for_path(argv[2]).value_or(binimg::ImageFormat::pgm);
    binimg::write_image_file(argv[2], skeleton, format);  // whole or not at all
    std::printf("%zu regions, %d kept; skeleton in %s\n", regions.regions.size(),
                regions.kept_count, argv[2]);
  } catch (const std::exception& e) {  // a bad file, or memory that cannot be had
    std::fprintf(stderr, "skeleton: %s\n", e.what());
    return 1;
  }
}
