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
  std::string temp;
  if (!v.pc.GetEnvironment("TEMP", temp)) temp.clear();
  std::string name = temp + "\\qnl_tmp.htm";
  CutString(name);
  return name;
}

std::string WriteListing(Viewer& v) {
  Machine& pc = v.pc;
  std::string prefix = pc.CurrentDirectory();
  if (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  const std::string fileName = ListingFileName(v);

  // The name is fixed and the directory shared: never write through what
  // someone may have put there. The file is made before the directory is
  // searched, so a listing of the temporary directory shows it too.
  int handle = pc.CreateFileExclusive(fileName);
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

  bool ok = pc.WriteFile(handle, reinterpret_cast<const uint8_t*>(page.data()),
                         int32_t(page.size())) == int32_t(page.size());
  ok = pc.CloseFile(handle) == DosErrNone && ok;
  if (ok) v.doc.TempListingMade = true;
  return fileName;
}

}  // namespace qv
