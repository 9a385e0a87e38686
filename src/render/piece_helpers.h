// Helpers on the other cores for the layout of a large piece, shared by the
// convert mode's export and the full pass at opening: a machine and viewer
// of their own each, set up as the program's are for the layout; pieces of
// the document handed out in order, whose results go round a fixed set of
// buffers so that memory stays flat however long the document is.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/render.h"
#include "store/store.h"

namespace qv {

// What the layout of the program's viewer depends on, taken before the
// helpers start (the program goes on changing the rest of its viewer).
struct PieceSetup {
  Settings settings;
  LinkMasks masks;
  int16_t encodingIndex = 0;
  std::array<uint8_t, 256> displayMap{};
  int16_t selectedLink = 0;
  bool frameMode = false;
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

// Fills setup from the viewer; false when the document cannot be named
// for a helper's machine.
bool TakePieceSetup(Viewer& v, PieceSetup& setup);

// The flags a helper's first line at from is best given: PreMode as the
// last tag before it that sets it leaves it (otherwise when none is near).
uint8_t GuessFlags(Viewer& v, int64_t from, uint8_t otherwise);

// A helper's machine and viewer with the document open and checked to be
// the program's file (ready), cells written through writer.
struct HelperViewer {
  Machine pc;
  Viewer v;
  bool ready = false;
  HelperViewer(const PieceSetup& setup, CellWriterProc writer);
  ~HelperViewer();
  HelperViewer(const HelperViewer&) = delete;
  HelperViewer& operator=(const HelperViewer&) = delete;
};

// Helpers for a piece of bytes laid out in stretches of pieceBytes, from
// least to most (src/render/helpers_for.cpp); 0 where they would not gain.
unsigned HelpersFor(Viewer& v, unsigned least, unsigned most, int64_t bytes, int64_t pieceBytes);

// One piece of the document and what a helper made of it, in a Buffer.
template <class Buffer>
struct PieceRecord {
  int64_t from = 0;   // the guessed line start
  int64_t until = 0;  // lines are laid out until one starts at or after this
  uint8_t guessFlags = 0x40;
  Buffer* out = nullptr;
  int32_t nextStart = EndLine;  // the line after the last one laid out
  uint8_t nextFlags = 0x40;
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  bool failed = false;
};

// The mark of a piece where a line starts at start with these flags.
template <class Mark>
const Mark* MeetingMark(const std::vector<Mark>& marks, int32_t start, uint8_t flags) {
  auto it = std::lower_bound(marks.begin(), marks.end(), start,
                             [](const Mark& m, int32_t s) { return m.start < s; });
  for (; it != marks.end() && it->start == start; ++it)
    if (it->flags == flags) return &*it;
  return nullptr;
}

// Whether the program's walk, on a line starting at start, has gone past
// every line the piece could meet it with.
template <class Piece>
bool PassedPiece(const Piece& piece, int32_t start) {
  return piece.failed || int64_t(start) >= int64_t(piece.nextStart) ||
         piece.out->marks.empty() || start > piece.out->marks.back().start;
}

// The pieces and their buffers. Piece 0 is the program's own; helpers
// claim the others in order, each as soon as a buffer is free. A piece the
// program is through with before its helper is (it went on alone) is
// released: its helper stops early and hands the buffer back, and a piece
// released before anyone claimed it is skipped. Piece is a PieceRecord of
// Buffer, or one made from it.
template <class Piece, class Buffer>
struct PieceWork {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Piece> pieces;
  std::vector<Buffer> buffers;
  std::vector<Buffer*> freeBuffers;
  size_t claimed = 1;  // next piece a helper takes
  size_t inUse = 1;    // the piece the program looks at
  bool stop = false;
  // The flags a helper's first line is given: PreMode as the program had
  // it when it was last through with a piece (a plain text may hold a long
  // stretch that a tag took out of PreMode).
  uint8_t guessFlags = 0x40;
  // Helpers claim no piece closer than this to the one the program looks
  // at: one that does not wait for them would reach it first.
  size_t lead = 1;
  // Tests: the program waits for the piece it looks at (ExportState).
  bool waitForPieces = false;
  // Helpers that could not be set up or failed a piece.
  std::atomic<uint32_t> failures{0};

