// The name step: arguments cut to their buffer, prompts answered word by word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "e2e.h"
#include "file_name.h"

namespace {

// Gives standard input the text and returns what get_file_name printed.
class NameStep : public testing::Test {
 protected:
  // Points the test program's own standard input at a file holding the text, so the next read
  // starts at its first byte and anything left of an earlier feed is dropped. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void feed(const std::string& text) {
    scratch_.write("stdin", text);
    ASSERT_NE(std::freopen((scratch_.path() / "stdin").c_str(), "r", stdin), nullptr);
  }
  // Calls get_file_name as main would, with n the index of the wanted argument. The arguments come
  // by value because argv needs writable characters; the pointers stay valid until the call
  // returns.
  std::string name(std::vector<std::string> args, int n, char* buffer, std::size_t size) {
    std::vector<char*> argv;
    for (std::string& a : args) {
      argv.push_back(a.data());
    }
    return e2e::captured_console([&] {
      get_file_name(static_cast<int>(argv.size()), argv.data(), n, buffer, size,
                    "PROMPT:", "echo=%s,%s=arg");
    });
  }
  e2e::Scratch scratch_;
};

TEST_F(NameStep, ArgumentIsCutToItsBufferAndEchoedWhole) {
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  struct {
    std::size_t size;
    std::size_t kept;
  } const cases[] = {{25, 24}, {256, 25}, {20, 19}};
  // The part kept is the smaller of size - 1 and 25: a buffer of 25 keeps 24 letters and one of 20
  // keeps 19, but one of 256 still keeps only 25.
  for (const auto& c : cases) {
    std::vector<char> buffer(c.size, 'X');
    // The first %s of the echo shows the cut name, the second the argument as given.
    EXPECT_EQ(name({"tool", thirty}, 1, buffer.data(), c.size),
              "echo=" + thirty.substr(0, c.kept) + "," + thirty + "=arg");
    EXPECT_EQ(std::string(buffer.data()), thirty.substr(0, c.kept));
  }
}

TEST_F(NameStep, EmptyArgumentIsTheEmptyName) {
  char buffer[25] = "old";
  EXPECT_EQ(name({"tool", ""}, 1, buffer, sizeof buffer), "echo=,=arg");
  EXPECT_STREQ(buffer, "");
}

TEST_F(NameStep, SecondArgumentAndExtraArgumentsIgnored) {
  char buffer[25];
  EXPECT_EQ(name({"tool", "a", "b", "c"}, 2, buffer, sizeof buffer), "echo=b,b=arg");
}

TEST_F(NameStep, PromptReadsOneWordAtATime) {
  feed("  first.pgm second.pgm\nthird");
  char buffer[25];
  EXPECT_EQ(name({"tool"}, 1, buffer, sizeof buffer), "PROMPT:");
  EXPECT_STREQ(buffer, "first.pgm");
  // There is no argument 2 here, so the step prompts, and reading goes on where the last call
  // stopped.
  EXPECT_EQ(name({"tool"}, 2, buffer, sizeof buffer), "PROMPT:");
  EXPECT_STREQ(buffer, "second.pgm");
  name({"tool"}, 2, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "third");
  // End of input keeps what the buffer held.
  name({"tool"}, 2, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "third");
}

TEST_F(NameStep, LongTypedWordKeepsItsBufferAndIsConsumedWhole) {
  feed(std::string(40, 'w') + " next");
  char buffer[20];
  name({"tool"}, 1, buffer, sizeof buffer);
  // Of the 40 letters 19 fit beside the terminator. The other 21 are dropped, or the next call
  // would return them instead of "next".
  EXPECT_EQ(std::string(buffer), std::string(19, 'w'));
  name({"tool"}, 2, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "next");
}

TEST_F(NameStep, EndOfInputAtFirstPromptLeavesTheEmptyName) {
  feed("   \n");
  // Zeroed first, because at end of input the buffer is left as it was.
  char buffer[25] = {};
  name({"tool"}, 1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace

namespace {

TEST_F(NameStep, TheFileNamedIsTheWholeArgumentOrWord) {
  const std::string long_name(40, 'a');
  char buffer[25];
  name({"tool", long_name}, 1, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), long_name.substr(0, 24));
  // The buffer holds 24 letters, yet named_file still finds all 40 from it.
  EXPECT_EQ(std::string(named_file(buffer)), long_name);

  feed(std::string(30, 'w') + " short");
  name({"tool"}, 1, buffer, sizeof buffer);
  EXPECT_EQ(std::string(named_file(buffer)), std::string(30, 'w'));
  name({"tool"}, 1, buffer, sizeof buffer);
  EXPECT_STREQ(named_file(buffer), "short");
  // Input ends: the buffer and the file it names stay.
  name({"tool"}, 1, buffer, sizeof buffer);
  EXPECT_STREQ(named_file(buffer), "short");

  // A buffer that no longer holds the cut names itself, as does one never filled.
  std::strcpy(buffer, "other");
  EXPECT_STREQ(named_file(buffer), "other");
  const char never[] = "plain";
  // The pointers are compared, not the text: an unknown buffer is handed back itself.
  EXPECT_EQ(named_file(never), never);
}

}  // namespace
