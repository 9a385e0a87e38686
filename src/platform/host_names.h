// Small string and host-path helpers that the platform's files share: ASCII
// case, path components, and host directories. Inside the platform only.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/short_names.h"

namespace qv {

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

inline std::string UpperString(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}
inline std::string LowerString(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// One component of a path and where it stands in it.
struct PathComponent {
  std::string text;
  size_t start = 0, end = 0;
};

// The components between separators ('/' and '\'), empty ones left out.
inline std::vector<PathComponent> SplitComponentsAt(const std::string& path, size_t from = 0) {
  std::vector<PathComponent> parts;
  size_t start = from;
  for (size_t i = from; i <= path.size(); ++i) {
    if (i == path.size() || IsPathSeparator(path[i])) {
      if (i > start) parts.push_back({path.substr(start, i - start), start, i});
      start = i + 1;
    }
  }
  return parts;
}
inline std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  for (PathComponent& p : SplitComponentsAt(path)) parts.push_back(std::move(p.text));
  return parts;
}

inline std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}
inline std::string HostParent(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return dir.substr(0, slash);
}

inline bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qv
