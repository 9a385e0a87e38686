// Whole-program fault tests: a fresh emulated PC per case on a test backend
// that can act on the file system between key reads (truncate, grow or
// delete the document while it is shown), in a temporary tree whose names
// are their own 8.3 forms so that concurrent runs never share an alias.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/helper_switch.h"
#include "platform/test_backend.h"
#include "render/render.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace reltest {

namespace fs = std::filesystem;

// Calls a hook before every key byte is read; the hook sees how many bytes
// were read before.
class HookBackend : public qv::TestBackend {
 public:
  using TestBackend::TestBackend;
  std::function<void(int)> beforeKey;
  std::function<void(const qv::Machine&)> onRefresh;
  int reads = 0;
  uint8_t ReadKeyByte() override {
    if (beforeKey) beforeKey(reads);
    ++reads;
    return TestBackend::ReadKeyByte();
  }
  void Refresh(const qv::Machine& pc) override {
    TestBackend::Refresh(pc);
    if (onRefresh) onRefresh(pc);
  }
};

class Program {
 public:
  explicit Program(int rows = 25) {
    static unsigned counter = 0;
    char name[16];
    std::snprintf(name, sizeof name, "r%04x%03x", unsigned(::getpid()) & 0xFFFFu,
                  ++counter & 0xFFFu);
    dir = (fs::temp_directory_path() / name).string();
    fs::remove_all(dir);
    fs::create_directories(dir + "/prog");
    fs::create_directories(dir + "/temp");
    programPath = dir + "/prog/quenlow";
    std::vector<uint8_t> image(4000, 0x90);
    const char marker[8] = {'Q', 'N', 'L', 'C', 'O', 'L', 'O', 'R'};
    image.insert(image.end(), marker, marker + 8);
    auto table = qv::DeliveredColourTable();
    image.insert(image.end(), table.begin(), table.end());
    WriteBytes(programPath, image);
    fs::permissions(programPath, fs::perms::owner_all, fs::perm_options::add);
    Write(dir + "/prog/quenlow.htm", "<html><title>Help</title><body>Help</body></html>");
    Write(dir + "/prog/quenlow.ext", "");
    auto tb = std::make_unique<HookBackend>(rows, false);
    backend = tb.get();
    backend->programHostPath = programPath;
    pc = std::make_unique<qv::Machine>(std::move(tb));
    backend->env["TEMP"] = pc->DosFormOf(dir + "/temp");
    pc->ChangeDirectory(pc->DosFormOf(dir));
    v = std::make_unique<qv::Viewer>(*pc);
    ApplyHelperSwitch(*v);
  }
  ~Program() {
    CheckHelpers(*v);
    v.reset();
    pc.reset();
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Doc(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    Write(p, text);
    return p;
  }

  void Keys(std::initializer_list<int> keys) {
    // Values above 255 are extended keys: 0 and the scan code (value - 256).
    for (int k : keys) {
      if (k > 255) backend->PressExtended(uint8_t(k - 256));
      else backend->Press(uint8_t(k));
    }
  }
  // Runs the program; true when it ended by itself (not by the keys
  // running out).
  bool Run(const std::vector<std::string>& args, int* code = nullptr) {
    try {
      int c = qv::RunViewer(*v, args);
      if (code) *code = c;
      return true;
    } catch (const qv::KeyboardGone&) {
      return false;
    }
  }
  std::string Row(int row) const { return qv::ScreenReader{*pc}.Row(row); }
  std::string Screen() const {
    std::string s;
    for (int r = 0; r < backend->rows; ++r) s += Row(r) + "\n";
    return s;
  }

  std::string dir, programPath;
  HookBackend* backend = nullptr;
  std::unique_ptr<qv::Machine> pc;
  std::unique_ptr<qv::Viewer> v;
};

// Keys as Program::Keys takes them.
constexpr int kEsc = 27, kEnter = 13, kTab = 9;
constexpr int kF2 = 256 + 60, kF4 = 256 + 62, kF5 = 256 + 63, kF7 = 256 + 65, kF8 = 256 + 66;
constexpr int kHome = 256 + 71, kUp = 256 + 72, kPgUp = 256 + 73, kEnd = 256 + 79;
constexpr int kDown = 256 + 80, kPgDn = 256 + 81, kShiftTab = 256 + 15;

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
