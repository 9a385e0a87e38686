// The emulated PC: memory, BIOS data area, DOS memory arena, files and
// paths, console, keyboard, clock and speaker, mapped onto the host.
#include "platform/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <cstring>

#include "platform/short_names.h"

namespace qv {

namespace {

constexpr int kFirstFileHandle = 5;  // 0..4: the standard DOS devices
constexpr int kHandleCount = 64;
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kTicksPerDay = 1573040;
constexpr int kMinRows = 5;
constexpr int kMaxRows = 200;
constexpr int kMinColumns = 40;
constexpr int kMaxColumns = 240;
// Text video memory the adapter may use: every cell of the screen stays
// within one segment's reach of its start.
constexpr uint32_t kVideoBytes = 0x10000;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string UpperString(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}
std::string LowerString(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (IsSeparator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}
std::string HostParent(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return dir.substr(0, slash);
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DosErrorOfErrno(int e, int notFound = DosErrFileNotFound) {
  switch (e) {
    case ENOENT: return notFound;
    case ENOTDIR: return DosErrPathNotFound;
    case EMFILE: case ENFILE: return DosErrTooManyFiles;
    case ENOSPC: case EDQUOT: return DosErrDiskFull;
    case EBADF: return DosErrInvalidHandle;
    case EIO: return DosErrReadFault;
    default: return DosErrAccessDenied;
  }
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

// ---- host name aliases ------------------------------------------------------

std::string DosAliasOf(const std::string& hostName) {
  if (hostName == "." || hostName == "..") return hostName;
  PathParts parts = SplitLastComponent(hostName);
  return UpperString(ShortComponentForm(parts.name, parts.ext));
}

// ---- the adapter's size ---------------------------------------------------------

int AdapterColumns(int terminalColumns) {
  return std::clamp(terminalColumns / 8 * 8, kMinColumns, kMaxColumns);
}

int AdapterRows(int terminalRows, int adapterColumns) {
  const int fit = int(kVideoBytes / (2u * uint32_t(std::max(adapterColumns, 1))));
  return std::clamp(terminalRows, kMinRows, std::min(kMaxRows, fit));
}

// ---- Backend defaults ---------------------------------------------------------

bool Backend::Environment(const std::string& name, std::string& value) const {
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  value = v;
  return true;
}

std::string Backend::ProgramHostPath() const {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "";
  return std::string(buf, size_t(n));
}

// ---- Machine --------------------------------------------------------------------

void Machine::FreeMemory::operator()(uint8_t* p) const { std::free(p); }

Machine::Machine(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)),
      mem_(static_cast<uint8_t*>(std::calloc(kMemSize, 1))) {
  if (!mem_) throw std::bad_alloc();
  files_.resize(kHandleCount);
  char buf[PATH_MAX + 1];
  if (getcwd(buf, sizeof buf)) hostCwd_ = buf;
  else hostCwd_ = "/";
  termRows_ = backend_->Rows();
  termCols_ = backend_->Columns();
  normalCols_ = AdapterColumns(termCols_);
  normalRows_ = AdapterRows(termRows_, normalCols_);
  InitBiosDataArea();
}

Machine::~Machine() {
  if (takenOver_) {
    try {
      GiveBackTerminal();
    } catch (...) {
    }
  }
  SettleAllTruncations();
  readAhead_.Drop();
  for (auto& f : files_)
    if (f.fd >= 0) close(f.fd);
}

void Machine::InitBiosDataArea() {
  uint8_t mode = backend_->Monochrome() ? 7 : 3;
  PokeByte(0x40, 0x49, mode);
  PokeWord(0x40, 0x4A, uint16_t(normalCols_));
  PokeWord(0x40, 0x4C, uint16_t(std::min<uint32_t>(uint32_t(normalRows_ * normalCols_ * 2), 0xFFFF)));
  PokeByte(0x40, 0x84, uint8_t(normalRows_ - 1));
  PokeWord(0x40, 0x85, 16);  // character height
  cursorShape_ = mode == 7 ? 0x0B0C : 0x0607;
  PokeWord(0x40, 0x60, cursorShape_);
  PokeByte(0x40, 0x62, 0);
  PokeWord(0x40, 0x63, mode == 7 ? 0x3B4 : 0x3D4);
  PokeWord(0x40, 0x50, 0);
  // Video memory starts as zeros, a value the program never draws: the
  // terminal backend tells by it which cells still show what the terminal
  // showed before the take-over.
  ReadTickCount();
}

void Machine::ClearVideoMemory() {
  uint32_t base = uint32_t(VideoSegment()) << 4;
  const uint32_t bytes = std::max<uint32_t>(0x8000, uint32_t(normalRows_ * normalCols_ * 2));
  for (uint32_t i = 0; i < bytes; i += 2) {
    mem_[base + i] = 0x20;
    mem_[base + i + 1] = 0x07;
  }
}

void Machine::PokeWord(uint16_t seg, uint16_t off, uint16_t v) {
  uint32_t a = (uint32_t(seg) << 4) + off;
  *Linear(a) = uint8_t(v);
  *Linear(a + 1) = uint8_t(v >> 8);
}
uint32_t Machine::PeekDword(uint16_t seg, uint16_t off) const {
  return PeekWord(seg, off) | (uint32_t(PeekWord(seg, uint16_t(off + 2))) << 16);
}
void Machine::PokeDword(uint16_t seg, uint16_t off, uint32_t v) {
  PokeWord(seg, off, uint16_t(v));
  PokeWord(seg, uint16_t(off + 2), uint16_t(v >> 16));
}

// ---- arena ------------------------------------------------------------------------

int Machine::AllocateParagraphs(uint16_t paragraphs, uint16_t& segment) {
  // A zero-sized request still gets a distinct segment, as a DOS block
  // always has its own arena header.
  uint32_t need = std::max<uint32_t>(paragraphs, 1);
  uint32_t at = arenaBase_;
  for (auto& [seg, len] : blocks_) {
    if (seg >= at + need) break;
    at = std::max<uint32_t>(at, uint32_t(seg) + len);
  }
  if (at + need > arenaTop_) return DosErrNoMemory;
  segment = uint16_t(at);
  blocks_[segment] = uint16_t(need);
  return DosErrNone;
}

int Machine::FreeParagraphs(uint16_t segment) {
  auto it = blocks_.find(segment);
  if (it == blocks_.end()) return 9;  // memory block address invalid
  blocks_.erase(it);
  return DosErrNone;
}

void Machine::SetArenaBytes(uint32_t bytes) {
  blocks_.clear();
  uint32_t top = uint32_t(arenaBase_) + bytes / 16;
  arenaTop_ = uint16_t(std::min<uint32_t>(top, 0xA000));
}

uint32_t Machine::FreeArenaBytes() const {
  uint32_t used = 0;
  for (auto& [seg, len] : blocks_) used += len;
  return (uint32_t(arenaTop_) - arenaBase_ - used) * 16;
}

// ---- files ---------------------------------------------------------------------------

int Machine::NewHandle(int fd, const std::string& hostPath) {
  for (int h = kFirstFileHandle; h < kHandleCount; ++h) {
    if (files_[h].fd < 0) {
      OpenHostFile& f = files_[h];
      f = OpenHostFile{};
      f.fd = fd;
      f.hostPath = hostPath;
      struct stat st;
      if (fstat(fd, &st) == 0) {
        f.regular = S_ISREG(st.st_mode);
        f.device = uint64_t(st.st_dev);
        f.inode = uint64_t(st.st_ino);
      }
      // A fresh open of a regular file stands at 0.
      f.positionKnown = f.regular;
      return h;
    }
  }
  close(fd);
  return -DosErrTooManyFiles;
}

Machine::OpenHostFile* Machine::HandleFile(int handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  if (files_[handle].fd < 0) return nullptr;
  return &files_[handle];
}

namespace {

int TruncationErrorOf(int e) {
  return e == ENOSPC || e == EDQUOT ? DosErrDiskFull : DosErrWriteFault;
}

}  // namespace

int Machine::SettleTruncation(OpenHostFile& f) {
  if (!f.truncationPending) return DosErrNone;
  if (ftruncate(f.fd, off_t(f.written)) != 0) return -TruncationErrorOf(errno);
  f.truncationPending = false;
  --pendingTruncations_;
  return DosErrNone;
}

int Machine::SettleBefore(OpenHostFile& f) {
  if (pendingTruncations_ == 0) return DosErrNone;
  int r = SettleTruncation(f);
  if (r < 0) return r;
  if (pendingTruncations_ == 0 || !f.regular) return DosErrNone;
  for (OpenHostFile& other : files_)
    if (other.truncationPending && other.device == f.device && other.inode == f.inode) {
      r = SettleTruncation(other);
      if (r < 0) return r;
    }
  return DosErrNone;
}

void Machine::SettleAllTruncations() {
  readAhead_.Drop();
  // A cut that fails here stays pending: the close reports it.
  if (pendingTruncations_ == 0) return;
  for (OpenHostFile& f : files_)
    if (f.fd >= 0) SettleTruncation(f);
}

int Machine::OpenFile(const std::string& dosPath, int mode) {
  SettleAllTruncations();
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err)) return -err;
  if (IsHostDirectory(host)) return -DosErrAccessDenied;
  int flags = (mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = open(host.c_str(), flags);
  if (fd < 0) return -DosErrorOfErrno(errno);
  return NewHandle(fd, host);
}

int Machine::CreateFile(const std::string& dosPath) {
  SettleAllTruncations();
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err, true)) return -err;
  struct stat st;
  const bool found = stat(host.c_str(), &st) == 0;
  if (found && S_ISDIR(st.st_mode)) return -DosErrAccessDenied;
  // An existing regular file is opened as it is and cut at the end (or
  // before anything could see its old tail); anything else is truncated
  // by the open, as ever.
  const bool defer = found && S_ISREG(st.st_mode) && st.st_size > 0;
  int fd = open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (defer ? 0 : O_TRUNC), 0666);
  if (fd < 0) return -DosErrorOfErrno(errno, DosErrPathNotFound);
  if (defer && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    // Replaced by something else between the look and the open.
    close(fd);
    fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ForgetListings();
    if (fd < 0) return -DosErrorOfErrno(errno, DosErrPathNotFound);
    return NewHandle(fd, host);
  }
  ForgetListings();
  int h = NewHandle(fd, host);
  if (h >= 0 && defer) {
    files_[h].truncationPending = true;
    files_[h].written = 0;
    ++pendingTruncations_;
  }
  return h;
}

