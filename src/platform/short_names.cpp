// The 8.3 rule of one component, and the split it works on.
#include "platform/short_names.h"

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

PathParts SplitLastComponent(const std::string& path) {
  PathParts parts;
  // pos counts characters still in front of the scan: path[pos - 1] is the
  // character under it, and pos 0 means the scan ran off the start.
  size_t pos = path.size();
  size_t extStart = pos;
  while (pos > 0 && path[pos - 1] != '.' && !IsSeparator(path[pos - 1])) --pos;
  if (pos > 0 && path[pos - 1] == '.') --pos;
  parts.ext = path.substr(pos, extStart - pos);
  size_t nameEnd = pos;
  while (pos > 0 && !IsSeparator(path[pos - 1])) --pos;
  parts.name = path.substr(pos, nameEnd - pos);
  parts.dir = path.substr(0, pos);
  // A component without a dot, or one whose only dot starts it, is all name.
  if (parts.name.empty()) {
    parts.name = parts.ext;
    parts.ext.clear();
  }
  return parts;
}

std::string ShortComponentForm(std::string name, std::string ext) {
  bool shortened = false;
  if (ext.size() > 4) {
    ext.resize(4);
    shortened = true;
  }
  if (name != "." && !name.empty()) {
    std::string kept;
    for (char c : name) {
      if (c == '.')
        shortened = true;
      else
        kept += c;
    }
    name = kept;
    if (name.size() > 8) {
      name.resize(8);
      shortened = true;
    }
  } else {
    // "." and ".." come through here unchanged.
    ext = name + ext;
    name.clear();
  }
  if (shortened) {
    if (name.size() > 6) name.resize(6);
    name += "~1";
  }
  return name + ext;
}

}  // namespace qv
