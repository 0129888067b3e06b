// peakpair end to end: whole transcripts, exit statuses and "TP.txt" byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e.h"

namespace {

using e2e::Case;

// Writes small peak lists as text, hands them to e2e::check as cases and states the console, exit
// status and "TP.txt" expected of the run. A complete run prints the target's table, then the
// table with both lists, then the counts, the least total and the pairing matrix; run() joins
// these parts, and read_target() narrows it to what the reader made of one list. The tests cover
// the pairing, the reading of numbers, refused lists, the ways of giving names and a total that
// cannot be written.
const std::string kEcho1 = "load_fileName1=t.txt,t.txt=argv[1]";
const std::string kEcho2 = "load_fileName2=p.txt,p.txt=argv[2]";
// The first line is printed before the file is opened, the table's heading after the list is read.
// A refused list therefore shows "input_data" without the heading.
const std::string kRead = "input_data  \ndata1       ||   data 2 :\n";

// A complete run on target t.txt and template p.txt: the two side-by-side prints (rows after
// their header), then the matching's lines.
Case run(std::string name, std::string target, std::string templ, const std::string& first,
         const std::string& second, const std::string& matching, const std::string& tp) {
  // `first` is the table while only the target is loaded, with zeros in the template's columns;
  // `second` is the table once both are in. The table has as many rows as the longer list read so
  // far.
  return Case{.name = std::move(name),
              .args = {"t.txt", "p.txt"},
              .inputs = {{"t.txt", std::move(target)}, {"p.txt", std::move(templ)}},
              .out = kEcho1 + kRead + first + kEcho2 + kRead + second + matching,
              .outputs = {{"TP.txt", tp}}};
}

// The shorter list gives the matrix rows, and the template does so when the counts are equal. Each
// row holds a single 1 at its partner's column, unless no pairing beat the starting total. The
// second case can tell the two orientations apart: with the target as rows its matrix would be 0 0
// 1, 1 0 0, 0 1 0.
TEST(Peakpair, PairsAtLeastTotalDistance) {
  // For the wrap-around case, half a turn takes rho 300 to 720 - 300 = 420 and theta 10 to 370,
  // which is 20 from 350; the direct distance is sqrt(120 * 120 + 340 * 340), about 360.6. In the
  // tie, the later pairing also totals 40 and does not replace the first, so a total has to be
  // strictly smaller to win. The same rule leaves the saturated case with the starting 9999999 and
  // a matrix of zeros.
  const Case cases[] = {
      run("one list empty", "0, \n", "2, \n402 90 37 \n415 268 12 \n", "",
          "  0   0   0    402  90  37 \n"
          "  0   0   0    415 268  12 \n",
          "Temp1_0,Temp2 0\nTemp1_0,Temp2 2\n0.000000\n", "0\n"),
      // sqrt(29) + sqrt(13) + 0 in floats is 8.990716, cut to 8 (not rounded to 9).
      run("equal counts: the template gives the rows", "3, \n100 10 40 \n200 50 35 \n300 100 30 \n",
          "3, \n205 52 38 \n303 102 33 \n100 10 29 \n",
          "100  10  40      0   0   0 \n"
          "200  50  35      0   0   0 \n"
          "300 100  30      0   0   0 \n",
          "100  10  40    205  52  38 \n"
          "200  50  35    303 102  33 \n"
          "300 100  30    100  10  29 \n",
          "Temp1_0,Temp2 0\nTemp1_3,Temp2 3\n8.990716\n0 1 0 \n0 0 1 \n1 0 0 \n", "8\n"),
      run("identical lists pair as the identity", "3, \n402 90 37 \n415 268 12 \n500 300 40 \n",
          "3, \n402 90 37 \n415 268 12 \n500 300 40 \n",
          "402  90  37      0   0   0 \n"
          "415 268  12      0   0   0 \n"
          "500 300  40      0   0   0 \n",
          "402  90  37    402  90  37 \n"
          "415 268  12    415 268  12 \n"
          "500 300  40    500 300  40 \n",
          "Temp1_0,Temp2 0\nTemp1_3,Temp2 3\n0.000000\n1 0 0 \n0 1 0 \n0 0 1 \n", "0\n"),
      run("wrap-around: 20 apart, not 360.6", "1, \n300 10 5 \n", "1, \n420 350 7 \n",
          "300  10   5      0   0   0 \n", "300  10   5    420 350   7 \n",
          "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\n20.000000\n1 \n", "20\n"),
      // Rows 100 and 110 on one theta line against 120 and 130: 20 + 20 first, 30 + 10 later.
      run("equal totals: the first pairing visited stays", "2, \n400 100 25 \n400 110 22 \n",
          "3, \n400 120 31 \n100 300 14 \n400 130 27 \n",
          "400 100  25      0   0   0 \n"
          "400 110  22      0   0   0 \n",
          "400 100  25    400 120  31 \n"
          "400 110  22    100 300  14 \n"
          "  0   0   0    400 130  27 \n",
          "Temp1_0,Temp2 0\nTemp1_2,Temp2 3\n40.000000\n1 0 0 \n0 0 1 \n", "40\n"),
      // The target is shorter, so it gives the rows: sqrt(20) + sqrt(5).
      run("2 against 4 peaks side by side", "2, \n402 90 37 \n415 268 12 \n",
          "4, \n398 88 30 \n600 10 15 \n416 270 20 \n100 200 11 \n",
          "402  90  37      0   0   0 \n"
          "415 268  12      0   0   0 \n",
          "402  90  37    398  88  30 \n"
          "415 268  12    600  10  15 \n"
          "  0   0   0    416 270  20 \n"
          "  0   0   0    100 200  11 \n",
          "Temp1_0,Temp2 0\nTemp1_2,Temp2 4\n6.708204\n1 0 0 0 \n0 0 1 0 \n", "6\n"),
      // A saturated rho index puts every pairing at 9999999 or more: none is taken as best.
      run("wide numbers widen the columns and saturate", "1, \n99999999999 0 12 \n",
          "1, \n0 -5 11 \n", "2147483647   0  12      0   0   0 \n",
          "2147483647   0  12      0  -5  11 \n",
          "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\n9999999.000000\n0 \n", "9999999\n"),
  };
  for (const Case& c : cases) {
    e2e::check("peakpair", c);
  }
}

// The reader's cases, each as the target against an empty template, so the table shows what was
// read and the matching has nothing to pair.
Case read_target(std::string name, std::string target, const std::string& rows, int count) {
  // `rows` serves for both tables because an empty template adds nothing to the second. `count` is
  // the number the file announces, cut to 0 when negative, and not the number of peaks actually
  // found. With no rows to pair, the total is 0 and no matrix follows.
  return run(std::move(name), std::move(target), "0, \n", rows, rows,
             "Temp1_0,Temp2 0\nTemp1_0,Temp2 " + std::to_string(count) + "\n0.000000\n", "0\n");
}

// After the count exactly one character is dropped, whatever it is, and then whitespace-separated
// numbers are taken until one fails. In "2 , " the blank is dropped, the comma stops the reading,
// and both peaks stay 0 0 0.
TEST(Peakpair, ReadsPeakListsAsFscanfDoes) {
  // Missing or unreadable numbers are no error: the announced count stands and the remaining
  // entries keep their zeros, as in "1 2 x", which gives 1 2 0 and then 0 0 0. Values beyond an
  // int stop at its limits: -2147483649 becomes -2147483648 and 4294967296 becomes 2147483647.
  const Case cases[] = {
      read_target("count 0 reads nothing more", "0, \n1 2 3 \n", "", 0),
      read_target("negative count reads nothing more", "-3, \n1 2 3 \n", "", 0),
      read_target("3 announced with 2 lines", "3, \n1 2 3 \n4 5 6 \n",
                  "  1   2   3      0   0   0 \n"
                  "  4   5   6      0   0   0 \n"
                  "  0   0   0      0   0   0 \n",
                  3),
      read_target("no comma: the line feed is the character dropped", "2\n1 2 3\n4 5 6\n",
                  "  1   2   3      0   0   0 \n"
                  "  4   5   6      0   0   0 \n",
                  2),
      read_target("a blank before the comma stops at the comma", "2 , \n1 2 3 \n4 5 6 \n",
                  "  0   0   0      0   0   0 \n"
                  "  0   0   0      0   0   0 \n",
                  2),
      read_target("text stops the reading", "2, \n1 2 x 4 5 6 \n",
                  "  1   2   0      0   0   0 \n"
                  "  0   0   0      0   0   0 \n",
                  2),
      read_target("numbers need not stand one peak a line", "  2,1\n2 3 4\n\n5\t6 \n",
                  "  1   2   3      0   0   0 \n"
                  "  4   5   6      0   0   0 \n",
                  2),
      read_target("signs and saturation", "2, \n+7 -2147483649 4294967296 \n-0 12345 -1 \n",
                  "  7 -2147483648 2147483647      0   0   0 \n"
                  "  0 12345  -1      0   0   0 \n",
                  2),
  };
  for (const Case& c : cases) {
    e2e::check("peakpair", c);
  }
}

// A bad count is refused, unlike a bad peak, which merely ends the reading. The target is read and
// printed before the template is opened, so a faulty template still leaves the first table on the
// console.
TEST(Peakpair, RefusesUnusableListsWithStatus1AndNoOutput) {
  // This is the second line of kRead with the one row of `list`. It is kept apart from
  // "input_data" because the refused file in the same transcript gets just that first line.
  const std::string table = "data1       ||   data 2 :\n  1   2   3      0   0   0 \n";
  const std::string list = "1, \n1 2 3 \n";
  // The limit is judged by the announced number alone: "21, " is refused although no peak follows
  // it. An empty file and a lone sign both count as having no number.
  Case cases[] = {
      {.name = "missing target",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"p.txt", list}},
       .out = kEcho1 + "input_data  \n the file is not exist \n"},
      {.name = "missing template, after the target's print",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"t.txt", list}},
       .out =
           kEcho1 + "input_data  \n" + table + kEcho2 + "input_data  \n the file is not exist \n"},
      {.name = "count above 20",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"t.txt", "21, \n"}, {"p.txt", list}},
       .out =
           kEcho1 + "input_data  \nthe file t.txt lists 21 peaks, but at most 20 peaks are read\n"},
      {.name = "template count above 20",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"t.txt", list}, {"p.txt", "100, \n"}},
       .out = kEcho1 + "input_data  \n" + table + kEcho2 +
              "input_data  \nthe file p.txt lists 100 peaks, but at most 20 peaks are read\n"},
      {.name = "first item not a number",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"t.txt", "peaks: 1\n1 2 3\n"}, {"p.txt", list}},
       .out = kEcho1 + "input_data  \nthe file t.txt does not begin with a peak count\n"},
      {.name = "empty file",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"t.txt", ""}, {"p.txt", list}},
       .out = kEcho1 + "input_data  \nthe file t.txt does not begin with a peak count\n"},
      {.name = "a sign alone",
       .args = {"t.txt", "p.txt"},
       .inputs = {{"t.txt", " -\n"}, {"p.txt", list}},
       .out = kEcho1 + "input_data  \nthe file t.txt does not begin with a peak count\n"},
  };
  for (Case& c : cases) {
    c.status = 1;
    // A "TP.txt" left by a refused run could be mistaken for the total of a finished one.
    c.absent = {"TP.txt"};
    e2e::check("peakpair", c);
  }
}

