// Convert mode over a large piece: the layout spread over the processor's
// cores. A line's characters depend on nothing but where it starts and its
// flags (PreMode, CenterMode, the separator mark): the style, FrameMode and
// the link count only colour it, and the recorded start of the next line is
// always empty in the export's sliding window. So helpers, each on a machine
// of its own, lay out stretches of the document from a guessed line start
// onwards, and the export takes a helper's lines from the first one that
// starts where, and with the flags that, its own next line has: from there
// on they are the export's lines, byte for byte. Until then, and wherever no
// helper's line meets its own, the export lays out line by line as always.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "render/render.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr unsigned MostHelpers = 3;
// What a piece holds is memory: a fixed set of buffers goes round, and a
// piece whose lines grow beyond ExportState::MostPieceBytes or
// MostPieceLines (rules and list marks make more characters than bytes)
// ends early; the export lays out the rest itself.
constexpr size_t SpareBuffers = 2;

struct LineMark {
  int32_t start;
  uint8_t flags;
  uint32_t out;  // where the line's own line end begins in the piece's bytes
};

// Every line of a piece as "\r\n" and its characters, but for the empty
// lines at the end: their line ends wait for a line with characters
// (trailingEmpty).
struct PieceBuffer {
  std::vector<LineMark> marks;
  std::vector<uint8_t> bytes;
};

struct ExportPiece {
  int64_t from = 0;   // the guessed line start
  int64_t until = 0;  // lines are laid out until one starts at or after this
  PieceBuffer* out = nullptr;
  uint32_t trailingEmpty = 0;
  int32_t nextStart = EndLine;  // the first line at or after until
  uint8_t nextFlags = 0x40;
  uint8_t nextStyle = 0x80;
  bool done = false;
  bool failed = false;
};

struct PieceWork {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ExportPiece> pieces;
  std::vector<PieceBuffer> buffers;
  std::vector<PieceBuffer*> freeBuffers;
  size_t claimed = 1;  // next piece a helper takes (piece 0 is the export's own)
  size_t inUse = 1;    // the piece the export looks at
  bool stop = false;
};

// What the layout of the program's viewer depends on, taken before the
// helpers start (the export goes on changing the rest of its viewer).
struct PieceSetup {
  Settings settings;
  LinkMasks masks;
  int16_t encodingIndex = 0;
  std::array<uint8_t, 256> displayMap{};
  int16_t selectedLink = 0;
  uint16_t screenWidth = 80;
  // The document by its host path, and the file that must be found there:
  // a DOS name with a "~1" alias may stand for another file on a machine
  // that did not hand the alias out.
  std::string hostPath;
  uint64_t device = 0, inode = 0;
  int32_t docEnd = 0;
  uint8_t guessFlags = 0x40;
  size_t mostBytes = 0;
  size_t mostLines = 0;
};

// A helper's machine and viewer, set up as the program's are for the
// layout: same settings, display map, link masks, screen width and piece.
struct PieceHelper {
  Machine pc;
  Viewer v;
  bool ready = false;
  explicit PieceHelper(const PieceSetup& setup) : pc(MakeHeadlessBackend()), v(pc) {
    v.settings = setup.settings;
    v.masks = setup.masks;
    v.encoding.EncodingIndex = setup.encodingIndex;
    v.encoding.DisplayMap = setup.displayMap;
    v.layout.SelectedLink = setup.selectedLink;
    pc.PokeWord(0x40, 0x4A, setup.screenWidth);
    SetUpCache(v, 4);
    if (!AllocDosBlock(pc, v.lines.block, LineTableBytes)) return;
    AttachLineTable(v);
    ResetLineTable(v);
    v.doc.DocHandle = OpenDocument(v, pc.DosFormOf(setup.hostPath));
    if (v.doc.DocHandle < 0) return;
    uint64_t device = 0, inode = 0;
    if (!pc.FileIdentity(v.cache.slots[size_t(v.doc.DocHandle)].file, device, inode) ||
        device != setup.device || inode != setup.inode)
      return;
    v.doc.DocEnd = setup.docEnd;
    v.screen.ScreenOutput = false;
    v.screen.CellWriter = PutTextCell;
    v.exporting.pending.assign(ExportBufferBytes, 0);
    PinScanTables(v);
    ready = true;
  }
  ~PieceHelper() {
    if (v.doc.DocHandle >= 0) CloseDocument(v, v.doc.DocHandle);
    if (v.lines.entries != nullptr) FreeDosBlock(pc, v.lines.block);
    v.lines.entries = nullptr;
    TearDownCache(v);
  }
  PieceHelper(const PieceHelper&) = delete;
  PieceHelper& operator=(const PieceHelper&) = delete;

