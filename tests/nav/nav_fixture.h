// The navigation tests on the rig: a whole-program rig (program file with
// its colour table, extension file, help page, documents) that records what
// the viewer showed and held at every key read, and the files the
// navigation's commands meet (extension entries, a program that records
// its arguments, the user's private directory).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rig.h"

namespace navtest {

// What the viewer held when it asked for a key.
struct NavSnapshot {
  int32_t topLine = 0;
  std::string currentPath;
  uint8_t historyPos = 0;
  std::vector<std::string> rows;  // the whole screen, trailing blanks cut
  std::string statusAttrs;        // the attributes of row 1, the status row
};

class NavFixture : public qvtest::Rig {
 public:
  explicit NavFixture(int rows = 25, bool mono = false, int cols = 80)
      : Rig({.rows = rows, .cols = cols, .mono = mono, .program = true}),
        dosDir(pc.DosFormOf(dir)) {
    backend.watchKey = [this](int) { snapshots.push_back(Snapshot()); };
  }
  ~NavFixture() { backend.watchKey = nullptr; }

  // One per key byte read, the one that found no more included.
  std::vector<NavSnapshot> snapshots;
  const std::string dosDir;  // the rig's directory in DOS form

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
  // The user's private directory under TEMP (the rig's directory), as the
  // viewer names it ("\\" and its own name) and as the host has it.
  std::string Private() const { return dir + "\\quenlow-" + std::to_string(::geteuid()); }
  std::string PrivateHost() const { return dir + "/quenlow-" + std::to_string(::geteuid()); }

 private:
  NavSnapshot Snapshot() const {
    NavSnapshot s;
    s.topLine = v.lines.TopLine;
    s.currentPath = v.doc.CurrentPath;
    s.historyPos = v.history.HistoryPos;
    for (int r = 0; r < pc.ScreenRows(); ++r) s.rows.push_back(qvtest::Trim(Row(r)));
    for (int c = 0; c < 80; ++c) s.statusAttrs += char(Attr(c, 1));
    return s;
  }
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
