// The text scan: a search that ignores case, encoding and blanks.
//
// It compares the document's characters as the screen shows them, folded
// to upper case. In the four Russian code pages every byte is one such
// character; in the Unicode encodings a character is one to four bytes and
// shows as none, one or several screen characters (an accented letter as
// its plain letter, so "cafe" finds "café"). One matching loop serves both,
// over the units each kind of document gives.
#include <algorithm>
#include <array>

#include "render/render.h"
#include "render/screen_chars.h"
#include "store/store.h"

namespace qv {

namespace {

// Upper-case folding of a screen character.
uint8_t Folded(uint8_t screen) { return UpperTable[screen]; }

// A byte of the document at pos: -1 outside it and for positions that 32
// bits cannot name, which fold as FFh.
uint8_t RawByte(Viewer& v, int16_t handle, int64_t pos) {
  if (pos > 0x7FFFFFFF) return 0xFF;
  return uint8_t(ReadDocByte(v, handle, int32_t(pos)));
}

// The four Russian code pages: a unit is a byte, folded through DisplayMap.
struct ByteUnits {
  Viewer& v;
  int16_t handle;
  std::array<uint8_t, 256> fold;
  using Cursor = int64_t;

  ByteUnits(Viewer& viewer) : v(viewer), handle(viewer.doc.DocHandle) {
    // Document byte -> folded screen character, one lookup per byte.
    for (int b = 0; b < 256; ++b) fold[size_t(b)] = Folded(v.encoding.DisplayMap[size_t(b)]);
  }
  // Raw bytes that may begin a match of a pattern beginning with first.
  void Starts(uint8_t first, std::array<bool, 256>& starts) const {
    for (int b = 0; b < 256; ++b) starts[size_t(b)] = fold[size_t(b)] == first;
  }
  // No characters of two bytes to pass over.
  bool Pairs(uint8_t, std::array<bool, 0x800>&) const { return false; }
  Cursor At(int64_t p) { return p; }
  uint16_t Unit(Cursor c) { return fold[RawByte(v, handle, c)]; }
  void Next(Cursor& c) { ++c; }
  int64_t Position(Cursor c) const { return c; }
  int64_t NextCandidate(int64_t p) { return p + 1; }
};

// The Unicode encodings: a unit is one of the screen characters a
// character shows as; characters that show as nothing are passed over.
struct CharUnits {
  Viewer& v;
  int16_t handle;
  int16_t k;
  int64_t docEnd;
  struct Cursor {
    int64_t pos;
    uint32_t length;
    uint16_t entry;
    uint32_t index;
  };
  // Never a folded character: what an empty character gives as a unit.
  static constexpr uint16_t NoUnit = 0x100;

  CharUnits(Viewer& viewer)
      : v(viewer), handle(viewer.doc.DocHandle), k(viewer.encoding.EncodingIndex),
        docEnd(viewer.doc.DocEnd) {}

