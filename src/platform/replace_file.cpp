// Files written whole or not at all. The new contents go into a file of
// their own beside the target, named after it (".NAME.qv-XXXXXX"), made
// exclusively so that nothing found there (a link, someone else's file,
// another viewer's file in progress) is ever written through or removed,
// and renamed over the target only when they are complete. Until then the
// file is among those an ending signal removes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/ending_signals.h"
#include "platform/machine.h"

namespace qv {

namespace {

constexpr char NameMark[] = ".qv-";
constexpr size_t RandomChars = 6;
// Room for the dot, the mark and the random characters in a name of 255.
constexpr size_t MostBaseChars = 200;
constexpr time_t StaleSeconds = 60;

int ErrorOf(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: return DosErrPathNotFound;
    case EMFILE: case ENFILE: return DosErrTooManyFiles;
    case ENOSPC: case EDQUOT: return DosErrDiskFull;
    case EFBIG: return DosErrWriteFault;
    default: return DosErrAccessDenied;
  }
}

Machine::FileStamp StampOf(const struct stat& st) {
  Machine::FileStamp stamp;
  stamp.device = uint64_t(st.st_dev);
  stamp.inode = uint64_t(st.st_ino);
  stamp.size = int64_t(st.st_size);
  stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

void SplitHost(const std::string& host, std::string& dir, std::string& base) {
  const size_t slash = host.find_last_of('/');
  dir = slash == 0 ? "/" : host.substr(0, slash);
  base = host.substr(slash + 1);
}

// The start of the names of dir/base's new files: ".BASE.qv-".
std::string ReplacementPrefix(const std::string& base) {
  return "." + base.substr(0, MostBaseChars) + NameMark;
}

std::string JoinDir(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Characters for a name nobody else has: the process, the time and a count.
std::string RandomPart(unsigned attempt) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t x = (uint64_t(getpid()) << 32) ^ uint64_t(ts.tv_nsec) ^ (uint64_t(ts.tv_sec) << 20) ^
               (uint64_t(attempt) * 0x9E3779B97F4A7C15ull);
  std::string out;
  for (size_t i = 0; i < RandomChars; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    out += kChars[x % (sizeof kChars - 1)];
  }
  return out;
}

}  // namespace

int Machine::CreateReplacement(const std::string& dosPath, bool keepMode) {
  SettleAllTruncations();
  std::string target;
  int err = 0;
  if (!ResolvePath(dosPath, target, err, true)) return -(err ? err : DosErrPathNotFound);
  struct stat st;
  bool setMode = false;
  mode_t mode = 0;
  if (stat(target.c_str(), &st) == 0) {
    // Nothing but a file is replaced: a directory at the name stays, and
    // so does whatever a link there leads to.
    if (S_ISDIR(st.st_mode)) return -DosErrAccessDenied;
    setMode = keepMode;
    mode = st.st_mode & 0777;
  }
  std::string dir, base;
  SplitHost(target, dir, base);
  const std::string prefix = JoinDir(dir, ReplacementPrefix(base));
  int fd = -1;
  std::string temp;
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    temp = prefix + RandomPart(replacementsMade_++);
    fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              setMode ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return -ErrorOf(errno);
  }
  if (fd < 0) return -DosErrAccessDenied;
  ForgetListings();
  // The mode is set on the open file, so the name never stands for a file
  // with other bits than the ones it keeps.
  if (setMode && fchmod(fd, mode) != 0) {
    const int e = errno;
    close(fd);
    unlink(temp.c_str());
    return -ErrorOf(e);
  }
  const int h = NewHandle(fd, temp);
  if (h < 0) {
    unlink(temp.c_str());
    return h;
  }
  OpenHostFile& f = files_[size_t(h)];
  f.replaces = target;
  f.guard = GuardFile(temp, f.device, f.inode);
  return h;
}

