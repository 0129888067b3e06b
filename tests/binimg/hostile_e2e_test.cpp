// binimg used as a hostile or careless user would: each row is a shell command run in a fresh
// folder and what must hold afterwards, checked by the shell too. The folder starts with a.pgm
// (3 x 2, the suite's P5 form) and its copy a.orig; $BINIMG is the command under test. A row whose
// setup exits 77 is skipped with its reason (mknod needs root). Special files are made in the
// row's own folder, never taken from /dev.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e.h"

namespace {

struct Row {
  const char* name;
  const char* command;  // sh -c, in the row's folder
  int status;           // of the command
  const char* holds;    // sh -c afterwards: exits 0 when all is well
  const char* setup = "";
};

// Runs `script` with sh in `dir`; returns its exit status, or -1 when it did not exit.
int shell(const std::string& script, const std::filesystem::path& dir, std::string* output) {
  const std::string command = "cd '" + dir.string() + "' && BINIMG='" +
                              e2e::program_path("binimg").string() +
                              "' && export BINIMG && { true\n" + script + "\n} 2>&1";
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output->append(buffer, got);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Hostile : public testing::TestWithParam<Row> {};

TEST_P(Hostile, CommandAndWhatHolds) {
  const Row& row = GetParam();
  const e2e::Scratch scratch;
  scratch.write("a.pgm", e2e::pgm_rows({"101", "011"}));
  scratch.write("a.orig", e2e::pgm_rows({"101", "011"}));
  std::string log;
  const int prepared = shell(row.setup, scratch.path(), &log);
  if (prepared == 77) {
    GTEST_SKIP() << log;
  }
  ASSERT_EQ(prepared, 0) << log;
  log.clear();
  EXPECT_EQ(shell(row.command, scratch.path(), &log), row.status) << row.command << "\n" << log;
  std::string held;
  EXPECT_EQ(shell(row.holds, scratch.path(), &held), 0) << row.command << "\n"
                                                        << log << "\nthen: " << row.holds << "\n"
                                                        << held;
}

// A file that must still be a.pgm's bytes, and one that must not be there.
#define SAME(file) "cmp a.orig " file
#define ABSENT(file) "! test -e " file " && ! test -L " file

const Row kRows[] = {
    // Every output against every input and every other output, before anything is written.
    {"stats_over_the_input", "$BINIMG label a.pgm -o out.pgm --stats a.pgm", 2,
     SAME("a.pgm") " && " ABSENT("out.pgm")},
    {"labels_over_the_input", "$BINIMG label a.pgm -o out.pgm --labels ./a.pgm", 2,
     SAME("a.pgm") " && " ABSENT("out.pgm")},
    {"peaks_over_the_input", "$BINIMG hough a.pgm -o out.pgm --peaks a.pgm", 2, SAME("a.pgm")},
    {"draw_over_the_input_by_a_link",
     "ln -s a.pgm l.pgm && $BINIMG hough a.pgm -o o.pgm --draw l.pgm", 2,
     SAME("a.pgm") " && test -L l.pgm && " ABSENT("o.pgm")},
    {"output_over_a_hard_link_of_the_input", "ln a.pgm h.pgm && $BINIMG thin a.pgm -o h.pgm", 2,
     SAME("a.pgm")},
    {"output_over_standard_input", "$BINIMG thin - -o x.pgm < x.pgm", 2, SAME("x.pgm"),
     "cp a.pgm x.pgm"},
    {"stats_to_stdout_over_the_output", "$BINIMG label a.pgm -o o.pgm --stats - >o.pgm", 2,
     "test ! -s o.pgm"},
    {"two_outputs_one_file", "$BINIMG label a.pgm -o o.pgm --stats ./o.pgm", 2, ABSENT("o.pgm")},
    {"two_outputs_one_new_file_through_a_linked_folder",
     "mkdir d && ln -s d e && $BINIMG label a.pgm -o d/o.pgm --labels e/o.pgm", 2,
     ABSENT("d/o.pgm")},
    {"batch_output_over_an_input", "$BINIMG thin -O . a.pgm b.pgm", 2,
     SAME("a.pgm") " && " SAME("b.pgm"), "cp a.pgm b.pgm"},
    {"output_over_the_list", "$BINIMG thin --files-from l.pgm -O .", 2,
     "test \"$(cat l.pgm)\" = a.pgm", "echo a.pgm > l.pgm"},
    {"match_output_over_a_list", "$BINIMG match p.csv p.csv -o p.csv", 2,
     "test \"$(cat p.csv)\" = rho_index,theta_index,votes",
     "echo rho_index,theta_index,votes > p.csv"},

    // Smaller faults.
    {"format_against_the_extension", "$BINIMG thin a.pgm -o out.pgm -f png", 2, ABSENT("out.pgm")},
    {"min_size_past_int64", "$BINIMG label a.pgm -o o.pgm -m 99999999999999999999", 2,
     ABSENT("o.pgm")},
    {"files_from_with_crlf",
     "printf 'a.pgm\\r\\nb.pgm\\r\\n' > l && $BINIMG thin --files-from l -O d", 0,
     "test -s d/a.pgm && test -s d/b.pgm", "cp a.pgm b.pgm && mkdir d"},
    {"output_folder_is_a_file",
     "$BINIMG thin -O a.pgm a.pgm 2>e; grep -q 'a.pgm is not a folder' e", 0, SAME("a.pgm")},
};

INSTANTIATE_TEST_SUITE_P(Binimg, Hostile, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
