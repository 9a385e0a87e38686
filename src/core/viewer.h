// The viewer's state: every record and table of the program, grouped by the
// subsystem that owns it, held by one Viewer object. Procedures are free
// functions taking the Viewer; they are declared in the header of the file
// that defines them (see the includes at the end).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace qv {

// ---- shared constants -----------------------------------------------------
constexpr int32_t NoLine = 0x7FFFFFF8;
constexpr int32_t EndLine = 0x7FFFFFF9;
constexpr int32_t NotFound = 0x7FFFFFF0;
constexpr int16_t MaxLines = 10000;
constexpr int32_t DefaultPieceLen = 2000000000;
constexpr uint16_t StyleXor = 0x0087;
// The Col value that forces a line to end: past the widest screen (240
// columns) and the longest line (255 characters), so that it ends a line
// on every width (190 left a tag's line end unseen above 190 columns).
constexpr int32_t LineEnd = 256;

// Strings of the system are byte strings of at most 255 characters.
constexpr size_t MaxString = 255;
inline void CutString(std::string& s, size_t max = MaxString) {
  if (s.size() > max) s.resize(max);
}

// A far pointer to a DOS memory block.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;
  bool IsNull() const { return seg == 0 && off == 0; }
};

// ---- subsystem 1: program shell -------------------------------------------

// Settings taken from the command line.
struct Settings {
  int32_t BeginPos = 0;
  int32_t PieceLen = DefaultPieceLen;
  uint16_t ScreenSkip = 0;
  bool RestrictedMode = false;
  bool ConvertMode = false;
  bool QuotedMode = false;
  bool LargeFont = false;
  // -U, and always in PipeMode: the export writes each screen character as
  // the Unicode character the terminal shows for it, with LF line ends.
  bool Utf8Mode = false;
  // Standard output is no terminal and there is no -C: the laid-out
  // document goes to standard output and the program ends.
  bool PipeMode = false;
  bool HelpAsked = false;    // -h or --help: the usage, and nothing else
  std::string FileArgument;  // as typed
  // It, or the full path made of it, was longer than a string holds: the
  // path the program works with names some other place.
  bool FileArgumentCut = false;
};

// Convert mode and the pipe lay the whole piece out into the export and
// end: nothing is shown, no key is read.
inline bool ExportsAndEnds(const Settings& s) { return s.ConvertMode || s.PipeMode; }

// Screen geometry, computed at start-up and again when the terminal
// changes its size.
struct ScreenGeometry {
  uint16_t VideoMode = 3;
  uint16_t RowBytes = 160;
  uint16_t ViewRows = 24;
  uint16_t VideoSeg = 0xB800;
  // The rows -S asked to keep, before they were fitted to the screen.
  uint16_t SkipAsked = 0;
  // While only resizes move the view: the byte they keep at its top, so
  // that a run of them never walks the view up the document (-1: none).
  int32_t KeptTopByte = -1;
};

// Link style masks (colour values; replaced in video mode 7).
struct LinkMasks {
  uint8_t LinkOrMask = 0x10;
  uint8_t LinkSelectXor = 0x20;
  uint8_t LinkEndAnd = 0xCF;
  uint8_t LinkEndOr = 0x00;
};

// Timing services.
struct TimingState {
  int32_t DelayLoops = 64;
};

// The document being shown and the loop around it.
struct DocumentState {
  uint8_t LastKey = 0;
  std::string CurrentPath;
  std::string PendingFragment;
  std::string DocTitle;
  int32_t DocEnd = 0;
  int16_t DocHandle = -1;
  std::string StartDir;
  std::string NetBase;
  bool TempListingMade = false;
  // The listing page's name, the file written there last (no inode while
  // none), and its slot among the files an ending signal removes.
  std::string ListingPath;
  Machine::FileStamp ListingStamp;
  int ListingGuard = -1;
};

// How the run ends: convert mode and fatal start-up failures end it early.
struct RunState {
  bool Ended = false;  // the program has ended; unwind to the main sequence
  int ExitCode = 0;
};

// ---- subsystem 2: document store ------------------------------------------

constexpr int32_t CacheBlockSize = 16384;
constexpr int CacheBlockLimit = 8;
constexpr int DocSlotLimit = 10;
constexpr int32_t NoBlockBase = int32_t(0xFFFC00F1u);

struct DocSlot {
  int file = -1;      // DOS file handle while the slot is in use
  int32_t size = -1;  // -1 marks the slot free
};

struct CacheBlock {
  FarPtr buffer;                 // null when the block was not obtained
  uint8_t* bytes = nullptr;      // host view of the buffer, for the byte path
  int32_t base = NoBlockBase;
  int16_t owner = -1;
  int32_t valid = 0;  // bytes of the stretch that the read delivered (and
                      // that lie inside the document as opened)
};

struct BlockCache {
  std::array<DocSlot, DocSlotLimit> slots{};
  std::array<CacheBlock, CacheBlockLimit> blocks{};
  int16_t BlockCount = 0;
  int16_t CurrentBlock = 0;
  bool SetUp = false;
  bool SlotsUsable = false;  // no slot is free before the first SetUpCache
  uint32_t LoadCount = 0;    // block loads so far: bytes seen in a buffer stay
                             // those bytes while it is unchanged
};

