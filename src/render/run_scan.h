// The run scanner: the bulk of every document, plain characters and the
// blanks between words, taken straight from the cache block in place, with
// the line's count in a register and no test of the line's room per
// character (a run stops before W or MaxString is reached). With SSE2 the
// bytes go 64 at a time: one mask of the bytes that end a run, then the
// plain characters between them copied in pieces of 16, the blanks taken
// on the way, a tag that lies in the block read in place and taken by its
// rule without leaving the run, and on a Unicode page a run that holds
// characters above 7Fh decoded in place (wide_run.h). It does what the scan does one byte at
// a time (line_scan.cpp), with the same rules: blanks by TakeBlank, tags by
// TakeTag.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/layout_scan.h"
#include "render/run_copy.h"
#include "render/tag_scan.h"
#include "render/wide_run.h"

namespace qv {

#if defined(__SSE2__)
// One bit per byte of x that ends a run of plain characters.
// (The bytes below the first plain one come from BelowMask.)
inline uint32_t SpecialMask(__m128i x, const __m128i* specials) {
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, specials[0]), _mm_cmpeq_epi8(x, specials[1]));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, specials[2]), _mm_cmpeq_epi8(x, specials[3])));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, specials[4]), _mm_cmpeq_epi8(x, specials[5])));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, specials[6]), _mm_cmpeq_epi8(x, specials[7])));
  return uint32_t(_mm_movemask_epi8(hit));
}

// One bit per byte of x below the first plain byte.
inline uint32_t BelowMask(__m128i x, __m128i below) {
  return uint32_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(below, x), _mm_setzero_si128()))) &
         0xFFFFu;
}

// The same mask in two halves when the first five specials are the bytes
// below 80h and the last three those above: the second half is only needed
// for a piece that holds a byte above 7Fh.
inline uint32_t LowSpecialMask(__m128i x, const __m128i* specials) {
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, specials[0]), _mm_cmpeq_epi8(x, specials[1]));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, specials[2]), _mm_cmpeq_epi8(x, specials[3])));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, specials[4]));
  return uint32_t(_mm_movemask_epi8(hit));
}

inline uint32_t HighSpecialMask(__m128i x, const __m128i* specials) {
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(x, specials[5]), _mm_cmpeq_epi8(x, specials[6])),
      _mm_cmpeq_epi8(x, specials[7]));
  return uint32_t(_mm_movemask_epi8(hit));
}
#endif

// Where a run from window offset o stops: as many bytes on as the line has
// room for characters, within the window. (Counted again after characters
// of a Unicode page, which take fewer columns than bytes.)
inline uint64_t RunStop(const ByteWindow& w, uint64_t o, const LineRun& r, int W) {
  const int room = std::min(W - r.col, int(MaxString) - int(r.len));
  return std::min<uint64_t>(w.length, o + uint64_t(std::max(room, 0)));
}

// The bits of a 64-byte mask at o0 that lie at or past stop.
inline uint64_t BeyondStop(uint64_t stop, uint64_t o0) {
  const uint64_t left = stop - o0;
  return left < 64 ? ~uint64_t(0) << left : 0;
}

// Where a run stopped: the position of the next byte to look at, and
// whether the run took a tag and handed the line back to the scan because
// of what the tag did (characters, the line's end, a script block, another
// block loaded). Otherwise the byte at the position is one the run does not
// take, or the run reached its end.
struct RunEnd {
  int64_t p;
  bool afterTag;
};

