// The rig every in-process test builds: an emulated PC on the test backend,
// a viewer on it, and a temporary directory of its own that is removed
// afterwards. The viewer is set up step by step as the program sets it up,
// as far as the test needs (screen, cache, line table, a document opened as
// the document loop opens it), or the whole program is run on it with
// arguments and scripted keys. What one area alone needs (the layout's
// recording cell writer, the navigation's screen snapshots, ...) is a small
// helper of that area built on this rig.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "helper_switch.h"
#include "nav/nav.h"
#include "platform/test_backend.h"
#include "render/render.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "store/store.h"
#include "temp_dir.h"

namespace qvtest {

// Keys as Rig::Keys takes them: a byte, or 256 and the scan code of an
// extended key (which the keyboard gives as 0 and the scan code). A test
// that names many takes them with `using namespace qvtest::keys`.
inline namespace keys {
constexpr int Extended(int scan) { return 256 + scan; }
constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kCtrlQ = 17, kEsc = 27;
constexpr int kShiftTab = Extended(15), kF1 = Extended(59), kF2 = Extended(60),
              kF3 = Extended(61), kF4 = Extended(62), kF5 = Extended(63), kF6 = Extended(64),
              kF7 = Extended(65), kF8 = Extended(66), kShiftF7 = Extended(90);
constexpr int kHome = Extended(71), kUp = Extended(72), kPgUp = Extended(73),
              kEnd = Extended(79), kDown = Extended(80), kPgDn = Extended(81);
}  // namespace keys

// The rig's keyboard and screen: the test backend with hooks a test sets
// to act between the key reads of a run (change the document, look at the
// screen) and after each refresh of the terminal.
class RigBackend : public qv::TestBackend {
 public:
  using qv::TestBackend::TestBackend;

  // Before every key byte is read, with the number of bytes read before it:
  // first the test's own hook, then the one an area's helper watches the
  // run with (it records or compares what is shown).
  std::function<void(int)> beforeKey;
  std::function<void(int)> watchKey;
  std::function<void(const qv::Machine&)> onRefresh;
  int reads = 0;  // key bytes asked for, the one that found no more included

  // The byte asked for next is the second of an extended key (its scan
  // code): the screen has not changed since the first.
  bool ScanCodeNext() const { return scanCodeNext_; }

  uint8_t ReadKeyByte() override {
    if (beforeKey) beforeKey(reads);
    if (watchKey) watchKey(reads);
    ++reads;
    const uint8_t b = qv::TestBackend::ReadKeyByte();
    scanCodeNext_ = !scanCodeNext_ && b == 0;
    return b;
  }
  void Refresh(const qv::Machine& pc) override {
    qv::TestBackend::Refresh(pc);
    if (onRefresh) onRefresh(pc);
  }

 private:
  bool scanCodeNext_ = false;
};

// The program file a whole-program rig installs: code bytes, a marker and
// the delivered colour table in its last 256 bytes.
constexpr size_t ProgramCodeBytes = 4000;
constexpr size_t ProgramFileBytes = ProgramCodeBytes + 8 + 256;

struct RigOptions {
  int rows = 25;  // the terminal's size
  int cols = 80;
  bool mono = false;  // a monochrome adapter
  // The program's own files in prog/ (the program file with its colour
  // table, the help page, an empty extension file), TEMP and the current
  // directory at the rig's directory: what a run of the whole program reads.
  bool program = false;
};
inline constexpr RigOptions WholeProgram{.program = true};

// How a document's bytes are shown once it is open.
enum class ShownAs {
  Detected,  // as the opening shows them: the encoding detected from the piece
  Itself,    // every byte as itself (encoding 0, no overwritten places)
};

// Trailing blanks (and NULs shown as blanks) removed.
inline std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

class Rig {
 private:
  std::unique_ptr<TempDir> own_;  // declared first: removed after everything else

