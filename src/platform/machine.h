// The emulated PC: one object owns the address space, the BIOS data area,
// video memory, the DOS memory arena, open files, the console, the keyboard,
// the clock and the speaker. Everything above this folder talks to DOS and
// the BIOS through it and never learns that it runs on Linux.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aligned_read.h"
#include "platform/read_ahead.h"
#include "platform/short_names.h"

namespace qv {

// Thrown by a key read when no key can ever come again: the terminal closed
// (EOF on input, SIGHUP) or a test's key script ran out. The program's main
// routine catches it, gives the terminal back and ends; a test fails loudly.
struct KeyboardGone {
  std::string why;
};

// DOS error codes the viewer can meet.
enum DosError : int {
  DosErrNone = 0,
  DosErrFunction = 1,
  DosErrFileNotFound = 2,
  DosErrPathNotFound = 3,
  DosErrTooManyFiles = 4,
  DosErrAccessDenied = 5,
  DosErrInvalidHandle = 6,
  DosErrNoMemory = 8,
  DosErrInvalidDrive = 15,
  DosErrNoMoreFiles = 18,
  DosErrWriteFault = 29,
  DosErrReadFault = 30,
  DosErrDiskFull = 39,
  DosErrBrokenPipe = 109,  // the reader of standard output has gone
};

// DOS handle 1: standard output, open from the start (a pipe or a file when
// the program's output is not a terminal).
constexpr int StandardOutputHandle = 1;

// File attribute bits as find-first reports them.
enum : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
};

// The entries of one host directory as taken at one moment: the names,
// sorted, without "." and "..", and the 8.3 alias of each (each its own,
// short_names.h).
struct HostListing {
  std::vector<std::string> names;
  std::vector<std::string> aliases;
};

// One directory search (find first / find next). The entries are taken when
// the search starts; each is reported by its 8.3 alias.
struct FindRecord {
  std::string name;  // 8.3 alias, upper case
  uint8_t attr = 0;
  int32_t size = 0;
  std::string hostName;  // the host entry behind the alias
  // search state
  std::shared_ptr<const HostListing> listing;  // the directory as the search found it
  bool dots = false;     // "." and ".." come before the listing's entries
  std::string hostDir;
  std::string pattern;   // last component of the search pattern
  uint16_t searchAttr = 0;
  size_t next = 0;
};

// One component of a DOS path (where it stands in the path) and the alias
// of the host entry it names.
struct PathAlias {
  size_t start = 0, end = 0;
  std::string alias;
};

// The text mode's size on a terminal of the given size: as many rows as it
// has, and as many columns rounded down to a multiple of 8 (so that a row
// is a whole number of paragraphs), from 40 to 240; what does not fit is
// clipped. Rows run from 5 to 200, as far as 64 KB of video memory holds.
int AdapterColumns(int terminalColumns);
int AdapterRows(int terminalRows, int adapterColumns);

