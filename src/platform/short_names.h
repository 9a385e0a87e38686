// The DOS 8.3 rule for one path component, shared by the store's path forms
// and the platform's aliases of host names. Pure string work, no file access.
#pragma once

#include <string>

namespace qv {

struct PathParts {
  std::string dir, name, ext;
};
// Splits off the last component of a path: directory part (with its
// separator), name (dots included) and extension (its dot first).
PathParts SplitLastComponent(const std::string& path);
// The 8.3 form of one component already split into name and extension,
// "~1" marker included (case kept).
std::string ShortComponentForm(std::string name, std::string ext);

}  // namespace qv
