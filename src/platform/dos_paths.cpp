// DOS paths on the host: the resolver, the DOS forms of host paths, the
// current directory, full-path expansion and find first / find next.
//
// A component names the entry of exactly that name, else the first in
// sorted order of those equal to it ignoring case, else the entry whose
// alias it is. Every entry of a directory has an alias of its own
// (DirectoryAliases), so a name that the machine hands out (a DOS form, a
// search result) leads back to the entry it came from and no other.
#include <unistd.h>

#include <algorithm>

#include "platform/host_names.h"
#include "platform/machine.h"

namespace qv {

namespace {

// Host paths are split at '/' only: a host name may hold a backslash.
std::vector<std::string> SplitHostComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// One DOS name pattern field ("*" fills with "?"), as FCB matching sees it.
std::string PatternField(const std::string& s, size_t width) {
  std::string out;
  for (char c : s) {
    if (out.size() >= width) break;
    if (c == '*') {
      while (out.size() < width) out += '?';
      break;
    }
    out += UpperAscii(c);
  }
  while (out.size() < width) out += ' ';
  return out;
}

// Splits an 8.3 name at its last dot (a leading dot, as in "." and "..",
// belongs to the name).
void SplitDosName(const std::string& n, std::string& base, std::string& ext) {
  size_t dot = n.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || n == "..") {
    base = n;
    ext.clear();
  } else {
    base = n.substr(0, dot);
    ext = n.substr(dot + 1);
  }
}

bool MatchesDosPattern(const std::string& alias, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  std::string pb, pe, nb, ne;
  SplitDosName(pattern, pb, pe);
  SplitDosName(alias, nb, ne);
  if (alias == "." || alias == "..") {
    nb = alias;
    ne.clear();
  }
  std::string fp = PatternField(pb, 8) + PatternField(pe, 3);
  std::string fn = PatternField(nb, 8) + PatternField(ne, 3);
  if (nb.size() > 8 || ne.size() > 3) return EqualIgnoringCase(alias, pattern);
  for (size_t i = 0; i < fp.size(); ++i)
    if (fp[i] != '?' && fp[i] != fn[i]) return false;
  return true;
}

}  // namespace

// ---- the resolver ---------------------------------------------------------------

// The entries of dir that a DOS component names, best first: the exact
// name, the entry this machine gave that spelling, then every entry whose
// name equals it ignoring case, in sorted order, then the entry whose alias
// it is. The first two cost a look each; the directory is listed only when
// the walk gets past them.
struct Machine::Candidates {
  const std::string& dir;
  const std::string& comp;
  std::vector<std::string> names;
  size_t firsts = 0;                           // names found before any listing
  std::shared_ptr<const HostListing> listing;  // once listed
  bool listed = false;
  bool listedOk = true;  // and it could be read
};

// A component the walk went through: where it stands in the DOS path, and
// the entry it named (and whether a listing settled that as the first
// choice of the spelling).
struct Machine::WalkStep {
  size_t start = 0, end = 0;
  std::string dir, name;
  std::shared_ptr<const HostListing> listing;  // dir's, when the walk listed it
  std::string spelling;                        // as the path has it
  bool settledByListing = false;
};

void Machine::FirstCandidates(Candidates& c) const {
  struct stat st;
  if (lstat(JoinHost(c.dir, c.comp).c_str(), &st) == 0) c.names.push_back(c.comp);
  const std::string* given = GivenEntry(c.dir, c.comp);
  if (given && *given != c.comp && lstat(JoinHost(c.dir, *given).c_str(), &st) == 0)
    c.names.push_back(*given);
  c.firsts = c.names.size();
}

bool Machine::HasCandidate(Candidates& c, size_t k) const {
  if (k < c.names.size()) return true;
  if (c.listed) return false;
  c.listed = true;
  c.listing = ListingOf(c.dir, c.listedOk);
  const HostListing& l = *c.listing;
  auto known = [&](const std::string& name) {
    return std::find(c.names.begin(), c.names.end(), name) != c.names.end();
  };
  for (const std::string& name : l.names)
    if (EqualIgnoringCase(name, c.comp) && !known(name)) c.names.push_back(name);
  for (size_t i = 0; i < l.aliases.size(); ++i)
    if (EqualIgnoringCase(l.aliases[i], c.comp)) {
      if (!known(l.names[i])) c.names.push_back(l.names[i]);
      break;  // an alias names one entry
    }
  return k < c.names.size();
}