int Machine::CatchUpHostOffset(OpenHostFile& f) {
  if (!f.hostOffsetBehind) return DosErrNone;
  f.hostOffsetBehind = false;
  if (lseek(f.fd, off_t(f.position), SEEK_SET) < 0) {
    f.positionKnown = false;
    return -DosErrorOfErrno(errno);
  }
  return DosErrNone;
}

int32_t Machine::ReadFile(int handle, uint8_t* buffer, int32_t count) {
  OpenHostFile* f = HandleFile(handle);
  if (!f) return -DosErrInvalidHandle;
  if (int r = SettleBefore(*f); r < 0) return r;
  if (count <= 0) return 0;
  // A read straight on from the last one takes what was read ahead.
  const bool straightOn = f->regular && f->positionKnown && f->position == f->lastReadEnd;
  if (straightOn) {
    std::ptrdiff_t got = 0;
    int error = 0;
    if (readAhead_.Take(f->fd, f->position, buffer, size_t(count), got, error)) {
      if (got < 0) {
        f->positionKnown = false;
        f->hostOffsetBehind = false;
        return error == EISDIR ? -DosErrAccessDenied : -DosErrReadFault;
      }
      f->position += got;
      f->lastReadEnd = f->position;
      f->hostOffsetBehind = true;
      return int32_t(got);
    }
  }
  if (int r = CatchUpHostOffset(*f); r < 0) return r;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ReadIntoMemory(f->fd, buffer + done, size_t(count - done), readBuffer_);
    if (n < 0) {
      if (errno == EINTR) continue;
      f->positionKnown = false;
      if (done > 0) break;
      return errno == EISDIR ? -DosErrAccessDenied : -DosErrReadFault;
    }
    if (n == 0) break;
    done += int32_t(n);
  }
  f->position += done;
  if (f->positionKnown) {
    // The second read of a run straight on starts reading ahead.
    if (straightOn && done == count && count >= 4096 && readAheadOn_)
      readAhead_.Follow(f->fd, f->device, f->inode, f->position);
    f->lastReadEnd = f->position;
  }
  return done;
}

