// rotator end to end: whole transcripts, exit statuses and "image.pgm" byte for byte. The
// expected images are worked out by hand from the mapping and the two filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "e2e.h"
#include "transcripts.h"

namespace {

using e2e::Case;

// What the angle prints: "THITA = %f", the cosine and sine ("%lf") and "thita = %2.1f".
struct Angle {
  std::string thita, cos, sin, short_thita;
};
const Angle k0{"0.000000", "1.000000", "0.000000", "0.0"};
const Angle k90{"90.000000", "0.000000", "1.000000", "90.0"};
const Angle kMinus90{"-90.000000", "0.000000", "-1.000000", "-90.0"};
const Angle k45{"45.000000", "0.707107", "0.707107", "45.0"};
const Angle k30{"30.000000", "0.866025", "0.500000", "30.0"};

// The sign of the not-a-number cosine and sine of a non-finite angle is the maths library's own
// (x86 gives -nan for an infinite argument), so those two texts come from it.
std::string lf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}
Angle non_finite(double thita, const std::string& text) {
  volatile double value = thita;  // computed at run time, as the program does
  const double rad = (value / 180.0) * 3.141592653589;
  return {text, lf(std::cos(rad)), lf(std::sin(rad)), text};
}

std::string echo(const std::string& given, const std::string& kept) {
  return "load_file_name=" + kept + "," + given + "=argv[1]\n";
}

// From "THITA = " to the end of the writer's lines.
std::string after_angle(const Angle& a, int width, int height) {
  return "THITA = " + a.thita + "\n\n Filtering :\n _CosThita = " + a.cos +
         " _SinThita = " + a.sin + " \nM = 1.0, thita = " + a.short_thita + "\n" +
         e2e::write_lines_rotator(width, height);
}

int width_of(std::initializer_list<std::string_view> rows) {
  return static_cast<int>(rows.begin()->size());
}
int height_of(std::initializer_list<std::string_view> rows) {
  return static_cast<int>(rows.size());
}

// A complete run on in.pgm with the angle as the second argument.
Case rotate(std::string name, const std::string& angle, const Angle& a,
            std::initializer_list<std::string_view> in,
            std::initializer_list<std::string_view> out) {
  const int w = width_of(in), h = height_of(in);
  return Case{.name = std::move(name),
              .args = {"in.pgm", angle},
              .inputs = {{"in.pgm", e2e::pgm_rows(in)}},
              .out = echo("in.pgm", "in.pgm") + e2e::read_lines_rotator("in.pgm", w, h) +
                     "thita=" + angle.substr(0, 25) + "\n" + after_angle(a, w, h),
              .outputs = {{"image.pgm", e2e::pgm_rows(out)}}};
}

TEST(Rotator, ZeroDegreesKeepsTheInteriorAndFilters) {
  // Border pixels are not mapped; (3,5) has no white neighbour; (3,2) has eight; the grey
  // (4,4) writes nothing and its three white neighbours do not fill it.
  e2e::check("rotator",
             rotate("0 degrees", "0", k0,
                    {"1000001", "0000000", "0111000", "0101010", "0111g00", "0000000", "1111111"},
                    {"0000000", "0000000", "0111000", "0111000", "0111000", "0000000", "0000000"}));
}

TEST(Rotator, NinetyDegreesTruncatesTheNearWholeNumbers) {
  // With the shortened pi, cos is about +4e-13 and sin exactly 1, so a source whose rotated
  // offset comes out just short of a whole number truncates one pixel nearer the centre: eight
  // interior targets stay unreached, and four of them are filled again.
  const Case cases[] = {
      rotate("all white", "90", k90,
             {"1111111", "1111111", "1111111", "1111111", "1111111", "1111111", "1111111"},
             {"0000000", "0011100", "0111110", "0111110", "0111110", "0011100", "0000000"}),
      // (1,3) and (1,4) both reach (3,5); (1,5) and (2,5) reach (4,5) and (4,4) alone.
      rotate("collision: column 4 black wins", "90", k90,
             {"0000000", "0001010", "0000010", "0000000", "0000000", "0000000", "0000000"},
             {"0000000", "0000000", "0000000", "0000000", "0000110", "0000000", "0000000"}),
      rotate("collision: column 4 white wins", "90", k90,
             {"0000000", "0000110", "0000010", "0000000", "0000000", "0000000", "0000000"},
             {"0000000", "0000000", "0000000", "0000010", "0000110", "0000000", "0000000"}),
      rotate("collision: a grey column 4 writes nothing", "90", k90,
             {"0000000", "0001g10", "0000010", "0000000", "0000000", "0000000", "0000000"},
             {"0000000", "0000000", "0000000", "0000010", "0000110", "0000000", "0000000"}),
      // (3,4), right of the centre, lands below it at (4,3); (4,4) would overwrite that target
      // later in the sweep, so it is grey here.
      rotate("right of the centre goes below it", "90", k90,
             {"0000000", "0000000", "0000000", "0001100", "0000g00", "0000000", "0000000"},
             {"0000000", "0000000", "0000000", "0001000", "0001000", "0000000", "0000000"}),
  };
  for (const Case& c : cases) {
    e2e::check("rotator", c);
  }
}

