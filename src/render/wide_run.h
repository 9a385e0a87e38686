// The run scanner's step over a run of a Unicode page (UTF-8,
// Windows-1252) that holds bytes above 7Fh: such bytes are no run's ends
// (the run's mask marks them), so a run of words with accented or Cyrillic
// letters stays one run, whose characters are decoded in place. Each one
// is decoded as the scan's taker decodes it (ScanUnicodeChar, by
// DecodeChar); the ASCII between them is copied as the run copies it.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/run_copy.h"

namespace qv {

#if defined(__SSE2__)

// Words of UTF-8 characters of two bytes that show as one character above
// 20h each (Cyrillic, accented Latin), and the single blanks between such
// words, from at on (n bytes readable, at most room characters): their
// screen characters into tb. A blank is taken as the run takes one, after a
// character above 20h, with a break after it: blankCol characters up to and
// including the last one, blankAt its offset. The loop of a Cyrillic page,
// kept to the few steps a letter needs; the styles are the caller's.
struct PairRun {
  int taken = 0;
  uint64_t bytes = 0;
  int blankCol = 0;
  uint64_t blankAt = 0;
};
inline PairRun TakePairs(const uint8_t* at, uint64_t n, int room, uint8_t* tb) {
  PairRun r;
  const uint8_t* p = at;
  const uint8_t* const last = at + (n > 0 ? n - 1 : 0);  // a pair's second byte lies before it
  int taken = 0;
  for (;;) {
    // As many pairs as the line has room for, without a test of the room
    // per letter.
    const uint8_t* const stop = std::min(last, p + 2 * int64_t(room - taken));
    while (p < stop) {
      const uint8_t b = p[0], t = p[1];
      if (!IsUtf8Pair(b, t)) break;
      const uint8_t ch = Utf8PairChars[Utf8PairCode(b, t)];
      if (ch <= 0x20) break;
      tb[taken++] = ch;
      p += 2;
    }
    // A single blank goes on the words only where another such letter
    // follows it (its second byte lies within the n).
    if (taken == 0 || taken >= room || p + 2 > last || p[0] != 0x20 || !IsUtf8Pair(p[1], p[2]))
      break;
    tb[taken++] = 0x20;
    r.blankCol = taken;
    r.blankAt = uint64_t(p - at);
    ++p;
  }
  r.taken = taken;
  r.bytes = uint64_t(p - at);
  return r;
}

// Where DecodeRun stopped: the offset in the mask reached (the run's end,
// past it to the end of a character, or before it after a character of
// more screen characters than bytes, for the run's room to be counted
// again), the line's count and Col, and whether a character is left to the
// scan's taker, which the offset then stands on: one that shows as a blank,
// one the window cuts, one LineText has no room for.
struct DecodedRun {
  uint64_t reached;
  uint16_t length;
  int32_t column;
  bool stopped;
};

// A run of a Unicode page that holds bytes above 7Fh: the bytes of the
// 64-byte mask at o0 from at up to next (high marks those above 7Fh,
// inRuns the blanks the run keeps), and 16 more readable. The ASCII
// between the characters is copied as the run copies it (CopyRun); each
// character above 7Fh is decoded in place, as the scan's taker decodes it
// (ScanUnicodeChar, by DecodeChar): one accented letter in a word of ASCII
// in one step, words of two-byte letters in the loop of TakePairs. A
// character that the run's end cuts is taken whole. Stops when the line is
// full. The line goes in by value and comes back in the result: taken by
// reference it would live in memory for the byte path's run too, which
// loses 10 to 20 % of its speed.
template <bool Utf8>
DecodedRun DecodeRun(LineScan& s, LineRun r, const ByteWindow& w,
                     const std::array<uint8_t, 256>& map, uint64_t o0, uint64_t at,
                     uint64_t next, uint64_t high, uint64_t inRuns, int W, __m128i styleRun) {
  const uint8_t* const bytes = w.bytes + o0;
  const uint64_t readable = w.length - o0;
  uint8_t* const tb = r.text;
  const uint16_t len0 = r.len;
  uint64_t i = at;
  bool stopped = false;
  while (i < next) {
    const int room = std::min(W - r.col, int(MaxString) - int(r.len));
    if (room <= 0) break;
    // ASCII up to the next byte above 7Fh.
    const uint64_t highFrom = i < 64 ? high >> i : 0;
    uint64_t h = highFrom != 0 ? i + uint64_t(__builtin_ctzll(highFrom)) : next;
    if (h > next) h = next;
    if (h > i) {
      const uint64_t n = std::min<uint64_t>(h - i, uint64_t(room));
      CopyRun(s, r, w, map, o0, i, n, inRuns, true, styleRun);
      i += n;
      if (i < h) break;  // the line is full
      continue;
    }
    if constexpr (!Utf8) {
      // A letter of Windows-1252 that shows as one character: the most of
      // its bytes above 7Fh, straight from the taker's table.
      const uint8_t ch = SingleScreenChar(Cp1252Chars[bytes[i] - 0x80]);
      if (ch != 0) {
        tb[r.len] = ch;
        ++r.len;
        ++r.col;
        ++i;
        continue;
      }
    } else {
      // One accented letter in a word of ASCII, the most of a Western page.
      const uint8_t b = bytes[i], t = bytes[i + 1];
      if (IsUtf8Pair(b, t) && bytes[i + 2] < 0x80) {
        const uint8_t ch = Utf8PairChars[Utf8PairCode(b, t)];
        if (ch > 0x20) {
          tb[r.len] = ch;
          ++r.len;
          ++r.col;
          i += 2;
          continue;
        }
      }
      const PairRun p = TakePairs(bytes + i, readable - i, room, tb + r.len);
      if (p.taken > 0) {
        if (p.blankCol > 0) {
          SetBreak(s, w.base + int64_t(o0 + i + p.blankAt) + 1, r.style);
          s.BreakCol = r.col + p.blankCol;
        }
        r.len = uint16_t(r.len + p.taken);
        r.col += p.taken;
        i += p.bytes;
        continue;
      }
    }
    // Any other character above 7Fh at i: as the taker decodes it.
    const DecodedChar d = DecodeChar(Utf8 ? EncodingUtf8 : EncodingWindows1252, bytes + i,
                                     size_t(readable - i));
    const uint32_t count = ScreenCharCount(d.entry);
    if (d.cut || d.entry == BlankEntry || r.len + count > MaxString) {
      stopped = true;
      break;
    }
    for (uint32_t k = 0; k < count; ++k) tb[r.len + k] = ScreenCharOf(d.entry, k);
    r.len = uint16_t(r.len + count);
    r.col += int32_t(count);
    i += d.length;
    if (count > d.length) break;
  }
  // The styles of the characters decoded (and of the ASCII again), in one
  // sweep.
  uint8_t* const sb = r.styles;
  if (r.len <= 240) {
    for (uint32_t k = len0; k < r.len; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sb + k), styleRun);
  } else {
    for (uint32_t k = len0; k < r.len; ++k) sb[k] = r.style;
  }
  if (r.col >= W || r.len >= MaxString) stopped = true;
  return {i, r.len, r.col, stopped};
}

#endif

}  // namespace qv
