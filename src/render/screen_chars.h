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

// The screen characters of an entry: how many, and each of them.
inline uint32_t ScreenCharCount(uint16_t entry) {
  return entry < 0x100 ? 1 : ScreenCharPool[entry - 0x100];
}
inline uint8_t ScreenCharOf(uint16_t entry, uint32_t i) {
  return entry < 0x100 ? uint8_t(entry) : ScreenCharPool[entry - 0x100 + 1 + i];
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
  if (b0 >= 0xC2 && b0 <= 0xDF) {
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
  if (b0 >= 0xC2 && b0 <= 0xDF && n >= 2 && (at[1] & 0xC0) == 0x80) {
    const uint32_t cp = uint32_t(b0 & 0x1F) << 6 | (at[1] & 0x3Fu);
    return {ScreenCharBlocks[ScreenCharPages[cp >> 7]][cp & 127], 2, false};
  }
  const Utf8Unit u = DecodeUtf8(at, n);
  return {u.cp == NoCodePoint ? UnknownChar : ScreenEntryOf(u.cp), u.length, u.cut};
}

}  // namespace qv