TEST(Rotator, ImagesWithoutInteriorComeOutBlack) {
  const Case cases[] = {
      rotate("1x1", "0", k0, {"1"}, {"0"}),
      rotate("1 wide", "0", k0, {"1", "1", "1", "1"}, {"0", "0", "0", "0"}),
      rotate("2 wide", "0", k0, {"11", "11", "11", "11"}, {"00", "00", "00", "00"}),
      rotate("1 high", "90", k90, {"1111"}, {"0000"}),
      rotate("2 high", "90", k90, {"1111", "1111"}, {"0000", "0000"}),
      rotate("2x2 at 45", "45", k45, {"11", "11"}, {"00", "00"}),
  };
  for (const Case& c : cases) {
    e2e::check("rotator", c);
  }
}

// A white 5x5: at 0 degrees its 3x3 interior stays; at 30, 45 and +-90 only a plus is reached.
const std::initializer_list<std::string_view> kWhite5 = {"11111", "11111", "11111", "11111",
                                                         "11111"};
const std::initializer_list<std::string_view> kBlock = {"00000", "01110", "01110", "01110",
                                                        "00000"};
const std::initializer_list<std::string_view> kPlus = {"00000", "00100", "01110", "00100", "00000"};
const std::initializer_list<std::string_view> kBlack = {"00000", "00000", "00000", "00000",
                                                        "00000"};

TEST(Rotator, ConvertsTheAngleTextAsStrtod) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      rotate("plain", "45", k45, kWhite5, kPlus),
      rotate("negative", "-90", kMinus90, kWhite5, kPlus),
      rotate("not a number gives 0", "abc", k0, kWhite5, kBlock),
      rotate("trailing text ignored", "45deg", k45, kWhite5, kPlus),
      rotate("leading blanks skipped", "  30", k30, kWhite5, kPlus),
      rotate("overflow is infinite and drops every pixel", "1e400", non_finite(inf, "inf"), kWhite5,
             kBlack),
      rotate("inf drops every pixel", "inf", non_finite(inf, "inf"), kWhite5, kBlack),
      rotate("nan drops every pixel", "nan", non_finite(nan, "nan"), kWhite5, kBlack),
      // Cut to 25 characters: the 45 after the zeros is lost.
      rotate("argument cut to 25 characters", std::string(25, '0') + "45", k0, kWhite5, kBlock),
  };
  for (const Case& c : cases) {
    e2e::check("rotator", c);
  }
}

