// labeler's steps in their plain quadratic form: linear searches of the pair list for duplicates
// and for every walk step, a search of the image per label for the count, a search of the ranking
// per pixel for the painting and an exchange sort. Slow, but each step reads as the rule it
// follows, so the fast program is held against it on random images.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binimg/image.h"

namespace reference {

// The time line with its value masked.
inline const std::string kTimeLine = "~~~~~~~~~~~~time=T~~~~~~~~~~~~~~\n";

struct Run {
  int cnt = 0;
  std::vector<int> provisional;            // width x height labels after the first pass
  std::vector<std::int64_t> lab_num;       // pixel count of each provisional label 0..cnt
  std::vector<std::pair<int, int>> pairs;  // in the order recorded
  std::vector<int> rep;                    // representative of each label 0..cnt
  std::vector<int> labels;                 // final labels, width x height
  // Console from the labeling's opening line to the count line, the time line as kTimeLine;
  // when a guard stops the run it ends with the guard's message.
  std::string console;
  int status = 0;
  std::string image;  // the pixels of "Labeling.pgm" when status is 0
};

// Runs the whole job on an image of at most 2048 x 2048.
Run label(binimg::ConstImageView image);
// The same on pixel bytes, row by row.
Run label(int width, int height, const std::string& pixels);

// One region of a final label image, found by looking at every pixel for every label.
struct RegionRecord {
  int label = 0;
  std::int64_t area = 0;
  int x = 0, y = 0, width = 0, height = 0;  // bounding box
  double centroid_x = 0.0, centroid_y = 0.0;
};
// The regions of labels 1..max of a width x height label image, row by row.
std::vector<RegionRecord> regions(const std::vector<int>& labels, int width, int height);

}  // namespace reference
