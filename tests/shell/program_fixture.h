// A fresh emulated PC for whole-program tests: a temporary directory with a
// program file (carrying its colour table), the help page and the
// extension file beside it, and a test backend with scripted keys.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/test_backend.h"
#include "render/helper_switch.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace qvtest {

class ProgramFixture {
 public:
  explicit ProgramFixture(const std::string& name, int rows = 25, bool mono = false,
                          int cols = 80) {
    namespace fs = std::filesystem;
    // An 8.3 name of its own, so that no other test's tree shares its alias.
    char leaf[16];
    std::snprintf(leaf, sizeof leaf, "qs%06x",
                  unsigned((std::hash<std::string>{}(name) ^ unsigned(::getpid()) * 2654435761u) &
                           0xFFFFFF));
    dir = (fs::temp_directory_path() / leaf).string();
    fs::remove_all(dir);
    fs::create_directories(dir + "/prog");
    programPath = dir + "/prog/quenlow";
    // Code, the marker and the table, laid into one buffer of their size
    // (GCC 12 takes inserts that grow a 1000-byte vector for overruns).
    const char marker[8] = {'Q', 'N', 'L', 'C', 'O', 'L', 'O', 'R'};
    auto table = qv::DeliveredColourTable();
    std::vector<uint8_t> image(1000 + sizeof marker + table.size(), 0x90);
    std::copy(marker, marker + sizeof marker, image.begin() + 1000);
    std::copy(table.begin(), table.end(), image.begin() + 1000 + sizeof marker);
    WriteBytes(programPath, image);
    WriteText(dir + "/prog/quenlow.htm", "<HTML><TITLE>Help</TITLE><BODY>Help page</BODY></HTML>");
    WriteText(dir + "/prog/quenlow.ext", "");
    auto tb = std::make_unique<qv::TestBackend>(rows, mono, cols);
    backend = tb.get();
    backend->programHostPath = programPath;
    backend->env["TEMP"] = dir;
    pc = std::make_unique<qv::Machine>(std::move(tb));
    pc->ChangeDirectory(pc->DosFormOf(dir));
    viewer = std::make_unique<qv::Viewer>(*pc);
    ApplyHelperSwitch(*viewer);
  }
  ~ProgramFixture() {
    CheckHelpers(*viewer);
    viewer.reset();
    pc.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes a document in the fixture directory and returns its host path.
  std::string Document(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteText(path, text);
    return path;
  }

  // Runs the program with the arguments; the key script should end in Esc.
  int Run(const std::vector<std::string>& args) { return qv::RunViewer(*viewer, args); }

  std::string Row(int row) const { return qv::ScreenReader{*pc}.Row(row); }
  uint8_t Attr(int col, int row) const { return qv::ScreenReader{*pc}.Attr(col, row); }
  uint8_t Char(int col, int row) const { return qv::ScreenReader{*pc}.Char(col, row); }

  std::string dir;
  std::string programPath;
  qv::TestBackend* backend = nullptr;
  std::unique_ptr<qv::Machine> pc;
  std::unique_ptr<qv::Viewer> viewer;
};

// Trailing blanks (and NULs shown as blanks) removed.
inline std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace qvtest