  void LayOut(ExportPiece& piece, uint8_t guessFlags, size_t mostBytes, size_t mostLines) {
    ExportState& e = v.exporting;
    std::vector<uint8_t>& bytes = piece.out->bytes;
    std::vector<LineMark>& marks = piece.out->marks;
    bytes.clear();
    marks.clear();
    e.sink = &bytes;
    e.pendingBytes = 0;
    e.failed = false;
    SetLineStart(v, 0, int32_t(piece.from));
    SetLineFlags(v, 0, guessFlags);
    SetLineStyle(v, 0, 0x80);
    ClearLineEntry(v, 1);
    ClearLineEntry(v, 2);
    size_t lastWithCharacters = 0;  // 0: no line had any
    for (;;) {
      const uint32_t at = uint32_t(bytes.size() + e.pendingBytes);
      marks.push_back({LineStart(v, 0), LineFlags(v, 0), at});
      PutExportLineEnd(v);
      e.OutRow = 2;  // the row the line is drawn on: no line ends of its own
      const size_t before = bytes.size() + e.pendingBytes;
      LayoutLine(v, 0, 0);
      if (bytes.size() + e.pendingBytes != before) {
        lastWithCharacters = bytes.size() + e.pendingBytes;
        piece.trailingEmpty = 0;
      } else {
        ++piece.trailingEmpty;
      }
      SlideExportWindow(v);
      if (!HasLine(v, 0) || LineStart(v, 0) >= piece.until) break;
      if (bytes.size() >= mostBytes || marks.size() >= mostLines) break;
    }
    FlushExport(v);
    e.sink = nullptr;
    bytes.resize(lastWithCharacters);
    piece.nextStart = LineStart(v, 0);
    piece.nextFlags = LineFlags(v, 0);
    piece.nextStyle = LineStyle(v, 0);
  }
};

void RunHelper(const PieceSetup& setup, PieceWork& work) {
  // A helper that cannot be had (no memory, the file gone) fails its
  // pieces: the export lays them out itself.
  std::unique_ptr<PieceHelper> helper;
  try {
    helper = std::make_unique<PieceHelper>(setup);
  } catch (...) {
    helper.reset();
  }
  for (;;) {
    size_t k;
    {
      std::unique_lock<std::mutex> hold(work.lock);
      work.changed.wait(hold, [&] {
        return work.stop || work.claimed >= work.pieces.size() || !work.freeBuffers.empty();
      });
      if (work.stop || work.claimed >= work.pieces.size()) return;
      k = work.claimed++;
      work.pieces[k].out = work.freeBuffers.back();
      work.freeBuffers.pop_back();
    }
    ExportPiece& piece = work.pieces[k];
    bool failed = helper == nullptr || !helper->ready;
    if (!failed) {
      try {
        helper->LayOut(piece, setup.guessFlags, setup.mostBytes, setup.mostLines);
      } catch (...) {
        failed = true;
        helper.reset();
      }
    }
    std::lock_guard<std::mutex> hold(work.lock);
    piece.failed = failed;
    piece.done = true;
    work.changed.notify_all();
  }
}

// The mark of a piece where a line starts at start with these flags.
const LineMark* MeetingMark(const ExportPiece& piece, int32_t start, uint8_t flags) {
  const std::vector<LineMark>& marks = piece.out->marks;
  auto it = std::lower_bound(marks.begin(), marks.end(), start,
                             [](const LineMark& m, int32_t s) { return m.start < s; });
  for (; it != marks.end() && it->start == start; ++it)
    if (it->flags == flags) return &*it;
  return nullptr;
}

// One line of the export the ordinary way: slot 0 laid out, the window slid.
void ExportOneLine(Viewer& v) {
  LayoutLine(v, 0, 0);
  SlideExportWindow(v);
  --v.exporting.OutRow;
}

// Writes a piece's lines from mark on; the export goes on with the line
// after the piece.
void TakePiece(Viewer& v, const ExportPiece& piece, const LineMark& mark) {
  ExportState& e = v.exporting;
  const std::vector<uint8_t>& bytes = piece.out->bytes;
  const size_t index = size_t(&mark - piece.out->marks.data());
  if (mark.out < bytes.size()) {
    // Line ends held back for empty lines come first.
    for (; e.OutRow < 1; ++e.OutRow) PutExportLineEnd(v);
    FlushExport(v);
    const uint8_t* from = bytes.data() + mark.out;
    size_t left = bytes.size() - mark.out;
    while (left > 0 && !e.failed) {
      const int32_t n = int32_t(std::min<size_t>(left, 1u << 20));
      if (v.pc.WriteFile(e.file, from, n) != n) e.failed = true;
      from += n;
      left -= size_t(n);
    }
    e.OutRow = 1 - int32_t(piece.trailingEmpty);
  } else {
    // Only empty lines: their line ends wait like those before them.
    e.OutRow -= int32_t(piece.out->marks.size() - index);
  }
  SetLineStart(v, 0, piece.nextStart);
  SetLineFlags(v, 0, piece.nextFlags);
  SetLineStyle(v, 0, piece.nextStyle);
  ClearLineEntry(v, 1);
  ClearLineEntry(v, 2);
}

}  // namespace