 public:
  explicit Rig(const RigOptions& options = {})
      : Rig(std::make_unique<TempDir>(), nullptr, options) {}
  // A rig in the directory of another run (a second start of the program
  // on the files the first left, or on a document laid out once for many
  // runs); the directory stays the other's.
  explicit Rig(const TempDir& tree, const RigOptions& options = {})
      : Rig(nullptr, &tree, options) {}
  ~Rig() {
    CheckHelpers(v);
    if (opened_ && v.doc.DocHandle >= 0) qv::CloseDocument(v, v.doc.DocHandle);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  const TempDir& tree;    // the rig's directory
  const std::string dir;  // its host path
  RigBackend& backend;
  qv::Machine pc;
  qv::Viewer v;

  // ---- files ----------------------------------------------------------
  std::string Host(const std::string& rel) const { return tree.Host(rel); }
  // Writes a file below the rig's directory; its host path.
  std::string Write(const std::string& rel, const std::string& bytes) const {
    return tree.Write(rel, bytes);
  }
  static std::string Read(const std::string& hostPath) { return ReadFile(hostPath); }

  // The program's files and the environment a whole-program run reads
  // (RigOptions::program).
  void InstallProgram() {
    std::string image(ProgramCodeBytes, '\x90');
    image += "QNLCOLOR";
    for (uint8_t b : qv::DeliveredColourTable()) image += char(b);
    programPath = Write("prog/quenlow", image);
    std::filesystem::permissions(programPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    Write("prog/quenlow.htm", "<HTML><TITLE>Help</TITLE><BODY>Help page</BODY></HTML>");
    Write("prog/quenlow.ext", "");
    backend.programHostPath = programPath;
    backend.env["TEMP"] = dir;
    pc.ChangeDirectory(pc.DosFormOf(dir));
  }
  std::string programPath;  // host path of the installed program file

  // ---- the viewer set up as the start-up sets it up ---------------------
  void SetUpScreen() { qv::SetUpScreen(v); }
  void SetUpCache(int16_t slots = 4) { qv::SetUpCache(v, slots); }
  void SetUpLineTable() {
    ASSERT_TRUE(qv::AllocDosBlock(pc, v.lines.block, qv::LineTableBytes));
    qv::AttachLineTable(v);
  }
  // Everything the main sequence sets up before the first document.
  void SetUpLikeStart() {
    SetUpScreen();
    qv::ResetHistory(v);
    qv::ReadSettings(v);
    SetUpCache();
    SetUpLineTable();
    qv::BuildDisplayMap(v);
  }

  // Opens a host file as the document loop opens a document: its DOS form
  // the current path, the end cut to the piece, the title of a page
  // without one, the line table reset, the encoding chosen. The one opened
  // before is closed.
  void Open(const std::string& hostPath, ShownAs shown = ShownAs::Detected) {
    if (v.doc.DocHandle >= 0) qv::CloseDocument(v, v.doc.DocHandle);
    v.doc.CurrentPath = pc.DosFormOf(hostPath);
    v.doc.DocHandle = qv::OpenDocument(v, v.doc.CurrentPath);
    opened_ = true;
    ASSERT_GE(v.doc.DocHandle, 0) << hostPath;
    v.doc.DocEnd = qv::DocumentSize(v, v.doc.DocHandle);
    const int64_t end = std::clamp<int64_t>(int64_t(v.settings.BeginPos) + v.settings.PieceLen,
                                            INT32_MIN, INT32_MAX);
    if (end < v.doc.DocEnd) v.doc.DocEnd = int32_t(end);
    v.doc.DocTitle = " No Title" + std::string(11, ' ');
    qv::ResetLineTable(v);
    if (shown == ShownAs::Detected) {
      qv::SelectEncoding(v);
    } else {
      v.encoding.EncodingIndex = 0;
      for (int i = 0; i < 256; ++i) v.encoding.DisplayMap[size_t(i)] = uint8_t(i);
    }
  }

  // ---- the whole program --------------------------------------------------
  int Run(const std::vector<std::string>& args) { return qv::RunViewer(v, args); }
  // A run that may end with the keys: true when the program ended by
  // itself, with its exit code in code.
  bool RunToEnd(const std::vector<std::string>& args, int* code = nullptr) {
    try {
      const int c = Run(args);
      if (code != nullptr) *code = c;
      return true;
    } catch (const qv::KeyboardGone&) {
      return false;
    }
  }
  void Type(const std::string& bytes) { backend.Type(bytes); }
  void Key(uint8_t code) { backend.Press(code); }
  void Ext(uint8_t scan) { backend.PressExtended(scan); }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) {
      if (k > 255) backend.PressExtended(uint8_t(k - 256));
      else backend.Press(uint8_t(k));
    }
  }

  // ---- the screen (video memory) ------------------------------------------
  // A row as CP866 bytes, NUL as blank.
  std::string Row(int row) const { return qv::ScreenReader{pc}.Row(row); }
  uint8_t Char(int col, int row) const { return qv::ScreenReader{pc}.Char(col, row); }
  uint8_t Attr(int col, int row) const { return qv::ScreenReader{pc}.Attr(col, row); }
  // Every row, each ended with a line feed.
  std::string Screen() const {
    std::string s;
    for (int r = 0; r < backend.rows; ++r) s += Row(r) + "\n";
    return s;
  }

 private:
  Rig(std::unique_ptr<TempDir> own, const TempDir* tree, const RigOptions& options)
      : Rig(std::move(own), tree,
            std::make_unique<RigBackend>(options.rows, options.mono, options.cols), options) {}
  Rig(std::unique_ptr<TempDir> own, const TempDir* given, std::unique_ptr<RigBackend> b,
      const RigOptions& options)
      : own_(std::move(own)),
        tree(own_ ? *own_ : *given),
        dir(tree.path()),
        backend(*b),
        pc(std::move(b)),
        v(pc) {
    ApplyHelperSwitch(v, backend);
    if (options.program) InstallProgram();
  }

  bool opened_ = false;
};

}  // namespace qvtest
