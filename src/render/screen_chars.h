// The Unicode encodings, UTF-8 (EncodingIndex 4) and Windows-1252 (5, which
// covers ISO-8859-1): a document's characters as the screen characters that
// stand for them. A character CP866 holds is that character; any other is
// its plain approximation, one or more characters ("ss" for the sharp s,
// "EUR" for the euro sign), or none (a combining accent, a zero-width
// space); a character without one is '?'. The table is generated from
// glibc's transliteration (tools/make_screen_chars.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

constexpr int16_t EncodingUtf8 = 4;
constexpr int16_t EncodingWindows1252 = 5;
constexpr int16_t EncodingCount = 6;

// The encodings whose bytes 80h-FFh are no screen characters by themselves:
// the layout and the search decode them. Their DisplayMap is the identity
// (ASCII shows as itself), so a screen character appended through it stays
// itself.
constexpr bool UnicodeEncoding(int16_t k) { return k >= EncodingUtf8 && k < EncodingCount; }

// An entry of the table: below 100h one screen character (20h stands for a
// blank between words: the no-break and the typographic spaces); from 100h
// on the screen characters at ScreenCharPool[entry - 100h], their count
// first.
extern const uint8_t ScreenCharPages[0x110000 >> 7];
extern const uint16_t ScreenCharBlocks[][128];
extern const uint8_t ScreenCharPool[];
// The screen character of a code point below 800h (two bytes in UTF-8)
// that shows as one character above 20h; 0 for the others.
extern const uint8_t Utf8PairChars[0x800];
// The entries of the bytes 80h-FFh of Windows-1252 (the five it leaves
// undefined are '?').
extern const uint16_t Cp1252Chars[128];

constexpr uint16_t UnknownChar = '?';
constexpr uint16_t BlankEntry = 0x20;
// Code point of an ill-formed UTF-8 unit.
constexpr uint32_t NoCodePoint = 0xFFFFFFFFu;

// The entry of a code point. Below 80h only references reach here: the
// blanks of HTML (tab, line feed, form feed, carriage return) are blanks,
// the other control characters '?'.
inline uint16_t ScreenEntryOf(uint32_t cp) {
  if (cp < 0x80) {
    if (cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D) return BlankEntry;
    if (cp < 0x20 || cp == 0x7F) return UnknownChar;
    return uint16_t(cp);
  }
  if (cp > 0x10FFFF) return UnknownChar;
  return ScreenCharBlocks[ScreenCharPages[cp >> 7]][cp & 127];
}

// The screen character of an entry that is one character above 20h (no
// blank, not several), else 0: what the quick ways take straight.
constexpr uint8_t SingleScreenChar(uint16_t entry) {
  return entry > 0x20 && entry < 0x100 ? uint8_t(entry) : 0;
}

// The screen characters of an entry: how many, and each of them.
inline uint32_t ScreenCharCount(uint16_t entry) {
  return entry < 0x100 ? 1 : ScreenCharPool[entry - 0x100];
}
inline uint8_t ScreenCharOf(uint16_t entry, uint32_t i) {
  return entry < 0x100 ? uint8_t(entry) : ScreenCharPool[entry - 0x100 + 1 + i];
}

// A well-formed UTF-8 character of two bytes (a first byte C2h-DFh, a
// continuation byte 80h-BFh), the most of a page's characters above 7Fh
// (accented Latin letters, Cyrillic), and its code point. The quick ways
// through such characters (the layout's run, the search's sweep) and
// DecodeUtf8 agree on them through these two.
constexpr bool IsUtf8Pair(uint8_t first, uint8_t second) {
  return uint8_t(first - 0xC2) <= 0xDF - 0xC2 && (second & 0xC0) == 0x80;
}
constexpr uint32_t Utf8PairCode(uint8_t first, uint8_t second) {
  return (first & 0x1Fu) << 6 | (second & 0x3Fu);
}

// One UTF-8 unit at at, of which n bytes may be read (n >= 1): a
// well-formed character (its code point and length), or an ill-formed unit
// (NoCodePoint): the longest start of a well-formed sequence there, at
// least one byte, as the Unicode standard counts them (one '?' each). cut:
// the unit is a well-formed start that the n bytes end.
struct Utf8Unit {
  uint32_t cp;
  uint32_t length;
  bool cut;
};
inline Utf8Unit DecodeUtf8(const uint8_t* at, size_t n) {
  const uint8_t b0 = at[0];
  if (b0 < 0x80) return {b0, 1, false};
  uint32_t need;
  uint32_t cp;
  uint8_t low = 0x80, high = 0xBF;
  if (uint8_t(b0 - 0xC2) <= 0xDF - 0xC2) {  // as IsUtf8Pair
    need = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above 10FFFFh
  } else {
    return {NoCodePoint, 1, false};
  }
  for (uint32_t i = 1; i <= need; ++i) {
    if (i >= n) return {NoCodePoint, i, true};
    const uint8_t b = at[i];
    if (b < low || b > high) return {NoCodePoint, i, false};
    low = 0x80;
    high = 0xBF;
    cp = cp << 6 | (b & 0x3Fu);
  }
  return {cp, need + 1, false};
}

// The bytes of the character at a position, as far as byteAt(i) (the
// position's i-th byte, -1 where there is none) gives them: one in
// Windows-1252 and for ASCII, up to the four of a UTF-8 sequence, ended by a
// byte that cannot go on the sequence. How many (0: no byte there). The
// layout, the search and a helper's start gather a character so.
template <class ByteAt>
inline size_t GatherCharBytes(int16_t k, ByteAt byteAt, uint8_t (&bytes)[4]) {
  size_t n = 0;
  while (n < 4) {
    const int b = byteAt(n);
    if (b < 0) break;
    bytes[n++] = uint8_t(b);
    if (bytes[0] < 0x80 || k != EncodingUtf8) break;
    if (n >= 2 && (bytes[n - 1] & 0xC0) != 0x80) break;
  }
  return n;
}

// The entry of the character at at in encoding k (a Unicode encoding), n
// bytes readable (n >= 1), and its length in bytes.
struct DecodedChar {
  uint16_t entry;
  uint32_t length;
  bool cut;  // a UTF-8 start that the n bytes end
};
// (Inlined into the layout's run: it is met once per letter of a Cyrillic
// page.)
__attribute__((always_inline)) inline DecodedChar DecodeChar(int16_t k, const uint8_t* at,
                                                             size_t n) {
  const uint8_t b0 = at[0];
  if (b0 < 0x80) return {ScreenEntryOf(b0), 1, false};
  if (k == EncodingWindows1252) return {Cp1252Chars[b0 - 0x80], 1, false};
  // Most characters of a page above 7Fh are two bytes (Latin letters with
  // accents, Cyrillic): those first, without the general steps.
  if (n >= 2 && IsUtf8Pair(b0, at[1])) {
    const uint32_t cp = Utf8PairCode(b0, at[1]);
    return {ScreenCharBlocks[ScreenCharPages[cp >> 7]][cp & 127], 2, false};
  }
  const Utf8Unit u = DecodeUtf8(at, n);
  return {u.cp == NoCodePoint ? UnknownChar : ScreenEntryOf(u.cp), u.length, u.cut};
}

}  // namespace qv
