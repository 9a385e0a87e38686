// External programs: files of listed extensions go to the program named for
// them in the extension table, and mapped network addresses go to a program
// that fetches them into a local file. Around the child the viewer gives its
// memory and the terminal back and takes them again afterwards.
#include <array>

#include "nav/nav.h"
#include "render/render.h"
#include "core/screen.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr std::array<const char*, 5> NetworkSchemes = {"MAILTO", "HTTP", "FTP", "GOPHER", "SNEWS"};
constexpr size_t ExtensionLimit = 6;
const std::string Placeholder = "!.!";
// Inside the user's private directory: where network entries fetch to.
const std::string FetchDirectory = "fetched";

bool IsNetworkScheme(const std::string& ext) {
  for (const char* s : NetworkSchemes)
    if (ext == s) return true;
  return false;
}

// Only '\' separates components here, so a '/' after the last dot stays
// part of the extension.
size_t ExtensionDot(const std::string& path) {
  size_t lastSep = path.rfind('\\');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (lastSep != std::string::npos && dot < lastSep))
    return std::string::npos;
  return dot;
}

std::string PathExtension(const std::string& path) {
  size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return std::string();
  std::string ext;
  for (size_t i = dot + 1; i < path.size() && ext.size() < ExtensionLimit; ++i)
    ext += char(UpperTable[uint8_t(path[i])]);
  return ext;
}

std::string ReplacePlaceholders(const std::string& command, const std::string& word) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = command.find(Placeholder, from)) != std::string::npos; from = at + Placeholder.size())
    out += command.substr(from, at - from) + word;
  return out + command.substr(from);
}

// The host path of a document for the host program; a path that does not
// resolve is handed on as it stands (the program then finds no file).
std::string HostPathOf(Viewer& v, const std::string& dosPath) {
  std::string host;
  int err = 0;
  if (v.pc.ResolvePath(dosPath, host, err)) return host;
  if (v.pc.ResolvePath(ShortPathForm(v, dosPath), host, err)) return host;
  return dosPath;
}

// A local name is a word on the fetcher's command line: one that begins
// with '-' must not be taken for an option.
std::string LocalNameWord(const std::string& name) {
  return QuoteForShell(!name.empty() && name[0] == '-' ? "./" + name : name);
}

// Runs one command line with the DOS memory and the terminal given back,
// in the current directory or in dir. False when the line table could not
// be had again: the run has ended.
bool RunCommandLine(Viewer& v, const std::string& commandLine, const std::string& dir = "") {
  Machine& pc = v.pc;
  if (v.settings.LargeFont) LargeFontOff(v);
  CloseDocument(v, v.doc.DocHandle);
  TearDownCache(v);
  FreeDosBlock(pc, v.lines.block);
  v.lines.entries = nullptr;
  // The host shell is the command interpreter here; it gets the terminal
  // as it was found for the child's run.
  pc.RunHostCommand(commandLine, dir);
  if (!AllocDosBlock(pc, v.lines.block, LineTableBytes)) {
    FailStart(v, "Not enough memory for the line table after running: " + commandLine);
    return false;
  }
  AttachLineTable(v);
  SetUpCache(v, 4);
  if (pc.PeekByte(0x40, 0x49) != v.geometry.VideoMode) pc.SetVideoMode(uint8_t(v.geometry.VideoMode));
  SetBlink(v, 0);
  if (v.settings.LargeFont) LargeFontOn(v);
  return true;
}

}  // namespace

std::string QuoteForShell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool RunExternal(Viewer& v, std::string& path) {
  const std::string ext = PathExtension(path);
  const std::string original = path;
  bool result = false;
  for (int i = 0; i < v.ext.ExtCount && i < int(v.ext.entries.size()); ++i) {
    const ExtEntry& entry = v.ext.entries[size_t(i)];
    if (entry.extension != ext) continue;
    const bool network = IsNetworkScheme(ext);
    std::string commandLine;
    std::string dir;
    if (network) {
      // Every network entry of the scheme gets the same address and local
      // name, worked out from the mapped path as it came in.
      std::string address = original.substr(0, ExtensionDot(original));
      size_t sep = address.find_last_of("\\/");
      std::string local = sep == std::string::npos ? address : address.substr(sep + 1);
      if (local.empty()) local = "INDEX.HTM";
      // The fetcher runs in a directory of its own, so that a fetched page
      // never lands on the user's files beside the page shown (index.htm)
      // or in a hidden name (.bashrc): such a name, or no such directory,
      // is a page not found.
      if (local[0] == '.' || !v.pc.PrivateDirectory(FetchDirectory, dir)) {
        path = original;
        continue;
      }
      path = dir + "\\" + local;
      CutString(path);
      // The placeholders are filled before the address is appended, so that
      // an address holding "!.!" stays one quoted word.
      commandLine = ReplacePlaceholders(entry.command, LocalNameWord(local)) + " " +
                    QuoteForShell(ext + ":" + address);
    } else {
      // GoBack below then reloads a document even from an empty slot.
      v.history.slots[v.history.HistoryPos].kind = 16;
      commandLine = ReplacePlaceholders(entry.command, QuoteForShell(HostPathOf(v, path)));
    }
    if (!RunCommandLine(v, commandLine, dir)) return true;
    result = !network;
  }
  if (result) GoBack(v);
  return result;
}

}  // namespace qv
