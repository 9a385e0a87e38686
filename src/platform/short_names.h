// The DOS 8.3 rule for one path component, shared by the store's path forms
// and the platform's aliases of host names, and the aliases of the entries
// of one directory. Pure string work, no file access.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Equal but for the case of ASCII letters, as DOS compares names.
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? char(a[i] - 32) : a[i];
    const char y = (b[i] >= 'a' && b[i] <= 'z') ? char(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

struct PathParts {
  std::string dir, name, ext;
};
// Splits off the last component of a path: directory part (with its
// separator), name (dots included) and extension (its dot first).
PathParts SplitLastComponent(const std::string& path);
struct PathViews {
  std::string_view dir, name, ext;
};
PathViews SplitLastComponentViews(std::string_view path);

// The 8.3 form of one component in its parts: the name with its dots
// removed and cut to 8 characters (not yet to the 6 that leave room for a
// marker), whether the rule shortened the component, and the extension.
struct ShortParts {
  std::string name;
  bool shortened = false;
  std::string ext;
};
ShortParts ShortComponentParts(std::string_view name, std::string_view ext);
// The 8.3 form of one component already split into name and extension,
// "~1" marker included (case kept).
std::string ShortComponentForm(std::string_view name, std::string_view ext);

// The 8.3 alias a host entry has where no other entry of its directory
// claims it, upper case ("." and ".." unchanged): the component rule, after
// every character that DOS forbids in a name has become '_'.
std::string DosAliasOf(const std::string& hostName);
// The aliases of the entries of one directory, given in sorted order: each
// entry an alias of its own. A name that is an 8.3 name keeps it (of names
// equal but for case, the first); an alias given before (given: entry name
// to alias) stays with its entry where nothing above took it; an alias that
// no other entry shares stays as the rule gives it; the others are numbered
// in sorted order of the names, ~1, ~2, ..., the name part cut to make
// room, skipping every alias already taken.
std::vector<std::string> DirectoryAliases(const std::vector<std::string>& sortedNames,
                                          const std::map<std::string, std::string>* given = nullptr);

}  // namespace qv
