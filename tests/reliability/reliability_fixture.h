// Whole-program fault tests on the rig: a fresh emulated PC per case, whose
// keyboard can act on the file system between key reads (truncate, grow or
// delete the document while it is shown), with TEMP a directory of its own
// inside the rig's tree.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rig.h"

namespace reltest {

namespace fs = std::filesystem;
using namespace qvtest::keys;

class Program : public qvtest::Rig {
 public:
  explicit Program(int rows = 25) : Rig({.rows = rows, .program = true}) {
    fs::create_directories(dir + "/temp");
    backend.env["TEMP"] = pc.DosFormOf(dir + "/temp");
  }
};

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// Resident memory of this process in KB (for growth checks).
inline long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace reltest
