// thinning IMAGE: OpenCV's side of the skeletonize row. Thins the white regions with
// cv::ximgproc::thinning (Zhang-Suen, its default) and writes Thinning_cv.pgm.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/ximgproc.hpp>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: thinning IMAGE\n");
    return 2;
  }
  const cv::Mat image = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
  if (image.empty()) {
    std::printf("cannot read %s\n", argv[1]);
    return 1;
  }
  cv::Mat thinned;
  // Only 255 is foreground, as in skeletonize.
  cv::ximgproc::thinning(image == 255, thinned, cv::ximgproc::THINNING_ZHANGSUEN);
  return cv::imwrite("Thinning_cv.pgm", thinned) ? 0 : 1;
}
