// The 8.3 rule of one component, the split it works on, and the aliases of
// the entries of one directory.
#include "platform/short_names.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string UpperString(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}

// Control bytes and the characters DOS takes for separators, wildcards,
// switches and redirection.
bool IsForbiddenInDosName(uint8_t c) {
  if (c < 0x20) return true;
  return std::string_view("\"*+,/:;<=>?[\\]|").find(char(c)) != std::string_view::npos;
}

std::string WithoutForbidden(std::string name) {
  for (char& c : name)
    if (IsForbiddenInDosName(uint8_t(c))) c = '_';
  return name;
}

// A host name's 8.3 form in its parts, upper case.
ShortParts AliasParts(const std::string& hostName) {
  PathParts parts = SplitLastComponent(WithoutForbidden(hostName));
  ShortParts s = ShortComponentParts(parts.name, parts.ext);
  s.name = UpperString(s.name);
  s.ext = UpperString(s.ext);
  return s;
}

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

ShortParts ShortComponentParts(std::string name, std::string ext) {
  ShortParts s;
  if (ext.size() > 4) {
    ext.resize(4);
    s.shortened = true;
  }
  if (name != "." && !name.empty()) {
    std::string kept;
    for (char c : name) {
      if (c == '.')
        s.shortened = true;
      else
        kept += c;
    }
    name = kept;
    if (name.size() > 8) {
      name.resize(8);
      s.shortened = true;
    }
  } else {
    // "." and ".." come through here unchanged.
    ext = name + ext;
    name.clear();
  }
  s.name = std::move(name);
  s.ext = std::move(ext);
  return s;
}

std::string ShortComponentForm(std::string name, std::string ext) {
  ShortParts s = ShortComponentParts(std::move(name), std::move(ext));
  if (s.shortened) {
    if (s.name.size() > 6) s.name.resize(6);
    s.name += "~1";
  }
  return s.name + s.ext;
}

std::string DosAliasOf(const std::string& hostName) {
  if (hostName == "." || hostName == "..") return hostName;
  PathParts parts = SplitLastComponent(WithoutForbidden(hostName));
  return UpperString(ShortComponentForm(parts.name, parts.ext));
}

std::vector<std::string> DirectoryAliases(const std::vector<std::string>& names,
                                          const std::map<std::string, std::string>* given) {
  const size_t n = names.size();
  std::vector<std::string> base(n);
  for (size_t i = 0; i < n; ++i) base[i] = DosAliasOf(names[i]);

  // Who claims each alias: a name that is its own 8.3 name claims it first
  // (the first of them in sorted order), else a lone claimant keeps it.
  constexpr size_t None = SIZE_MAX;
  struct Claim {
    size_t keeper = None;
    size_t count = 0;
  };
  std::unordered_map<std::string_view, Claim> claims;
  claims.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Claim& c = claims[base[i]];
    ++c.count;
    if (c.keeper == None && base[i] == UpperString(names[i])) c.keeper = i;
  }
  // 0: not settled yet; 1: keeps its rule alias; 2: has an alias in out.
  std::vector<uint8_t> settled(n);
  bool anyLeft = false;
  for (size_t i = 0; i < n; ++i) {
    const Claim& c = claims.find(base[i])->second;
    if (c.keeper == i) settled[i] = 1;
    else anyLeft = anyLeft || c.keeper != None || c.count > 1;
  }
  const bool anyGiven = given && !given->empty();
  std::vector<std::string> out(n);
  if (!anyLeft && !anyGiven) {
    for (size_t i = 0; i < n; ++i) out[i] = std::move(base[i]);
    return out;
  }

  std::unordered_set<std::string_view> taken;
  taken.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (settled[i] == 1) taken.insert(base[i]);
  if (anyGiven) {
    for (const auto& [name, alias] : *given) {
      auto it = std::lower_bound(names.begin(), names.end(), name);
      if (it == names.end() || *it != name) continue;  // no longer there
      const size_t i = size_t(it - names.begin());
      if (settled[i] != 0 || taken.count(alias) != 0) continue;
      out[i] = alias;
      settled[i] = 2;
      taken.insert(out[i]);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (settled[i] != 0) continue;
    const Claim& c = claims.find(base[i])->second;
    if (c.keeper == None && c.count == 1 && taken.count(base[i]) == 0) {
      settled[i] = 1;
      taken.insert(base[i]);
    }
  }
  // The next number to try for a name part and extension: numbers only
  // grow along the sorted names.
  std::unordered_map<std::string, size_t> nextNumber;
  for (size_t i = 0; i < n; ++i) {
    if (settled[i] != 0) continue;
    const ShortParts s = AliasParts(names[i]);
    size_t& k = nextNumber[s.name + '\0' + s.ext];
    if (k == 0) k = 1;
    for (;; ++k) {
      const std::string tail = "~" + std::to_string(k);
      const size_t room = tail.size() < 8 ? 8 - tail.size() : 0;
      std::string alias = s.name.substr(0, room) + tail + s.ext;
      if (taken.count(alias) == 0) {
        out[i] = std::move(alias);
        settled[i] = 2;
        taken.insert(out[i]);
        ++k;
        break;
      }
    }
  }
  taken.clear();
  claims.clear();
  for (size_t i = 0; i < n; ++i)
    if (settled[i] == 1) out[i] = std::move(base[i]);
  return out;
}

}  // namespace qv
