// The extension file reader on any file contents, checked against the
// file's rules written out plainly: DOS text lines ending at CR (an LF
// after it belongs to the line end), Ctrl-Z ends the file, lines cut at
// 255, blank-first and empty lines skipped, at most 50 entries.
#include "fuzz_common.h"

namespace {

struct Entry {
  std::string ext, command;
};

std::vector<Entry> ExpectedEntries(const std::string& text) {
  std::vector<Entry> out;
  size_t end = text.find('\x1a');
  if (end == std::string::npos) end = text.size();
  size_t i = 0;
  while (i < end && out.size() < 50) {
    size_t cr = text.find('\r', i);
    if (cr == std::string::npos || cr > end) cr = end;
    std::string line = text.substr(i, std::min<size_t>(cr - i, qv::MaxString));
    i = cr;
    if (i < end) ++i;                               // the CR
    if (i < end && text[i] == '\n') ++i;            // and its LF
    if (line.empty() || line[0] == ' ') continue;
    Entry e;
    size_t colon = line.find(':');
    for (size_t k = 0; k < std::min(colon, line.size()); ++k) {
      uint8_t c = uint8_t(line[k]);
      if (c > 0x20 && e.ext.size() < 6) e.ext.push_back(char(qv::UpperTable[c]));
    }
    if (colon != std::string::npos) e.command = line.substr(colon + 1, 60);
    out.push_back(e);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  qv::ExtTable table;
  qv::ParseExtensionText(table, text);
  std::vector<Entry> want = ExpectedEntries(text);
  bool same = table.ExtCount == int16_t(want.size());
  for (size_t k = 0; same && k < want.size(); ++k)
    same = table.entries[k].extension == want[k].ext && table.entries[k].command == want[k].command;
  if (!same) {
    std::fprintf(stderr, "extension table: %d entries, the rules give %zu\n", table.ExtCount,
                 want.size());
    for (size_t k = 0; k < want.size() && k < size_t(table.ExtCount); ++k)
      if (table.entries[k].extension != want[k].ext || table.entries[k].command != want[k].command)
        std::fprintf(stderr, "  entry %zu: got [%s|%s] want [%s|%s]\n", k,
                     table.entries[k].extension.c_str(), table.entries[k].command.c_str(),
                     want[k].ext.c_str(), want[k].command.c_str());
    std::abort();
  }
  return 0;
}
