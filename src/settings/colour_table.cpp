// The colour table kept in the last 256 bytes of the program file.
#include <vector>

#include "settings/settings.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr int32_t ColourTailBytes = 256;

std::string ProgramFile(Viewer& v) { return ShortPathForm(v.pc.ProgramPath()); }

// The user's own colour file: when make is set its directory is made.
bool UserColourFile(Viewer& v, bool make, std::string& path) {
  if (!v.pc.UserSettingsDirectory(make, path)) return false;
  path += "\\colours";
  return true;
}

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

// The last 256 bytes of a file into the map; with whole set only a file of
// exactly one table counts.
bool ReadTail(Machine& pc, const std::string& path, bool whole, std::array<uint8_t, 256>& map) {
  int fd = pc.OpenFile(path, 0);
  if (fd < 0) return false;
  const int32_t size = pc.FileSize(fd);
  std::array<uint8_t, 256> tail{};
  // A file too short to hold one, or a short read, leaves the map as it was.
  const bool ok = size >= ColourTailBytes && (!whole || size == ColourTailBytes) &&
                  pc.SeekFile(fd, size - ColourTailBytes) >= 0 &&
                  pc.ReadFile(fd, tail.data(), ColourTailBytes) == ColourTailBytes;
  (void)pc.CloseFile(fd);
  if (ok) map = tail;
  return ok;
}

// Bytes written to a new file beside path and renamed over it once they
// are on the disk: the old file is whole or replaced, never half written,
// and no other process's file is ever touched.
bool ReplaceWhole(Machine& pc, const std::string& path, const std::vector<uint8_t>& bytes,
                  bool keepMode) {
  const int fd = pc.CreateReplacement(path, keepMode);
  if (fd < 0) return false;
  const int32_t size = int32_t(bytes.size());
  if (pc.WriteFile(fd, bytes.data(), size) != size) {
    pc.AbandonReplacement(fd);
    return false;
  }
  return pc.CommitReplacement(fd, true) == DosErrNone;
}

// The table into the program file's tail. A running executable cannot be
// opened for writing, so the file is replaced whole by a copy with the new
// tail, with the permission bits it had. A program file whose bits do not
// let this user write it is left alone, also by the superuser.
bool WriteProgramTail(Viewer& v) {
  const std::string program = ProgramFile(v);
  std::vector<uint8_t> bytes;
  if (!v.pc.MayWriteFile(program) || !ReadWholeFile(v.pc, program, bytes)) return false;
  std::copy(v.colours.AttrMap.begin(), v.colours.AttrMap.end(), bytes.end() - ColourTailBytes);
  return ReplaceWhole(v.pc, program, bytes, true);
}

bool WriteUserTable(Viewer& v) {
  std::string path;
  if (!UserColourFile(v, true, path)) return false;
  const std::vector<uint8_t> bytes(v.colours.AttrMap.begin(), v.colours.AttrMap.end());
  return ReplaceWhole(v.pc, path, bytes, false);
}

}  // namespace

void ReadSettings(Viewer& v) {
  ReadExtensionFile(v);
  ReadColourTable(v);
}

void ReadColourTable(Viewer& v) {
  ColourTable& t = v.colours;
  t.ColoursChanged = false;
  const std::string program = ProgramFile(v);
  std::string user;
  const bool hasUserFile = UserColourFile(v, false, user);
  // What a write-back killed half-way (kill -9) left behind. Convert mode
  // never writes the table, and the look through the program's directory
  // (/usr/bin on an installed system) would be a good part of a small
  // conversion's time: the next viewer does it.
  if (!v.settings.ConvertMode) {
    v.pc.RemoveStaleReplacements(program);
    if (hasUserFile) v.pc.RemoveStaleReplacements(user);
  }
  // The user's own table, when there is a whole one, comes first: it is
  // where the colours go when the program file is not the user's to write.
  t.FromUserFile = hasUserFile && ReadTail(v.pc, user, true, t.AttrMap);
  if (!t.FromUserFile) ReadTail(v.pc, program, false, t.AttrMap);
  t.ColourCursor = 7;
}

bool WriteColourTable(Viewer& v) {
  if (!v.colours.ColoursChanged) return true;
  // A table read from the user's file goes back there, where the next
  // start reads it first; otherwise into the program file and, where that
  // cannot be written, into the user's file.
  if (!v.colours.FromUserFile && WriteProgramTail(v)) return true;
  return WriteUserTable(v);
}

std::array<uint8_t, 256> DeliveredColourTable() {
  std::array<uint8_t, 256> t{};
  ColorPreset(t);
  t[0x00] = 0xFE;
  t[0x37] = 0x3F;
  return t;
}

}  // namespace qv
