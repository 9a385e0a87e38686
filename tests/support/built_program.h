// The built program, for the tests that run it as a process of its own:
// where the build put it, and a copy of it with the files it comes with.
#pragma once

#include <filesystem>
#include <string>

namespace qvtest {

// The build gives the test targets the program's path as QV_PROGRAM.
inline std::string BuiltProgram() { return QV_PROGRAM; }

inline bool HaveBuiltProgram() { return std::filesystem::exists(BuiltProgram()); }

// The program, its help page and its extension file copied into dir (made
// where missing), for a test that changes them or the program file's
// rights; the copy's program path.
inline std::string CopyBuiltProgram(const std::string& dir) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(BuiltProgram()).parent_path();
  fs::create_directories(dir);
  for (const char* name : {"quenlow", "quenlow.htm", "quenlow.ext"})
    fs::copy_file(built / name, fs::path(dir) / name);
  return (fs::path(dir) / "quenlow").string();
}

}  // namespace qvtest
