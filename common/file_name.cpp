#include "file_name.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool read_word(char* buffer, std::size_t size) {
  return read_word_from(stdin, buffer, size);
}

bool read_word_from(std::FILE* in, char* buffer, std::size_t size) {
  int c = std::getc(in);
  while (c != EOF && is_blank(c)) {
    c = std::getc(in);
  }
  if (c == EOF) {
    return false;
  }
  std::size_t length = 0;
  for (; c != EOF && !is_blank(c); c = std::getc(in)) {
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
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
    const std::size_t keep = std::min({std::strlen(argv[n]), kArgumentNameChars, size - 1});
    std::memcpy(buffer, argv[n], keep);
    buffer[keep] = '\0';
    std::printf(echo, buffer, argv[n]);
    return;
  }
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  read_word(buffer, size);
}
