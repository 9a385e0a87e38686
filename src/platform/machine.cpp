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

#include "platform/host_cores.h"
#include "platform/host_names.h"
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

// 0 for a regular file; the DOS error for anything else at a path that is
// opened as a file: a directory is access denied, as on DOS, and a FIFO, a
// device or a socket is not found.
int NotAFileError(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return DosErrNone;
  return S_ISDIR(st.st_mode) ? DosErrAccessDenied : DosErrFileNotFound;
}

// Opened without waiting; reads and writes wait as ever.
void ReadsWait(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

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

unsigned Backend::CoresFree() const { return HostCoresFree(); }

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
  for (int h = 0; h < kHandleCount; ++h)
    if (!files_[size_t(h)].replaces.empty()) AbandonReplacement(h);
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
  // Only a regular file opens as a file. A FIFO would hold the open (or
  // the first read) until a writer came, a device may never end: they are
  // not found. The open itself never waits, and what it opened is looked
  // at again, since the name may have changed hands in between.
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return -DosErrorOfErrno(errno);
  if (int e = NotAFileError(st)) return -e;
  int flags = (mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY |
              O_NONBLOCK;
  int fd = open(host.c_str(), flags);
  if (fd < 0) return -DosErrorOfErrno(errno);
  if (fstat(fd, &st) != 0 || NotAFileError(st)) {
    const int e = NotAFileError(st);
    close(fd);
    return -(e ? e : DosErrFileNotFound);
  }
  ReadsWait(fd);
  return NewHandle(fd, host);
}

int Machine::CreateFile(const std::string& dosPath) {
  SettleAllTruncations();
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err, true)) return -err;
  struct stat st;
  const bool found = stat(host.c_str(), &st) == 0;
  // Only a regular file is written as a file: writes into a FIFO would
  // wait for a reader that may never come, and a device is no file.
  if (found && !S_ISREG(st.st_mode)) return -DosErrAccessDenied;
  // An existing file is opened as it is and cut at the end (or before
  // anything could see its old tail); an empty one is truncated by the
  // open, as ever.
  const bool defer = found && st.st_size > 0;
  int fd = open(host.c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (defer ? 0 : O_TRUNC), 0666);
  if (fd < 0) return -DosErrorOfErrno(errno, DosErrPathNotFound);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Replaced by something else between the look and the open.
    close(fd);
    return -DosErrAccessDenied;
  }
  ReadsWait(fd);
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
  if (!f->replaces.empty()) {
    // Closed without a commit: the target stays as it was.
    AbandonReplacement(handle);
    return DosErrNone;
  }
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
  // A signal asked the program to end: no key will be waited for again.
  if (EndRequested()) throw KeyboardGone{"ended by a signal"};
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

int Machine::RunHostCommand(const std::string& commandLine, const std::string& dosDir) {
  SettleAllTruncations();
  std::string dir = hostCwd_;
  if (!dosDir.empty()) {
    int err = 0;
    if (!ResolvePath(dosDir, dir, err) || !IsHostDirectory(dir)) return -1;
  }
  bool wasTakenOver = takenOver_;
  GiveBackTerminal();
  // Like system(): the terminal's interrupt and quit keys belong to the child.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = fork();
  int status = -1;
  if (pid == 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    // What the viewer ignores for itself is the child's to have.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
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