// The outside world: a real terminal or a test script.
class Backend {
 public:
  virtual ~Backend() = default;
  // The terminal's size as last seen (the adapter is set up from it at
  // power-on and when it changes).
  virtual int Rows() const = 0;
  virtual int Columns() const { return 80; }
  // Takes up what the outside world did meanwhile (a resize, a stop and
  // continue) without waiting for anything.
  virtual void TakeUpEvents() {}
  // Blocks until a key byte can be read (true), or until the terminal's
  // size is no longer rows x cols (false). Throws KeyboardGone.
  virtual bool WaitForKey(int rows, int cols) {
    (void)rows;
    (void)cols;
    return true;
  }
  // True when the display is monochrome (video mode 7).
  virtual bool Monochrome() const = 0;
  // Blocks for the next byte of keyboard input (PC key codes: an extended
  // key comes as 0 and then its scan code). Throws KeyboardGone.
  virtual uint8_t ReadKeyByte() = 0;
  // Milliseconds since local midnight, from which the tick count is derived.
  virtual int64_t MillisecondsSinceMidnight() = 0;
  // Console text written before the screen is taken over, as CP866 bytes.
  virtual void EchoConsole(const std::string& cp866) = 0;
  // A line for the user outside the screen (standard error).
  virtual void ErrorOutput(const std::string& text) = 0;
  // False when standard output is no terminal (a pipe, a file): then
  // nothing is shown on it.
  virtual bool OutputIsTerminal() const { return true; }
  // Bytes for standard output as they stand: the count written, or a
  // negated DOS error (DosErrBrokenPipe when its reader has gone).
  virtual int32_t WriteStandardOutput(const uint8_t* bytes, int32_t count) {
    (void)bytes;
    (void)count;
    return -DosErrWriteFault;
  }
  // Brings the view up to date with video memory (only changed cells).
  virtual void Refresh(const class Machine& pc) = 0;
  // The whole view has to be repainted at the next refresh.
  virtual void Invalidate() = 0;
  // Raw mode on / terminal as found.
  virtual void TakeOver() = 0;
  virtual void GiveBack() = 0;
  // Called right after the first TakeOver: video memory as it is now is
  // what the terminal is taken to show (cells not drawn since stay as the
  // terminal showed them).
  virtual void AdoptScreen(const class Machine& pc) { (void)pc; }
  virtual void Bell() = 0;
  // The adapter set a video mode: the screen was cleared.
  virtual void ModeSet() {}
  // The adapter took the terminal's new size: its video memory was cleared,
  // and the rows the program draws from now on are what the terminal shows.
  virtual void ScreenResized(const class Machine& pc) { (void)pc; }
  // One environment variable; false when unset. The default reads the
  // host environment.
  virtual bool Environment(const std::string& name, std::string& value) const;
  // Host path of the program file (default: the running executable).
  virtual std::string ProgramHostPath() const;
  // The cores the program may run on that are free at this moment, its own
  // included (default: asked of the host, src/platform/host_cores.h).
  virtual unsigned CoresFree() const;
};

// A backend without screen or keyboard (keys run out at once), for machines
// that only read files.
std::unique_ptr<Backend> MakeHeadlessBackend();

class Machine {
 public:
  explicit Machine(std::unique_ptr<Backend> backend);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Backend& backend() { return *backend_; }
  const Backend& backend() const { return *backend_; }

  // ---- address space -------------------------------------------------
  static constexpr uint32_t kMemSize = 0x100000;
  uint8_t* Linear(uint32_t linear) { return &mem_[linear & (kMemSize - 1)]; }
  const uint8_t* Linear(uint32_t linear) const {
    return &mem_[linear & (kMemSize - 1)];
  }
  uint8_t* At(uint16_t seg, uint16_t off) {
    return Linear((uint32_t(seg) << 4) + off);
  }
  uint8_t PeekByte(uint16_t seg, uint16_t off) const {
    return *Linear((uint32_t(seg) << 4) + off);
  }
  void PokeByte(uint16_t seg, uint16_t off, uint8_t v) { *At(seg, off) = v; }
  // Inline: the layout reads the screen width from the BIOS data area on
  // every line.
  uint16_t PeekWord(uint16_t seg, uint16_t off) const {
    const uint32_t a = (uint32_t(seg) << 4) + off;
    return uint16_t(*Linear(a) | (*Linear(a + 1) << 8));
  }
  void PokeWord(uint16_t seg, uint16_t off, uint16_t v);
  uint32_t PeekDword(uint16_t seg, uint16_t off) const;
  void PokeDword(uint16_t seg, uint16_t off, uint32_t v);

  // ---- int 21h 48h/49h: paragraphs of the conventional-memory arena ----
  // Returns DosErrNone and the segment, or DosErrNoMemory.
  int AllocateParagraphs(uint16_t paragraphs, uint16_t& segment);
  // DosErrNone, or 9 (invalid block) for a segment that is no block.
  int FreeParagraphs(uint16_t segment);
  // Sets the arena's free size in bytes (rounded down to paragraphs);
  // existing blocks are forgotten. Tests use it for out-of-memory paths.
  void SetArenaBytes(uint32_t bytes);
  uint32_t FreeArenaBytes() const;

