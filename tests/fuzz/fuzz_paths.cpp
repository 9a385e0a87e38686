// The path forms: SplitLastComponent, ShortPathForm, DirectoryPart and the
// component rule the platform's aliases share, on any byte string; and the
// aliases of a directory of the names the bytes make, each its own.
#include <algorithm>
#include <map>
#include <set>

#include "fuzz_common.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/' || c == ':'; }

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "%s for a path of %zu bytes\n", what, path.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);

  // The three parts are the path cut in three, in order.
  qv::PathParts parts = qv::SplitLastComponent(path);
  if (parts.dir + parts.name + parts.ext != path) Fail("split parts do not add up", path);
  if (!parts.ext.empty() && parts.ext[0] != '.') Fail("extension without its dot", path);
  if (!parts.dir.empty() && !IsSep(parts.dir.back())) Fail("directory part without separator", path);
  for (char c : parts.name + parts.ext)
    if (IsSep(c)) Fail("separator inside the last component", path);

  std::string shortForm = qv::ShortPathForm(path);
  if (shortForm.size() > qv::MaxString) Fail("short form over 255 characters", path);
  // Separators outside a drive prefix come out as backslashes.
  if (path.find(':') == std::string::npos && shortForm.find('/') != std::string::npos)
    Fail("slash left in a short form", path);
  (void)qv::ShortPathForm(shortForm);

  std::string dir = path;
  qv::DirectoryPart(dir);
  if (dir.empty()) Fail("empty directory part", path);
  if (dir != "." && path.compare(0, dir.size(), dir) != 0) Fail("directory part not a prefix", path);

  std::string comp = qv::ShortComponentForm(parts.name, parts.ext);
  if (comp.size() > 12)
    Fail("component form longer than 8.3", path);
  (void)qv::DosAliasOf(path.substr(0, 64));

  // Host names: the lines of the input (no '/' or NUL, not "." or "..").
  std::vector<std::string> names;
  std::string name;
  for (size_t i = 0; i <= path.size() && names.size() < 200; ++i) {
    if (i == path.size() || path[i] == '\n') {
      if (!name.empty() && name != "." && name != ".." && name.size() <= 40) names.push_back(name);
      name.clear();
    } else if (path[i] != '/' && path[i] != '\0') {
      name += path[i];
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Every other name given the alias the rule gives it, as a machine that
  // saw them one by one might have.
  std::map<std::string, std::string> given;
  for (size_t i = 0; i < names.size(); i += 2) given[names[i]] = qv::DosAliasOf(names[i]);
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  };
  using Given = std::map<std::string, std::string>;
  for (const Given* g : {static_cast<const Given*>(nullptr), static_cast<const Given*>(&given)}) {
    const std::vector<std::string> aliases = qv::DirectoryAliases(names, g);
    if (aliases.size() != names.size()) Fail("an alias missing", path);
    std::set<std::string> seen;
    std::map<std::string, size_t> byUpperName;
    for (size_t i = 0; i < names.size(); ++i) byUpperName.emplace(upper(names[i]), i);
    for (size_t i = 0; i < names.size(); ++i) {
      if (!seen.insert(aliases[i]).second) Fail("two entries of one alias", path);
      auto other = byUpperName.find(aliases[i]);
      // An alias that spells another entry's name would lead there.
      if (other != byUpperName.end() && upper(names[i]) != aliases[i]) Fail("an alias that is another name", path);
    }
  }
  return 0;
}
