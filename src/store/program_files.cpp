// The files that come with the program: beside it in a build tree, in a
// share directory beside its bin directory once installed.
#include "store/store.h"

namespace qv {

int OpenProgramFile(Viewer& v, const std::string& name, std::string* path) {
  std::string dir = v.pc.ProgramPath();
  DirectoryPart(dir);
  std::string beside = dir + "\\" + name;
  CutString(beside);
  int handle = v.pc.OpenFile(beside, 0);
  if (handle >= 0) {
    if (path) *path = beside;
    return handle;
  }
  std::string shared = v.pc.ExpandPath(dir + "\\..\\share\\quenlow\\" + name);
  CutString(shared);
  handle = v.pc.OpenFile(shared, 0);
  if (path) *path = handle >= 0 ? shared : beside;
  return handle;
}

std::string ProgramFilePath(Viewer& v, const std::string& name) {
  std::string path;
  const int handle = OpenProgramFile(v, name, &path);
  if (handle >= 0) v.pc.CloseFile(handle);
  return path;
}

}  // namespace qv