int Machine::CommitReplacement(int handle, bool flush) {
  OpenHostFile* f = HandleFile(handle);
  if (!f || f->replaces.empty()) return -DosErrInvalidHandle;
  readAhead_.Drop();
  const std::string temp = f->hostPath;
  const std::string target = f->replaces;
  const int guard = f->guard;
  int result = DosErrNone;
  if (flush && fsync(f->fd) != 0) result = -ErrorOf(errno);
  if (close(f->fd) != 0 && result == DosErrNone) result = -ErrorOf(errno);
  *f = OpenHostFile{};
  if (result == DosErrNone && std::rename(temp.c_str(), target.c_str()) != 0)
    result = -ErrorOf(errno);
  if (result != DosErrNone) unlink(temp.c_str());
  UnguardFile(guard);
  ForgetListings();
  return result;
}

void Machine::AbandonReplacement(int handle) {
  OpenHostFile* f = HandleFile(handle);
  if (!f) return;
  if (f->replaces.empty()) {
    CloseFile(handle);
    return;
  }
  readAhead_.Drop();
  close(f->fd);
  unlink(f->hostPath.c_str());
  UnguardFile(f->guard);
  *f = OpenHostFile{};
  ForgetListings();
}

void Machine::RemoveStaleReplacements(const std::string& dosPath) {
  std::string target;
  int err = 0;
  if (!ResolvePath(dosPath, target, err, true)) return;
  std::string dir, base;
  SplitHost(target, dir, base);
  const std::string prefix = ReplacementPrefix(base);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  bool removed = false;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + RandomChars || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string path = JoinDir(dir, name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        now - st.st_mtime < StaleSeconds)
      continue;
    removed = unlink(path.c_str()) == 0 || removed;
  }
  closedir(d);
  if (removed) ForgetListings();
}

bool Machine::ReplacedIdentity(const std::string& dosPath, uint64_t& device,
                               uint64_t& inode) const {
  std::string host;
  int err = 0;
  struct stat st;
  // Resolved for creating, as the replacement is: a name missing from its
  // directory is the new file there, not one found by trying every other
  // spelling of every directory above (listings of each that a convert
  // beside a new text file would wait for).
  if (!ResolvePath(dosPath, host, err, true) || stat(host.c_str(), &st) != 0) return false;
  device = uint64_t(st.st_dev);
  inode = uint64_t(st.st_ino);
  return true;
}

bool Machine::PathStamp(const std::string& dosPath, FileStamp& stamp) const {
  std::string host;
  int err = 0;
  struct stat st;
  if (!ResolvePath(dosPath, host, err) || stat(host.c_str(), &st) != 0) return false;
  stamp = StampOf(st);
  return true;
}

bool Machine::HandleStamp(int handle, FileStamp& stamp) const {
  if (handle < 0 || size_t(handle) >= files_.size() || files_[size_t(handle)].fd < 0) return false;
  struct stat st;
  if (fstat(files_[size_t(handle)].fd, &st) != 0) return false;
  stamp = StampOf(st);
  return true;
}

int Machine::DeleteFileIfSame(const std::string& dosPath, const FileStamp& stamp) {
  SettleAllTruncations();
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err)) return -err;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return -DosErrFileNotFound;
  if (!S_ISREG(st.st_mode) || !(StampOf(st) == stamp)) return -DosErrAccessDenied;
  const int gone = unlink(host.c_str());
  const int e = errno;
  ForgetListings();
  return gone == 0 ? DosErrNone : -ErrorOf(e);
}

bool Machine::MayWriteFile(const std::string& dosPath) const {
  std::string host;
  int err = 0;
  struct stat st;
  if (!ResolvePath(dosPath, host, err) || stat(host.c_str(), &st) != 0) return false;
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  bool inGroup = st.st_gid == getegid();
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count && !inGroup; ++i) inGroup = groups[i] == st.st_gid;
  return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

int Machine::GuardReplacementTarget(int handle) {
  const OpenHostFile* f = HandleFile(handle);
  if (!f || f->replaces.empty()) return -1;
  // The new file's inode: the guard matches the name only once the rename
  // has made it the file there.
  return GuardFile(f->replaces, f->device, f->inode);
}

void Machine::ForgetOwnFile(int slot) { UnguardFile(slot); }

bool Machine::EndRequested() const { return qv::EndRequested() != 0; }

}  // namespace qv
