// The run scanner's copy of a stretch of plain characters (run_scan.h),
// shared with its step over the characters of a Unicode page (wide_run.h),
// which copies the ASCII between them the same way.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/layout_scan.h"

namespace qv {

#if defined(__SSE2__)
// The run bytes at window offset o0 + at (at < 64), all plain characters
// or blanks the run keeps (inRuns, bits of the 64-byte mask at o0), onto
// the line in the running style; the last of those blanks is where the
// line may break. copy: no byte of them is above 7Fh, so each is its own
// screen character (DisplayMap changes none of the others below 80h). The
// copies may store past the line's length, never past its room in
// LineText.
[[gnu::always_inline]] inline void CopyRun(LineScan& s, LineRun& r, const ByteWindow& w,
                                           const std::array<uint8_t, 256>& map, uint64_t o0,
                                           uint64_t at, uint64_t run, uint64_t inRuns, bool copy,
                                           __m128i styleRun) {
  const uint8_t* const from = w.bytes + o0 + at;
  uint8_t* const tb = r.text;
  uint8_t* const sb = r.styles;
  // A blank in the run shows as 20h; every other byte of it is a plain
  // character, above 20h, which the maximum keeps.
  if (copy && r.len + run <= 240) {
    const __m128i blank = _mm_set1_epi8(0x20);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tb + r.len),
                     _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), blank));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sb + r.len), styleRun);
    for (uint64_t i = 16; i < run; i += 16) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(tb + r.len + i),
          _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), blank));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sb + r.len + i), styleRun);
    }
  } else {
    for (uint64_t i = 0; i < run; ++i) {
      tb[r.len + i] = std::max<uint8_t>(map[from[i]], 0x20);
      sb[r.len + i] = r.style;
    }
  }
  const uint64_t blanksCopied =
      inRuns & (run >= 64 ? ~uint64_t(0) : ((uint64_t(1) << run) - 1) << at);
  if (blanksCopied != 0) {
    const uint64_t last = uint64_t(63 - __builtin_clzll(blanksCopied));
    SetBreak(s, w.base + int64_t(o0 + last) + 1, r.style);
    s.BreakCol = r.col + int32_t(last - at) + 1;
  }
  r.len = uint16_t(r.len + run);
  r.col += int32_t(run);
}
#endif

}  // namespace qv