int32_t Machine::WriteFile(int handle, const uint8_t* buffer, int32_t count) {
  if (handle == StandardOutputHandle)
    return count <= 0 ? 0 : backend_->WriteStandardOutput(buffer, count);
  OpenHostFile* f = HandleFile(handle);
  if (!f) return -DosErrInvalidHandle;
  if (count < 0) return 0;
  // The handle's own writes run ahead of its pending cut; anything else
  // settles it first.
  if (count == 0 || !f->truncationPending) {
    if (int r = SettleBefore(*f); r < 0) return r;
  }
  // What was read ahead of this file may be what this write replaces.
  if (f->regular) readAhead_.DropIfOf(f->device, f->inode);
  f->lastReadEnd = -1;
  if (int r = CatchUpHostOffset(*f); r < 0) return r;
  if (count == 0) {
    // DOS truncates the file at the current position on a zero-byte write.
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0) {
      f->positionKnown = false;
      return -DosErrorOfErrno(errno);
    }
    f->position = pos;
    f->positionKnown = f->regular;
    return 0;
  }
  int32_t done = 0;
  while (done < count) {
    ssize_t n = write(f->fd, buffer + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      f->positionKnown = false;
      if (done > 0) break;
      if (errno == EBADF) return -DosErrAccessDenied;  // opened read-only
      if (errno == ENOSPC || errno == EDQUOT) return -DosErrDiskFull;
      return -DosErrWriteFault;
    }
    done += int32_t(n);
  }
  f->position += done;
  f->written += done;
  return done;
}