// ---- subsystem 3: layout and rendering ------------------------------------

// The line table lives in a DOS block of 60100 bytes: 6-byte entries for
// lines -1 to 10000 (LineStart, flags, style).
constexpr uint16_t LineTableBytes = 60100;

// A point of the full pass from which the layout can be taken up again
// exactly as the pass had it there: the line's entry and the state that
// outlasts lines (FrameMode, and LinkCount, which the selection's style
// depends on; ScriptDepth starts every line at 0).
struct LineCheckpoint {
  int32_t line = 0;  // document line
  int32_t start = 0;
  uint8_t flags = 0x40;
  uint8_t style = 0x80;
  bool FrameMode = false;
  int16_t LinkCount = 0;
};

// What the opening's layout found the line starts with: the line table
// keeps those starts whatever F8 and Ctrl-Q do later, so a window laid out
// again takes them from here, not from what the viewer shows now.
struct OpeningLayout {
  std::array<uint8_t, 256> DisplayMap{};
  int16_t EncodingIndex = 0;
  bool QuotedMode = false;
};

struct LineTable {
  FarPtr block;           // FFFF:0000 when it could not be obtained
  uint8_t* entries = nullptr;  // host view of the block (entry of line -1 first)
  // Line numbers of the whole document (the full pass uses TopLine as its
  // slot counter while it runs).
  int32_t TopLine = 0;
  int32_t LineCount = 0;
  // A piece of more lines than the slots hold is seen through a window:
  // slot k holds document line WindowBase + k, and the slots of lines
  // WindowBase to WindowEnd hold the entries the full pass gave them.
  bool Windowed = false;
  int32_t WindowBase = 0;
  int32_t WindowEnd = -1;
  // Recorded by the full pass every CheckpointLines lines, and wherever a
  // line starts CheckpointBytes past the last checkpoint.
  std::deque<LineCheckpoint> checkpoints;
  int64_t PassLine = 0;  // the document line the pass is at
  int64_t NextCheckpointLine = 0;
  int64_t NextCheckpointPos = 0;
  OpeningLayout opening;
};

// The selected encoding and the byte-to-screen map built from it.
// What the layout scan derives from DisplayMap, built again whenever
// DisplayMap no longer equals the copy it was built from.
struct ScanTables {
  bool built = false;
  std::array<uint8_t, 256> source{};   // the DisplayMap these come from
  // Built for a Unicode encoding: every byte above 7Fh begins a character
  // that the scan decodes, and ends a run.
  bool wide = false;
  std::array<uint8_t, 256> classes{};  // document byte -> what the scan does with it
  // The bytes that end a run of plain characters, for a sweep 16 at a time:
  // every byte below SpecialBelow and those in Specials (repeated to fill).
  bool vectorScan = false;
  bool split = false;        // Specials: five below 80h first, three above last
  bool blanksBelow = false;  // every byte below SpecialBelow is a blank
  bool spacesInRuns = false;  // and 20h shows as itself: runs may copy it
  bool blanksInRuns = false;  // and the blanks are the bytes below 21h
  uint8_t SpecialBelow = 0;
  std::array<uint8_t, 8> Specials{};
  // SpecialBelow and then each of Specials repeated 16 times, ready to be
  // loaded as the scan's vectors (no broadcast per line).
  alignas(16) std::array<std::array<uint8_t, 16>, 9> SpecialVectors{};
  // Set while a loop of layouts runs under one DisplayMap (the full pass,
  // the export): the copy is then not compared on every line.
  bool pinned = false;
  // The run scan's last mask of 64 bytes (the bytes that end a run, the
  // bytes above 7Fh), for the next run that starts inside them: valid for
  // the bytes at maskAt while no block was loaded since.
  const uint8_t* maskAt = nullptr;
  uint32_t maskLoads = 0;
  uint64_t maskHits = 0;
  uint64_t maskHigh = 0;
  uint64_t maskBlanks = 0;
  uint64_t maskSpaces = 0;
};

struct EncodingState {
  int16_t EncodingIndex = 0;
  std::array<uint8_t, 256> DisplayMap{};
  ScanTables scan;
};

// One line of collected bytes (screen characters or their styles): at most
// 255, held in place so that collecting a character costs two stores.
struct LineBytes {
  // On a cache line of its own: where the viewer object happens to lie
  // otherwise moved the layout's speed by several per cent from build to
  // build.
  alignas(64) std::array<uint8_t, 256> bytes{};
  uint16_t length = 0;
  size_t size() const { return length; }
  bool empty() const { return length == 0; }
  uint8_t back() const { return bytes[length - 1u]; }
  uint8_t operator[](size_t i) const { return bytes[i]; }
  void clear() { length = 0; }
  std::string str() const { return std::string(bytes.begin(), bytes.begin() + length); }
};

