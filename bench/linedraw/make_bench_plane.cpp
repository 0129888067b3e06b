// make_bench_plane PEAKS DRAWN FILE: a 360 x 720 theta-rho plane for linedraw's benchmarks, with
// PEAKS cells above 10 votes (listed and drawn) and DRAWN further cells of exactly 10 (drawn
// only), spread evenly over the plane in scan order. PEAKS + DRAWN is at most 259200.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  constexpr long kCells = 360L * 720;
  if (argc != 4) {
    std::printf("usage: make_bench_plane PEAKS DRAWN FILE\n");
    return 2;
  }
  const long peaks = std::atol(argv[1]);
  const long drawn = std::atol(argv[2]);
  if (peaks < 0 || drawn < 0 || peaks + drawn > kCells) {
    std::printf("PEAKS + DRAWN from 0 to %ld\n", kCells);
    return 2;
  }
  std::vector<unsigned char> plane(static_cast<std::size_t>(kCells), 0);
  const long total = peaks + drawn;
  for (long i = 0; i < total; ++i) {
    // Every (kCells / total)-th cell; peaks and drawn cells alternate in proportion.
    const long cell = i * kCells / total;
    const bool peak = i * peaks / total != (i + 1) * peaks / total;
    plane[static_cast<std::size_t>(cell)] = peak ? static_cast<unsigned char>(11 + i % 245) : 10;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << "P5\n360 720\n255\n";
  out.write(reinterpret_cast<const char*>(plane.data()), static_cast<std::streamsize>(kCells));
  return out ? 0 : 1;
}
