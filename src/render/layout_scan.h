// What the line layout's own files share: line_layout.cpp (LayoutLine, the
// driver), line_scan.h (the scan of one line) and line_scan.cpp (the takers
// of special bytes), run_scan.h (the run scanner), scan_tables.cpp (what
// the scan derives from DisplayMap), tag_scan and tag_rules (the tags).
// Nothing outside the layout includes these.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "render/render.h"
#include "store/store.h"

namespace qv {

// What the scan does with a document byte, by the screen character
// DisplayMap makes of it. PlainByte and BlankByte are taken on the spot
// (in a run, or one at a time); every other class is a special byte,
// handed to the taker that SpecialTakers (line_scan.cpp) names for it. A
// new kind of byte is a class here, the bytes that have it (ByteClassOf,
// or BuildScanTables where it depends on more than the screen character)
// and its taker.
enum ByteClass : uint8_t {
  PlainByte = 0,
  BlankByte,      // 20h and below: blanks, line ends, tabs, control bytes
  DotsByte,       // C5h: three dots
  ReferenceByte,  // '&'
  EqualsByte,     // '=': quoted-printable under QuotedMode
  TagByte,        // '<'
  // In a Unicode encoding (BuildScanTables with wide): a byte 80h-FFh
  // begins a character to decode, and '&' a reference read by code point
  // and by the HTML standard's names.
  WideByte,
  UnicodeReferenceByte,
  ByteClassCount,
};

constexpr uint8_t ByteClassOf(uint8_t screenChar) {
  if (screenChar <= 0x20) return BlankByte;
  switch (screenChar) {
    case 0xC5: return DotsByte;
    case '&': return ReferenceByte;
    case '=': return EqualsByte;
    case '<': return TagByte;
    default: return PlainByte;
  }
}

// What the scan derives from map (scan_tables.cpp); wide for a Unicode
// encoding.
void BuildScanTables(const std::array<uint8_t, 256>& map, bool wide, ScanTables& t);

// The tables for the DisplayMap in force: built again when it changed,
// unless a loop of layouts under one DisplayMap pinned them.
inline const ScanTables& CurrentScanTables(Viewer& v) {
  ScanTables& t = v.encoding.scan;
  const std::array<uint8_t, 256>& map = v.encoding.DisplayMap;
  if (t.pinned) return t;
  const bool wide = UnicodeEncoding(v.encoding.EncodingIndex);
  if (!t.built || t.wide != wide || std::memcmp(t.source.data(), map.data(), map.size()) != 0)
    BuildScanTables(map, wide, t);
  return t;
}

// The stretch of the current cache block that the scan reads in place,
// from the block's base up to the end of the piece.
struct ByteWindow {
  const uint8_t* bytes = nullptr;
  int64_t base = 0;
  uint64_t length = 0;  // 0: closed
  uint32_t loads = 0;   // the cache's loads when it was opened
  bool Holds(int64_t p) const { return uint64_t(p - base) < length; }
};

// After a read at p: the part of the current cache block from its base to
// the end of the piece, if that block holds p for this document.
inline void OpenWindow(Viewer& v, int64_t p, int64_t docEnd, ByteWindow& w) {
  const HeldBytes held = HeldBlock(v, v.doc.DocHandle, p);
  w.loads = held.loads;
  const int64_t end = std::min<int64_t>(held.base + held.count, docEnd);
  w.length = 0;
  if (held.count == 0 || p >= end) return;
  w.bytes = held.bytes;
  w.base = held.base;
  w.length = uint64_t(end - held.base);
}

// The bytes of the current cache block from p on, up to limit (exclusive):
// the same bytes ReadDocByte gives there, read in place. Gives 0 when that
// block does not hold p; the caller then reads one byte the ordinary way,
// which makes the block that holds it current.
inline int64_t BlockRun(Viewer& v, int64_t p, int64_t limit, const uint8_t*& at) {
  const HeldBytes held = HeldBlock(v, v.doc.DocHandle, p);
  const int64_t end = std::min<int64_t>(held.base + held.count, limit);
  if (held.count == 0 || p >= end) return 0;
  at = held.bytes + (p - held.base);
  return end - p;
}

// Where the next line starts if this one ends now, with the style in force
// there: the next line reads every tag after it again.
inline void SetBreak(LineScan& s, int64_t pos, uint8_t style) {
  s.BreakPos = pos;
  s.BreakStyle = style;
}

// The line being collected as the scan holds it while plain characters go
// by: the count of LineText and LineStyles, Col and what a character is
// given, in registers. Whatever else looks at the line (a special byte's
// taker) sees it after SaveLineRun and changes it before ReloadLineRun.
struct LineRun {
  uint8_t* text;
  uint8_t* styles;
  uint16_t len;
  int32_t col;
  uint8_t style;  // Style
  uint8_t space;  // DisplayMap[' ']: the blank a blank byte adds
  bool pre;       // PreMode
  bool shown;     // no script block hides characters (ScriptDepth 0)
};

inline LineRun LoadLineRun(Viewer& v, const LineScan& s) {
  LayoutState& l = v.layout;
  return {l.LineText.bytes.data(), l.LineStyles.bytes.data(), l.LineText.length,
          s.Col, l.Style, v.encoding.DisplayMap[' '], l.PreMode, l.ScriptDepth <= 0};
}

// What a taker may have changed of the run (the rest stays for the line).
inline void ReloadLineRun(const Viewer& v, const LineScan& s, LineRun& r) {
  const LayoutState& l = v.layout;
  r.len = l.LineText.length;
  r.col = s.Col;
  r.style = l.Style;
  r.pre = l.PreMode;
  r.shown = l.ScriptDepth <= 0;
}

inline void SaveLineRun(Viewer& v, LineScan& s, int64_t p, const LineRun& r) {
  v.layout.LineText.length = v.layout.LineStyles.length = r.len;
  s.p = p;
  s.Col = r.col;
}

// AppendChar on the run: the screen character m in the running style.
inline void PutChar(LineRun& r, uint8_t m) {
  if (!r.shown) return;
  if (r.len < MaxString) {
    r.text[r.len] = m;
    r.styles[r.len] = r.style;
    ++r.len;
  }
  ++r.col;
}

// A blank (a byte whose screen character is 20h or below), c the byte and
// after the position behind it. In PreMode every one is a break and a line
// feed ends the line; outside it runs fold to one blank, none starts a
// line, and one after a control character (a bullet, a label mark)
// vanishes. A dropped blank is no break: the one before it stands, so no
// line starts inside a tag and nothing collected is lost. True when the
// line ends here.
inline bool TakeBlank(LineScan& s, LineRun& r, uint8_t c, int64_t after) {
  if (r.pre) {
    SetBreak(s, after, r.style);
    s.BreakCol = r.col;
    if (c == 0x0A) {
      r.col = LineEnd;
      return true;
    }
    if (c != 0x0D) {
      PutChar(r, r.space);
      ++s.BreakCol;
    }
  } else if (r.len != 0 && r.text[r.len - 1] > 0x20) {
    SetBreak(s, after, r.style);
    PutChar(r, r.space);
    s.BreakCol = r.col;
  }
  return false;
}

// Adds one character with the running style (the takers' AppendChar).
inline void AddChar(Viewer& v, LineScan& s, uint8_t byte) {
  s.Col += AppendChar(v, byte, v.layout.Style);
}

// The taker of each class of special byte (line_scan.cpp).
using SpecialTaker = void (*)(Viewer& v, LineScan& s, int W, const ByteWindow& w);
extern const SpecialTaker SpecialTakers[ByteClassCount];

// A special byte at s.p (its class names the taker), with the line saved
// in the scan record and LayoutState. Leaves s.p on the last byte taken.
inline void TakeSpecial(Viewer& v, LineScan& s, uint8_t kind, int W, const ByteWindow& w) {
  SpecialTakers[kind](v, s, W, w);
}

// A tag, s.p on its '<' (tag_scan.cpp).
void ScanTag(Viewer& v, LineScan& s, int W, const ByteWindow& w);


}  // namespace qv