// Layout state kept between lines.
struct LayoutState {
  uint8_t Style = 0x80;
  bool PreMode = true;
  bool CenterMode = false;
  int16_t ScriptDepth = 0;
  bool FrameMode = false;
  int16_t LinkCount = 0;
  int16_t SelectedLink = 0;
  // Counted by the one interface tags act through (TagStep, in
  // render/tag_rules.h), for the helpers of the full pass: the steps whose
  // effects outlast their line other than through the next line's entry
  // and LinkCount (the title, FRAME's FrameMode, the search past NOFRAMES),
  // whose lines the pass lays out itself; and the steps that set or clear
  // style bits rather than flip them (a line without one hands its style
  // on with no bit set or cleared).
  uint32_t LastingSteps = 0;
  uint32_t StyleSets = 0;
  LineBytes LineText;    // screen characters collected for this line
  LineBytes LineStyles;  // the style byte of each LineText character
};

struct Viewer;
// The procedure variable through which the layout draws. A writer carries
// two procedures: one cell (column from 1, row from 0, character, style),
// and a whole row of count cells from column 1 on, which must write what
// count cell calls would (the layout hands each laid-out line over in one
// call, so the checks are made once per row). A writer without a row
// procedure gets the row cell by cell.
using CellProc = void (*)(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style);
using RowProc = void (*)(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles,
                         int count);
struct CellWriterProc {
  CellProc cell = nullptr;
  RowProc row = nullptr;
  bool operator==(const CellWriterProc&) const = default;
};

// Off-screen copy of the text screen (character, attribute per cell). It
// holds at least 4001 cells, more when the screen has more.
struct ScreenBuffer {
  std::vector<uint8_t> cells;  // 2 bytes per cell
  CellWriterProc CellWriter;
  bool ScreenOutput = true;
};

// State of a text export in progress.
struct ExportState {
  int32_t OutRow = 0;  // counted without wrapping
  int file = -1;  // a DOS handle: the export file, or standard output
  bool failed = false;
  int error = 0;  // the DOS error of the write that failed
  std::vector<uint8_t> pending;  // buffered output, pendingBytes of it in use
  size_t pendingBytes = 0;
  std::vector<uint8_t>* sink = nullptr;  // set: output collected here, not written
  // Convert mode and the full pass at opening over a large piece
  // (ExportInPieces, RunFullPass): the least piece worth helpers, the
  // size of the stretches handed to them in each, and what one stretch of
  // the export may hold before it ends early.
  int64_t LeastForPieces = 512 * 1024;
  int64_t PieceBytes = 64 * 1024;
  int64_t PassPieceBytes = 64 * 1024;
  size_t MostPieceBytes = 640 * 1024;
  size_t MostPieceLines = 32 * 1024;
  // For tests: the pass and the export wait for each piece to be done
  // before they look at it, so which lines come from helpers does not
  // depend on the timing (the program never waits).
  bool WaitForPieces = false;
  // What the helpers did in the last pass or export with helpers: how many
  // were started, the lines taken from them, and the helpers that failed
  // (could not be set up, or failed a piece, which the program then laid
  // out itself).
  uint32_t HelpersStarted = 0;
  uint64_t LinesFromHelpers = 0;
  uint32_t HelperFailures = 0;
};

// ---- subsystem 4: navigation ----------------------------------------------

struct HistoryEntry {
  uint8_t kind = 0;  // 0 empty, 1 position, 16 document
  int32_t line = 0;
  std::string path;
};

struct HistoryRing {
  std::array<HistoryEntry, 32> slots{};
  uint8_t HistoryPos = 0;
};

struct SearchState {
  std::string SearchText;
  int32_t MatchEnd = 0;
};

struct LineEditor {
  uint16_t EditAttr = 7;
  uint8_t EditCancelled = 0;
};

// ---- subsystem 5: settings ------------------------------------------------

struct ExtEntry {
  std::string extension;  // at most 6, upper case
  std::string command;    // at most 60
};

struct ExtTable {
  std::array<ExtEntry, 50> entries{};
  int16_t ExtCount = 0;
};

struct ColourTable {
  std::array<uint8_t, 256> AttrMap{};
  bool ColoursChanged = false;
  uint8_t ColourCursor = 7;
  // Read from the user's own colour file rather than the program file.
  bool FromUserFile = false;
};

// ---- the viewer -------------------------------------------------------------

struct Viewer {
  explicit Viewer(Machine& machine) : pc(machine) {}
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  Machine& pc;
  Settings settings;
  ScreenGeometry geometry;
  LinkMasks masks;
  TimingState timing;
  DocumentState doc;
  RunState run;
  BlockCache cache;
  LineTable lines;
  EncodingState encoding;
  LayoutState layout;
  ScreenBuffer screen;
  ExportState exporting;
  HistoryRing history;
  SearchState search;
  LineEditor editor;
  ExtTable ext;
  ColourTable colours;
};

// Screen width W: the column count in the BIOS data area.
inline int ScreenWidth(const Viewer& v) { return v.pc.PeekWord(0x40, 0x4A); }

}  // namespace qv
