// The characters of the Unicode encodings in the line scan: UTF-8 sequences
// and Windows-1252 bytes above 7Fh, references by code point and by the
// names of the HTML standard, and quoted-printable bytes above 7Fh.
#include <algorithm>
#include <cstring>

#include "render/named_references.h"
#include "render/render.h"
#include "render/screen_chars.h"

namespace qv {

namespace {

// The bytes of the character starting at p, not past the piece (a UTF-8
// sequence cut there is ill-formed); gives how many.
size_t CharBytesAt(Viewer& v, int64_t p, uint8_t (&bytes)[4]) {
  const int64_t end = v.doc.DocEnd;
  return GatherCharBytes(v.encoding.EncodingIndex, [&](size_t i) {
    return p + int64_t(i) < end ? ScanByte(v, p + int64_t(i)) : -1;
  }, bytes);
}

// A letter or digit of ASCII (b may be -1, no byte).
bool IsAsciiAlnum(int b) {
  return unsigned(b - '0') < 10u || unsigned((b | 0x20) - 'a') < 26u;
}

int DigitValue(int b, bool hex) {
  if (b >= '0' && b <= '9') return b - '0';
  if (!hex) return -1;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// What a numeric reference shows, as the HTML standard reads its value:
// nothing and what no character is become the replacement character ('?'),
// 80h-9Fh the characters Windows-1252 has there.
uint16_t NumericEntry(uint32_t value) {
  if (value >= 0x80 && value <= 0x9F) return Cp1252Chars[value - 0x80];
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return UnknownChar;
  return ScreenEntryOf(value);
}

// '&' that begins no reference is a character like any other.
bool AmpersandAsText(Viewer& v, LineScan& s) {
  s.Col += AppendChar(v, '&', v.layout.Style);
  return false;
}

}  // namespace

int AddScreenEntry(Viewer& v, LineScan& s, uint16_t entry) {
  if (entry < 0x100) {
    const int added = AppendChar(v, uint8_t(entry), v.layout.Style);
    s.Col += added;
    return added;
  }
  const uint32_t count = ScreenCharCount(entry);
  int added = 0;
  for (uint32_t i = 0; i < count; ++i) added += AppendChar(v, ScreenCharOf(entry, i), v.layout.Style);
  s.Col += added;
  return added;
}

bool ScanUnicodeChar(Viewer& v, LineScan& s) {
  uint8_t bytes[4];
  const size_t n = CharBytesAt(v, s.p, bytes);
  if (n == 0) return false;
  const DecodedChar d = DecodeChar(v.encoding.EncodingIndex, bytes, n);
  s.p += int64_t(d.length) - 1;
  if (d.entry == BlankEntry) return true;
  AddScreenEntry(v, s, d.entry);
  return false;
}

const NamedReference* FindNamedReference(std::string_view name, uint32_t hash) {
  constexpr size_t mask = ReferenceSlotCount - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint16_t i = NamedReferenceSlots[slot];
    if (i == 0) return nullptr;
    const NamedReference& e = NamedReferences[i - 1];
    if (e.length != name.size()) continue;
    // Names are short: compared here rather than by a call.
    size_t k = 0;
    while (k < name.size() && e.name[k] == name[k]) ++k;
    if (k == name.size()) return &e;
  }
}

bool DecodeUnicodeReference(Viewer& v, LineScan& s) {
  const int64_t amp = s.p;
  const int64_t docEnd = v.doc.DocEnd;
  // Read in place from the block that holds the '&', through the cache
  // past it (the reads only go forward, and none is in place after one
  // that may have loaded a block over it).
  const HeldBytes held = HeldBlock(v, v.doc.DocHandle, amp);
  int64_t inPlaceEnd = held.count > 0 ? std::min<int64_t>(held.base + held.count, docEnd) : 0;
  auto at = [&](int64_t q) -> int {
    if (q < inPlaceEnd) return held.bytes[q - held.base];
    if (q >= docEnd) return -1;
    inPlaceEnd = 0;
    return ScanByte(v, q);
  };
  uint16_t entries[2] = {0, 0};
  int count = 0;
  int64_t last = amp;  // the reference's last byte
  if (at(amp + 1) == '#') {
    int64_t q = amp + 2;
    const bool hex = at(q) == 'x' || at(q) == 'X';
    if (hex) ++q;
    uint32_t value = 0;
    bool digits = false;
    for (int d; (d = DigitValue(at(q), hex)) >= 0; ++q) {
      digits = true;
      value = std::min<uint32_t>(value * (hex ? 16 : 10) + uint32_t(d), 0x110000);
    }
    if (!digits) return AmpersandAsText(v, s);
    last = at(q) == ';' ? q : q - 1;
    entries[count++] = NumericEntry(value);
  } else {
    char name[LongestReferenceName + 1];
    // hashes[k]: the hash of the name's first k letters.
    uint32_t hashes[LongestReferenceName + 2];
    hashes[0] = ReferenceHashStart;
    size_t len = 0;
    int64_t q = amp + 1;
    for (int b; len < sizeof name && IsAsciiAlnum(b = at(q)); ++q) {
      name[len] = char(b);
      hashes[len + 1] = ReferenceHashStep(hashes[len], uint8_t(b));
      ++len;
    }
    const NamedReference* r = nullptr;
    if (len <= LongestReferenceName && at(q) == ';') {
      r = FindNamedReference(std::string_view(name, len), hashes[len]);
      if (r != nullptr) last = q;
    }
    // Without its ';' only an old name counts, the longest one the
    // letters begin with ("&copy2024" is the sign and "2024").
    for (size_t k = std::min(len, LongestReferenceName); r == nullptr && k > 0; --k) {
      r = FindNamedReference(std::string_view(name, k), hashes[k]);
      if (r != nullptr && !r->bare) r = nullptr;
      if (r != nullptr) last = amp + int64_t(k);
    }
    if (r == nullptr) return AmpersandAsText(v, s);
    entries[count++] = ScreenEntryOf(r->first);
    if (r->second != 0) entries[count++] = ScreenEntryOf(r->second);
  }
  s.p = last;
  if (count == 1 && entries[0] == BlankEntry) return true;
  for (int i = 0; i < count; ++i) AddScreenEntry(v, s, entries[i]);
  // A reference belongs to its word; only where it reaches the recorded
  // start of the next line does the line end after it.
  if (int64_t(LineStart(v, s.line + 1)) <= last + 1) {
    s.BreakPos = last + 1;
    s.BreakCol = s.Col;
    s.BreakStyle = v.layout.Style;
    s.Col = LineEnd;
  }
  return false;
}

void AddQuotedUnicode(Viewer& v, LineScan& s, uint8_t byte) {
  uint16_t entry = UnknownChar;
  if (v.encoding.EncodingIndex == EncodingWindows1252) {
    entry = Cp1252Chars[byte - 0x80];
  } else {
    // The continuation bytes of a UTF-8 character come as sequences of
    // their own: "=C3=A9".
    uint8_t bytes[4] = {byte, 0, 0, 0};
    size_t n = 1;
    while (n < 4) {
      const int64_t q = s.p + 1 + 3 * int64_t(n - 1);
      if (q + 2 >= int64_t(v.doc.DocEnd) || ScanByte(v, q) != '=') break;
      const int h = DigitValue(ScanByte(v, q + 1), true);
      const int l = DigitValue(ScanByte(v, q + 2), true);
      if (h < 0 || l < 0 || ((h << 4 | l) & 0xC0) != 0x80) break;
      bytes[n++] = uint8_t(h << 4 | l);
    }
    const Utf8Unit u = DecodeUtf8(bytes, n);
    s.p += 3 * (int64_t(u.length) - 1);
    if (u.cp != NoCodePoint) entry = ScreenEntryOf(u.cp);
  }
  // Added as a blank character: a quoted byte makes no break, as in the
  // design's code pages.
  if (entry == BlankEntry) s.Col += AppendChar(v, ' ', v.layout.Style);
  else AddScreenEntry(v, s, entry);
}

std::string ShownText(const Viewer& v, const std::string& bytes) {
  std::string out;
  const int16_t k = v.encoding.EncodingIndex;
  if (!UnicodeEncoding(k)) {
    for (char c : bytes) out.push_back(char(v.encoding.DisplayMap[uint8_t(c)]));
    return out;
  }
  const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    const DecodedChar d = DecodeChar(k, at + i, bytes.size() - i);
    for (uint32_t j = 0; j < ScreenCharCount(d.entry); ++j) out.push_back(char(ScreenCharOf(d.entry, j)));
    i += d.length;
  }
  return out;
}

int64_t CharacterStartFrom(Viewer& v, int64_t pos) {
  if (v.encoding.EncodingIndex != EncodingUtf8) return pos;
  const int b = ScanByte(v, pos);
  if (b < 0 || (b & 0xC0) != 0x80) return pos;
  // The first byte of a sequence through pos lies at most three before it;
  // a continuation byte that no sequence takes is a character of its own.
  for (int64_t q = pos - 1; q >= pos - 3 && q >= 0; --q) {
    const int lead = ScanByte(v, q);
    if (lead < 0) break;
    if ((lead & 0xC0) == 0x80) continue;
    uint8_t bytes[4];
    const size_t n = CharBytesAt(v, q, bytes);
    if (n == 0) break;
    const Utf8Unit u = DecodeUtf8(bytes, n);
    if (q + int64_t(u.length) > pos) return q + int64_t(u.length);
    break;
  }
  return pos;
}

}  // namespace qv
