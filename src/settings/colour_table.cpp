// The colour table kept in the last 256 bytes of the program file.
#include <vector>

#include "settings/settings.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr int32_t ColourTailBytes = 256;

std::string ProgramFile(Viewer& v) { return ShortPathForm(v.pc.ProgramPath()); }

// The whole program file, or false when it cannot be read in full.
bool ReadWholeFile(Machine& pc, const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = pc.OpenFile(path, 0);
  if (fd < 0) return false;
  int32_t size = pc.FileSize(fd);
  bool ok = size >= ColourTailBytes;
  if (ok) {
    bytes.resize(size_t(size));
    ok = pc.SeekFile(fd, 0) >= 0 && pc.ReadFile(fd, bytes.data(), size) == size;
  }
  (void)pc.CloseFile(fd);
  return ok;
}

}  // namespace

void ReadSettings(Viewer& v) {
  ReadExtensionFile(v);
  ReadColourTable(v);
}

void ReadColourTable(Viewer& v) {
  ColourTable& t = v.colours;
  t.ColoursChanged = false;
  int fd = v.pc.OpenFile(ProgramFile(v), 0);
  if (fd >= 0) {
    int32_t size = v.pc.FileSize(fd);
    std::array<uint8_t, 256> tail{};
    // The table is whatever the last 256 bytes are; a file too short to
    // hold one, or a short read, leaves the map as it was.
    if (size >= ColourTailBytes && v.pc.SeekFile(fd, size - ColourTailBytes) >= 0 &&
        v.pc.ReadFile(fd, tail.data(), ColourTailBytes) == ColourTailBytes)
      t.AttrMap = tail;
    (void)v.pc.CloseFile(fd);
  }
  t.ColourCursor = 7;
}

void WriteColourTable(Viewer& v) {
  if (!v.colours.ColoursChanged) return;
  // A running executable cannot be opened for writing, and a half-written
  // one must never be left behind: the new file is written whole beside the
  // old one and then renamed over it. Any failure loses the table quietly.
  const std::string program = ProgramFile(v);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(v.pc, program, bytes)) return;
  std::copy(v.colours.AttrMap.begin(), v.colours.AttrMap.end(), bytes.end() - ColourTailBytes);

  std::string copy = program;
  DirectoryPart(copy);
  copy += "\\qnlcolor.tmp";
  int fd = v.pc.CreateFileExclusive(copy);
  if (fd < 0) return;
  int32_t size = int32_t(bytes.size());
  bool ok = v.pc.WriteFile(fd, bytes.data(), size) == size;
  ok = v.pc.CloseFile(fd) >= 0 && ok;
  ok = ok && v.pc.CopyFileMode(program, copy) >= 0;
  ok = ok && v.pc.RenameFile(copy, program) >= 0;
  if (!ok) (void)v.pc.DeleteFile(copy);
}

std::array<uint8_t, 256> DeliveredColourTable() {
  std::array<uint8_t, 256> t{};
  ColorPreset(t);
  t[0x00] = 0xFE;
  t[0x37] = 0x3F;
  return t;
}

}  // namespace qv
