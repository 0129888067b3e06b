// warp IMAGE ANGLE: OpenCV's side of the rotator row. Turns the image about its centre (column
// width/2, row height/2) by ANGLE degrees clockwise as displayed, with cv::warpAffine and
// nearest-neighbour sampling, outside black, at the input's size, and writes image_cv.pgm.
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: warp IMAGE ANGLE\n");
    return 2;
  }
  const cv::Mat image = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
  if (image.empty()) {
    std::printf("cannot read %s\n", argv[1]);
    return 1;
  }
  // OpenCV's positive angle turns counter-clockwise on screen.
  const cv::Point2f centre(static_cast<float>(image.cols / 2), static_cast<float>(image.rows / 2));
  const cv::Mat turn = cv::getRotationMatrix2D(centre, -std::strtod(argv[2], nullptr), 1.0);
  cv::Mat turned;
  cv::warpAffine(image, turned, turn, image.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                 cv::Scalar(0));
  return cv::imwrite("image_cv.pgm", turned) ? 0 : 1;
}
