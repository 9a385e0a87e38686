// Reading a tag: its name (raw bytes, not through DisplayMap, up to a byte
// of 20h or below or a '>'), then its attributes up to the '>'. In place
// from the cache block where all of the tag lies in it, the common case,
// which the run scanner takes without leaving its run; through the block
// cache byte by byte otherwise (ScanTag). Both give the same TagRead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/tag_rules.h"

namespace qv {

#if defined(__SSE2__)
// One bit per '>' among the 32 bytes at at.
inline uint32_t CloseMask32(const uint8_t* at) {
  const __m128i gt = _mm_set1_epi8('>');
  return uint32_t(_mm_movemask_epi8(
             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), gt))) |
         uint32_t(_mm_movemask_epi8(
             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), gt)))
             << 16;
}
#endif

// The tag whose '<' is at `at` (document position open), when its name
// ends within 16 bytes and its '>' lies within the room bytes from at: the
// TagRead, and the offset from at of the byte that ended it. False, with
// nothing read, otherwise.
[[gnu::always_inline]] inline bool ReadTagInPlace(const uint8_t* at, uint64_t room, int64_t open, TagRead& tag,
                           uint64_t& end) {
#if defined(__SSE2__)
  if (room < 17) return false;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
  const uint32_t ends = uint32_t(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x20)), _mm_setzero_si128()),
                   _mm_cmpeq_epi8(x, _mm_set1_epi8('>')))));
  if (ends == 0) return false;
  const size_t len = size_t(__builtin_ctz(ends));
  tag.open = open;
  tag.nameLength = len;
  if (len == 0) {
    // No name: the byte after the '<' is the one that ended it.
    tag.rule = nullptr;
    tag.level = 0;
    end = 1;
    return true;
  }
  // Upper case by 'a' to 'z'; bytes above 7Fh stay above 7Fh through
  // UpperTable too, so no name that has one is a name of the table.
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                      _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
  const __m128i upper = _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
  // The attributes: on to the '>', 32 bytes at a time.
  uint64_t from = 1 + len;
  for (;;) {
    if (from + 32 > room) return false;
    const uint32_t close = CloseMask32(at + from);
    if (close != 0) {
      end = from + uint64_t(__builtin_ctz(close));
      break;
    }
    from += 32;
  }
  // The key straight from the register; the bytes go through memory only
  // for a name longer than eight.
  const uint64_t key = uint64_t(_mm_cvtsi128_si64(upper)) & (~uint64_t(0) >> (64 - 8 * std::min<size_t>(len, 8)));
  alignas(16) uint8_t name[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(name), upper);
  tag.rule = LookUpTag(key, name, len, tag.level);
  return true;
#else
  (void)at; (void)room; (void)open; (void)tag; (void)end;
  return false;
#endif
}

}  // namespace qv