  PieceWork(int64_t begin, int64_t end, int64_t size, size_t bufferCount, uint8_t guess)
      : pieces(size_t((end - begin + size - 1) / size)), buffers(bufferCount), guessFlags(guess) {
    for (Buffer& b : buffers) freeBuffers.push_back(&b);
    const size_t count = pieces.size();
    for (size_t k = 0; k < count; ++k) {
      pieces[k].from = begin + int64_t(k) * size;
      pieces[k].until = k + 1 < count ? begin + int64_t(k + 1) * size : INT64_MAX;
    }
  }
  using Mark = typename decltype(Buffer::marks)::value_type;
  // The program's line, starting at start with these flags, against piece
  // inUse, which it never waits for: the mark of a done piece where the
  // line meets it, else nullptr; movedOn when the line is past the piece
  // (past its marks, or past a piece not done): the piece is released and
  // the line is to be looked at against the next one.
  const Mark* Meeting(int32_t start, uint8_t flags, bool& movedOn) {
    movedOn = false;
    if (inUse >= pieces.size() || start < pieces[inUse].from) return nullptr;
    const Piece& piece = pieces[inUse];
    if (waitForPieces) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return piece.done.load(std::memory_order_acquire); });
    }
    if (piece.done.load(std::memory_order_acquire)) {
      if (!piece.failed)
        if (const Mark* mark = MeetingMark(piece.out->marks, start, flags)) return mark;
      if (!PassedPiece(piece, start)) return nullptr;
    } else if (inUse + 1 >= pieces.size() || start < pieces[inUse + 1].from) {
      return nullptr;
    }
    Release(flags);
    movedOn = true;
    return nullptr;
  }
  // The program is through with piece inUse, on a line with these flags:
  // its buffer goes round again.
  void Release(uint8_t flags) {
    std::lock_guard<std::mutex> hold(lock);
    guessFlags = uint8_t(flags & 0x40);
    Piece& piece = pieces[inUse];
    piece.released = true;
    if (piece.out != nullptr && piece.done) {
      freeBuffers.push_back(piece.out);
      piece.out = nullptr;
    }
    ++inUse;
    changed.notify_all();
  }
};

// One helper thread: claims pieces and lays each out with Helper::LayOut.
// A helper that cannot be had (no memory, the file gone) fails its pieces,
// and the program lays them out itself.
template <class Helper, class Piece, class Buffer>
void RunHelper(const PieceSetup& setup, PieceWork<Piece, Buffer>& work) {
  std::unique_ptr<Helper> helper;
  try {
    helper = std::make_unique<Helper>(setup);
  } catch (...) {
    helper.reset();  // no memory for its machine
  }
  if (helper == nullptr || !helper->ready) ++work.failures;
  for (;;) {
    size_t k;
    {
      std::unique_lock<std::mutex> hold(work.lock);
      work.changed.wait(hold, [&] {
        return work.stop || work.claimed >= work.pieces.size() || !work.freeBuffers.empty();
      });
      work.claimed = std::max(work.claimed, work.inUse + work.lead - 1);
      while (work.claimed < work.pieces.size() && work.pieces[work.claimed].released)
        ++work.claimed;
      if (work.stop || work.claimed >= work.pieces.size()) return;
      k = work.claimed++;
      work.pieces[k].guessFlags = work.guessFlags;
      work.pieces[k].out = work.freeBuffers.back();
      work.freeBuffers.pop_back();
    }
    Piece& piece = work.pieces[k];
    bool failed = helper == nullptr || !helper->ready;
    if (!failed) {
      try {
        helper->LayOut(piece, setup);
      } catch (...) {
        // No memory for a piece's lines: the program lays them out, this
        // helper and its machine are given up.
        failed = true;
        ++work.failures;
        helper.reset();
      }
    }
    std::lock_guard<std::mutex> hold(work.lock);
    piece.failed = failed;
    piece.done = true;
    if (piece.released && piece.out != nullptr) {
      work.freeBuffers.push_back(piece.out);
      piece.out = nullptr;
    }
    work.changed.notify_all();
  }
}

// The helper threads, stopped and waited for however the program's own
// walk through the pieces ends.
template <class Piece, class Buffer>
struct HelperThreads {
  PieceWork<Piece, Buffer>& work;
  std::vector<std::thread> threads;
  template <class Helper>
  void Start(const PieceSetup& setup, unsigned count) {
    try {
      for (unsigned i = 0; i < count; ++i)
        threads.emplace_back(RunHelper<Helper, Piece, Buffer>, std::cref(setup), std::ref(work));
    } catch (...) {
      // Fewer helpers, or none: the pieces nobody takes are laid out by
      // the program.
      work.failures += uint32_t(count - threads.size());
    }
  }
  // The threads are stopped and waited for; what they did goes into the
  // viewer's counts (ExportState).
  void Report(ExportState& e, uint64_t linesTaken) {
    Stop();
    e.HelpersStarted = uint32_t(threads.size());
    e.LinesFromHelpers = linesTaken;
    e.HelperFailures = work.failures.load();
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(work.lock);
      // A piece still being laid out is of no use now: its helper stops.
      for (Piece& piece : work.pieces) piece.released = true;
      work.stop = true;
      work.changed.notify_all();
    }
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
  ~HelperThreads() { Stop(); }
};

}  // namespace qv