bool ExportInPieces(Viewer& v) {
  const int64_t begin = LineStart(v, 0);
  const int64_t end = v.doc.DocEnd;
  const unsigned cores = std::thread::hardware_concurrency();
  const ExportState& limits = v.exporting;
  const int64_t size = std::max<int64_t>(limits.PieceBytes, 1);
  if (!v.settings.ConvertMode || begin < 0 || end - begin < limits.LeastForPieces || cores < 2)
    return false;
  const unsigned helpers = std::min(cores - 1, MostHelpers);

  PieceWork work;
  work.buffers.resize(helpers + SpareBuffers);
  for (PieceBuffer& b : work.buffers) work.freeBuffers.push_back(&b);
  const size_t count = size_t((end - begin + size - 1) / size);
  work.pieces.resize(count);
  for (size_t k = 0; k < count; ++k) {
    work.pieces[k].from = begin + int64_t(k) * size;
    work.pieces[k].until = k + 1 < count ? begin + int64_t(k + 1) * size : INT64_MAX;
  }
  PieceSetup setup;
  setup.settings = v.settings;
  setup.masks = v.masks;
  setup.encodingIndex = v.encoding.EncodingIndex;
  setup.displayMap = v.encoding.DisplayMap;
  setup.selectedLink = v.layout.SelectedLink;
  setup.screenWidth = v.pc.PeekWord(0x40, 0x4A);
  int err = 0;
  if (v.doc.DocHandle < 0 ||
      !v.pc.ResolvePath(ShortPathForm(v.doc.CurrentPath), setup.hostPath, err) ||
      !v.pc.FileIdentity(v.cache.slots[size_t(v.doc.DocHandle)].file, setup.device, setup.inode))
    return false;
  setup.docEnd = v.doc.DocEnd;
  setup.mostBytes = limits.MostPieceBytes;
  setup.mostLines = std::max<size_t>(limits.MostPieceLines, 1);
  // Most lines of a page carry the mode of its body: the first page's last
  // line tells which.
  const int last = std::max(0, int(v.geometry.ViewRows) - 2);
  setup.guessFlags = uint8_t(LineFlags(v, last) & 0x40);
  // The helpers are stopped and waited for however the export ends.
  struct Helpers {
    PieceWork& work;
    std::vector<std::thread> threads;
    ~Helpers() {
      {
        std::lock_guard<std::mutex> hold(work.lock);
        work.stop = true;
        work.changed.notify_all();
      }
      for (std::thread& t : threads) t.join();
    }
  } running{work, {}};
  try {
    for (unsigned i = 0; i < helpers; ++i)
      running.threads.emplace_back(RunHelper, std::cref(setup), std::ref(work));
  } catch (...) {
    // Fewer helpers, or none: the pieces nobody takes are laid out here.
  }
  if (running.threads.empty()) return false;

  ExportState& e = v.exporting;
  int steps = 0;
  while (!e.failed && HasLine(v, 0)) {
    const int32_t start = LineStart(v, 0);
    size_t k = work.inUse;
    // The first lines of the export still see the first page's entries in
    // slots 1 and 2; a piece is taken only after them.
    if (k < count && steps >= 3 && start >= work.pieces[k].from) {
      ExportPiece& piece = work.pieces[k];
      {
        std::unique_lock<std::mutex> hold(work.lock);
        work.changed.wait(hold, [&] { return piece.done; });
      }
      const LineMark* mark = piece.failed ? nullptr : MeetingMark(piece, start, LineFlags(v, 0));
      const bool passed = piece.failed || int64_t(start) >= int64_t(piece.nextStart) ||
                          piece.out->marks.empty() || start > piece.out->marks.back().start;
      if (mark != nullptr) TakePiece(v, piece, *mark);
      if (mark != nullptr || passed) {
        std::lock_guard<std::mutex> hold(work.lock);
        if (piece.out != nullptr) work.freeBuffers.push_back(piece.out);
        piece.out = nullptr;
        ++work.inUse;
        work.changed.notify_all();
        continue;
      }
    }
    ExportOneLine(v);
    ++steps;
  }
  return true;
}

}  // namespace qv
