// The extension table file "quenlow.ext" next to the program: which file
// extensions (and link schemes) go to an external program, and its command.
#include <vector>

#include "render/render.h"
#include "settings/settings.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr int16_t ExtLimit = 50;
constexpr size_t ExtChars = 6;
constexpr size_t CommandChars = 60;
constexpr size_t LineChars = 255;
constexpr char CtrlZ = 0x1A;

// One entry from a line that is neither empty nor blank-first.
void FillEntry(ExtEntry& e, const std::string& line) {
  e.extension.clear();
  e.command.clear();
  size_t colon = line.find(':');
  size_t extEnd = colon == std::string::npos ? line.size() : colon;
  for (size_t i = 0; i < extEnd; i++) {
    uint8_t c = uint8_t(line[i]);
    if (c <= 0x20) continue;  // blanks, tabs and control characters do not count
    if (e.extension.size() < ExtChars) e.extension += char(UpperTable[c]);
  }
  if (colon != std::string::npos) {
    e.command = line.substr(colon + 1);
    CutString(e.command, CommandChars);
  }
}

}  // namespace

void ParseExtensionText(ExtTable& table, const std::string& contents) {
  table.ExtCount = 0;
  for (ExtEntry& e : table.entries) e = ExtEntry{};
  // A DOS text file ends at its physical end or at a Ctrl-Z.
  size_t end = contents.find(CtrlZ);
  if (end == std::string::npos) end = contents.size();
  size_t pos = 0;
  while (pos < end && table.ExtCount < ExtLimit) {
    // Only CR ends a line; an LF right after it belongs to the line end.
    size_t cr = contents.find('\r', pos);
    size_t lineEnd = (cr == std::string::npos || cr > end) ? end : cr;
    std::string line = contents.substr(pos, lineEnd - pos);
    CutString(line, LineChars);
    pos = lineEnd;
    if (pos < end) {
      ++pos;  // the CR
      if (pos < end && contents[pos] == '\n') ++pos;
    }
    if (line.empty() || line[0] == ' ') continue;
    FillEntry(table.entries[size_t(table.ExtCount)], line);
    table.ExtCount++;
  }
}

void ReadExtensionFile(Viewer& v) {
  v.ext.ExtCount = 0;
  std::string dir = v.pc.ProgramPath();
  DirectoryPart(dir);
  std::string path = ShortPathForm(dir) + "\\quenlow.ext";
  int fd = v.pc.OpenFile(path, 0);
  if (fd < 0) return;
  // A settings file is small; the reading stops at the first error and
  // keeps what it has, as the line-by-line reading does.
  std::string contents;
  uint8_t chunk[4096];
  for (;;) {
    int32_t got = v.pc.ReadFile(fd, chunk, int32_t(sizeof chunk));
    if (got <= 0) break;
    contents.append(reinterpret_cast<const char*>(chunk), size_t(got));
    // 50 entries of 255 characters and their line ends are all that is read.
    if (contents.size() > 1024 * 1024) break;
  }
  (void)v.pc.CloseFile(fd);
  ParseExtensionText(v.ext, contents);
}

}  // namespace qv