int Machine::SeekFile(int handle, int32_t position) {
  OpenHostFile* f = HandleFile(handle);
  if (!f) return -DosErrInvalidHandle;
  if (int r = SettleBefore(*f); r < 0) return r;
  if (position < 0) position = 0;
  if (f->positionKnown && f->position == position) return DosErrNone;
  f->hostOffsetBehind = false;
  if (lseek(f->fd, off_t(position), SEEK_SET) < 0) {
    f->positionKnown = false;
    return -DosErrorOfErrno(errno);
  }
  f->position = position;
  f->positionKnown = f->regular;
  return DosErrNone;
}

int32_t Machine::FileSize(int handle) {
  OpenHostFile* f = HandleFile(handle);
  if (!f) return -DosErrInvalidHandle;
  if (int r = SettleBefore(*f); r < 0) return r;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return -DosErrorOfErrno(errno);
  return int32_t(std::min<int64_t>(st.st_size, 0x7FFFFFFF));
}

bool Machine::FileIdentity(int handle, uint64_t& device, uint64_t& inode) const {
  if (handle < kFirstFileHandle || handle >= kHandleCount || files_[handle].fd < 0) return false;
  struct stat st;
  if (fstat(files_[handle].fd, &st) != 0) return false;
  device = uint64_t(st.st_dev);
  inode = uint64_t(st.st_ino);
  return true;
}

int Machine::CloseFile(int handle) {
  OpenHostFile* f = HandleFile(handle);
  if (!f) return -DosErrInvalidHandle;
  readAhead_.Drop();
  int r = SettleTruncation(*f);
  if (f->truncationPending) --pendingTruncations_;
  close(f->fd);
  *f = OpenHostFile{};
  return r < 0 ? r : DosErrNone;
}

int Machine::DeleteFile(const std::string& dosPath) {
  SettleAllTruncations();
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err)) return -err;
  if (IsHostDirectory(host)) return -DosErrAccessDenied;
  const int gone = unlink(host.c_str());
  const int e = errno;
  ForgetListings();
  if (gone != 0) return -DosErrorOfErrno(e);
  return DosErrNone;
}

