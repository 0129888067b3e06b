// The reader's and writer's console lines, spelled out once for every program's cases.
#pragma once

#include <string>

namespace e2e {

inline const std::string kRule = "-----------------------------------------------------\n";

// Reader lines of labeler and skeletonize, from the banner to the closing rule.
inline std::string read_lines_basic(int width, int height) {
  return "-------  Load image data (.pgm )--------------\n"
         "-------  monokuro \n"
         "-------  File Formart: pgm\n"
         "input the original image (*.pgm):X pixel = " +
         std::to_string(width) + ", Y pixel = " + std::to_string(height) +
         "\nmax  = 255\nbegin \\\\the data are read correctly \n" + kRule;
}

inline std::string read_lines_linedraw(int width, int height) {
  return "-------  Load image data (.pgm )--------------\n"
         "-------  monokuro \n"
         "-------  File Formart: pgm\n"
         "input file  (*.pgm) : X pixel = " +
         std::to_string(width) + ", Y pixel = " + std::to_string(height) +
         "\nmax  = 255\nbegin \\\\the data are read correctly \n" + kRule;
}

inline std::string read_lines_rotator(const std::string& name, int width, int height) {
  return "-------  Load image data (.pgm )--------------\n"
         "input file  (*.pgm) :" +
         name + "\n X pixel = " + std::to_string(width) + ", Y pixel = " + std::to_string(height) +
         "\nmax  = 255\nthe data are read correctly \n" + kRule;
}

// Writer lines of labeler and skeletonize (and of linedraw's "Hough.pgm").
inline std::string write_lines_basic(const std::string& name, int width, int height) {
  return "------------- Save image data (pgm) -----------------\n"
         "------------- (pgm) \n"
         "output file name  (*.pgm) :" +
         name + " file size " + std::to_string(width) + " " + std::to_string(height) +
         "\nthe data are writen correctly \n" + kRule;
}

inline std::string write_lines_linedraw() {
  return "------------- Save image data (pgm) -----------------\n"
         "------------- (pgm) \n"
         "output file name  (*.pgm) : the data are writen correctly \n" +
         kRule;
}

inline std::string write_lines_rotator(int width, int height) {
  return "------------- Save image data (pgm) -----------------\n"
         "output file name  (*.pgm) : file_name = image.pgm\n"
         "file size " +
         std::to_string(width) + " " + std::to_string(height) +
         "\nthe data are writen correctly \n" + kRule;
}

// The labeler's CPU time is the one value that varies between runs: its digits become "T".
inline std::string mask_time(std::string out) {
  const std::string mark = "~time=";
  const std::size_t at = out.find(mark);
  if (at != std::string::npos) {
    const std::size_t from = at + mark.size();
    const std::size_t to = out.find_first_not_of("0123456789.", from);
    out.replace(from, (to == std::string::npos ? out.size() : to) - from, "T");
  }
  return out;
}

}  // namespace e2e
