// The text scan: a search that ignores case, encoding and blanks.
#include <algorithm>
#include <array>

#include "render/render.h"
#include "store/store.h"

namespace qv {

int32_t FindText(Viewer& v, const std::string& pattern, int32_t start) {
  if (pattern.empty()) return start;

  std::string folded;
  folded.reserve(pattern.size());
  for (char c : pattern) {
    const uint8_t u = UpperTable[uint8_t(c)];
    if (u > 0x20) folded.push_back(char(u));
  }
  const int64_t L = int64_t(folded.size());

  // Document byte -> folded screen character, one lookup per byte.
  std::array<uint8_t, 256> fold;
  for (int b = 0; b < 256; ++b) fold[size_t(b)] = UpperTable[v.encoding.DisplayMap[size_t(b)]];
  const int16_t handle = v.doc.DocHandle;
  // A read outside the document (-1) folds as FFh; so does any position
  // that 32 bits cannot name.
  auto folded_at = [&](int64_t pos) -> uint8_t {
    if (pos > 0x7FFFFFFF) return fold[0xFF];
    return fold[uint8_t(ReadDocByte(v, handle, int32_t(pos)))];
  };

  const int64_t docEnd = v.doc.DocEnd;
  const int64_t skipLimit = L + 101;
  int64_t p = start;
  int64_t j = 0;
  bool matched = false;
  // Raw bytes that fold to the first pattern character: positions whose
  // byte is none of them are passed over in a sweep of the cache block.
  std::array<bool, 256> first{};
  for (int b = 0; b < 256; ++b) first[size_t(b)] = fold[size_t(b)] == uint8_t(folded[0]);
  for (;;) {
    if (L > 0) {
      // Only positions that can step on (p + 1 < docEnd) are passed over
      // here; the last one is tested below as before.
      const HeldBytes held = HeldBlock(v, handle, p);
      const int64_t end = std::min<int64_t>(held.base + held.count, docEnd - 1);
      if (held.count > 0 && p < end) {
        const uint8_t* bytes = held.bytes;
        const int64_t base = held.base;
        while (p < end && !first[bytes[p - base]]) ++p;
      }
    }
    j = 0;
    int64_t k = 0;
    uint8_t ch = folded_at(p);
    while (k < L && ch == uint8_t(folded[size_t(k)])) {
      ++j;
      ch = folded_at(p + j);
      while (ch <= 0x20 && j <= skipLimit) {
        ++j;
        ch = folded_at(p + j);
      }
      ++k;
    }
    if (k == L) {
      matched = true;
      break;
    }
    if (!(p + 1 < docEnd)) break;
    ++p;
  }
  const int64_t end = p + j + 1;
  v.search.MatchEnd = end > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(end);
  return matched ? int32_t(p) : NotFound;
}

}  // namespace qv