void Machine::RecordResolution(const std::string& dir, const std::string& spelling,
                               const std::string& name, const HostListing* listing) const {
  // What a listing settled is given for good: the spelling names this
  // entry from now on, as its alias where it is the alias.
  const std::string upper = UpperString(spelling);
  if (listing) {
    auto it = std::lower_bound(listing->names.begin(), listing->names.end(), name);
    if (it != listing->names.end() && *it == name &&
        listing->aliases[size_t(it - listing->names.begin())] == upper) {
      RecordAlias(dir, name, upper);
      return;
    }
  }
  RecordSpelling(dir, upper, name);
}

bool Machine::FirstEntry(const std::string& dir, const std::string& comp, std::string& name) const {
  Candidates c{dir, comp, {}, 0, {}};
  FirstCandidates(c);
  if (!HasCandidate(c, 0)) return false;
  name = c.names.front();
  if (c.firsts == 0) RecordResolution(dir, comp, name, c.listing.get());
  return true;
}

bool Machine::WalkPath(const std::string& dosPath, bool forCreate, std::string& hostPath,
                       int& err, std::vector<WalkStep>* steps) const {
  if (steps) steps->clear();
  size_t from = 0;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    if (UpperAscii(dosPath[0]) != 'C') {
      err = DosErrPathNotFound;
      return false;
    }
    from = 2;
  }
  if (from == dosPath.size()) {
    err = DosErrPathNotFound;
    return false;
  }
  const std::string start = IsPathSeparator(dosPath[from]) ? std::string("/") : hostCwd_;
  const bool trailingSeparator = IsPathSeparator(dosPath.back());
  const std::vector<PathComponent> parts = SplitComponentsAt(dosPath, from);

  // Depth first: a directory named by several entries (names that differ
  // only in case) is tried entry by entry until the rest of the path
  // resolves. The steps kept are those of the walk that resolved the path,
  // else of the one that got furthest; what listings settled on the walk
  // that resolved it is recorded.
  std::vector<WalkStep> chain;
  auto keep = [&](bool resolved) {
    if (steps && (resolved || chain.size() > steps->size())) *steps = chain;
    if (resolved)
      for (const WalkStep& s : chain)
        if (s.settledByListing) RecordResolution(s.dir, s.spelling, s.name, s.listing.get());
  };
  auto step = [&](const Candidates& c, size_t k, size_t i) {
    // Only a first choice is what the spelling names: a directory tried
    // after another failed the rest of this path.
    chain.push_back({parts[i].start, parts[i].end, c.dir, c.names[k], c.listing, parts[i].text,
                     c.firsts == 0 && k == 0});
  };
  int firstErr = 0;
  auto walk = [&](auto& self, const std::string& dir, size_t i) -> bool {
    if (i == parts.size()) {
      hostPath = dir;
      keep(true);
      return true;
    }
    const std::string& comp = parts[i].text;
    const bool last = i + 1 == parts.size();
    if (comp == ".") return self(self, dir, i + 1);
    if (comp == "..") return self(self, HostParent(dir), i + 1);
    Candidates candidates{dir, comp, {}, 0, {}};
    FirstCandidates(candidates);
    if (!HasCandidate(candidates, 0)) {
      int e = DosErrPathNotFound;
      if (candidates.listedOk && last && !trailingSeparator) {
        if (forCreate) {
          hostPath = JoinHost(dir, LowerString(comp));
          keep(true);
          return true;
        }
        e = DosErrFileNotFound;
      }
      if (firstErr == 0) firstErr = e;
      keep(false);
      return false;
    }
    if (last) {
      hostPath = JoinHost(dir, candidates.names.front());
      step(candidates, 0, i);
      const bool resolved = !trailingSeparator || IsHostDirectory(hostPath);
      if (!resolved && firstErr == 0) firstErr = DosErrPathNotFound;
      keep(resolved);
      chain.pop_back();
      return resolved;
    }
    for (size_t k = 0; HasCandidate(candidates, k); ++k) {
      const std::string next = JoinHost(dir, candidates.names[k]);
      if (!IsHostDirectory(next)) {
        if (firstErr == 0) firstErr = DosErrPathNotFound;
        continue;
      }
      step(candidates, k, i);
      keep(false);
      const bool resolved = self(self, next, i + 1);
      chain.pop_back();
      if (resolved) return true;
    }
    return false;
  };
  if (walk(walk, start, 0)) return true;
  err = firstErr ? firstErr : DosErrPathNotFound;
  return false;
}

bool Machine::ResolvePath(const std::string& dosPath, std::string& hostPath, int& err,
                          bool forCreate) const {
  return WalkPath(dosPath, forCreate, hostPath, err, nullptr);
}

