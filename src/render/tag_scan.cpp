// A tag met by the scan: read, then taken by its rule (tag_rules.cpp).
#include "render/tag_scan.h"

namespace qv {

namespace {

// The tag at s.p ('<') through the block cache, in place where the current
// block holds the bytes: the same TagRead as ReadTagInPlace. The name and
// the attributes may run to the end of the piece and the byte there. Leaves
// s.p on the byte that ended the tag.
void ReadTagSlowly(Viewer& v, LineScan& s, TagRead& tag) {
  const int64_t docEnd = v.doc.DocEnd;
  tag.open = s.p;
  tag.level = 0;
  ++s.p;
  uint8_t name[MaxString];
  std::memset(name, 0, 8);  // LookUpTag reads eight bytes
  size_t len = 0;
  while (s.p <= docEnd) {
    const uint8_t* at = nullptr;
    const int64_t n = BlockRun(v, s.p, docEnd + 1, at);
    if (n == 0) {
      const int b = ScanByte(v, s.p);
      if (b <= 0x20 || b == '>') break;
      if (len < MaxString) name[len++] = UpperTable[uint8_t(b)];
      ++s.p;
      continue;
    }
    int64_t i = 0;
    for (; i < n; ++i) {
      const uint8_t b = at[i];
      if (b <= 0x20 || b == '>') break;
      if (len < MaxString) name[len++] = UpperTable[b];
    }
    s.p += i;
    if (i < n) break;
  }
  tag.nameLength = len;
  tag.rule = nullptr;
  if (len == 0) return;
  // The attributes: on to the '>' in sweeps over the cache block.
  while (s.p <= docEnd) {
    const uint8_t* at = nullptr;
    const int64_t n = BlockRun(v, s.p, docEnd + 1, at);
    if (n == 0) {
      if (ScanByte(v, s.p) == '>') break;
      ++s.p;
      continue;
    }
    const void* f = std::memchr(at, '>', size_t(n));
    if (f != nullptr) {
      s.p += static_cast<const uint8_t*>(f) - at;
      break;
    }
    s.p += n;
  }
  tag.rule = LookUpTag(name, len, tag.level);
}

}  // namespace

void ScanTag(Viewer& v, LineScan& s, int W, const ByteWindow& w) {
  TagRead tag;
  uint64_t end = 0;
  if (w.Holds(s.p) &&
      ReadTagInPlace(w.bytes + (s.p - w.base), w.length - uint64_t(s.p - w.base), s.p, tag, end))
    s.p += int64_t(end);
  else
    ReadTagSlowly(v, s, tag);
  TakeTag(v, s, W, tag);
}

}  // namespace qv