TEST(Peakpair, TakesItsNamesFromThePromptOrCutArguments) {
  const std::string list = "1, \n1 2 3 \n";
  // The same single peak serves as target and template, so the distance is 0 and the matrix is a
  // lone 1.
  const std::string tail = "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\n0.000000\n1 \n";
  const std::string first = kRead + "  1   2   3      0   0   0 \n";
  const std::string second = kRead + "  1   2   3      1   2   3 \n";
  // The first read stops at the blank, and the second prompt is answered from the rest of the
  // line.
  e2e::check("peakpair", {.name = "both at the prompt",
                          .inputs = {{"t.txt", list}, {"p.txt", list}},
                          .input = "t.txt p.txt\n",
                          .out = "Please input Target file : " + first +
                                 "Please input Template file : " + second + tail,
                          .outputs = {{"TP.txt", "0\n"}}});
  // The second read finds nothing and the earlier name stays in place, so "t.txt" is loaded as the
  // template as well. That is why no "p.txt" is supplied and the second table shows the peak on
  // both sides.
  e2e::check("peakpair", {.name = "input ends before the second name: the first is read again",
                          .inputs = {{"t.txt", list}},
                          .input = "t.txt",
                          .out = "Please input Target file : " + first +
                                 "Please input Template file : " + second + tail,
                          .outputs = {{"TP.txt", "0\n"}}});
  const std::string arg(25, 'n');
  // The echo shows 19 of the 25 characters, yet the file opened is the one with the full name. A
  // decoy under the cut name holds "not a list", so opening it by mistake would end in a refusal
  // instead of a table. The second name, typed at the prompt, is equally long and must also be
  // read whole.
  e2e::check("peakpair", {.name = "names cut to 19 characters in the buffer, read whole",
                          .args = {arg},
                          .inputs = {{arg, list}, {arg.substr(0, 19), "not a list"}},
                          .input = arg + "\n",
                          .out = "load_fileName1=" + arg.substr(0, 19) + "," + arg + "=argv[1]" +
                                 first + "Please input Template file : " + second + tail,
                          .outputs = {{"TP.txt", "0\n"}}});
}

