// The 8.3 rule of one component, the split it works on, and the aliases of
// the entries of one directory. A listing makes the alias of every entry,
// so the rule works on views and builds each result once.
#include "platform/short_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Control bytes and the characters DOS takes for separators, wildcards,
// switches and redirection.
constexpr std::array<bool, 256> kForbidden = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[size_t(c)] = true;
  for (char c : std::string_view("\"*+,/:;<=>?[\\]|")) t[uint8_t(c)] = true;
  return t;
}();

bool HasForbidden(std::string_view name) {
  for (char c : name)
    if (kForbidden[uint8_t(c)]) return true;
  return false;
}

// A host name's 8.3 form in its parts, upper case.
ShortParts AliasParts(std::string_view hostName) {
  std::string clean;
  if (HasForbidden(hostName)) {
    clean.assign(hostName);
    for (char& c : clean)
      if (kForbidden[uint8_t(c)]) c = '_';
    hostName = clean;
  }
  const PathViews parts = SplitLastComponentViews(hostName);
  ShortParts s = ShortComponentParts(parts.name, parts.ext);
  for (char& c : s.name) c = UpperAscii(c);
  for (char& c : s.ext) c = UpperAscii(c);
  return s;
}

// The form of the parts: the name cut to make room for the marker when the
// rule shortened the component.
std::string FormOf(const ShortParts& s) {
  std::string form;
  form.reserve(s.name.size() + s.ext.size() + 2);
  if (s.shortened) {
    form.append(s.name, 0, std::min<size_t>(s.name.size(), 6));
    form += "~1";
  } else {
    form += s.name;
  }
  form += s.ext;
  return form;
}

// name, upper-cased, equals alias.
bool IsUpperOf(std::string_view alias, std::string_view name) {
  if (alias.size() != name.size()) return false;
  for (size_t i = 0; i < alias.size(); ++i)
    if (alias[i] != UpperAscii(name[i])) return false;
  return true;
}

}  // namespace

PathViews SplitLastComponentViews(std::string_view path) {
  // pos counts characters still in front of the scan: path[pos - 1] is the
  // character under it, and pos 0 means the scan ran off the start.
  size_t pos = path.size();
  const size_t extStart = pos;
  while (pos > 0 && path[pos - 1] != '.' && !IsSeparator(path[pos - 1])) --pos;
  if (pos > 0 && path[pos - 1] == '.') --pos;
  PathViews parts;
  parts.ext = path.substr(pos, extStart - pos);
  const size_t nameEnd = pos;
  while (pos > 0 && !IsSeparator(path[pos - 1])) --pos;
  parts.name = path.substr(pos, nameEnd - pos);
  parts.dir = path.substr(0, pos);
  // A component without a dot, or one whose only dot starts it, is all name.
  if (parts.name.empty()) {
    parts.name = parts.ext;
    parts.ext = {};
  }
  return parts;
}

PathParts SplitLastComponent(const std::string& path) {
  const PathViews v = SplitLastComponentViews(path);
  return {std::string(v.dir), std::string(v.name), std::string(v.ext)};
}

ShortParts ShortComponentParts(std::string_view name, std::string_view ext) {
  ShortParts s;
  if (ext.size() > 4) {
    ext = ext.substr(0, 4);
    s.shortened = true;
  }
  if (name != "." && !name.empty()) {
    // Dots removed, then cut to 8.
    s.name.reserve(std::min<size_t>(name.size(), 8));
    for (char c : name) {
      if (c == '.' || s.name.size() == 8) {
        s.shortened = true;
        continue;
      }
      s.name += c;
    }
    s.ext.assign(ext);
  } else {
    // "." and ".." come through here unchanged.
    s.ext.reserve(name.size() + ext.size());
    s.ext.assign(name);
    s.ext.append(ext);
  }
  return s;
}

std::string ShortComponentForm(std::string_view name, std::string_view ext) {
  return FormOf(ShortComponentParts(name, ext));
}

std::string DosAliasOf(const std::string& hostName) {
  if (hostName == "." || hostName == "..") return hostName;
  return FormOf(AliasParts(hostName));
}

