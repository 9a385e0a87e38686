// Path forms: DOS 8.3 short forms and directory parts. The rule itself does
// no file access: each component goes through the platform's 8.3 rule,
// which its aliases use too. Where names collide the platform numbers
// their aliases (~2, ~3, ...), so the form that opens a file takes, for
// each component the rule shortened, the alias that the platform gives the
// entry the long name names.
#include "store/store.h"

namespace qv {

namespace {

// A directory part whose last or next-to-last character is ':' (C:, C:\).
bool IsDrivePrefix(const std::string& d) {
  size_t n = d.size();
  return (n >= 1 && d[n - 1] == ':') || (n >= 2 && d[n - 2] == ':');
}

// The rule, component by component from the last; aliases, where given,
// replace the components the rule shortened.
std::string BuildShortForm(const std::string& path, const std::vector<PathAlias>* aliases,
                           bool* shortenedAny) {
  std::string result;
  std::string rest = path;
  while (!rest.empty()) {
    PathParts p = SplitLastComponent(rest);
    std::string component = ShortComponentForm(p.name, p.ext);
    if (component != p.name + p.ext) {
      if (shortenedAny) *shortenedAny = true;
      if (aliases) {
        const size_t start = p.dir.size(), end = rest.size();
        for (const PathAlias& a : *aliases)
          if (a.start == start && a.end == end && !EqualIgnoringCase(a.alias, component))
            component = a.alias;
      }
    }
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

}  // namespace

std::string ShortPathForm(const std::string& path) { return BuildShortForm(path, nullptr, nullptr); }

std::string ShortPathForm(Viewer& v, const std::string& path) {
  // Most paths come as DOS forms already, and the rule leaves them alone.
  bool shortened = false;
  std::string plain = BuildShortForm(path, nullptr, &shortened);
  if (!shortened) return plain;
  const std::vector<PathAlias> aliases = v.pc.AliasesAlong(path);
  return BuildShortForm(path, &aliases, nullptr);
}

void DirectoryPart(std::string& path) {
  while (!path.empty() && path.back() != '\\' && path.back() != '/') path.pop_back();
  if (!path.empty()) path.pop_back();
  if (path.empty()) path.assign(1, '.');
}

}  // namespace qv