TEST(Rotator, AsksForMissingNames) {
  const std::string image = e2e::pgm_rows(kWhite5);
  const std::string read = e2e::read_lines_rotator("in.pgm", 5, 5);
  const std::string plus = e2e::pgm_rows(kPlus), block = e2e::pgm_rows(kBlock);
  const std::string long_name(300, 'n');
  const Case cases[] = {
      {.name = "both typed on one line",
       .inputs = {{"in.pgm", image}},
       .input = "in.pgm 90\n",
       .out = "input the original image (*.pgm):" + read + "input THITA:" + after_angle(k90, 5, 5),
       .outputs = {{"image.pgm", plus}}},
      {.name = "angle typed after blanks, with trailing text",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", image}},
       .input = "   45deg  more\n",
       .out = echo("in.pgm", "in.pgm") + read + "input THITA:" + after_angle(k45, 5, 5),
       .outputs = {{"image.pgm", plus}}},
      {.name = "typed angle cut to 25 characters",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", image}},
       .input = std::string(25, '0') + "90\n",
       .out = echo("in.pgm", "in.pgm") + read + "input THITA:" + after_angle(k0, 5, 5),
       .outputs = {{"image.pgm", block}}},
      {.name = "input ends before the angle",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", image}},
       .out = echo("in.pgm", "in.pgm") + read + "input THITA:" + after_angle(k0, 5, 5),
       .outputs = {{"image.pgm", block}}},
      // Beyond the buffer's 255 characters the whole word is still the file read, and 90
      // answers the angle prompt.
      {.name = "typed name longer than the buffer",
       .inputs = {{"in.pgm", image}},
       .input = "d/" + long_name.substr(0, 255) + " 90\n",
       .out = "input the original image (*.pgm):" +
              e2e::read_lines_rotator("d/" + long_name.substr(0, 255), 5, 5) +
              "input THITA:" + after_angle(k90, 5, 5),
       .outputs = {{"image.pgm", plus}},
       .setup =
           [&](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "d");
             std::filesystem::copy_file(dir / "in.pgm", dir / "d" / long_name.substr(0, 255));
             // What the buffer keeps of the name, as another file.
             std::filesystem::copy_file(dir / "in.pgm", dir / "d" / long_name.substr(0, 253));
             std::filesystem::resize_file(dir / "d" / long_name.substr(0, 253), 3);
           }},
      {.name = "argument name cut to 25 characters in the echo, read whole",
       .args = {long_name.substr(0, 30), "0", "ignored"},
       .inputs = {{long_name.substr(0, 30), image}, {long_name.substr(0, 25), "not an image"}},
       .out = echo(long_name.substr(0, 30), long_name.substr(0, 25)) +
              e2e::read_lines_rotator(long_name.substr(0, 30), 5, 5) + "thita=0\n" +
              after_angle(k0, 5, 5),
       .outputs = {{"image.pgm", block}}},
  };
  for (const Case& c : cases) {
    e2e::check("rotator", c);
  }
}

TEST(Rotator, RefusesBadInputBeforeTheAngle) {
  const std::string banner = "-------  Load image data (.pgm )--------------\n";
  const Case cases[] = {
      {.name = "missing file",
       .args = {"in.pgm", "90"},
       .out = echo("in.pgm", "in.pgm") + banner +
              "input file  (*.pgm) :in.pgm\n  the file is not exist \n"},
      {.name = "not P5",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P2\n1 1\n255\n0\n"}},
       .out = echo("in.pgm", "in.pgm") + banner +
              "input file  (*.pgm) :in.pgm\n file formart is different with  P5. \n"},
      {.name = "maxval 1",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", "P5\n1 1\n1\n\x01"}},
       .out = echo("in.pgm", "in.pgm") + banner +
              "input file  (*.pgm) :in.pgm\n X pixel = 1, Y pixel = 1\nmax  = 1\n"
              "max_gray is wrong !\n"},
      {.name = "no input at all",
       .out = "input the original image (*.pgm):" + banner +
              "input file  (*.pgm) :\n  the file is not exist \n"},
  };
  for (Case c : cases) {
    c.status = 1;
    c.absent = {"image.pgm"};
    e2e::check("rotator", c);
  }
}

TEST(Rotator, ReportsAnOutputThatCannotBeWritten) {
  e2e::check("rotator", {.name = "image.pgm taken by a folder",
                         .args = {"in.pgm", "0"},
                         .inputs = {{"in.pgm", e2e::pgm_rows({"1"})}},
                         .status = 1,
                         .out = echo("in.pgm", "in.pgm") + e2e::read_lines_rotator("in.pgm", 1, 1) +
                                "thita=0\nTHITA = 0.000000\n\n Filtering :\n"
                                " _CosThita = 1.000000 _SinThita = 0.000000 \n"
                                "M = 1.0, thita = 0.0\n"
                                "------------- Save image data (pgm) -----------------\n"
                                "output file name  (*.pgm) : file_name = image.pgm\n"
                                "cannot write the file image.pgm\n",
                         .setup = [](const std::filesystem::path& dir) {
                           std::filesystem::create_directory(dir / "image.pgm");
                         }});
}

}  // namespace
