// components IMAGE: OpenCV's side of the labeler row. Labels the white regions with
// cv::connectedComponentsWithStats (8-connectivity), ranks them by area, keeps those at or above
// the size just before the largest relative drop, and writes them white on black to
// Labeling_cv.pgm.
#include <algorithm>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: components IMAGE\n");
    return 2;
  }
  const cv::Mat image = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
  if (image.empty()) {
    std::printf("cannot read %s\n", argv[1]);
    return 1;
  }
  cv::Mat labels, stats, centroids;
  const int count =
      cv::connectedComponentsWithStats(image == 255, labels, stats, centroids, 8, CV_32S);
  std::vector<int> areas;
  for (int label = 1; label < count; ++label) {
    areas.push_back(stats.at<int>(label, cv::CC_STAT_AREA));
  }
  std::sort(areas.begin(), areas.end(), std::greater<>());
  int threshold = 0;
  float largest_drop = 0;
  for (std::size_t i = 0; i + 1 < areas.size(); ++i) {
    const float drop = static_cast<float>(areas[i] - areas[i + 1]) / static_cast<float>(areas[i]);
    if (drop > largest_drop) {
      largest_drop = drop;
      threshold = areas[i];
    }
  }
  std::vector<unsigned char> keep(static_cast<std::size_t>(count), 0);
  for (int label = 1; label < count; ++label) {
    keep[static_cast<std::size_t>(label)] =
        stats.at<int>(label, cv::CC_STAT_AREA) >= threshold ? 255 : 0;
  }
  cv::Mat kept(image.size(), CV_8U);
  for (int row = 0; row < labels.rows; ++row) {
    const int* from = labels.ptr<int>(row);
    unsigned char* to = kept.ptr<unsigned char>(row);
    for (int col = 0; col < labels.cols; ++col) {
      to[col] = keep[static_cast<std::size_t>(from[col])];
    }
  }
  std::printf("%d regions, %d kept from %d pixels\n", count - 1,
              static_cast<int>(std::count_if(areas.begin(), areas.end(),
                                             [&](int area) { return area >= threshold; })),
              threshold);
  return cv::imwrite("Labeling_cv.pgm", kept) ? 0 : 1;
}
