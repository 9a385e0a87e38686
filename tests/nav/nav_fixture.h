// Test support for the navigation tests: a temporary tree with a program
// file (with its colour table), an extension file and documents, and a test
// backend that records what the viewer showed and held at every key read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nav/nav.h"
#include "platform/test_backend.h"
#include "render/render.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "store/store.h"

namespace navtest {

// What the viewer held when it asked for a key.
struct NavSnapshot {
  int32_t topLine = 0;
  std::string currentPath;
  uint8_t historyPos = 0;
  std::vector<std::string> rows;  // the whole screen, trailing blanks cut
  std::string statusAttrs;        // the attributes of row 1, the status row
};

inline std::string NavTrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

class NavRecordingBackend : public qv::TestBackend {
 public:
  using qv::TestBackend::TestBackend;
  uint8_t ReadKeyByte() override {
    if (beforeKey) beforeKey(snapshots.size());
    if (viewer != nullptr) {
      NavSnapshot s;
      s.topLine = viewer->lines.TopLine;
      s.currentPath = viewer->doc.CurrentPath;
      s.historyPos = viewer->history.HistoryPos;
      qv::ScreenReader screen{viewer->pc};
      for (int r = 0; r < viewer->pc.ScreenRows(); ++r) s.rows.push_back(NavTrim(screen.Row(r)));
      for (int c = 0; c < 80; ++c) s.statusAttrs += char(screen.Attr(c, 1));
      snapshots.push_back(std::move(s));
    }
    return qv::TestBackend::ReadKeyByte();
  }
  void Extended(uint8_t scan) { PressExtended(scan); }
  qv::Viewer* viewer = nullptr;
  std::vector<NavSnapshot> snapshots;
  // Called before each key byte is read, with the bytes read so far.
  std::function<void(size_t)> beforeKey;
};

class NavFixture {
 public:
  explicit NavFixture(int rows = 25, bool mono = false, int cols = 80) {
    namespace fs = std::filesystem;
    // An 8.3 name of lower-case hex digits: a longer one would have an
    // alias with "~1", which other test trees made at the same time share.
    static unsigned counter = 0;
    unsigned seed = unsigned(::getpid()) * 2654435761u;
    for (;;) {
      seed = seed * 1664525u + 1013904223u + counter++;
      char name[16];
      std::snprintf(name, sizeof name, "q%07x", seed & 0xFFFFFFFu);
      dir = (fs::temp_directory_path() / name).string();
      std::error_code ec;
      if (fs::create_directory(dir, ec)) break;
    }
    fs::create_directories(dir + "/prog");
    std::vector<uint8_t> image(1000, 0x90);
    auto table = qv::DeliveredColourTable();
    image.insert(image.end(), table.begin(), table.end());
    std::ofstream(dir + "/prog/quenlow", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    Write("prog/quenlow.ext", "");
    Write("prog/quenlow.htm", "<HTML><TITLE>Help</TITLE><BODY>Help page</BODY></HTML>");
    auto tb = std::make_unique<NavRecordingBackend>(rows, mono, cols);
    backend = tb.get();
    backend->programHostPath = dir + "/prog/quenlow";
    backend->env["TEMP"] = dir;
    pc = std::make_unique<qv::Machine>(std::move(tb));
    pc->ChangeDirectory(pc->DosFormOf(dir));
    viewer = std::make_unique<qv::Viewer>(*pc);
    backend->viewer = viewer.get();
    dosDir = pc->DosFormOf(dir);
  }
  ~NavFixture() {
    backend->viewer = nullptr;
    viewer.reset();
    pc.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  NavFixture(const NavFixture&) = delete;
  NavFixture& operator=(const NavFixture&) = delete;

  // Writes a file under the fixture directory; returns its host path.
  std::string Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(dir) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string Read(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The extension file, written with DOS line ends.
  void Extensions(const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    Write("prog/quenlow.ext", text);
  }
  // A script that appends each of its arguments on a line of its own to
  // the log, then a line "--"; returns the host path of the script.
  std::string Recorder(const std::string& rel = "r") const {
    std::string path = Write(rel, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                      dir + "/log\"\necho -- >> \"" + dir + "/log\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  std::string Log() const { return Read(dir + "/log"); }
  // The user's private directory under TEMP (the fixture directory), as the
  // viewer names it ("\\" and its own name) and as the host has it.
  std::string Private() const { return dir + "\\quenlow-" + std::to_string(::geteuid()); }
  std::string PrivateHost() const { return dir + "/quenlow-" + std::to_string(::geteuid()); }

  int Run(const std::vector<std::string>& args) { return qv::RunViewer(*viewer, args); }
  void Keys(const std::string& bytes) { backend->Type(bytes); }
  void Key(uint8_t code) { backend->Press(code); }
  void Ext(uint8_t scan) { backend->PressExtended(scan); }

  // The viewer set up as the main sequence leaves it, for direct calls.
  void SetUpLikeStart() {
    qv::Viewer& v = *viewer;
    qv::SetUpScreen(v);
    qv::ResetHistory(v);
    qv::ReadSettings(v);
    qv::SetUpCache(v, 4);
    ASSERT_TRUE(qv::AllocDosBlock(*pc, v.lines.block, qv::LineTableBytes));
    qv::AttachLineTable(v);
    qv::BuildDisplayMap(v);
  }

  std::string dir;     // host path
  std::string dosDir;  // the same in DOS form
  NavRecordingBackend* backend = nullptr;
  std::unique_ptr<qv::Machine> pc;
  std::unique_ptr<qv::Viewer> viewer;
};

// HTML lines that lay out one per screen line: "<HTML><BODY>" then each
// text followed by <BR>.
inline std::string NavLines(const std::vector<std::string>& lines, const std::string& title = "") {
  std::string html = "<HTML>";
  if (!title.empty()) html += "<TITLE>" + title + "</TITLE>";
  html += "<BODY>";
  for (const std::string& l : lines) html += l + "<BR>\n";
  return html + "</BODY></HTML>\n";
}

}  // namespace navtest