// ---- paths -------------------------------------------------------------------------------

// The entries of dir that a DOS component names, best first: the exact
// name, an alias this machine handed out, then every entry whose name or
// alias equals it ignoring case, in sorted order. The first two cost a look
// each; the directory is listed only when the walk gets past them, which
// on an ordinary path it never does.
struct Machine::Candidates {
  const std::string& dir;
  const std::string& comp;
  std::vector<std::string> names;
  bool listed = false;    // the directory's own entries are in names
  bool listedOk = true;   // and it could be read
};

void Machine::FirstCandidates(Candidates& c) const {
  struct stat st;
  if (lstat(JoinHost(c.dir, c.comp).c_str(), &st) == 0) c.names.push_back(c.comp);
  std::string recalled;
  if (RecallAlias(c.dir, c.comp, recalled) && recalled != c.comp &&
      lstat(JoinHost(c.dir, recalled).c_str(), &st) == 0)
    c.names.push_back(recalled);
}

bool Machine::HasCandidate(Candidates& c, size_t k) const {
  if (k < c.names.size()) return true;
  if (c.listed) return false;
  c.listed = true;
  const size_t firsts = c.names.size();
  std::shared_ptr<const HostListing> listing = ListingOf(c.dir, c.listedOk);
  for (size_t i = 0; i < listing->names.size(); ++i) {
    const std::string& name = listing->names[i];
    if ((EqualIgnoringCase(name, c.comp) || EqualIgnoringCase(listing->aliases[i], c.comp)) &&
        std::find(c.names.begin(), c.names.begin() + ptrdiff_t(firsts), name) ==
            c.names.begin() + ptrdiff_t(firsts))
      c.names.push_back(name);
  }
  return k < c.names.size();
}

bool Machine::ResolvePath(const std::string& dosPath, std::string& hostPath,
                          int& err, bool forCreate) const {
  std::string rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (UpperAscii(rest[0]) != 'C') {
      err = DosErrPathNotFound;
      return false;
    }
    rest = rest.substr(2);
  }
  if (rest.empty()) {
    err = DosErrPathNotFound;
    return false;
  }
  const std::string start = IsSeparator(rest[0]) ? std::string("/") : hostCwd_;
  const bool trailingSeparator = IsSeparator(rest.back());
  const std::vector<std::string> parts = SplitComponents(rest);

  // Depth first: a directory alias that several entries share ("~1" names
  // collide) is tried entry by entry until the rest of the path resolves.
  int firstErr = 0;
  auto walk = [&](auto& self, const std::string& dir, size_t i) -> bool {
    if (i == parts.size()) {
      hostPath = dir;
      return true;
    }
    const std::string& comp = parts[i];
    const bool last = i + 1 == parts.size();
    if (comp == ".") return self(self, dir, i + 1);
    if (comp == "..") return self(self, HostParent(dir), i + 1);
    Candidates candidates{dir, comp, {}};
    FirstCandidates(candidates);
    if (!HasCandidate(candidates, 0)) {
      int e = DosErrPathNotFound;
      if (candidates.listedOk && last && !trailingSeparator) {
        if (forCreate) {
          hostPath = JoinHost(dir, LowerString(comp));
          return true;
        }
        e = DosErrFileNotFound;
      }
      if (firstErr == 0) firstErr = e;
      return false;
    }
    if (last) {
      hostPath = JoinHost(dir, candidates.names.front());
      if (trailingSeparator && !IsHostDirectory(hostPath)) {
        if (firstErr == 0) firstErr = DosErrPathNotFound;
        return false;
      }
      return true;
    }
    for (size_t k = 0; HasCandidate(candidates, k); ++k) {
      const std::string next = JoinHost(dir, candidates.names[k]);
      if (!IsHostDirectory(next)) {
        if (firstErr == 0) firstErr = DosErrPathNotFound;
        continue;
      }
      if (self(self, next, i + 1)) return true;
    }
    return false;
  };
  if (walk(walk, start, 0)) return true;
  err = firstErr ? firstErr : DosErrPathNotFound;
  return false;
}