// A run from p, which the window holds, while characters are shown.
// Inlined into the scan, so that the line run stays in registers. Wide:
// the tables are a Unicode encoding's (tables.wide), whose characters
// above 7Fh the run decodes; the four Russian code pages' run is built
// without those steps.
template <bool Wide>
[[gnu::always_inline]] inline RunEnd ScanRun(Viewer& v, LineScan& s, LineRun& r, ByteWindow& window,
                      const ScanTables& tables, int64_t p, int W) {
  const std::array<uint8_t, 256>& map = v.encoding.DisplayMap;
  const uint8_t* const cls = tables.classes.data();
  const uint8_t* const bytes = window.bytes;
  uint8_t* const tb = r.text;
  uint8_t* const sb = r.styles;
  uint64_t o = uint64_t(p - window.base);
  uint64_t stop = RunStop(window, o, r, W);
#if defined(__SSE2__)
  ScanTables& scan = v.encoding.scan;
  const bool vectorScan = tables.vectorScan;
  const __m128i* const vectors = reinterpret_cast<const __m128i*>(tables.SpecialVectors.data());
  const __m128i below = _mm_load_si128(vectors);
  const __m128i* const specials = vectors + 1;
  __m128i styleRun = _mm_set1_epi8(char(r.style));
#endif
  while (o < stop) {
#if defined(__SSE2__)
    // The copies may store past the line's length, never past its room in
    // LineText.
    if (vectorScan && o + 80 <= window.length) {
      // A run that starts inside the 64 bytes of the last mask (after a
      // tag, at the start of the next line) takes that mask again.
      uint64_t o0 = o;
      uint64_t hits = 0;
      uint64_t high = 0;
      uint64_t blanks = 0;  // hits that are blanks for sure
      uint64_t spaces = 0;  // the bytes 20h
      uint64_t at = 0;
      const uint8_t* const here = bytes + o;
      const uint64_t into = uint64_t(uintptr_t(here) - uintptr_t(scan.maskAt));
      if (into < 64 && scan.maskLoads == window.loads && scan.maskAt != nullptr) {
        at = into;
        o0 = o - at;
        hits = scan.maskHits;
        high = scan.maskHigh;
        blanks = scan.maskBlanks;
        spaces = scan.maskSpaces;
      } else {
        // The mask's four pieces of 16 bytes, the specials found by one of
        // the two mask procedures.
        const auto maskPieces = [&](auto specialMask) {
          for (int q = 0; q < 4; ++q) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o0 + 16 * q));
            const uint32_t b = BelowMask(x, below);
            hits |= uint64_t(specialMask(x, specials) | b) << (16 * q);
            blanks |= uint64_t(b) << (16 * q);
            spaces |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x20)))))
                      << (16 * q);
            high |= uint64_t(uint32_t(_mm_movemask_epi8(x))) << (16 * q);
          }
        };
        if (tables.split) {
          maskPieces([](__m128i x, const __m128i* sp) { return LowSpecialMask(x, sp); });
          // Bytes above 7Fh can only be the last three specials.
          if (high != 0) {
            for (int q = 0; q < 4; ++q) {
              const __m128i x =
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o0 + 16 * q));
              hits |= uint64_t(HighSpecialMask(x, specials)) << (16 * q);
            }
          }
        } else {
          maskPieces([](__m128i x, const __m128i* sp) { return SpecialMask(x, sp); });
        }
        scan.maskAt = here;
        scan.maskLoads = window.loads;
        if (!tables.blanksBelow) blanks = 0;
        if (!tables.spacesInRuns) spaces = 0;
        scan.maskHits = hits;
        scan.maskHigh = high;
        scan.maskBlanks = blanks;
        scan.maskSpaces = spaces;
      }
      // Blanks that a run may copy as a blank 20h: in PreMode every 20h
      // (each is a break and a character), outside it the first blank
      // after a plain character (the one of a row that is kept; line ends
      // and tabs too where every byte below 21h is a blank). The last of
      // them in a run is where the line may break.
      const uint64_t ends = hits;  // every byte that ends a run
      const uint64_t flowing = tables.blanksInRuns ? blanks : spaces;
      uint64_t beyond = BeyondStop(stop, o0);
      uint64_t inRuns = 0;
      // The bytes that stop the run from at on, with the stop.
      auto stopsFrom = [&](uint64_t from) {
        // (On a Unicode page a blank right after a byte above 7Fh follows
        // a character the run decodes: it is taken as a blank is taken.)
        const uint64_t before = Wide ? ends | high : ends;
        inRuns = r.pre ? spaces : flowing & ~(before << 1) & ~uint64_t(1);
        uint64_t h = ((ends & ~inRuns) | beyond) & (~uint64_t(0) << from);
        // A blank where the run starts follows no character of this run.
        if (!r.pre && from < 64) h |= flowing & (uint64_t(1) << from);
        return h;
      };
      hits = stopsFrom(at);
      bool leave = false;
      for (;;) {
        const uint64_t next = hits != 0 ? uint64_t(__builtin_ctzll(hits)) : 64;
        const uint64_t run = next - at;
        if (run != 0) {
          // Most pieces hold no byte above 7Fh: then the run is a copy
          // without working out which of its bytes are high.
          bool copy = high == 0;
          if (!copy) {
            const uint64_t runBits = run >= 64 ? ~uint64_t(0) : (uint64_t(1) << run) - 1;
            copy = ((high >> at) & runBits) == 0;
          }
          if (Wide && !copy) {
            // Characters above 7Fh of a Unicode page, decoded; the line's
            // room in bytes is counted again after them (they took fewer
            // columns than bytes, or more).
            // The run's stop counts bytes, which a line of such
            // characters holds more of than columns: the decoding goes on
            // to the next byte that ends a run and stops itself where the
            // line is full, rather than stopping at the stop and being
            // entered again for the few bytes of room left.
            const uint64_t untilEnd =
                (hits & ~beyond) | (ends & ~inRuns & beyond & (~uint64_t(0) << at));
            const uint64_t end = untilEnd != 0 ? uint64_t(__builtin_ctzll(untilEnd)) : 64;
            const DecodedRun d =
                v.encoding.EncodingIndex == EncodingUtf8
                    ? DecodeRun<true>(s, r, window, map, o0, at, end, high, inRuns, W, styleRun)
                    : DecodeRun<false>(s, r, window, map, o0, at, end, high, inRuns, W, styleRun);
            r.len = d.length;
            r.col = d.column;
            o = o0 + d.reached;
            stop = RunStop(window, o, r, W);
            if (d.stopped || o >= stop) {
              leave = true;
              break;
            }
            beyond = BeyondStop(stop, o0);
            if (d.reached < 64) {
              at = d.reached;
              hits = stopsFrom(at);
              continue;
            }
            break;
          }
          CopyRun(s, r, window, map, o0, at, run, inRuns, copy, styleRun);
        }
        if (next >= 64) {
          o = o0 + 64;
          break;
        }
        o = o0 + next;
        if (o >= stop) {
          leave = true;
          break;
        }
        const uint8_t c = bytes[o];
        if ((blanks >> next) & 1u) {
          // Known from the mask: the way on does not wait for the byte,
          // which only PreMode looks at.
          if (TakeBlank(s, r, c, window.base + int64_t(o) + 1)) {
            ++o;
            leave = true;
            break;
          }
          at = next + 1;
          hits &= hits - 1;
          continue;
        }
        const uint8_t kind = cls[c];
        if (kind == PlainByte) {
          // A character DisplayMap changes.
          tb[r.len] = map[c];
          sb[r.len] = r.style;
          ++r.len;
          ++r.col;
        } else if (kind == BlankByte) {
          if (TakeBlank(s, r, c, window.base + int64_t(o) + 1)) {
            ++o;
            leave = true;
            break;
          }
        } else {
          // A tag that lies in the window is taken here, by its rule; the
          // run goes on after it while the tag left alone what the run
          // holds in registers (it changed no more than the style, the
          // modes, the break and the separator mark, and read on no further
          // than the window). Any other special byte is the scan's.
          TagRead tag;
          uint64_t end = 0;
          if (kind != TagByte ||
              !ReadTagInPlace(bytes + o, window.length - o, window.base + int64_t(o), tag, end)) {
            leave = true;
            break;
          }
          BreakBeforeTag(s, tag, r.style, r.col);
          o += end;
          if (TagActs(v, tag)) {
            SaveLineRun(v, s, window.base + int64_t(o), r);
            TakeTagEffect(v, s, W, tag);
            const LayoutState& l = v.layout;
            if (s.Col != r.col || l.LineText.length != r.len || l.ScriptDepth > 0 ||
                !window.Holds(s.p) || BlocksLoadedSince(v, window.loads)) {
              ReloadLineRun(v, s, r);
              if (BlocksLoadedSince(v, window.loads)) OpenWindow(v, s.p + 1, v.doc.DocEnd, window);
              return {s.p + 1, true};
            }
            r.style = l.Style;
            r.pre = l.PreMode;
            styleRun = _mm_set1_epi8(char(r.style));
            o = uint64_t(s.p - window.base);
          }
          ++o;
          if (o >= stop) {
            leave = true;
            break;
          }
          // On in this mask if the tag ended inside it.
          if (o - o0 < 64) {
            at = o - o0;
            hits = stopsFrom(at);
            continue;
          }
          break;
        }
        at = next + 1;
        hits &= hits - 1;
      }
      if (leave) break;
      continue;
    }
#endif
    const uint8_t c = bytes[o];
    const uint8_t kind = cls[c];
    if (kind == PlainByte) {
      tb[r.len] = map[c];
      sb[r.len] = r.style;
      ++r.len;
      ++r.col;
    } else if (kind != BlankByte) {
      break;
    } else if (TakeBlank(s, r, c, window.base + int64_t(o) + 1)) {
      ++o;
      break;
    }
    ++o;
  }
  return {window.base + int64_t(o), false};
}

}  // namespace qv
