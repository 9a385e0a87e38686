// The names this machine has given host entries: each spelling it handed
// out or resolved names one entry, and each entry keeps one alias, for the
// machine's life while the entry is there. Bounded: past the bound, names
// are given afresh each time (still each its own at that moment).
#include <algorithm>

#include "platform/host_names.h"
#include "platform/machine.h"

namespace qv {

namespace {

constexpr size_t kMostGivenNames = 200000;

}  // namespace

void Machine::RecordAlias(const std::string& hostDir, const std::string& name,
                          const std::string& alias) const {
  if (alias == name) return;  // an exact name needs no memory
  GivenNames& g = given_[hostDir];
  auto had = g.aliasOf.find(name);
  auto named = g.entryOf.find(alias);
  if (had != g.aliasOf.end() && had->second == alias && named != g.entryOf.end() &&
      named->second == name)
    return;
  if (givenCount_ + 2 > kMostGivenNames) return;
  // The entry gives up its old alias, and the alias whatever it named.
  if (had != g.aliasOf.end()) {
    auto old = g.entryOf.find(had->second);
    if (old != g.entryOf.end() && old->second == name) {
      g.entryOf.erase(old);
      --givenCount_;
    }
    had->second = alias;
  } else {
    g.aliasOf.emplace(name, alias);
    ++givenCount_;
  }
  // A kept listing that says otherwise is made again, around this alias.
  std::erase_if(keptListings_, [&](const KeptListing& k) {
    if (k.dir != hostDir) return false;
    const auto& names = k.listing->names;
    auto it = std::lower_bound(names.begin(), names.end(), name);
    return it == names.end() || *it != name ||
           k.listing->aliases[size_t(it - names.begin())] != alias;
  });
  named = g.entryOf.find(alias);
  if (named != g.entryOf.end()) {
    auto other = g.aliasOf.find(named->second);
    if (other != g.aliasOf.end() && other->first != name && other->second == alias) {
      g.aliasOf.erase(other);
      --givenCount_;
    }
    named->second = name;
  } else {
    g.entryOf.emplace(alias, name);
    ++givenCount_;
  }
}

void Machine::RecordSpelling(const std::string& hostDir, const std::string& spelling,
                             const std::string& name) const {
  if (spelling == name) return;
  GivenNames& g = given_[hostDir];
  auto named = g.entryOf.find(spelling);
  if (named != g.entryOf.end()) {
    if (named->second == name) return;
    // An alias of another entry that now names this one is that entry's
    // no more.
    auto other = g.aliasOf.find(named->second);
    if (other != g.aliasOf.end() && other->second == spelling) {
      g.aliasOf.erase(other);
      --givenCount_;
    }
    named->second = name;
    return;
  }
  if (givenCount_ + 1 > kMostGivenNames) return;
  g.entryOf.emplace(spelling, name);
  ++givenCount_;
}

const std::string* Machine::GivenEntry(const std::string& hostDir,
                                       const std::string& spelling) const {
  auto g = given_.find(hostDir);
  if (g == given_.end()) return nullptr;
  auto named = g->second.entryOf.find(UpperString(spelling));
  return named == g->second.entryOf.end() ? nullptr : &named->second;
}

const Machine::GivenNames* Machine::GivenNamesIn(const std::string& hostDir) const {
  auto g = given_.find(hostDir);
  return g == given_.end() ? nullptr : &g->second;
}

}  // namespace qv
