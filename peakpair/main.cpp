#include "file_name.h"
#include "matching.h"

int main(int argc, char** argv) {
  initial();
  get_file_name(argc, argv, 1, FileName, sizeof FileName,
                "Please input Target file : ", "load_fileName1=%s,%s=argv[1]");
  Read_Coord(1);
  get_file_name(argc, argv, 2, FileName, sizeof FileName,
                "Please input Template file : ", "load_fileName2=%s,%s=argv[2]");
  Read_Coord(2);
  Two_Part_Matching();
  return 0;
}
