// The name step that every program runs for each of its input names.
//
// get_file_name(argc, argv, n, buffer, size, prompt, echo):
//  - with at least n arguments, argument n is copied into buffer, cut to its first 25 characters
//    and never to more than size - 1, and `echo` is printed with two strings: the buffer, then
//    the whole argument;
//  - otherwise `prompt` is printed without a line feed, standard output is flushed, and one word
//    (leading white space skipped, up to the next white space) is read from standard input. A
//    word longer than size - 1 keeps its first size - 1 characters and the rest of it is consumed,
//    so it never answers a later prompt. When input ends before a word, the buffer keeps what it
//    held.
// The buffer is what the program shows and keeps; the file it stands for is always the whole
// argument or word: named_file(buffer) gives it, so a long name never opens the file that its cut
// beginning names.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The longest argument any name buffer takes from the command line.
inline constexpr std::size_t kArgumentNameChars = 25;

void get_file_name(int argc, char** argv, int n, char* buffer, std::size_t size, const char* prompt,
                   const char* echo);

// The whole name that get_file_name last cut into `buffer`, while the buffer still holds that
// cut; otherwise the buffer's own text.
const char* named_file(const char* buffer);

// Reads one word from standard input as the prompt path of get_file_name does; returns false
// (buffer unchanged) when input ends before a word. `whole`, when given, receives the word uncut.
bool read_word(char* buffer, std::size_t size, std::string* whole = nullptr);
// The same from any stream.
bool read_word_from(std::FILE* in, char* buffer, std::size_t size, std::string* whole = nullptr);