  // ---- files (DOS handles, negative DOS error codes) -------------------
  // Every file, directory and search call below returns a handle, a count
  // or DosErrNone on success and a negated DosError on failure.
  // mode 0 read only, 1 write only, 2 read/write.
  int OpenFile(const std::string& dosPath, int mode);
  // Creates or truncates; the new file's last component is lower case.
  int CreateFile(const std::string& dosPath);
  // Creates a file at a fixed name in a shared directory without trusting
  // what may already be there: an old file or link of our own is removed
  // first, then the file is made new (never through a symbolic link, never
  // into a file of someone else). Handle, or a negative DOS error code.
  int CreateFileExclusive(const std::string& dosPath);
  int32_t ReadFile(int handle, uint8_t* buffer, int32_t count);
  // Writes to a file, or to standard output at StandardOutputHandle.
  int32_t WriteFile(int handle, const uint8_t* buffer, int32_t count);
  int SeekFile(int handle, int32_t position);
  // Size clamped to 7FFFFFFFh; negative DOS error code on a bad handle.
  int32_t FileSize(int handle);
  int CloseFile(int handle);
  // The host file behind a handle (device and inode): false for a handle
  // that is not open.
  bool FileIdentity(int handle, uint64_t& device, uint64_t& inode) const;
  // Reads straight on through a file are read ahead on another core unless
  // this is off: for a machine that reads short stretches here and there.
  void SetReadAhead(bool on) { readAheadOn_ = on; }
  int DeleteFile(const std::string& dosPath);
  // Renames a file, replacing the target if it exists (src/platform/rename_file.cpp).
  int RenameFile(const std::string& fromDos, const std::string& toDos);
  // Gives toDos the permission bits of fromDos.
  int CopyFileMode(const std::string& fromDos, const std::string& toDos);

