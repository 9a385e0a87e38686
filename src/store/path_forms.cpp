// Path forms: DOS 8.3 short forms and directory parts. No file access here:
// each component goes through the platform's 8.3 rule, which its resolver
// and its find-first aliases use too.
#include "store/store.h"

namespace qv {

namespace {

// A directory part whose last or next-to-last character is ':' (C:, C:\).
bool IsDrivePrefix(const std::string& d) {
  size_t n = d.size();
  return (n >= 1 && d[n - 1] == ':') || (n >= 2 && d[n - 2] == ':');
}

}  // namespace

std::string ShortPathForm(const std::string& path) {
  std::string result;
  std::string rest = path;
  while (!rest.empty()) {
    PathParts p = SplitLastComponent(rest);
    std::string component = ShortComponentForm(p.name, p.ext);
    if (p.dir.empty()) {
      result = component + result;
      rest.clear();
    } else if (IsDrivePrefix(p.dir)) {
      // The prefix stays exactly as written, its separator included.
      result = p.dir + component + result;
      rest.clear();
    } else {
      result = "\\" + component + result;
      p.dir.pop_back();
      rest = p.dir;
    }
  }
  CutString(result);
  return result;
}

void DirectoryPart(std::string& path) {
  while (!path.empty() && path.back() != '\\' && path.back() != '/') path.pop_back();
  if (!path.empty()) path.pop_back();
  if (path.empty()) path.assign(1, '.');
}

}  // namespace qv
