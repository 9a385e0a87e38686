// What the scan derives from DisplayMap: a document byte's class in one
// look, and the bytes that end a run of plain characters in a form that 16
// bytes can be tested against at once (see run_scan.h).
#include <cstring>

#include "render/layout_scan.h"

namespace qv {

namespace {

// Whether Specials is in the split order: the first five below 80h, the
// last three above.
bool SplitSpecials(const std::array<uint8_t, 8>& specials) {
  for (size_t i = 0; i < 8; ++i)
    if ((specials[i] >= 0x80) != (i >= 5)) return false;
  return true;
}

// In a Unicode encoding the bytes above 7Fh are no screen characters:
// each begins a character that the scan decodes, whatever DisplayMap says.
uint8_t WideClassOf(int c, uint8_t screenChar) {
  if (c >= 0x80) return WideByte;
  const uint8_t kind = ByteClassOf(screenChar);
  return kind == ReferenceByte ? uint8_t(UnicodeReferenceByte) : kind;
}

}  // namespace

void BuildScanTables(const std::array<uint8_t, 256>& map, bool wide, ScanTables& t) {
  t.source = map;
  t.wide = wide;
  for (int c = 0; c < 256; ++c)
    t.classes[size_t(c)] = wide ? WideClassOf(c, map[size_t(c)]) : ByteClassOf(map[size_t(c)]);
  int below = 0;
  while (below < 256 && t.classes[size_t(below)] != PlainByte) ++below;
  int n = 0;
  bool fits = below < 256;
  // Where every byte above 7Fh ends a run, the sweep takes them from its
  // mask of such bytes.
  const int listed = wide ? 0x80 : 256;
  for (int c = below; c < listed && fits; ++c) {
    // Plain characters that DisplayMap changes below 80h end the run too,
    // so that a run of such bytes is a copy.
    if (t.classes[size_t(c)] == PlainByte && (c >= 0x80 || map[size_t(c)] == c)) continue;
    if (n < int(t.Specials.size())) t.Specials[size_t(n++)] = uint8_t(c);
    else fits = false;
  }
  // The empty places repeat a byte that ends a run anyway.
  if (n == 0 && below == 0) fits = false;
  const uint8_t filler = n > 0 ? t.Specials[0] : 0;
  for (size_t i = size_t(n); i < t.Specials.size(); ++i) t.Specials[i] = filler;
  // Up to five bytes below 80h in the first five places and up to three
  // above in the last three: a piece of 16 bytes without a byte above 7Fh
  // is then tested against the first five only (see SplitSpecials). The
  // list is in ascending order, so the bytes below 80h come first.
  int lows = 0;
  while (lows < n && t.Specials[size_t(lows)] < 0x80) ++lows;
  const int highs = n - lows;
  if (lows >= 1 && lows <= 5 && highs >= 1 && highs <= 3) {
    std::array<uint8_t, 8> split{};
    for (int i = 0; i < 5; ++i) split[size_t(i)] = t.Specials[size_t(i < lows ? i : 0)];
    for (int i = 0; i < 3; ++i) split[size_t(5 + i)] = t.Specials[size_t(lows + (i < highs ? i : 0))];
    t.Specials = split;
  }
  t.SpecialBelow = uint8_t(std::min(below, 255));
  t.SpecialVectors[0].fill(t.SpecialBelow);
  for (size_t i = 0; i < t.Specials.size(); ++i) t.SpecialVectors[i + 1].fill(t.Specials[i]);
  t.vectorScan = fits;
  t.split = SplitSpecials(t.Specials);
  t.blanksBelow = true;
  for (int c = 0; c < below && c < 256; ++c)
    if (t.classes[size_t(c)] != BlankByte) t.blanksBelow = false;
  t.spacesInRuns = t.blanksBelow && below > 0x20 && map[0x20] == 0x20;
  t.blanksInRuns = t.spacesInRuns && below == 0x21;
  t.maskAt = nullptr;
  t.built = true;
}


void PinScanTables(Viewer& v) {
  v.encoding.scan.pinned = false;
  CurrentScanTables(v);
  v.encoding.scan.pinned = true;
}

void UnpinScanTables(Viewer& v) { v.encoding.scan.pinned = false; }

}  // namespace qv
