// binimg used as a hostile or careless user would: each row is a shell command run in a fresh
// folder and what must hold afterwards, checked by the shell too. The folder starts with a.pgm
// (3 x 2, the suite's P5 form) and its copy a.orig; $BINIMG is the command under test. A row whose
// setup exits 77 is skipped with its reason (mknod needs root). Special files are made in the
// row's own folder, never taken from /dev.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

    // Descriptors 0 to 2 closed: no output takes their place.
    {"stats_to_a_closed_standard_output", "$BINIMG label a.pgm -o o.pgm --stats - >&-", 0,
     SAME("o.pgm")},
    {"batch_with_standard_error_closed", "$BINIMG convert -j 4 -O out in/*.pgm 2>&-", 1,
     "for f in in/*.pgm; do if [ -s $f ]; then cmp a.orig out/${f#in/} || exit 1; "
     "else ! test -e out/${f#in/} || exit 1; fi; done",
     "mkdir in out && for i in $(seq 100); do if [ $((i % 7)) = 0 ]; then : > in/$i.pgm; "
     "else cp a.pgm in/$i.pgm; fi; done"},

    // Signals: a failed write is a message and status 1, and the batch goes on.
    {"standard_error_into_head",
     "{ $BINIMG convert -j 4 -O out in/*.pgm 2>&1; echo $? > status; } | head -n 1 >/dev/null", 0,
     "test $(cat status) = 1 && for f in in/*.pgm; do if [ -s $f ]; then cmp a.orig out/${f#in/} "
     "|| exit 1; fi; done",
     "mkdir in out && for i in $(seq 100); do if [ $((i % 3)) = 0 ]; then : > in/$i.pgm; "
     "else cp a.pgm in/$i.pgm; fi; done"},
    {"file_size_limit",
     "(ulimit -f 4; $BINIMG convert -O out a.pgm big.pgm 2>err); echo $? > status", 0,
     "test $(cat status) = 1 && grep -q 'cannot write out/big.pgm: File too large' err && " SAME(
         "out/a.pgm") " && " ABSENT("out/big.pgm") " && ! ls -A out | grep -q binimg-",
     "mkdir out && { printf 'P5 100 100 255\\n'; head -c 10000 /dev/zero; } > big.pgm"},

    // Names that are not regular files are written as they are, never replaced.
    {"output_to_a_fifo", "timeout 20 cat f.pgm > got & $BINIMG convert a.pgm -o f.pgm; wait", 0,
     "test -p f.pgm && " SAME("got"), "mkfifo f.pgm"},
    {"output_through_a_link_to_standard_output", "$BINIMG convert a.pgm -o out.pgm | cat > got", 0,
     "test -L out.pgm && " SAME("got"), "ln -s /proc/self/fd/1 out.pgm"},
    {"stats_to_a_device_node", "$BINIMG label a.pgm -o o.pgm --stats ./null", 0,
     "test -c null && " SAME("o.pgm"), "mknod null c 1 3 || { echo mknod needs root; exit 77; }"},
    {"output_over_a_device_node", "$BINIMG convert a.pgm -o ./null -f pgm", 0, "test -c null",
     "mknod null c 1 3 || { echo mknod needs root; exit 77; }"},
    {"stats_to_a_full_device", "$BINIMG label a.pgm -o - --stats full 2>err >/dev/null", 1,
     "test -c full && grep -q 'cannot write full: No space left on device' err",
     "mknod full c 1 7 || { echo mknod needs root; exit 77; }"},
    {"a_private_file_stays_private", "$BINIMG convert a.pgm -o o.pgm", 0,
     "test $(stat -c %a:%u:%g o.pgm) = 600:4321:4322 && " SAME("o.pgm"),
     "[ $(id -u) = 0 ] || { echo chown needs root; exit 77; }; "
     "echo old > o.pgm && chmod 600 o.pgm && chown 4321:4322 o.pgm"},
    {"a_new_file_gets_the_usual_mode", "umask 027 && $BINIMG convert a.pgm -o o.pgm", 0,
     "test $(stat -c %a o.pgm) = 640"},

    // Files that claim more than they hold, and the pixel limit.
    {"png_bomb_of_40000_squared", "$BINIMG convert bomb.png -o o.pgm 2>err; echo $? > status", 0,
     "test $(cat status) = 1 && grep -q 'bomb.png: image size 40000 x 40000 is over the limit' err "
     "&& " ABSENT("o.pgm"),
     "python3 -c 'import zlib,struct\n"
     "def c(t,d): return struct.pack(\">I\",len(d))+t+d+struct.pack(\">I\",zlib.crc32(t+d))\n"
     "d=zlib.compress(bytes(4096),9)\n"
     "open(\"bomb.png\",\"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\"+c(b\"IHDR\",struct.pack(\">"
     "IIBBBBB\",40000,40000,1,0,0,0,0))"
     "+c(b\"IDAT\",d)+c(b\"IEND\",b\"\"))'"},
    {"png_bomb_without_a_pixel_limit",
     "$BINIMG convert bomb.png -o o.pgm --max-pixels 0 2>err; echo $? > status", 0,
     "test $(cat status) = 1 && grep -q 'bomb.png: PNG: the file is too short for 40000 x 40000 "
     "pixels' err && " ABSENT("o.pgm"),
     "python3 -c 'import zlib,struct\n"
     "def c(t,d): return struct.pack(\">I\",len(d))+t+d+struct.pack(\">I\",zlib.crc32(t+d))\n"
     "d=zlib.compress(bytes(4096),9)\n"
     "open(\"bomb.png\",\"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\"+c(b\"IHDR\",struct.pack(\">"
     "IIBBBBB\",40000,40000,1,0,0,0,0))"
     "+c(b\"IDAT\",d)+c(b\"IEND\",b\"\"))'"},
    {"pixel_limit_option", "$BINIMG convert a.pgm -o o.pgm --max-pixels 5 2>err", 1,
     "grep -q 'a.pgm: image size 3 x 2 is over the limit of 5 pixels' err && " ABSENT("o.pgm")},
    {"png_without_iend", "$BINIMG convert cut.png -o o.pgm 2>err", 1,
     "grep -q 'cut.png: PNG: no IEND chunk: the file ends early' err && " ABSENT("o.pgm"),
     "$BINIMG convert a.pgm -o a.png && head -c -4 a.png > cut.png"},

    // After a kill: what a killed run left is removed by the next; a batch resumes.
    {"temporaries_of_a_killed_run_removed", "$BINIMG convert a.pgm -o o.pgm", 0,
     SAME("o.pgm") " && ! ls -A | grep -q binimg-",
     "echo half > .o.pgm.binimg-Ab3dEf12 && echo half > .x.pgm.binimg-Zz9yXw00"},
    {"skip_existing_resumes_a_batch", "$BINIMG convert -O out a.pgm b.pgm --skip-existing 2>err", 0,
     "test $(cat out/a.pgm) = kept && cmp a.orig out/b.pgm && grep -q '1 of 2 files skipped' err",
     "cp a.pgm b.pgm && mkdir out && echo kept > out/a.pgm"},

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

// A console whose reader has gone: a message and status 1, not a death by SIGPIPE.
TEST(BinimgConsole, ABrokenPipeIsAFailedWrite) {
  const e2e::Scratch scratch;
  scratch.write("a.pgm", e2e::pgm_rows({"101", "011"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "a.pgm", "-o", "-"},
        std::vector<std::string>{"label", "a.pgm", "-o", "k.pgm", "--stats", "-"}}) {
    const e2e::Result result =
        e2e::run("binimg", args, "", scratch.path(), e2e::Start{.console = e2e::Console::broken});
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_NE(result.err.find("cannot write standard output: Broken pipe"), std::string::npos)
        << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Binimg, Hostile, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