std::vector<PathAlias> Machine::AliasesAlong(const std::string& dosPath) const {
  std::vector<WalkStep> steps;
  std::string host;
  int err = 0;
  WalkPath(dosPath, false, host, err, &steps);
  std::vector<PathAlias> aliases;
  for (const WalkStep& s : steps)
    aliases.push_back({s.start, s.end, AliasIn(s.dir, s.name, s.listing.get())});
  return aliases;
}

// ---- DOS forms of host paths -----------------------------------------------------

namespace {

bool SameEntry(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

bool Machine::ClaimSpelling(const std::string& dir, const std::string& name,
                            const std::string& upper) const {
  struct stat st;
  const std::string* given = GivenEntry(dir, upper);
  if (given && (*given == name || lstat(JoinHost(dir, *given).c_str(), &st) == 0))
    return *given == name;  // else it named an entry that is gone
  const bool isAlias = DosAliasOf(name) == upper;
  // A listing that the machine keeps of the directory has the say.
  if (std::shared_ptr<const HostListing> kept = KeptListingOf(dir)) {
    if (isAlias) return AliasIn(dir, name, kept.get()) == upper;
    for (const std::string& other : kept->names)
      if (EqualIgnoringCase(other, upper)) {
        if (other != name) return false;
        RecordSpelling(dir, upper, name);
        return true;
      }
    return false;
  }
  // Else free when no entry has that name as it stands (or it is this
  // entry, on a file system that ignores case).
  const std::string spelt = JoinHost(dir, upper);
  if (lstat(spelt.c_str(), &st) == 0 && !SameEntry(spelt, JoinHost(dir, name))) return false;
  if (isAlias) RecordAlias(dir, name, upper);
  else RecordSpelling(dir, upper, name);
  return true;
}

std::string Machine::AliasIn(const std::string& dir, const std::string& name,
                             const HostListing* listing) const {
  if (const GivenNames* g = GivenNamesIn(dir)) {
    auto had = g->aliasOf.find(name);
    if (had != g->aliasOf.end()) return had->second;
  }
  // An upper-case 8.3 name is its own alias: names come before aliases.
  const std::string alias = DosAliasOf(name);
  if (alias == name) return alias;
  // A name that is an 8.3 name but for case is given its upper-case form
  // where that is free, without a listing (the common case: a lower-case
  // Linux name); a listing that the machine keeps of the directory has the
  // say, and so has one at hand.
  std::shared_ptr<const HostListing> listed;
  if (!listing) {
    listed = KeptListingOf(dir);
    listing = listed.get();
  }
  if (!listing && alias == UpperString(name) && ClaimSpelling(dir, name, alias)) return alias;
  if (!listing) {
    bool ok = false;
    listed = ListingOf(dir, ok);
    listing = listed.get();
  }
  auto it = std::lower_bound(listing->names.begin(), listing->names.end(), name);
  if (it == listing->names.end() || *it != name) return alias;  // not there
  const std::string& given = listing->aliases[size_t(it - listing->names.begin())];
  RecordAlias(dir, name, given);
  return given;
}

void Machine::DosComponentsOf(const std::string& hostPath, std::vector<std::string>& hostParts,
                              std::vector<std::string>& dosParts) const {
  const std::string abs =
      hostPath.empty() || hostPath[0] != '/' ? JoinHost(hostCwd_, hostPath) : hostPath;
  hostParts.clear();
  for (std::string& comp : SplitHostComponents(abs)) {
    if (comp == ".") continue;
    if (comp == "..") {
      if (!hostParts.empty()) hostParts.pop_back();
      continue;
    }
    hostParts.push_back(std::move(comp));
  }
  dosParts.clear();
  std::string parent = "/";
  for (const std::string& h : hostParts) {
    dosParts.push_back(AliasIn(parent, h, nullptr));
    parent = JoinHost(parent, h);
  }
}

std::string Machine::DosFormOf(const std::string& hostPath) const {
  std::vector<std::string> hostParts, dosParts;
  DosComponentsOf(hostPath, hostParts, dosParts);
  std::string dos = "C:";
  if (dosParts.empty()) return dos + "\\";
  for (const std::string& c : dosParts) dos += "\\" + c;
  return dos;
}

std::string Machine::CurrentDirectory() const { return DosFormOf(hostCwd_); }

int Machine::ChangeDirectory(const std::string& dosPath) {
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err)) return -DosErrPathNotFound;
  if (!IsHostDirectory(host)) return -DosErrPathNotFound;
  hostCwd_ = host;
  return DosErrNone;
}

