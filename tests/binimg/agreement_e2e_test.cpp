// binimg thin, label and rotate against skeletonize, labeler and rotator: on the same binary
// images, the same output files byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Binary pictures of several sizes and densities, and a few shapes with lines and holes.
std::vector<std::string> pictures() {
  std::vector<std::string> files;
  std::mt19937 random(99);
  for (int i = 0; i < 24; ++i) {
    const int width = 1 + static_cast<int>(random() % 48);
    const int height = 1 + static_cast<int>(random() % 40);
    const unsigned density = 1 + random() % 9;  // in tenths
    std::string pixels(static_cast<std::size_t>(width * height), '\0');
    for (char& p : pixels) {
      p = random() % 10 < density ? '\xff' : '\0';
    }
    files.push_back(e2e::pgm(width, height, pixels));
  }
  files.push_back(e2e::pgm_rows({"0000000000", "0111111110", "0111111110", "0110000110",
                                 "0111111110", "0111111110", "0000000000"}));
  files.push_back(e2e::pgm_rows({"1111111111111", "1111111111111", "1111111111111"}));
  files.push_back(e2e::pgm_rows(
      {"1000000001", "0100000010", "0011111100", "0011111100", "0100000010", "1000000001"}));
  return files;
}

// The program in one folder and binimg in another, on the same picture: the same output bytes.
void agree(const std::string& picture, const std::string& program,
           const std::vector<std::string>& program_args, const std::string& program_output,
           const std::vector<std::string>& binimg_args) {
  const e2e::Scratch own;
  const e2e::Scratch ours;
  own.write("in.pgm", picture);
  ours.write("in.pgm", picture);
  const e2e::Result expected = e2e::run(program, program_args, "", own.path());
  ASSERT_EQ(expected.status, 0);
  std::vector<std::string> args = binimg_args;
  args.insert(args.end(), {"in.pgm", "-o", "out.pgm"});
  const e2e::Result got = e2e::run("binimg", args, "", ours.path());
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(ours.read("out.pgm") == own.read(program_output));
}

TEST(BinimgAgreement, ThinIsSkeletonize) {
  for (const std::string& picture : pictures()) {
    agree(picture, "skeletonize", {"in.pgm"}, "Thinning.pgm", {"thin"});
  }
}

TEST(BinimgAgreement, LabelIsLabeler) {
  for (const std::string& picture : pictures()) {
    agree(picture, "labeler", {"in.pgm"}, "Labeling.pgm", {"label"});
  }
}

TEST(BinimgAgreement, RotateIsRotator) {
  const std::vector<std::string> pictures_ = pictures();
  for (const char* angle : {"30", "-90", "45", "180", "7.5", "0", "-361"}) {
    for (std::size_t i = 0; i < pictures_.size(); i += 3) {
      SCOPED_TRACE(angle);
      agree(pictures_[i], "rotator", {"in.pgm", angle}, "image.pgm",
            {"rotate", std::string("--angle=") + angle});
    }
  }
}

}  // namespace
