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

// The reading of the file line by line: bytes may come in pieces of any
// size, and only the line being read is held.
struct ExtLineReader {
  std::string line;
  bool afterCr = false;  // an LF right after a CR belongs to the line end
  bool ended = false;    // Ctrl-Z seen, or the table is full
};

void TakeLine(ExtTable& table, ExtLineReader& r) {
  // Empty and blank-first lines are comments and switched-off entries.
  if (!r.line.empty() && r.line[0] != ' ') {
    FillEntry(table.entries[size_t(table.ExtCount)], r.line);
    table.ExtCount++;
  }
  r.line.clear();
  if (table.ExtCount >= ExtLimit) r.ended = true;
}

void FeedExtensionBytes(ExtTable& table, ExtLineReader& r, const char* bytes, size_t n) {
  for (size_t i = 0; i < n && !r.ended; ++i) {
    const char c = bytes[i];
    if (c == CtrlZ) {
      // A DOS text file ends at its physical end or at a Ctrl-Z.
      TakeLine(table, r);
      r.ended = true;
    } else if (c == '\r') {
      // Only CR ends a line.
      TakeLine(table, r);
      r.afterCr = true;
    } else if (c == '\n' && r.afterCr) {
      r.afterCr = false;
    } else {
      r.afterCr = false;
      // A longer line is read as its first 255 characters.
      if (r.line.size() < LineChars) r.line += c;
    }
  }
}

void FinishExtensionText(ExtTable& table, ExtLineReader& r) {
  if (!r.ended) TakeLine(table, r);
  r.ended = true;
}

void ResetExtensionTable(ExtTable& table) {
  table.ExtCount = 0;
  for (ExtEntry& e : table.entries) e = ExtEntry{};
}

}  // namespace

void ParseExtensionText(ExtTable& table, const std::string& contents) {
  ResetExtensionTable(table);
  ExtLineReader r;
  FeedExtensionBytes(table, r, contents.data(), contents.size());
  FinishExtensionText(table, r);
}

void ReadExtensionFile(Viewer& v) {
  ResetExtensionTable(v.ext);
  const int fd = OpenProgramFile(v, "quenlow.ext");
  if (fd < 0) return;
  // Line by line to the end of the file, a Ctrl-Z or the fiftieth entry;
  // a read error stops the reading and keeps the entries read so far.
  ExtLineReader r;
  uint8_t chunk[4096];
  while (!r.ended) {
    int32_t got = v.pc.ReadFile(fd, chunk, int32_t(sizeof chunk));
    if (got < 0) {
      r.line.clear();
      break;
    }
    if (got == 0) break;
    FeedExtensionBytes(v.ext, r, reinterpret_cast<const char*>(chunk), size_t(got));
  }
  FinishExtensionText(v.ext, r);
  (void)v.pc.CloseFile(fd);
}

}  // namespace qv
