// The files that come with the program: beside it in a build tree, in a
// share directory beside its bin directory once installed.
#include "store/store.h"

namespace qv {

namespace {

bool IsFile(Viewer& v, const std::string& dosPath) {
  const int handle = v.pc.OpenFile(dosPath, 0);
  if (handle < 0) return false;
  v.pc.CloseFile(handle);
  return true;
}

}  // namespace

std::string ProgramFilePath(Viewer& v, const std::string& name) {
  std::string dir = v.pc.ProgramPath();
  DirectoryPart(dir);
  std::string beside = dir + "\\" + name;
  CutString(beside);
  if (IsFile(v, beside)) return beside;
  std::string shared = v.pc.ExpandPath(dir + "\\..\\share\\quenlow\\" + name);
  CutString(shared);
  if (IsFile(v, shared)) return shared;
  return beside;
}

}  // namespace qv