  // ---- files written whole or not at all (src/platform/replace_file.cpp) -
  // A new file that is to replace dosPath: made exclusively under a name of
  // its own beside the target (never through a link, never an existing
  // file), with the mode the umask gives, or with keepMode the permission
  // bits of the file it replaces. An ending signal removes it. Handle, or a
  // negative DOS error code.
  int CreateReplacement(const std::string& dosPath, bool keepMode = false);
  // Closes the new file and renames it over the target (a target that is a
  // link is replaced as a name); with flush its data reach the disk first.
  // On any failure the new file is removed and the target is as it was.
  int CommitReplacement(int handle, bool flush = false);
  // Removes the new file, the target untouched. A CloseFile does the same.
  void AbandonReplacement(int handle);
  // What a replacement of dosPath cut short (a kill -9) left beside it:
  // removed when it is this user's regular file and older than a minute.
  void RemoveStaleReplacements(const std::string& dosPath);
  // The file that a replacement of dosPath would replace (the path
  // resolved as CreateReplacement resolves it), links followed: false when
  // there is none.
  bool ReplacedIdentity(const std::string& dosPath, uint64_t& device, uint64_t& inode) const;
  // What tells one state of one file from any other: a file made in the
  // place of a deleted one may get its inode number again, not its stamp.
  struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, changed = 0;  // the change time in nanoseconds
    bool operator==(const FileStamp&) const = default;
  };
  bool PathStamp(const std::string& dosPath, FileStamp& stamp) const;
  bool HandleStamp(int handle, FileStamp& stamp) const;
  // Deletes dosPath only while it names that very file as stamped.
  int DeleteFileIfSame(const std::string& dosPath, const FileStamp& stamp);
  // Whether the permission bits of the file grant this user writing (no
  // exception for the superuser: a write-protected file stays protected).
  bool MayWriteFile(const std::string& dosPath) const;
  // A file of the program's own that must not outlive it when a signal
  // ends the run: the file a replacement will put at its target's name,
  // guarded from before the rename on, so that no moment is left where it
  // stands there unguarded. A slot for ForgetOwnFile, or -1.
  int GuardReplacementTarget(int handle);
  void ForgetOwnFile(int slot);

  // ---- the user's own directories (src/platform/own_directories.cpp) ----
  // TEMP\quenlow-UID (sub empty) or a directory sub inside it, its DOS
  // name in dosPath: with make, made with mode 0700 when missing. True only
  // when it is there, a directory of this user's own, not a link and not
  // writable by others; nothing may be put there otherwise.
  bool PrivateDirectory(const std::string& sub, std::string& dosPath, bool make = true);
  // The user's settings directory of the program (the XDG configuration
  // home's quenlow), made with mode 0700 when make is set. False when
  // there is none, or it is not this user's own directory.
  bool UserSettingsDirectory(bool make, std::string& dosPath);
  // A signal asked the program to end (src/platform/ending_signals.h).
  bool EndRequested() const;

  // ---- directories and paths ------------------------------------------
  // "C:\DIR\SUB" (aliases, upper case); "C:\" at the root.
  std::string CurrentDirectory() const;
  int ChangeDirectory(const std::string& dosPath);
  // DOS full-path expansion: drive and current directory put in front of a
  // relative path, "." and ".." resolved, ASCII letters upper-cased.
  std::string ExpandPath(const std::string& dosPath) const;
  // Host path for a DOS path; false (and err) when it does not resolve.
  // With forCreate the last component need not exist (it is then made
  // lower case).
  bool ResolvePath(const std::string& dosPath, std::string& hostPath,
                   int& err, bool forCreate = false) const;
  // The entries the components of a DOS path name, each by its alias, as
  // the resolver walks the path: the walk that resolves it, else the one
  // that got furthest. "." and ".." name no entry.
  std::vector<PathAlias> AliasesAlong(const std::string& dosPath) const;
  // DOS form of a host path (aliases, upper case): "/" is "C:\".
  std::string DosFormOf(const std::string& hostPath) const;
  std::string HostCurrentDirectory() const { return hostCwd_; }

  // Entries of the pattern's directory whose alias matches its last
  // component; "." and ".." first except at the root. Directories only
  // when attr has AttrDirectory. -DosErrNoMoreFiles at the end.
  int FindFirst(const std::string& dosPattern, uint16_t attr, FindRecord& rec);
  int FindNext(FindRecord& rec);

  // ---- environment and the program's own path -------------------------
  bool GetEnvironment(const std::string& name, std::string& value) const;
  std::string ProgramPath() const;  // DOS form

  // ---- cores -----------------------------------------------------------
  // How many cores work may be spread over now: those the process may run
  // on (affinity, cgroup quota and cpuset) less those the machine's other
  // tasks hold; at least 1. Asked anew on every call: the load moves.
  unsigned CoresFree() const { return std::max(backend_->CoresFree(), 1u); }

  // ---- BIOS video ------------------------------------------------------
  void SetVideoMode(uint8_t mode);     // int 10h 00h: clears the screen
  void SetCursorShape(uint16_t shape);  // int 10h 01h
  void SetCursorPosition(uint8_t col, uint8_t row);  // int 10h 02h, page 0
  void SelectBlink(bool blink);        // int 10h 1003h
  void OutPort(uint16_t port, uint16_t value);  // CGA 3D8h: ignored
  void SelectScanLines(uint8_t code);  // int 10h 12h BL=30h: AL 0 200, 2 400
  void LoadRomFont8x14();              // int 10h 1111h
  uint16_t VideoSegment() const { return PeekByte(0x40, 0x49) == 7 ? 0xB000 : 0xB800; }
  uint16_t CursorShape() const { return cursorShape_; }
  bool BlinkEnabled() const { return blink_; }
  // False where the PC hides it: below the last row, or a shape with bit 5
  // of the start line set.
  bool CursorVisible() const;
  uint8_t CursorColumn() const { return PeekByte(0x40, 0x50); }
  uint8_t CursorRow() const { return PeekByte(0x40, 0x51); }
  bool TakenOver() const { return takenOver_; }
  int ScreenRows() const { return PeekByte(0x40, 0x84) + 1; }
  int ScreenColumns() const { return PeekWord(0x40, 0x4A); }

  // ---- the adapter and the terminal's size -------------------------------
  // The run shows nothing (convert mode): the adapter is the PC's standard
  // 80 x 25 colour screen whatever the terminal, and stays so.
  void KeepStandardScreen();
  // True when the terminal's size asks for another text mode than the one
  // set (takes up a pending resize first; never waits).
  bool ScreenSizeChanged();
  // Sets the text mode to the terminal's size, as a mode set does (the BIOS
  // data area changes, video memory is cleared).
  void FollowTerminalSize();
  // Waits for a key without reading it: true when one is there, false as
  // soon as the terminal's size asks for another text mode.
  bool WaitForKey();

  // ---- console ---------------------------------------------------------
  uint8_t textAttr = 0x07;  // current console text attribute
  // Writes CP866 text at the BIOS cursor with textAttr, wrapping and
  // scrolling like a PC console (CR, LF, BS, BEL understood).
  void ConsoleWrite(const std::string& text);
  // Clears from the cursor to the end of its row with textAttr.
  void ConsoleClearToEndOfRow();
  // Line input with echo, at most maxLen characters (see the search prompt).
  std::string ConsoleReadLine(int maxLen);
  // int 21h 07h: one key byte without echo.
  uint8_t ReadRawKey();
  void SetBreakCheck(bool on) { breakCheck_ = on; }

  // ---- clock and speaker -------------------------------------------------
  // Refreshes 0040:006C from the host clock and returns it.
  uint32_t ReadTickCount();
  void Speaker(bool on);

  // ---- child programs ----------------------------------------------------
  // Runs a host shell command line with the terminal given back, in the
  // current directory or in dosDir; returns its exit status (not examined
  // by the viewer), -1 when dosDir is no directory.
  int RunHostCommand(const std::string& commandLine, const std::string& dosDir = std::string());

  // The screen has been taken over / is handed back (around children, exit).
  void TakeOverTerminal();
  void GiveBackTerminal();

  // Brings the terminal up to date with video memory.
  void Refresh();
  // A one-line message on standard error (fatal start-up failures).
  void WriteStandardError(const std::string& text) { backend_->ErrorOutput(text); }
  // False when standard output is no terminal: nothing can be shown.
  bool OutputIsTerminal() const { return backend_->OutputIsTerminal(); }


  // Host file handles kept open for DOS handles (index = DOS handle).
  struct OpenHostFile {
    int fd = -1;
    std::string hostPath;
    // A replacement: the host path of the file it is to replace, and its
    // slot among the files an ending signal removes.
    std::string replaces;
    int guard = -1;
    bool regular = false;  // a seekable regular file (position tracking, deferred truncation)
    uint64_t device = 0, inode = 0;
    // A create over an existing regular file leaves the old bytes in place
    // and cuts the file to `written` later: overwriting pages is far cheaper
    // than freeing them all first. Until then only writes, all sequential
    // from 0, have touched the handle.
    bool truncationPending = false;
    int64_t written = 0;
    // The host offset, when known: a seek to where the file already is
    // costs no call.
    bool positionKnown = false;
    int64_t position = 0;
    // Reads taken from the read ahead leave the host offset behind the
    // position; anything that uses the host offset moves it there first.
    bool hostOffsetBehind = false;
    int64_t lastReadEnd = -1;  // a read that starts here reads straight on
  };

 private:
  void InitBiosDataArea();
  void ClearVideoMemory();
  void ScrollUp();
  int NewHandle(int fd, const std::string& hostPath);
  OpenHostFile* HandleFile(int handle);
  // Deferred truncations: settled (the file cut to what was written) before
  // anything could see the old tail. 0 or a negative DOS error code.
  int SettleTruncation(OpenHostFile& f);
  // Before an operation on f: f's own pending cut, and that of any other
  // handle on the same host file.
  int SettleBefore(OpenHostFile& f);
  // Before a path-level operation, a child program or the end.
  // Also drops what was read ahead: every path-level operation (opening,
  // creating, deleting, renaming, listing, a child) calls it first.
  void SettleAllTruncations();
  // The host offset of f where its position says, before a call that uses it.
  int CatchUpHostOffset(OpenHostFile& f);

  std::unique_ptr<Backend> backend_;
  // The megabyte comes zeroed from the host and is only backed where it is
  // touched: a machine that reads a few blocks costs a few pages.
  struct FreeMemory {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], FreeMemory> mem_;
  ReadBuffer readBuffer_;  // for reads into memory off a 64-byte line
  // arena: list of [segment, paragraphs) blocks in use
  uint16_t arenaBase_ = 0x1000;
  uint16_t arenaTop_ = 0xA000;
  std::map<uint16_t, uint16_t> blocks_;
  std::vector<OpenHostFile> files_;
  // After files_: it goes first, before their descriptors are closed.
  ReadAhead readAhead_;
  bool readAheadOn_ = true;
  int pendingTruncations_ = 0;
  unsigned replacementsMade_ = 0;  // tells the names of new files apart
  std::string hostCwd_;
  // The names this machine has given host entries (src/platform/given_names.cpp),
  // by host directory: the DOS spellings it handed out or resolved (aliases
  // in DOS forms, path forms and search results, upper-case names in
  // expanded paths) and the entry each named, and each entry's alias. A
  // name once given keeps naming its entry while the entry is there,
  // however the directory changes meanwhile, as on a DOS file system; an
  // alias given is kept when the directory's aliases are made again, and
  // names that come later are numbered around it. They also spare the
  // resolver a listing for every name it gave.
  struct GivenNames {
    std::map<std::string, std::string> entryOf;  // upper-case spelling -> entry name
    std::map<std::string, std::string> aliasOf;  // entry name -> its alias
  };
  mutable std::map<std::string, GivenNames> given_;
  mutable size_t givenCount_ = 0;
  void RecordAlias(const std::string& hostDir, const std::string& name,
                   const std::string& alias) const;
  void RecordSpelling(const std::string& hostDir, const std::string& spelling,
                      const std::string& name) const;
  // The entry a spelling was given to, or null.
  const std::string* GivenEntry(const std::string& hostDir, const std::string& spelling) const;
  const GivenNames* GivenNamesIn(const std::string& hostDir) const;
  // Listings kept while their directory is seen unchanged
  // (src/platform/directory_listings.cpp).
  struct DirectoryState {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modified = 0, changed = 0;  // times in nanoseconds
    bool operator==(const DirectoryState&) const = default;
  };
  // False when dir is no directory that can be looked at.
  static bool LookAtDirectory(const std::string& dir, DirectoryState& now);
  struct KeptListing {
    std::string dir;
    DirectoryState state;
    std::shared_ptr<const HostListing> listing;
    size_t bytes = 0;
    uint64_t lastUse = 0;
  };
  mutable std::vector<KeptListing> keptListings_;
  mutable uint64_t listingUses_ = 0;
  std::shared_ptr<const HostListing> ListingOf(const std::string& dir, bool& ok) const;
  // The kept listing of dir while it is seen unchanged, else null; never
  // lists.
  std::shared_ptr<const HostListing> KeptListingOf(const std::string& dir) const;
  // After the machine's own changes to directories and after a child.
  void ForgetListings();
  // The resolver's walk (src/platform/dos_paths.cpp).
  struct Candidates;
  struct WalkStep;
  void FirstCandidates(Candidates& c) const;
  // True when candidate k exists; lists the directory on first need.
  bool HasCandidate(Candidates& c, size_t k) const;
  void SetTextMode(uint8_t mode);  // a mode set without telling the backend
  // The entry a component names first in dir; false when none. What a
  // listing settled is recorded.
  bool FirstEntry(const std::string& dir, const std::string& comp, std::string& name) const;
  void RecordResolution(const std::string& dir, const std::string& spelling,
                        const std::string& name, const HostListing* listing) const;
  // Gives the entry name the upper-case spelling where no other entry has
  // or was given it; false when taken.
  bool ClaimSpelling(const std::string& dir, const std::string& name,
                     const std::string& upper) const;
  bool WalkPath(const std::string& dosPath, bool forCreate, std::string& hostPath, int& err,
                std::vector<WalkStep>* steps) const;
  // The alias of the entry name of dir (the rule's for a name not there);
  // listing may be the directory's, when the caller has it.
  std::string AliasIn(const std::string& dir, const std::string& name,
                      const HostListing* listing) const;
  // The components of a host path, made absolute and without "." and
  // "..", beside their DOS forms.
  void DosComponentsOf(const std::string& hostPath, std::vector<std::string>& hostParts,
                       std::vector<std::string>& dosParts) const;
  int normalRows_ = 25;       // rows of the text mode without the large font
  int normalCols_ = 80;
  int termRows_ = 25, termCols_ = 80;  // the terminal size the mode was set from
  bool standardScreen_ = false;
  uint16_t scanLines_ = 400;
  uint16_t cursorShape_ = 0x0607;
  bool blink_ = true;
  bool breakCheck_ = true;
  bool takenOver_ = false;
  bool speakerOn_ = false;
};

}  // namespace qv
