// Link resolution: a target becomes the next document. Network addresses
// become paths whose extension names the scheme (an external program fetches
// them), DIR: targets become listing pages, and everything else names a
// local file, relative to the current directory.
#include <array>

#include "nav/nav.h"
#include "render/render.h"
#include "core/screen.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr std::array<const char*, 4> NetworkPrefixes = {"MAILTO:", "SNEWS:", "HTTP:", "FTP:"};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Scheme tests look at this copy; paths are built from the target itself.
std::string FoldedCopy(const std::string& target) {
  std::string folded = target;
  for (char& c : folded) {
    uint8_t b = uint8_t(c);
    if (b < 0x80) c = char(UpperTable[b]);
  }
  return folded;
}

bool IsNetworkTarget(const std::string& folded) {
  for (const char* prefix : NetworkPrefixes)
    if (StartsWith(folded, prefix)) return true;
  return false;
}

}  // namespace

void FollowLink(Viewer& v, std::string target) {
  if (v.settings.RestrictedMode) return;
  CutString(target);
  Machine& pc = v.pc;
  const std::string folded = FoldedCopy(target);
  std::string newPath;

  if (IsNetworkTarget(folded)) {
    // http://host/dir/page.htm -> //host/dir/page.htm.HTTP; the last colon
    // splits, so a port number goes into the scheme word.
    size_t colon = target.rfind(':');
    std::string scheme = folded.substr(0, colon);
    newPath = target.substr(colon + 1) + "." + scheme;
    CutString(newPath);
    // The network base is recorded, but never put in front of the path of
    // the page being left: base + path names neither that page nor any
    // address, and Backspace could no longer return there.
    std::string dir = newPath;
    DirectoryPart(dir);
    v.doc.NetBase = scheme + "/" + dir;
    CutString(v.doc.NetBase);
  } else if (StartsWith(folded, "DIR:")) {
    std::string dir = target.size() > 6 ? target.substr(6) : std::string();
    pc.ChangeDirectory(ShortPathForm(v, dir));  // on failure the current one is listed
    newPath = WriteListing(v);
  } else {
    std::string local = target;
    if (StartsWith(folded, "FILE:")) {
      local.erase(0, 5);
      if (StartsWith(local, "//")) local.erase(0, 2);
    }
    for (char& c : local)
      if (c == '/') c = '\\';
    std::string full = pc.ExpandPath(local);
    CutString(full);
    int handle = pc.OpenFile(ShortPathForm(v, full), 0);
    if (handle < 0) {
      std::string message = "Cannot access file " + full;
      CutString(message);
      ShowMessage(v, message);
      return;
    }
    pc.CloseFile(handle);
    std::string dir = full;
    DirectoryPart(dir);
    pc.ChangeDirectory(ShortPathForm(v, dir));  // a failure is ignored
    newPath = full;
  }

  PushDocument(v);
  v.lines.TopLine = 0;
  v.doc.CurrentPath = newPath;
  v.doc.LastKey = 27;
  // The piece options of the command line apply to the first document only.
  v.settings.BeginPos = 0;
  v.settings.PieceLen = DefaultPieceLen;
}

}  // namespace qv
