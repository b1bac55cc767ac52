// orvane_man_pages: writes the three programs' manual pages (section 1) from the same tables
// as their --help, so the two never disagree. Run by the build.
//
//   orvane_man_pages FOLDER DATE      writes FOLDER/NAME.1 for each program
#include <cstdio>
#include <fstream>
#include <string>

#include "app/command_line.h"
#include "app/version.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane_man_pages FOLDER DATE\n");
    return 2;
  }
  for (const orvane::ProgramSpec* spec : orvane::AllProgramSpecs()) {
    std::string file = std::string(argv[1]) + "/" + std::string(spec->name) + ".1";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << orvane::ManPage(*spec, orvane::AppVersion, argv[2]);
    if (!out.flush()) {
      std::fprintf(stderr, "Error: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