TEST(Peakpair, ReportsATotalFileThatCannotBeWritten) {
  const std::string list = "1, \n1 2 3 \n";
  // The error stands where the total would be: "TP.txt" is written before the total and the matrix
  // are printed, so a failed write leaves both off the console.
  const std::string head = kEcho1 + kRead + "  1   2   3      0   0   0 \n" + kEcho2 + kRead +
                           "  1   2   3      1   2   3 \n" +
                           "Temp1_0,Temp2 0\nTemp1_1,Temp2 1\ncannot write the file TP.txt\n";
  // "TP.txt" is not listed as absent here, because the folder bears that name. The next case has
  // no such folder and does list it: even an empty file must not remain when not a byte can be
  // written.
  e2e::check("peakpair", {.name = "TP.txt taken by a folder",
                          .args = {"t.txt", "p.txt"},
                          .inputs = {{"t.txt", list}, {"p.txt", list}},
                          .status = 1,
                          .out = head,
                          .setup = [](const std::filesystem::path& dir) {
                            std::filesystem::create_directory(dir / "TP.txt");
                          }});
  e2e::check("peakpair", {.name = "no room for a byte",
                          .args = {"t.txt", "p.txt"},
                          .inputs = {{"t.txt", list}, {"p.txt", list}},
                          .status = 1,
                          .out = head,
                          .absent = {"TP.txt"},
                          .start = {.file_size_limit = 0}});
}

}  // namespace