std::string Machine::ExpandPath(const std::string& dosPath) const {
  std::string rest = dosPath;
  char drive = 'C';
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = UpperAscii(rest[0]);
    rest = rest.substr(2);
  }
  // Each component with the host entry it stands for, where known: the
  // current directory's are its own.
  struct Part {
    std::string dos, host;
  };
  std::vector<Part> parts;
  if ((rest.empty() || !IsPathSeparator(rest[0])) && drive == 'C') {
    std::vector<std::string> hostParts, dosParts;
    DosComponentsOf(hostCwd_, hostParts, dosParts);
    for (size_t i = 0; i < dosParts.size(); ++i) parts.push_back({dosParts[i], hostParts[i]});
  }
  for (const std::string& comp : SplitComponents(rest)) {
    if (comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back({comp, ""});
  }

  // ASCII letters in upper case, as DOS has them, except in a component
  // whose upper-case spelling would name another entry than it does as
  // written (index.html beside Index.html): that one keeps its case, so
  // that the expanded path still names the file it named.
  std::string out = std::string(1, drive) + ":";
  std::string dir = "/";
  bool walking = drive == 'C';
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    std::string shown = UpperString(p.dos);
    if (walking) {
      std::string entry = p.host;
      if (entry.empty() && !FirstEntry(dir, p.dos, entry)) {
        walking = false;
      } else if (p.host.empty() && shown != p.dos) {
        // A name found as it stands is given its upper-case spelling where
        // that is free; else the spelling must lead to the same entry.
        std::string upperEntry;
        const bool same = entry == p.dos
                              ? ClaimSpelling(dir, entry, shown)
                              : FirstEntry(dir, shown, upperEntry) && upperEntry == entry;
        if (!same) shown = p.dos;
      }
      if (walking) {
        dir = JoinHost(dir, entry);
        if (i + 1 < parts.size() && !IsHostDirectory(dir)) walking = false;
      }
    }
    out += "\\" + shown;
  }
  if (parts.empty()) out += "\\";
  return out;
}

// ---- find first / next ----------------------------------------------------------------

int Machine::FindFirst(const std::string& dosPattern, uint16_t attr, FindRecord& rec) {
  SettleAllTruncations();
  rec = FindRecord{};
  std::string dirPart, pattern;
  size_t cut = dosPattern.find_last_of("/\\:");
  if (cut == std::string::npos) {
    pattern = dosPattern;
  } else {
    dirPart = dosPattern.substr(0, cut + 1);
    pattern = dosPattern.substr(cut + 1);
  }
  if (pattern.empty()) pattern = "*.*";
  std::string dir;
  if (dirPart.empty() || dirPart == "C:" || dirPart == "c:") {
    dir = hostCwd_;
  } else {
    int err = 0;
    if (!ResolvePath(dirPart, dir, err) || !IsHostDirectory(dir)) return -DosErrPathNotFound;
  }
  bool ok = false;
  rec.listing = ListingOf(dir, ok);
  if (!ok) return -DosErrPathNotFound;
  rec.dots = dir != "/";
  rec.hostDir = dir;
  rec.pattern = pattern;
  rec.searchAttr = attr;
  rec.next = 0;
  return FindNext(rec);
}

int Machine::FindNext(FindRecord& rec) {
  SettleAllTruncations();
  if (!rec.listing) return -DosErrNoMoreFiles;
  const HostListing& l = *rec.listing;
  const size_t dots = rec.dots ? 2 : 0;
  while (rec.next < dots + l.names.size()) {
    const size_t at = rec.next++;
    static const std::string kDots[2] = {".", ".."};
    const std::string& name = at < dots ? kDots[at] : l.names[at - dots];
    const std::string& alias = at < dots ? kDots[at] : l.aliases[at - dots];
    if (!MatchesDosPattern(alias, rec.pattern)) continue;
    std::string host = name == "." ? rec.hostDir : name == ".." ? HostParent(rec.hostDir)
                                                                : JoinHost(rec.hostDir, name);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) continue;  // vanished, or a dangling link
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= AttrDirectory;
    else a |= AttrArchive;
    if (access(host.c_str(), W_OK) != 0) a |= AttrReadOnly;
    // Directories are reported only to a search that asks for them.
    if ((a & AttrDirectory) && !(rec.searchAttr & AttrDirectory)) continue;
    rec.name = alias;
    if (at >= dots) RecordAlias(rec.hostDir, name, alias);
    rec.attr = a;
    rec.size = S_ISDIR(st.st_mode) ? 0 : int32_t(std::min<int64_t>(st.st_size, 0x7FFFFFFF));
    rec.hostName = name;
    return DosErrNone;
  }
  return -DosErrNoMoreFiles;
}

}  // namespace qv
