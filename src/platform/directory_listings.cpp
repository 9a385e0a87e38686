// Directory listings kept between path resolutions. A start of the program
// resolves the same few directories again and again, and listing a large
// one costs milliseconds each time. A kept listing is used only while a
// look at the directory shows it unchanged: same device, inode, size and
// modification and change times to the nanosecond. Time stamps are coarse
// (a directory changed twice within one clock tick keeps its time), so a
// listing is kept only when the directory had been still for a while when
// it was taken, and only on file systems whose directory times move with
// every change of their entries.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>

#include "platform/machine.h"

namespace qv {

namespace {

constexpr int64_t kStillNanoseconds = 2'000'000'000;
constexpr size_t kListingBudgetBytes = 1 << 20;  // all kept listings together
constexpr size_t kBytesPerEntry = 2 * sizeof(std::string);

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool TimesFollowEntries(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch (uint64_t(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x01021994:  // tmpfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
      return true;
    default:
      return false;
  }
}

}  // namespace

std::shared_ptr<const HostListing> Machine::KeptListingOf(const std::string& dir) const {
  DirectoryState now;
  if (!LookAtDirectory(dir, now)) return nullptr;
  for (KeptListing& k : keptListings_)
    if (k.dir == dir) {
      if (!(k.state == now)) return nullptr;
      k.lastUse = ++listingUses_;
      return k.listing;
    }
  return nullptr;
}

std::shared_ptr<const HostListing> Machine::ListingOf(const std::string& dir, bool& ok) const {
  DirectoryState now;
  const bool looked = LookAtDirectory(dir, now);
  if (looked) {
    for (KeptListing& k : keptListings_)
      if (k.dir == dir) {
        if (k.state == now) {
          k.lastUse = ++listingUses_;
          ok = true;
          return k.listing;
        }
        break;
      }
  }
  timespec clock {};
  clock_gettime(CLOCK_REALTIME, &clock);

  auto fresh = std::make_shared<HostListing>();
  DIR* d = opendir(dir.c_str());
  ok = d != nullptr;
  if (!d) return fresh;
  size_t bytes = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    bytes += n.size() + kBytesPerEntry;
    fresh->names.push_back(std::move(n));
  }
  closedir(d);
  std::sort(fresh->names.begin(), fresh->names.end());
  const GivenNames* given = GivenNamesIn(dir);
  fresh->aliases = DirectoryAliases(fresh->names, given ? &given->aliasOf : nullptr);
  // An alias given before that had to yield (to a name that came since) is
  // given anew, so that what the machine gives and what it lists agree.
  if (given) {
    std::vector<std::pair<std::string, std::string>> yielded;
    for (const auto& [name, alias] : given->aliasOf) {
      auto it = std::lower_bound(fresh->names.begin(), fresh->names.end(), name);
      if (it == fresh->names.end() || *it != name) continue;
      const std::string& now = fresh->aliases[size_t(it - fresh->names.begin())];
      if (now != alias) yielded.emplace_back(name, now);
    }
    for (const auto& [name, alias] : yielded) RecordAlias(dir, name, alias);
  }
  for (const std::string& a : fresh->aliases) bytes += a.size();

  // Kept only when the directory had been still long enough before the
  // look that any later change must move one of its times.
  const int64_t lastChange = std::max(now.modified, now.changed);
  const bool keep = looked && bytes <= kListingBudgetBytes &&
                    lastChange + kStillNanoseconds <= Nanoseconds(clock) &&
                    TimesFollowEntries(dir);
  std::erase_if(keptListings_, [&](const KeptListing& k) { return k.dir == dir; });
  if (keep) {
    size_t used = bytes;
    for (const KeptListing& k : keptListings_) used += k.bytes;
    while (used > kListingBudgetBytes && !keptListings_.empty()) {
      auto oldest = std::min_element(
          keptListings_.begin(), keptListings_.end(),
          [](const KeptListing& a, const KeptListing& b) { return a.lastUse < b.lastUse; });
      used -= oldest->bytes;
      keptListings_.erase(oldest);
    }
    keptListings_.push_back({dir, now, fresh, bytes, ++listingUses_});
  }
  return fresh;
}

void Machine::ForgetListings() { keptListings_.clear(); }

bool Machine::LookAtDirectory(const std::string& dir, DirectoryState& now) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  now = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), Nanoseconds(st.st_mtim),
         Nanoseconds(st.st_ctim)};
  return true;
}

}  // namespace qv
