// binimg thin, label and rotate end to end: their own options, extra outputs and refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "binimg/rotate.h"
#include "binimg/thin.h"
#include "binimg/version.h"
#include "e2e.h"
#include "images.h"

namespace {

using e2e::Case;
// Ends the message of a refusal with status 2, where the command line itself is wrong. Refusals
// with status 1 depend on the files and do not carry it.
const std::string kUsage = "Run with --help for more information.\n";

// Three regions of 6, 4 and 1 pixels: the automatic threshold keeps the first two.
const std::string kRegions =
    e2e::pgm_rows({"0000000", "0110000", "0110110", "0110110", "0000000", "0000010", "0000000"});
const std::string kKept =
    e2e::pgm_rows({"0000000", "0110000", "0110110", "0110110", "0000000", "0000000", "0000000"});

std::string labels_pgm() {
  // Digits are labels: every region keeps its number here, the dropped speck (3) too, unlike in
  // kKept.
  const char* const rows[7] = {"0000000", "0110000", "0110220", "0110220",
                               "0000000", "0000030", "0000000"};
  std::string file = "P5\n# Created by Image Processing\n7 7\n65535\n";
  for (const char* row : rows) {
    for (const char* c = row; *c != '\0'; ++c) {
      // A maxval of 65535 means two bytes a sample, high byte first. Label 3 becomes 0, 3; the
      // constant zero high byte holds only for labels below 256. The 49 samples take 98 bytes.
      file += '\0';
      file += static_cast<char>(*c - '0');
    }
  }
  return file;
}

// One header line, then one row a region: what pandas.read_csv and spreadsheets take.
const std::string kStatsCsv =
    "label,area,x,y,width,height,centroid_x,centroid_y,kept\n"
    "1,6,1,1,2,3,1.5,2,true\n"
    "2,4,4,2,2,2,4.5,2.5,true\n"
    "3,1,5,5,1,1,5,5,false\n";

TEST(BinimgLabel, KeptRegionsLabelsAndTable) {
  // The threshold only decides what goes into the kept image: the label file and the table still
  // hold the dropped third region. With -m 1 even the one-pixel region passes, so the output
  // equals the input. The refusals for a batch and for a doubled standard output supply no input
  // file, because the message must come before one is opened.
  const std::vector<Case> cases = {
      {.name = "kept_labels_stats",
       .args = {"label", "in.pgm", "-o", "kept.pgm", "--labels", "labels.pgm", "--stats",
                "regions.csv"},
       .inputs = {{"in.pgm", kRegions}},
       .outputs = {{"kept.pgm", kKept}, {"labels.pgm", labels_pgm()}, {"regions.csv", kStatsCsv}},
       .err = ""},
      {.name = "stats_on_stdout",
       .args = {"label", "in.pgm", "-o", "kept.pgm", "--stats", "-"},
       .inputs = {{"in.pgm", kRegions}},
       .out = kStatsCsv,
       .outputs = {{"kept.pgm", kKept}},
       .err = ""},
      {.name = "min_size_keeps_all",
       .args = {"label", "in.pgm", "-o", "kept.pgm", "-m", "1"},
       .inputs = {{"in.pgm", kRegions}},
       .outputs = {{"kept.pgm", kRegions}},
       .err = ""},
      {.name = "labels_need_pgm_or_png",
       .args = {"label", "in.pgm", "-o", "k.pgm", "--labels", "l.pbm"},
       .inputs = {{"in.pgm", kRegions}},
       .status = 2,
       .absent = {"k.pgm", "l.pbm"},
       .err = "binimg label: --labels l.pbm: labels need a PGM, PNG or TIFF file\n" + kUsage},
      {.name = "extras_take_one_input",
       .args = {"label", "a.pgm", "b.pgm", "-O", ".", "--stats", "s.csv"},
       .status = 2,
       .err = "binimg label: files named by an option take one input, not a batch\n" + kUsage},
      {.name = "one_stdout",
       .args = {"label", "in.pgm", "-o", "-", "--stats", "-"},
       .status = 2,
       .err = "binimg label: only one output can go to standard output\n" + kUsage},
      {.name = "negative_min_size",
       .args = {"label", "in.pgm", "-o", "k.pgm", "-m", "-1"},
       .status = 2},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

TEST(BinimgLabel, BeyondLabelersSize) {
  // Wider than labeler's 2048: one long bar and one speck, the speck dropped.
  std::string pixels(2100 * 5, '\0');
  // The bar covers columns 1 to 2098 of row 2, stopping one pixel short of either edge.
  for (int x = 1; x < 2099; ++x) {
    pixels[static_cast<std::size_t>(2100 * 2 + x)] = '\xff';
  }
  // The copy is taken before the speck is set, so kept holds the bar alone. The speck sits in row
  // 4 with row 3 empty between them, so the two cannot join under either connectivity.
  std::string kept = pixels;
  pixels[2100 * 4 + 1000] = '\xff';
  e2e::check("binimg", {.name = "wide",
                        .args = {"label", "in.pgm", "-o", "kept.pgm"},
                        .inputs = {{"in.pgm", e2e::pgm(2100, 5, pixels)}},
                        .outputs = {{"kept.pgm", e2e::pgm(2100, 5, kept)}},
                        .err = ""});
}

TEST(BinimgLabel, JsonTable) {
  const e2e::Scratch scratch;
  scratch.write("in.pgm", kRegions);
  ASSERT_EQ(e2e::run("binimg", {"label", "in.pgm", "-o", "k.pgm", "--stats", "r.json"}, "",
                     scratch.path())
                .status,
            0);
  // The areas 6, 4 and 1 explain the figures: the fall from 4 to 1 is 3 / 4 = 0.75, against 2 / 6
  // for the one before, so the cut comes after the second region and min_area is 4. The second
  // share is 4 / 49, that region's part of the 7 x 7 image.
  const std::string json = scratch.read("r.json");
  // The threshold and the figures that chose it, which the CSV leaves out, are here.
  for (const char* part :
       {"\"min_area\": 4", "\"automatic\": true", "\"kept_count\": 2", "\"largest_drop\": 0.75",
        "\"first_step\": 2", "\"second_share\": 0.08163265306122448", "\"centroid_x\": 4.5",
        "\"kept\": false"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part;
  }
}

TEST(BinimgLabel, RegionPropertiesAndTheThresholdLine) {
  // The two rectangles' borders are straight steps (perimeter 6 and 4); the speck has none.
  const std::string props_csv =
      "label,area,bbox-0,bbox-1,bbox-2,bbox-3,euler_number,perimeter,intensity_mean,kept\n"
      "1,6,1,1,4,3,1,6,255,true\n"
      "2,4,2,4,4,6,1,4,255,true\n"
      "3,1,5,5,6,6,1,0,255,false\n";
  // bbox is one name here but four columns in the output, and kept is added at the end unasked.
  // The box runs as top row, left column, bottom row, right column, with the last two exclusive:
  // region 1, at x 1 to 2 and y 1 to 3, gives 1,1,4,3.
  const std::string props = "label,area,bbox,euler_number,perimeter,intensity_mean";
  // In unknown_property the name area is valid and the message picks out size alone. The three
  // refusals must also leave no kept image, though its own options are in order.
  const std::vector<Case> cases = {
      {.name = "props",
       .args = {"label", "in.pgm", "-o", "kept.pgm", "--stats", "r.csv", "--props", props},
       .inputs = {{"in.pgm", kRegions}},
       .outputs = {{"kept.pgm", kKept}, {"r.csv", props_csv}},
       .err = ""},
      {.name = "threshold_line",
       .args = {"label", "in.pgm", "-o", "kept.pgm", "--threshold-info", "-"},
       .inputs = {{"in.pgm", kRegions}},
       .out = "min_area 4 (automatic), automatic choice 4 at the largest drop 0.75 from step 2, "
              "second region's share 0.08163265306122448; 2 of 3 regions kept\n",
       .outputs = {{"kept.pgm", kKept}},
       .err = ""},
      {.name = "props_need_stats",
       .args = {"label", "in.pgm", "-o", "k.pgm", "--props", "area"},
       .inputs = {{"in.pgm", kRegions}},
       .status = 2,
       .absent = {"k.pgm"},
       .err = "binimg label: --props names the columns of --stats, which is not given\n" + kUsage},
      {.name = "unknown_property",
       .args = {"label", "in.pgm", "-o", "k.pgm", "--stats", "s.csv", "--props", "area,size"},
       .inputs = {{"in.pgm", kRegions}},
       .status = 2,
       .absent = {"k.pgm", "s.csv"},
       .err = "binimg label: --props: unknown region property size\n" + kUsage},
      {.name = "image_property",
       .args = {"label", "in.pgm", "-o", "k.pgm", "--stats", "s.csv", "--props", "image"},
       .inputs = {{"in.pgm", kRegions}},
       .status = 2,
       .absent = {"k.pgm", "s.csv"},
       .err = "binimg label: --props: region property image is an image, not a number\n" + kUsage},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
  // JSON: scikit-image's column names as keys, the threshold beside them; 'all' and 'default'.
  const e2e::Scratch scratch;
  scratch.write("in.pgm", kRegions);
  // Both passes write to the same r.json and k.pgm, so the second run must replace the first one's
  // files; each table is read before the next run.
  for (const char* set : {"default", "all"}) {
    ASSERT_EQ(
        e2e::run("binimg", {"label", "in.pgm", "-o", "k.pgm", "--stats", "r.json", "--props", set},
                 "", scratch.path())
            .status,
        0);
    const std::string json = scratch.read("r.json");
    for (const char* part :
         {"\"min_area\": 4", "\"bbox-3\": 6", "\"eccentricity\": ", "\"kept\": false"}) {
      EXPECT_NE(json.find(part), std::string::npos) << set << " " << part;
    }
    // Compares two truths, so it checks both ways: moments_hu-6 must be there for "all" and must
    // be missing for "default".
    EXPECT_EQ(json.find("moments_hu-6") != std::string::npos, std::string(set) == "all");
  }
}

TEST(BinimgThin, EightConnectivityIsTheLibrarysEightConnectedForm) {
  // The fixed seed gives the same picture each time, about two thirds foreground; such noise has
  // many diagonal contacts, where the two connectivities can differ.
  std::mt19937 random(3);
  binimg::Image picture(30, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      picture.row(y)[x] = random() % 3 != 0 ? 255 : 0;
    }
  }
  const std::string in = binimg_test::file_of(picture, binimg::ImageFormat::pgm);
  const std::string four = binimg_test::file_of(binimg::thin(picture), binimg::ImageFormat::pgm);
  const std::string eight = binimg_test::file_of(binimg::thin(picture, binimg::Connectivity::eight),
                                                 binimg::ImageFormat::pgm);
  // A precondition of the cases below: were the two forms equal, a program that ignored -c would
  // pass both.
  ASSERT_NE(four, eight);
  const std::vector<Case> cases = {
      {.name = "eight",
       .args = {"thin", "in.pgm", "--connectivity", "8", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .outputs = {{"out.pgm", eight}},
       .err = ""},
      {.name = "four",
       .args = {"thin", "in.pgm", "-c", "4", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .outputs = {{"out.pgm", four}},
       .err = ""},
      {.name = "six",
       .args = {"thin", "in.pgm", "-c", "6", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .status = 2,
       .absent = {"out.pgm"},
       .err = "--connectivity: 6 not in {4,8}\n" + kUsage},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

// Without -a there is no default turn: the run must refuse, with status 2 and no output. For the
// non-number x only the status and the absent output are given.
TEST(BinimgRotate, AngleIsRequired) {
  e2e::check("binimg", {.name = "no_angle",
                        .args = {"rotate", "in.pgm", "-o", "out.pgm"},
                        .inputs = {{"in.pgm", kRegions}},
                        .status = 2,
                        .absent = {"out.pgm"},
                        .err = "--angle is required\n" + kUsage});
  e2e::check("binimg", {.name = "bad_angle",
                        .args = {"rotate", "in.pgm", "-a", "x", "-o", "o.pgm"},
                        .inputs = {{"in.pgm", kRegions}},
                        .status = 2,
                        .absent = {"o.pgm"}});
}

TEST(BinimgRotate, InverseMapByDefaultForwardMapOnRequest) {
  // A line one pixel wide through the centre row of a 31 x 9 image, and a speck.
  binimg::Image line(31, 9);
  for (int x = 0; x < 31; ++x) {
    line.row(4)[x] = binimg::kForeground;
  }
  // The line maps onto itself under a half turn; this off-centre speck does not, so an output that
  // was never turned differs from the expected one.
  line.row(1)[3] = binimg::kForeground;
  const auto file = [](const binimg::Image& image) {
    return binimg_test::file_of(image, binimg::ImageFormat::pgm);
  };
  const std::string in = file(line);
  // Expected images come from the library's rotate_inverse and rotate, so the cases check which
  // function and arguments each option selects, not the geometry.
  const std::vector<Case> cases = {
      {.name = "inverse",
       .args = {"rotate", "in.pgm", "-a", "180", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .outputs = {{"out.pgm", file(binimg::rotate_inverse(line, 180.0))}},
       .err = ""},
      {.name = "expand",
       .args = {"rotate", "in.pgm", "-a", "90", "--expand", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .outputs = {{"out.pgm", file(binimg::rotate_inverse(line, 90.0, true))}},
       .err = ""},
      {.name = "forward_map",
       .args = {"rotate", "in.pgm", "-a", "180", "--forward-map", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .outputs = {{"out.pgm", file(binimg::rotate(line, 180.0))}},
       .err = ""},
      {.name = "forward_map_keeps_its_size",
       .args = {"rotate", "in.pgm", "-a", "90", "--forward-map", "--expand", "-o", "out.pgm"},
       .inputs = {{"in.pgm", in}},
       .status = 2,
       .absent = {"out.pgm"},
       .err = "binimg rotate: --expand and --forward-map do not go together: rotator's turn keeps "
              "the input's size\n" +
              kUsage},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
  // The line keeps all its pixels by default; rotator's map loses some of them.
  ASSERT_EQ(binimg::rotate_inverse(line, 180.0).row(4)[0], binimg::kForeground);
  // Without this difference the inverse and forward_map cases would expect the same file and could
  // not show which map ran.
  ASSERT_NE(file(binimg::rotate(line, 180.0)), file(binimg::rotate_inverse(line, 180.0)));
}

TEST(BinimgOptions, ValuesThatWouldGiveNothingAreRefusedByName) {
  std::vector<Case> cases;
  const auto refused = [&](std::vector<std::string> args, int status, std::string err) {
    // The common tail is added before the name is built, because the name needs three arguments:
    // {"rotate", "--angle=-inf"} has two, and args[2] is then in.pgm. Reading args[2] before the
    // insert would run past the end.
    args.insert(args.end(), {"in.pgm", "-o", "out.pgm"});
    cases.push_back({.name = args[0] + " " + args[1] + " " + args[2],
                     .args = args,
                     .inputs = {{"in.pgm", kRegions}},
                     .status = status,
                     .absent = {"out.pgm"},
                     .err = err + (status == 2 ? kUsage : "")});
  };
  refused({"rotate", "-a", "nan"}, 2, "--angle: nan is not a finite number\n");
  // 1e400 is well formed but beyond the range of a double (about 1.8e308), so it is refused along
  // with nan and infinity.
  refused({"rotate", "-a", "1e400"}, 2, "--angle: 1e400 is not a finite number\n");
  refused({"rotate", "--angle=-inf"}, 2, "--angle: -inf is not a finite number\n");
  refused({"thin", "-j", "0"}, 2, "--jobs: 0 is not a whole number from 1 to 1024\n");
  refused({"convert", "-j", "x"}, 2, "--jobs: x is not a whole number from 1 to 1024\n");
  refused({"label", "-m", "1e3"}, 2, "--min-size: 1e3 is not a whole number of 0 or more\n");
  refused({"hough", "--index", "-1"}, 2,
          "--index: -1 is not a whole number from 0 to 2147483647\n");
  // 65536 is one past the largest 16-bit grey value, so no file could make it valid and the status
  // is 2; 300 below fits a 16-bit image but not in.pgm with its maxval of 255, hence status 1.
  refused({"thin", "-t", "65536"}, 2,
          "binimg thin: --threshold 65536: give a grey value (0 to 65535), a percentage (0% to "
          "100%) or a method (otsu, li, yen, triangle, isodata, mean, sauvola, niblack, "
          "adaptive-mean, adaptive-gaussian)\n");
  // Whether a level can be passed depends on the file: refused for that file.
  refused({"thin", "-t", "300"}, 1,
          "binimg thin: in.pgm: --threshold 300 is above the image's maxval 255\n");
  // With --invert the foreground is what lies below the level, and no grey value lies below 0%.
  refused({"label", "-i", "-t", "0%"}, 1,
          "binimg label: in.pgm: --threshold 0% with --invert leaves no pixel below it\n");
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
  // The extremes that still leave something are taken.
  e2e::check("binimg", {.name = "level_at_maxval",
                        .args = {"convert", "in.pgm", "-t", "255", "-o", "out.pgm", "-j", "1024"},
                        .inputs = {{"in.pgm", kRegions}},
                        .outputs = {{"out.pgm", kRegions}},
                        .err = ""});
}

TEST(BinimgOptions, EverySubcommandAnswersVersion) {
  for (const char* command : {"thin", "label", "rotate", "hough", "match", "convert"}) {
    // No input is given: --version must answer alone. BINIMG_VERSION has to be a string literal
    // macro, as it is joined to its neighbours at compile time.
    e2e::check("binimg", {.name = command,
                          .args = {command, "--version"},
                          .out = "binimg " BINIMG_VERSION "\n",
                          .err = ""});
  }
}

TEST(BinimgHough, OptionsAndRefusals) {
  // One vertical line at column 20 of a 40 x 40 image: a single peak at theta 0, listed at its
  // fitted rho 20 beside its cell, whose rho falls just short of 20 (the line is drawn on
  // column 19); one segment from its top to its bottom pixel.
  binimg::Image line(40, 40);
  for (int y = 0; y < 40; ++y) {
    line.row(y)[20] = binimg::kForeground;
  }
  const std::string in = binimg_test::file_of(line, binimg::ImageFormat::pgm);
  const e2e::Scratch scratch;
  scratch.write("in.pgm", in);
  const e2e::Result got =
      e2e::run("binimg", {"hough", "in.pgm", "-o", "p.png", "--peaks", "-"}, "", scratch.path());
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "rho_index,theta_index,value,rho,theta_deg,pixels,x0,y0,x1,y1\n"
            "495,0,255,20,0,40,20,0,20,39\n");
  // The table's format follows the name: JSON for .json, as --stats and match do.
  ASSERT_EQ(e2e::run("binimg", {"hough", "in.pgm", "-o", "p.png", "--peaks", "peaks.JSON"}, "",
                     scratch.path())
                .status,
            0);
  // The upper-case ending is accepted as .json. It is the same peak as in the CSV, but rho, theta
  // and the coordinates are written as 20.0 and 0.0 while indices and counts stay whole.
  EXPECT_EQ(scratch.read("peaks.JSON"),
            "{\n  \"image\": {\n    \"width\": 40,\n    \"height\": 40\n  },\n"
            "  \"peaks\": [\n    {\n      \"rho_index\": 495,\n      \"theta_index\": 0,\n"
            "      \"value\": 255,\n      \"rho\": 20.0,\n      \"theta_deg\": 0.0,\n"
            "      \"pixels\": 40,\n      \"x0\": 20.0,\n      \"y0\": 0.0,\n      \"x1\": 20.0,\n"
            "      \"y1\": 39.0\n    }\n  ]\n}\n");
  // The expected drawing has the line's own column 20: --draw-segments draws the fitted segment,
  // not the cell's line, which would fall on column 19.
  binimg::Image drawn(40, 40);
  for (int y = 0; y < 40; ++y) {
    drawn.row(y)[20] = binimg::kForeground;
  }
  // The segment runs from y 0 to y 39: 40 pixels but a length of 39, so --min-length 40 leaves an
  // empty list. The max_gap of 12 in that JSON is not on the command line, so the case pins the
  // default. In the last case the directory "no" does not exist, and the failed drawing must take
  // p.pgm and k.csv with it.
  const std::vector<Case> cases = {
      {.name = "segments_as_csv",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--segments", "-", "--draw", "d.pgm",
                "--draw-segments"},
       .inputs = {{"in.pgm", in}},
       .out = "x0,y0,x1,y1,length,width,pixels,line\n20,0,20,39,39,1,40,0\n",
       .outputs = {{"d.pgm", binimg_test::file_of(drawn, binimg::ImageFormat::pgm)}}},
      {.name = "segments_as_json",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--segments", "s.json", "--min-length", "40"},
       .inputs = {{"in.pgm", in}},
       .outputs = {{"s.json",
                    "{\n  \"max_gap\": 12.0,\n  \"min_length\": 40.0,\n  "
                    "\"segments\": []\n}\n"}}},
      {.name = "a_gap_is_a_length",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--segments", "s.csv", "--max-gap", "-1"},
       .inputs = {{"in.pgm", in}},
       .status = 2,
       .absent = {"p.pgm", "s.csv"},
       .err = "--max-gap: -1 is not a number of 0 or more\n" + kUsage},
      {.name = "draw_segments_needs_draw",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--draw-segments"},
       .inputs = {{"in.pgm", in}},
       .status = 2,
       .absent = {"p.pgm"},
       .err = "binimg hough: --draw-segments needs --draw\n" + kUsage},
      {.name = "unknown_plane",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--plane", "all"},
       .inputs = {{"in.pgm", in}},
       .status = 2,
       .absent = {"p.pgm"}},
      {.name = "draw_needs_an_image_name",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--draw", "d.txt"},
       .inputs = {{"in.pgm", in}},
       .status = 2,
       .absent = {"p.pgm", "d.txt"},
       .err = "binimg hough: --draw d.txt: the name does not end in .pgm, .pbm, .png or .tif\n" +
              kUsage},
      {.name = "draw_and_peaks_all_or_nothing",
       .args = {"hough", "in.pgm", "-o", "p.pgm", "--draw", "no/d.pgm", "--peaks", "k.csv"},
       .inputs = {{"in.pgm", in}},
       .status = 1,
       .absent = {"p.pgm", "k.csv"},
       .err = "binimg hough: cannot create a file beside no/d.pgm: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

}  // namespace

namespace {

TEST(BinimgLabel, PastSixteenBitsOnlyTiffHoldsTheLabels) {
  // One isolated pixel every other column and row: 300 x 250 = 75000 regions.
  std::string pixels(600 * 500, '\0');
  // A step of 2 leaves a background pixel on every side, diagonals included, so no two pixels join
  // under 4- or 8-connectivity. 75000 is above 65535, the most a 16-bit label can hold.
  for (int y = 0; y < 500; y += 2) {
    for (int x = 0; x < 600; x += 2) {
      pixels[static_cast<std::size_t>(y * 600 + x)] = '\xff';
    }
  }
  const std::string in = e2e::pgm(600, 500, pixels);
  const e2e::Scratch scratch;
  scratch.write("in.pgm", in);
  ASSERT_EQ(e2e::run("binimg", {"label", "in.pgm", "-o", "k.pgm", "--labels", "l.tif"}, "",
                     scratch.path())
                .status,
            0);
  // II marks a little-endian TIFF and * is its number 42. The explicit length 4 is needed: without
  // it the string would end at the zero byte and hold three characters.
  EXPECT_EQ(scratch.read("l.tif").substr(0, 4), std::string("II*\0", 4));
  const e2e::Result png = e2e::run(
      "binimg", {"label", "in.pgm", "-o", "k2.pgm", "--labels", "l.png"}, "", scratch.path());
  EXPECT_EQ(png.status, 1);
  EXPECT_EQ(png.err,
            "binimg label: l.png: 75000 regions do not fit a 16-bit label image (a .tif takes 32 "
            "bits)\n");
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "l.png"));
  // k2.pgm is a new name, as k.pgm is left from the first run. The kept image itself would fit its
  // format; it is missing because a failed run must write none of its outputs.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "k2.pgm"));
}

}  // namespace