void Machine::RememberAlias(const std::string& hostDir, const std::string& alias,
                            const std::string& name) const {
  if (alias == name || aliasMemory_.size() > 100000) return;
  aliasMemory_[hostDir + '\0' + UpperString(alias)] = name;
}

bool Machine::RecallAlias(const std::string& hostDir, const std::string& alias,
                          std::string& name) const {
  auto it = aliasMemory_.find(hostDir + '\0' + UpperString(alias));
  if (it == aliasMemory_.end()) return false;
  name = it->second;
  return true;
}

std::string Machine::DosFormOf(const std::string& hostPath) const {
  std::string abs = hostPath.empty() || hostPath[0] != '/' ? JoinHost(hostCwd_, hostPath) : hostPath;
  std::vector<std::string> out;
  std::vector<std::string> hostParts;
  for (const std::string& comp : SplitComponents(abs)) {
    if (comp == ".") continue;
    if (comp == "..") {
      if (!out.empty()) out.pop_back();
      if (!hostParts.empty()) hostParts.pop_back();
      continue;
    }
    std::string parent = "/";
    for (const std::string& h : hostParts) parent = JoinHost(parent, h);
    out.push_back(DosAliasOf(comp));
    RememberAlias(parent, out.back(), comp);
    hostParts.push_back(comp);
  }
  std::string dos = "C:";
  if (out.empty()) return dos + "\\";
  for (const std::string& c : out) dos += "\\" + c;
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
  std::vector<std::string> parts;
  if (rest.empty() || !IsSeparator(rest[0])) {
    if (drive == 'C') parts = SplitComponents(CurrentDirectory().substr(2));
  }
  for (const std::string& comp : SplitComponents(rest)) {
    if (comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out = std::string(1, drive) + ":";
  if (parts.empty()) return out + "\\";
  for (const std::string& c : parts) out += "\\" + c;
  return UpperString(out);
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
  std::vector<std::string> names = ListingOf(dir, ok)->names;
  if (!ok) return -DosErrPathNotFound;
  if (dir != "/") {
    names.insert(names.begin(), "..");
    names.insert(names.begin(), ".");
  }
  rec.hostDir = dir;
  rec.pattern = pattern;
  rec.searchAttr = attr;
  rec.pending = std::move(names);
  rec.next = 0;
  return FindNext(rec);
}

int Machine::FindNext(FindRecord& rec) {
  SettleAllTruncations();
  while (rec.next < rec.pending.size()) {
    const std::string& name = rec.pending[rec.next++];
    std::string alias = DosAliasOf(name);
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
    if (name != "." && name != "..") RememberAlias(rec.hostDir, alias, name);
    rec.attr = a;
    rec.size = S_ISDIR(st.st_mode) ? 0 : int32_t(std::min<int64_t>(st.st_size, 0x7FFFFFFF));
    rec.hostName = name;
    return DosErrNone;
  }
  return -DosErrNoMoreFiles;
}

// ---- environment --------------------------------------------------------------------------

bool Machine::GetEnvironment(const std::string& name, std::string& value) const {
  if (backend_->Environment(name, value)) return true;
  if (name == "TEMP") {
    if (!backend_->Environment("TMPDIR", value) || value.empty()) value = "/tmp";
    return true;
  }
  return false;
}

std::string Machine::ProgramPath() const {
  std::string host = backend_->ProgramHostPath();
  if (host.empty()) return "";
  return DosFormOf(host);
}

// ---- BIOS video ------------------------------------------------------------------------------

void Machine::SetVideoMode(uint8_t mode) {
  SetTextMode(mode);
  backend_->ModeSet();
}

void Machine::SetTextMode(uint8_t mode) {
  mode = (mode == 7) ? 7 : 3;
  PokeByte(0x40, 0x49, mode);
  PokeWord(0x40, 0x4A, uint16_t(normalCols_));
  PokeWord(0x40, 0x4C, uint16_t(std::min<uint32_t>(uint32_t(normalRows_ * normalCols_ * 2), 0xFFFF)));
  PokeByte(0x40, 0x84, uint8_t(normalRows_ - 1));
  PokeWord(0x40, 0x85, 16);
  PokeByte(0x40, 0x62, 0);
  PokeWord(0x40, 0x50, 0);
  cursorShape_ = mode == 7 ? 0x0B0C : 0x0607;
  PokeWord(0x40, 0x60, cursorShape_);
  ClearVideoMemory();
}

void Machine::KeepStandardScreen() {
  standardScreen_ = true;
  normalRows_ = 25;
  normalCols_ = 80;
  PokeByte(0x40, 0x49, 3);
  PokeWord(0x40, 0x4A, 80);
  PokeWord(0x40, 0x4C, 0x1000);
  PokeByte(0x40, 0x84, 24);
  PokeWord(0x40, 0x63, 0x3D4);
}

bool Machine::ScreenSizeChanged() {
  if (standardScreen_) return false;
  backend_->TakeUpEvents();
  const int rows = backend_->Rows(), cols = backend_->Columns();
  if (rows == termRows_ && cols == termCols_) return false;
  const int adapterCols = AdapterColumns(cols);
  if (AdapterRows(rows, adapterCols) == normalRows_ && adapterCols == normalCols_) {
    // The same text mode fits (a column or two more or less): nothing to set.
    termRows_ = rows;
    termCols_ = cols;
    return false;
  }
  return true;
}

void Machine::FollowTerminalSize() {
  if (standardScreen_) return;
  termRows_ = backend_->Rows();
  termCols_ = backend_->Columns();
  normalCols_ = AdapterColumns(termCols_);
  normalRows_ = AdapterRows(termRows_, normalCols_);
  SetTextMode(PeekByte(0x40, 0x49));
  backend_->ScreenResized(*this);
}

bool Machine::WaitForKey() {
  for (;;) {
    if (ScreenSizeChanged()) return false;
    Refresh();
    if (backend_->WaitForKey(termRows_, termCols_)) return true;
  }
}

void Machine::SetCursorShape(uint16_t shape) {
  cursorShape_ = shape;
  PokeWord(0x40, 0x60, shape);
}

void Machine::SetCursorPosition(uint8_t col, uint8_t row) {
  PokeByte(0x40, 0x50, col);
  PokeByte(0x40, 0x51, row);
}

bool Machine::CursorVisible() const {
  if (cursorShape_ & 0x2000) return false;
  return PeekByte(0x40, 0x51) < ScreenRows() && PeekByte(0x40, 0x50) < ScreenColumns();
}

void Machine::SelectBlink(bool blink) { blink_ = blink; }

void Machine::OutPort(uint16_t port, uint16_t value) {
  (void)port;
  (void)value;
}

void Machine::SelectScanLines(uint8_t code) {
  scanLines_ = code == 0 ? 200 : code == 1 ? 350 : 400;
}

void Machine::LoadRomFont8x14() {
  int rows = AdapterRows(int(scanLines_) / 14, normalCols_);
  PokeByte(0x40, 0x84, uint8_t(rows - 1));
  PokeWord(0x40, 0x85, 14);
}

// ---- console ----------------------------------------------------------------------------------

void Machine::ScrollUp() {
  uint32_t base = uint32_t(VideoSegment()) << 4;
  int cols = ScreenColumns();
  int rows = ScreenRows();
  uint32_t rowBytes = uint32_t(cols) * 2;
  std::memmove(&mem_[base], &mem_[base + rowBytes], rowBytes * uint32_t(rows - 1));
  uint32_t last = base + rowBytes * uint32_t(rows - 1);
  for (int c = 0; c < cols; ++c) {
    mem_[last + 2 * c] = 0x20;
    mem_[last + 2 * c + 1] = textAttr;
  }
}

void Machine::ConsoleWrite(const std::string& text) {
  if (!takenOver_ && !text.empty()) backend_->EchoConsole(text);
  int cols = ScreenColumns();
  int rows = ScreenRows();
  int col = PeekByte(0x40, 0x50);
  int row = PeekByte(0x40, 0x51);
  uint32_t base = uint32_t(VideoSegment()) << 4;
  auto lineFeed = [&] {
    ++row;
    if (row >= rows) {
      ScrollUp();
      row = rows - 1;
    }
  };
  for (unsigned char ch : text) {
    if (col >= cols) {
      col = 0;
      lineFeed();
    }
    if (row >= rows) {
      ScrollUp();
      row = rows - 1;
    }
    switch (ch) {
      case '\r': col = 0; break;
      case '\n': lineFeed(); break;
      case '\b': if (col > 0) --col; break;
      case 7: backend_->Bell(); break;
      default: {
        uint32_t at = base + (uint32_t(row) * uint32_t(cols) + uint32_t(col)) * 2;
        mem_[at] = ch;
        mem_[at + 1] = textAttr;
        ++col;
        break;
      }
    }
  }
  if (col >= cols) {
    col = 0;
    lineFeed();
  }
  SetCursorPosition(uint8_t(col), uint8_t(row));
}

void Machine::ConsoleClearToEndOfRow() {
  int cols = ScreenColumns();
  int col = PeekByte(0x40, 0x50);
  int row = PeekByte(0x40, 0x51);
  if (row >= ScreenRows()) return;
  uint32_t base = (uint32_t(VideoSegment()) << 4) + uint32_t(row) * uint32_t(cols) * 2;
  for (int c = col; c < cols; ++c) {
    mem_[base + 2 * c] = 0x20;
    mem_[base + 2 * c + 1] = textAttr;
  }
}

std::string Machine::ConsoleReadLine(int maxLen) {
  std::string line;
  auto eraseLast = [&] {
    line.pop_back();
    int col = PeekByte(0x40, 0x50);
    int row = PeekByte(0x40, 0x51);
    if (col > 0) {
      --col;
    } else if (row > 0) {
      --row;
      col = ScreenColumns() - 1;
    }
    SetCursorPosition(uint8_t(col), uint8_t(row));
    ConsoleWrite(" ");
    SetCursorPosition(uint8_t(col), uint8_t(row));
  };
  for (;;) {
    uint8_t k = ReadRawKey();
    if (k == 0) {  // extended key: its scan code is taken and dropped
      ReadRawKey();
      continue;
    }
    if (k == 13) break;
    if (k == 8 || k == 19) {
      if (!line.empty()) eraseLast();
      continue;
    }
    if (k == 27 || k == 1) {
      while (!line.empty()) eraseLast();
      continue;
    }
    if (k < 32 || k == 127) continue;
    if (int(line.size()) >= maxLen) continue;
    line += char(k);
    ConsoleWrite(std::string(1, char(k)));
  }
  ConsoleWrite("\r");
  return line;
}

uint8_t Machine::ReadRawKey() {
  Refresh();
  return backend_->ReadKeyByte();
}

// ---- clock and speaker --------------------------------------------------------------------------

uint32_t Machine::ReadTickCount() {
  int64_t ms = backend_->MillisecondsSinceMidnight() % kMsPerDay;
  if (ms < 0) ms += kMsPerDay;
  uint32_t ticks = uint32_t(ms * kTicksPerDay / kMsPerDay);
  PokeDword(0x40, 0x6C, ticks);
  return ticks;
}

void Machine::Speaker(bool on) {
  if (on && !speakerOn_) backend_->Bell();
  speakerOn_ = on;
}

// ---- terminal and child programs -----------------------------------------------------------------

void Machine::TakeOverTerminal() {
  if (takenOver_) return;
  backend_->TakeOver();
  backend_->AdoptScreen(*this);
  takenOver_ = true;
}

void Machine::GiveBackTerminal() {
  if (!takenOver_) return;
  Refresh();
  backend_->GiveBack();
  takenOver_ = false;
}

void Machine::Refresh() { backend_->Refresh(*this); }

int Machine::RunHostCommand(const std::string& commandLine) {
  SettleAllTruncations();
  bool wasTakenOver = takenOver_;
  GiveBackTerminal();
  // Like system(): the terminal's interrupt and quit keys belong to the child.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  std::string dir = hostCwd_;
  pid_t pid = fork();
  int status = -1;
  if (pid == 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  ForgetListings();  // the child may have changed any directory
  if (wasTakenOver) TakeOverTerminal();
  backend_->Invalidate();
  return status;
}

}  // namespace qv
