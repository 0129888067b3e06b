/*
 * Turns a command line argument or a prompted word into a file name held twice: cut to fit the
 * program's buffer for display, and whole in a static table keyed by the buffer's address.
 * get_file_name fills both, and named_file later looks the whole name up. A second name for the
 * same buffer replaces the first.
 */
#include "file_name.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A name buffer and the whole name last cut into it. A program has at most a few name buffers
// (one or two), each filled again for a second name.
struct WholeName {
  const char* buffer = nullptr;
  std::string cut;
  std::string whole;
};
std::array<WholeName, 4> whole_names;

void remember(const char* buffer, std::string whole) {
  auto slot = std::find_if(whole_names.begin(), whole_names.end(),
                           [buffer](const WholeName& w) { return w.buffer == buffer; });
  if (slot == whole_names.end()) {
    slot = std::find_if(whole_names.begin(), whole_names.end(),
                        [](const WholeName& w) { return w.buffer == nullptr; });
  }
  if (slot == whole_names.end()) {
    slot = whole_names.begin();  // more buffers than any program has: the oldest gives way
  }
  *slot = {buffer, buffer, std::move(whole)};
}

}  // namespace

const char* named_file(const char* buffer) {
  for (const WholeName& w : whole_names) {
    // The address alone is not enough: once the buffer's text has changed, it no longer matches
    // the stored cut, and its own text is returned instead of an outdated whole name.
    if (w.buffer == buffer && w.cut == buffer) {
      return w.whole.c_str();
    }
  }
  return buffer;
}

bool read_word(char* buffer, std::size_t size, std::string* whole) {
  return read_word_from(stdin, buffer, size, whole);
}

bool read_word_from(std::FILE* in, char* buffer, std::size_t size, std::string* whole) {
  int c = std::getc(in);
  while (c != EOF && is_blank(c)) {
    c = std::getc(in);
  }
  if (c == EOF) {
    return false;
  }
  std::size_t length = 0;
  if (whole != nullptr) {
    whole->clear();
  }
  for (; c != EOF && !is_blank(c); c = std::getc(in)) {
    // One byte stays free for the terminator: with size 4, "abcdef" stores "abc", while the loop
    // still consumes "def".
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
    }
    if (whole != nullptr) {
      whole->push_back(static_cast<char>(c));
    }
  }
  if (c != EOF) {
    std::ungetc(c, in);
  }
  buffer[length] = '\0';
  return true;
}

void get_file_name(int argc, char** argv, int n, char* buffer, std::size_t size, const char* prompt,
                   const char* echo) {
  if (argc > n) {
    // A 30-character argument and a size of 20 give min(30, 25, 19) = 19, which leaves room for
    // the terminator; size must be at least 1.
    const std::size_t keep = std::min({std::strlen(argv[n]), kArgumentNameChars, size - 1});
    std::memcpy(buffer, argv[n], keep);
    buffer[keep] = '\0';
    std::printf(echo, buffer, argv[n]);
    remember(buffer, argv[n]);
    return;
  }
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  std::string word;
  if (read_word(buffer, size, &word)) {
    remember(buffer, std::move(word));
  }
}