  void Starts(uint8_t first, std::array<bool, 256>& starts) const {
    for (int b = 0; b < 0x80; ++b) starts[size_t(b)] = Folded(uint8_t(b)) == first;
    for (int b = 0x80; b < 256; ++b) {
      if (k == EncodingWindows1252) {
        const uint16_t e = Cp1252Chars[b - 0x80];
        starts[size_t(b)] = ScreenCharCount(e) > 0 && Folded(ScreenCharOf(e, 0)) == first;
      } else {
        // A continuation byte begins nothing but a stray '?'; a first byte
        // is decoded to tell.
        starts[size_t(b)] = b >= 0xC0 || first == '?';
      }
    }
  }
  // In UTF-8, the characters of two bytes (by code point) that may begin a
  // match: a Cyrillic page is passed over two bytes at a time.
  bool Pairs(uint8_t first, std::array<bool, 0x800>& starts) const {
    if (k != EncodingUtf8) return false;
    for (uint32_t cp = 0; cp < 0x800; ++cp) {
      const uint16_t e = ScreenEntryOf(cp);
      starts[cp] = cp < 0x80 || (ScreenCharCount(e) > 0 && Folded(ScreenCharOf(e, 0)) == first);
    }
    return true;
  }
  // The character at pos: within the piece it ends where the piece does,
  // as in the layout; past it one byte is one character.
  Cursor Load(int64_t pos) {
    uint8_t bytes[4];
    const int64_t limit = pos < docEnd ? docEnd : pos + 1;
    const size_t n = GatherCharBytes(k, [&](size_t i) {
      return pos + int64_t(i) < limit ? int(RawByte(v, handle, pos + int64_t(i))) : -1;
    }, bytes);
    const DecodedChar d = DecodeChar(k, bytes, n);
    return {pos, d.length, d.entry, 0};
  }
  Cursor At(int64_t p) { return Load(p); }
  uint16_t Unit(const Cursor& c) {
    if (c.index >= ScreenCharCount(c.entry)) return NoUnit;
    return Folded(ScreenCharOf(c.entry, c.index));
  }
  void Next(Cursor& c) {
    if (++c.index < ScreenCharCount(c.entry)) return;
    do c = Load(c.pos + c.length);
    while (ScreenCharCount(c.entry) == 0);
  }
  int64_t Position(const Cursor& c) const { return c.pos; }
  int64_t NextCandidate(int64_t p) { return p + Load(p).length; }
};

template <class Units>
int32_t ScanFor(Viewer& v, Units& units, const std::string& folded, int32_t start) {
  const int64_t L = int64_t(folded.size());
  const int64_t docEnd = v.doc.DocEnd;
  const int64_t skipLimit = L + 101;
  const int16_t handle = v.doc.DocHandle;
  int64_t p = start;
  int64_t j = 0;
  bool matched = false;
  // Raw bytes that may begin a match: positions whose byte is none of them
  // are passed over in a sweep of the cache block.
  std::array<bool, 256> first{};
  std::array<bool, 0x800> pairs{};
  bool twoBytes = false;
  if (L > 0) {
    units.Starts(uint8_t(folded[0]), first);
    twoBytes = units.Pairs(uint8_t(folded[0]), pairs);
  }
  typename Units::Cursor c = units.At(p);
  for (;;) {
    if (L > 0) {
      // Only positions that can step on (p + 1 < docEnd) are passed over
      // here; the last one is tested below as before.
      const HeldBytes held = HeldBlock(v, handle, p);
      const int64_t end = std::min<int64_t>(held.base + held.count, docEnd - 1);
      if (held.count > 0 && p < end) {
        const uint8_t* bytes = held.bytes;
        const int64_t base = held.base;
        for (; p < end; ++p) {
          const uint8_t b = bytes[p - base];
          if (!first[b]) continue;
          // A well-formed character of two bytes whose first unit is
          // another is passed over whole.
          if (!twoBytes || p + 1 >= end) break;
          const uint8_t t = bytes[p + 1 - base];
          if (!IsUtf8Pair(b, t) || pairs[Utf8PairCode(b, t)]) break;
          ++p;
        }
      }
    }
    j = 0;
    int64_t k = 0;
    c = units.At(p);
    uint16_t ch = units.Unit(c);
    while (k < L && ch == uint8_t(folded[size_t(k)])) {
      ++j;
      units.Next(c);
      ch = units.Unit(c);
      while (ch <= 0x20 && j <= skipLimit) {
        ++j;
        units.Next(c);
        ch = units.Unit(c);
      }
      ++k;
    }
    if (k == L) {
      matched = true;
      break;
    }
    const int64_t next = units.NextCandidate(p);
    if (!(next < docEnd)) break;
    p = next;
  }
  // One past the first byte of the unit read last.
  const int64_t end = units.Position(c) + 1;
  v.search.MatchEnd = end > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(end);
  return matched ? int32_t(p) : NotFound;
}

}  // namespace

int32_t FindText(Viewer& v, const std::string& pattern, int32_t start) {
  if (pattern.empty()) return start;
  std::string folded;
  folded.reserve(pattern.size());
  for (char c : pattern) {
    const uint8_t u = Folded(uint8_t(c));
    if (u > 0x20) folded.push_back(char(u));
  }
  if (UnicodeEncoding(v.encoding.EncodingIndex)) {
    CharUnits units(v);
    return ScanFor(v, units, folded, start);
  }
  ByteUnits units(v);
  return ScanFor(v, units, folded, start);
}

}  // namespace qv
