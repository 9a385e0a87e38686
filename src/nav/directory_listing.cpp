// The directory listing page: a directory is written out as a small HTML
// page and then shown like any other document.
#include "nav/nav.h"

namespace qv {

namespace {

constexpr const char* CrLf = "\r\n";

void AddLine(std::string& page, const std::string& line) {
  page += line;
  page += CrLf;
}

// The dot leader lines the sizes up in one column on the rendered page.
std::string DotLeader(const std::string& name) {
  return std::string(name.size() < 60 ? 60 - name.size() : 0, '.');
}

}  // namespace

std::string ListingFileName(Viewer& v) {
  std::string dir;
  v.pc.PrivateDirectory("", dir, false);
  std::string name = dir + "\\qnl_tmp.htm";
  CutString(name);
  return name;
}

std::string WriteListing(Viewer& v) {
  Machine& pc = v.pc;
  DocumentState& d = v.doc;
  std::string prefix = pc.CurrentDirectory();
  if (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  // The page lives in a directory of the user's own under the shared TEMP,
  // where nobody else can put a file or a link at its name. Until it is
  // written whole, the name stands for no listing that may be shown.
  std::string dir;
  const bool own = pc.PrivateDirectory("", dir);
  std::string fileName = dir + "\\qnl_tmp.htm";
  CutString(fileName);
  d.ListingPath = fileName;
  d.ListingStamp = Machine::FileStamp{};
  if (!own) return fileName;

  // The file is made before the directory is searched, so a listing of
  // the private directory shows it too.
  int handle = pc.CreateReplacement(fileName);
  if (handle < 0) return fileName;

  std::string page;
  AddLine(page, "<HTML>");
  AddLine(page, "<TITLE> Directory of " + pc.ExpandPath(".") + " </TITLE>");
  AddLine(page, "<BODY><BR>");
  FindRecord rec;
  for (int r = pc.FindFirst("*.*", 0xFFFF, rec); r == DosErrNone; r = pc.FindNext(rec)) {
    const std::string& name = rec.name;
    if (rec.attr & AttrDirectory) {
      AddLine(page, "<B><A HREF=DIR://" + prefix + "\\" + name + ">" + name + "</A></B> ");
      AddLine(page, DotLeader(name) + " <B>SUBDIR</B><BR>");
    } else {
      AddLine(page, "<A HREF=" + prefix + "\\" + name + ">" + name + "</A> ");
      AddLine(page, DotLeader(name) + " " + std::to_string(rec.size) + "<BR>");
    }
  }
  AddLine(page, "</BODY>");

  // A signal that ends the run takes the page with it, from the moment it
  // stands at its name.
  const int guard = pc.GuardReplacementTarget(handle);
  if (pc.WriteFile(handle, reinterpret_cast<const uint8_t*>(page.data()),
                   int32_t(page.size())) != int32_t(page.size()) ||
      pc.CommitReplacement(handle) != DosErrNone) {
    pc.ForgetOwnFile(guard);
    pc.AbandonReplacement(handle);
    return fileName;
  }
  pc.ForgetOwnFile(d.ListingGuard);
  d.ListingGuard = guard;
  if (!pc.PathStamp(fileName, d.ListingStamp)) return fileName;
  d.TempListingMade = true;
  return fileName;
}

bool ListingMayBeShown(Viewer& v, const std::string& path, int16_t handle) {
  const DocumentState& d = v.doc;
  if (d.ListingPath.empty() || path != d.ListingPath) return true;
  Machine::FileStamp opened;
  return handle >= 0 && handle < DocSlotLimit && d.ListingStamp.inode != 0 &&
         v.pc.HandleStamp(v.cache.slots[size_t(handle)].file, opened) && opened == d.ListingStamp;
}

void DeleteListing(Viewer& v) {
  DocumentState& d = v.doc;
  // Only the page this run wrote: the name may by now be another viewer's
  // page of the same user.
  if (d.TempListingMade) v.pc.DeleteFileIfSame(d.ListingPath, d.ListingStamp);
  v.pc.ForgetOwnFile(d.ListingGuard);
  d.ListingGuard = -1;
  d.TempListingMade = false;
}

}  // namespace qv