std::vector<std::string> DirectoryAliases(const std::vector<std::string>& names,
                                          const std::map<std::string, std::string>* given) {
  const size_t n = names.size();
  std::vector<ShortParts> parts(n);
  std::vector<std::string> base(n);
  for (size_t i = 0; i < n; ++i) {
    parts[i] = AliasParts(names[i]);
    base[i] = FormOf(parts[i]);
  }

  // Who claims each alias: an entry whose name is its 8.3 form (ignoring
  // case) claims it before the others; the count tells a lone claimant.
  struct Claim {
    size_t count = 0;
    bool ownName = false;
  };
  std::unordered_map<std::string_view, Claim> claims;
  claims.reserve(n);
  std::vector<bool> ownName(n);
  bool collisions = false;
  for (size_t i = 0; i < n; ++i) {
    ownName[i] = IsUpperOf(base[i], names[i]);
    Claim& c = claims[base[i]];
    collisions = collisions || c.count > 0;
    ++c.count;
    c.ownName = c.ownName || ownName[i];
  }
  // Names are matched before aliases, so an alias that spells another
  // entry's name (in upper case) would never lead to its own entry. Only a
  // name with a '~' that is not its own alias can be spelt so ("~1..X22"
  // beside "..X22YY", whose alias the rule makes "~1..X22").
  std::unordered_set<std::string> spelt;
  for (size_t i = 0; i < n; ++i)
    if (names[i].size() <= 12 && names[i].find('~') != std::string::npos && !ownName[i]) {
      std::string upper(names[i]);
      for (char& c : upper) c = UpperAscii(c);
      spelt.insert(std::move(upper));
    }
  auto spellsAnother = [&](size_t i, const std::string& alias) {
    return !spelt.empty() && spelt.count(alias) != 0 && !IsUpperOf(alias, names[i]);
  };
  for (size_t i = 0; i < n && !spelt.empty() && !collisions; ++i)
    collisions = spellsAnother(i, base[i]);
  std::vector<std::string> out(n);
  const bool anyGiven = given && !given->empty();
  if (!collisions && !anyGiven) {
    for (size_t i = 0; i < n; ++i) out[i] = std::move(base[i]);
    return out;
  }

  // In this order: a name that is its alias exactly (names are matched
  // before aliases); an alias given before, to the entry it was given; a
  // name that is an 8.3 name but for case, the first of them in sorted
  // order; an alias no other entry claims; the rest numbered.
  std::vector<uint8_t> settled(n);  // 0 not yet, 1 keeps base, 2 set in out
  std::unordered_set<std::string_view> taken;
  taken.reserve(n);
  auto keepBase = [&](size_t i) {
    settled[i] = 1;
    taken.insert(base[i]);
  };
  for (size_t i = 0; i < n; ++i)
    if (base[i] == names[i]) keepBase(i);
  if (anyGiven) {
    for (const auto& [name, alias] : *given) {
      auto it = std::lower_bound(names.begin(), names.end(), name);
      if (it == names.end() || *it != name) continue;  // no longer there
      const size_t i = size_t(it - names.begin());
      if (settled[i] != 0 || taken.count(alias) != 0 || spellsAnother(i, alias)) continue;
      // Nor where it spells another entry's name: names come first.
      auto spelt = claims.find(alias);
      if (spelt != claims.end() && spelt->second.ownName && !(ownName[i] && base[i] == alias))
        continue;
      out[i] = alias;
      settled[i] = 2;
      taken.insert(out[i]);
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (settled[i] == 0 && ownName[i] && taken.count(base[i]) == 0) keepBase(i);
  for (size_t i = 0; i < n; ++i) {
    if (settled[i] != 0) continue;
    const Claim& c = claims.find(base[i])->second;
    if (c.count == 1 && !c.ownName && taken.count(base[i]) == 0 && !spellsAnother(i, base[i]))
      keepBase(i);
  }
  // The next number to try for a name part and extension: numbers only
  // grow along the sorted names.
  std::unordered_map<std::string, size_t> nextNumber;
  std::string key, alias, tail;
  for (size_t i = 0; i < n; ++i) {
    if (settled[i] != 0) continue;
    const ShortParts& s = parts[i];
    key.assign(s.name, 0, std::min<size_t>(s.name.size(), 6));
    key += '.';
    key += s.ext;
    size_t& k = nextNumber[key];
    if (k == 0) k = 1;
    for (;; ++k) {
      tail = "~" + std::to_string(k);
      const size_t room = tail.size() < 8 ? 8 - tail.size() : 0;
      alias.assign(s.name, 0, std::min(room, s.name.size()));
      alias += tail;
      alias += s.ext;
      if (taken.count(alias) == 0 && !spellsAnother(i, alias)) {
        out[i] = alias;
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
