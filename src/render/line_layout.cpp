// Line layout and HTML tags: one screen line at a time, from its line table
// entry alone, in a single pass over the document bytes.
#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/render.h"

namespace qv {

namespace {

// What the scan does with a screen character; one table look instead of a
// chain of tests on the hot path.
enum ByteClass : uint8_t {
  PlainByte = 0,
  BlankByte,
  DotsByte,
  ReferenceByte,
  EqualsByte,
  TagByte,
};

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> t{};
  for (int m = 0; m <= 0x20; ++m) t[m] = BlankByte;
  t[0xC5] = DotsByte;
  t['&'] = ReferenceByte;
  t['='] = EqualsByte;
  t['<'] = TagByte;
  return t;
}
constexpr std::array<uint8_t, 256> ByteClasses = MakeByteClasses();

#if defined(__SSE2__)
inline bool SplitSpecials(const std::array<uint8_t, 8>& specials);
#endif

// The scan's tables for the DisplayMap in force: a document byte's class in
// one look, and the bytes that end a run of plain characters in a form that
// 16 bytes can be tested against at once.
void BuildScanTables(const std::array<uint8_t, 256>& map, ScanTables& t) {
  t.source = map;
  for (int c = 0; c < 256; ++c) t.classes[size_t(c)] = ByteClasses[map[size_t(c)]];
  int below = 0;
  while (below < 256 && t.classes[size_t(below)] != PlainByte) ++below;
  int n = 0;
  bool fits = below < 256;
  for (int c = below; c < 256 && fits; ++c) {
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
#if defined(__SSE2__)
  t.split = SplitSpecials(t.Specials);
#endif
  t.blanksBelow = true;
  for (int c = 0; c < below && c < 256; ++c)
    if (t.classes[size_t(c)] != BlankByte) t.blanksBelow = false;
  t.spacesInRuns = t.blanksBelow && below > 0x20 && map[0x20] == 0x20;
  t.blanksInRuns = t.spacesInRuns && below == 0x21;
  t.maskAt = nullptr;
  t.built = true;
}

inline const ScanTables& CurrentScanTables(Viewer& v) {
  ScanTables& t = v.encoding.scan;
  const std::array<uint8_t, 256>& map = v.encoding.DisplayMap;
  if (t.pinned) return t;
  if (!t.built || std::memcmp(t.source.data(), map.data(), map.size()) != 0)
    BuildScanTables(map, t);
  return t;
}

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

// One bit per '>' among the 32 bytes at at.
inline uint32_t CloseMask32(const uint8_t* at) {
  const __m128i gt = _mm_set1_epi8('>');
  return uint32_t(_mm_movemask_epi8(
             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), gt))) |
         uint32_t(_mm_movemask_epi8(
             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), gt)))
             << 16;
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

// Whether Specials is in the split order: the first five below 80h, the
// last three above.
inline bool SplitSpecials(const std::array<uint8_t, 8>& specials) {
  for (size_t i = 0; i < 8; ++i)
    if ((specials[i] >= 0x80) != (i >= 5)) return false;
  return true;
}
#endif

// Tag names of up to eight characters packed into one number (first
// character in the lowest byte). Name bytes are above 20h, so no two names
// share a key.
constexpr uint64_t NameKey(std::string_view s) {
  uint64_t k = 0;
  for (size_t i = 0; i < s.size(); ++i) k |= uint64_t(uint8_t(s[i])) << (8 * i);
  return k;
}

// Codes that only move ScriptDepth.
constexpr int ScriptOpens = 1000;
constexpr int ScriptCloses = -1000;

constexpr int CommentCode = 15;

struct NamedCode {
  std::string_view name;
  int16_t code;
};

// The names with a code of their own. A and /A give 0 under FrameMode.
constexpr NamedCode TagNames[] = {
    {"P", 1},        {"DL", 1},        {"/UL", 1},      {"/OL", 1},       {"BR", 6},
    {"DT", 6},       {"TR", 6},        {"UL", 6},       {"OL", 6},        {"/TABLE", 6},
    {"HR", 2},       {"LI", 4},        {"B", 8},        {"EM", 8},        {"/B", -8},
    {"/EM", -8},     {"A", 9},         {"/A", -9},      {"TD", 10},       {"I", 11},
    {"/I", -11},     {"PRE", 5},       {"/PRE", -5},    {"DD", 7},        {"TITLE", 3},
    {"/TITLE", -3},  {"CENTER", 12},   {"/CENTER", -12}, {"IMG", 13},     {"BODY", 14},
    {"HTML", 14},    {"FRAME", 16},    {"NOFRAMES", 17}, {"SCRIPT", ScriptOpens},
    {"STYLE", ScriptOpens},            {"/SCRIPT", ScriptCloses},         {"/STYLE", ScriptCloses},
};

// A name's key gives its slot with one multiplication: this factor spreads
// the keys above into 64 slots without two in one (checked below), so the
// look-up is one comparison instead of a tree of branches that a varied
// run of tags mispredicts.
constexpr uint64_t TagHashFactor = 0x1c32bcf5db20ddefULL;
constexpr size_t TagSlotOf(uint64_t key) { return size_t((key * TagHashFactor) >> 58); }

struct TagSlots {
  std::array<uint64_t, 64> keys{};  // 0: empty (no name has key 0)
  std::array<int16_t, 64> codes{};
  bool distinct = true;
};

constexpr TagSlots MakeTagSlots() {
  TagSlots t;
  for (const NamedCode& n : TagNames) {
    const uint64_t key = NameKey(n.name);
    const size_t slot = TagSlotOf(key);
    if (t.keys[slot] != 0) t.distinct = false;
    t.keys[slot] = key;
    t.codes[slot] = n.code;
  }
  return t;
}
constexpr TagSlots TagTable = MakeTagSlots();
static_assert(TagTable.distinct, "two tag names share a slot: choose another TagHashFactor");

// The codes given by a name's first bytes, whatever follows: H1 to H9,
// /H1 to /H9 and "!--"; 0 for any other key.
inline int PrefixCodeOf(uint64_t key) {
  const uint32_t h = (uint32_t(key) & 0xFFFFu) - 0x3148u;  // "H1"
  if (h <= 0x800u && (h & 0xFFu) == 0) return 33 + int(h >> 8);
  const uint32_t sh = (uint32_t(key) & 0xFFFFFFu) - 0x31482Fu;  // "/H1"
  if (sh <= 0x80000u && (sh & 0xFFFFu) == 0) return -(33 + int(sh >> 16));
  if ((uint32_t(key) & 0xFFFFFFu) == 0x2D2D21u) return CommentCode;  // "!--"
  return 0;
}

// The code of a name of 1 to 8 bytes from its key.
inline int TagCodeOfKey(uint64_t key, bool frameMode) {
  if (const int code = PrefixCodeOf(key)) return code;
  // Without a branch on the match: which tag comes next is anyone's guess.
  const size_t slot = TagSlotOf(key);
  int code = TagTable.codes[slot] & -int(TagTable.keys[slot] == key);
  if (frameMode && (code == 9 || code == -9)) code = 0;
  return code;
}

// The TagCode of a collected (upper-cased) name of len >= 1 bytes, whose
// first eight bytes (or all of them, if fewer) are readable at name. The
// tests of the design are made one after another with later matches
// winning; no name matches two of them with different results except UL
// and OL (6) and the link tags under FrameMode (0), so one lookup gives the
// same codes.
inline int TagCodeOf(const uint8_t* name, size_t len, bool frameMode) {
  uint64_t key;
  std::memcpy(&key, name, sizeof key);
  key &= ~uint64_t(0) >> (64 - 8 * std::min<size_t>(len, 8));
  if (len <= 8) return TagCodeOfKey(key, frameMode);
  if (const int code = PrefixCodeOf(key)) return code;
  const std::string_view n(reinterpret_cast<const char*>(name), len);
  return (n == "BLOCKQUOTE" || n == "/BLOCKQUOTE") ? 1 : 0;
}

// The bytes of the current cache block from p on, up to limit (exclusive):
// the same bytes ReadDocByte gives there, read in place. Gives 0 when that
// block does not hold p; the caller then reads one byte the ordinary way,
// which makes the block that holds it current.
inline int64_t BlockRun(Viewer& v, int64_t p, int64_t limit, const uint8_t*& at) {
  const HeldBytes held = HeldBlock(v, v.doc.DocHandle, p);
  const int64_t end = std::min<int64_t>(held.base + held.count, limit);
  if (held.count == 0 || p >= end) return 0;
  at = held.bytes + (p - held.base);
  return end - p;
}

// The stretch of the current cache block that the scan reads in place, from
// the block's base up to the end of the piece.
struct ByteWindow {
  const uint8_t* bytes = nullptr;
  int64_t base = 0;
  uint64_t length = 0;  // 0: closed
  uint32_t loads = 0;   // the cache's loads when it was opened
};

// Where the next line starts if this one ends now, with the style in force
// there: the next line reads every tag after it again.
inline void SetBreak(LineScan& s, int64_t pos, uint8_t style) {
  s.BreakPos = pos;
  s.BreakStyle = style;
}

// A blank (mapped value 20h or less) in a run: in PreMode every one is a
// break and a line feed ends the line (the result is true then); outside it
// runs fold to one blank and none starts a line.
inline bool TakeBlank(LineScan& s, uint8_t c, int64_t after, bool pre, uint8_t style,
                      uint8_t space, uint8_t* tb, uint8_t* sb, uint16_t& len, int32_t& col) {
  if (pre) {
    SetBreak(s, after, style);
    s.BreakCol = col;
    if (c == 0x0A) {
      col = LineEnd;
      return true;
    }
    if (c != 0x0D) {
      tb[len] = space;
      sb[len] = style;
      ++len;
      ++col;
      ++s.BreakCol;
    }
  } else if (len != 0 && tb[len - 1] > 0x20) {
    SetBreak(s, after, style);
    tb[len] = space;
    sb[len] = style;
    ++len;
    ++col;
    s.BreakCol = col;
  }
  return false;
}

inline void AddChar(Viewer& v, LineScan& s, uint8_t byte) {
  s.Col += AppendChar(v, byte, v.layout.Style);
}

void AddChars(Viewer& v, LineScan& s, uint8_t byte, int count) {
  for (int i = 0; i < count; ++i) AddChar(v, s, byte);
}

// The first attribute of an A or FRAME tag: blanks skipped, and only bytes
// of the piece looked at, so a tag cut off by the end is no link.
bool FirstAttributeIs(Viewer& v, int64_t q, uint8_t letter) {
  const int64_t docEnd = v.doc.DocEnd;
  for (; q < docEnd; ++q) {
    const int b = ScanByte(v, q);
    if (b > 0x20) return UpperTable[uint8_t(b)] == letter;
  }
  return false;
}

void StartLink(Viewer& v) {
  LayoutState& l = v.layout;
  ++l.StyleSets;
  l.Style |= v.masks.LinkOrMask;
  if (l.SelectedLink == l.LinkCount) l.Style ^= v.masks.LinkSelectXor;
  l.LinkCount = int16_t(l.LinkCount + 1);
}

void EndLink(Viewer& v) {
  LayoutState& l = v.layout;
  ++l.StyleSets;
  l.Style = uint8_t((l.Style & v.masks.LinkEndAnd) | v.masks.LinkEndOr);
}

// The title text collected on the line goes into DocTitle, centred in W.
void EndTitle(Viewer& v, int W) {
  LayoutState& l = v.layout;
  std::string& title = v.doc.DocTitle;
  int k = (W - int(l.LineText.size())) / 2;
  if (k < 1) k = 1;
  const size_t at = std::min<size_t>(size_t(k - 1), title.size());
  std::string t = title.substr(0, at);
  t += l.LineText.str();
  t += title.substr(at);
  CutString(t);
  t.resize(size_t(std::clamp(W, 0, int(MaxString))), ' ');
  title = std::move(t);
  l.LineText.clear();
  l.LineStyles.clear();
}

// A comment runs to a '>' with two '-' before it, or to the end of the piece.
void SkipComment(Viewer& v, LineScan& s) {
  const int64_t docEnd = v.doc.DocEnd;
  if (s.p > docEnd) return;
  int before2 = ScanByte(v, s.p - 2);
  int before1 = ScanByte(v, s.p - 1);
  for (;;) {
    // Inside a cache block the next '>' is looked for in one sweep: the
    // bytes before it end nothing, and the last two of them are the ones
    // the step below looks back at.
    const uint8_t* at = nullptr;
    const int64_t n = BlockRun(v, s.p, docEnd, at);
    if (n > 0) {
      const void* f = std::memchr(at, '>', size_t(n));
      const int64_t k = f ? static_cast<const uint8_t*>(f) - at : n;
      if (k >= 2) {
        before2 = at[k - 2];
        before1 = at[k - 1];
      } else if (k == 1) {
        before2 = before1;
        before1 = at[0];
      }
      s.p += k;
    }
    const int b = ScanByte(v, s.p);
    if (b == '>' && before1 == '-' && before2 == '-') return;
    if (s.p >= docEnd) return;
    before2 = before1;
    before1 = b;
    ++s.p;
  }
}

// A tag: p on its '<'. Leaves p on the last byte the tag consumed.
void ScanTag(Viewer& v, LineScan& s, int W, const ByteWindow& w) {
  LayoutState& l = v.layout;
  const int64_t docEnd = v.doc.DocEnd;
  s.BreakCol = s.Col;
  SetBreak(s, s.p, l.Style);
  ++s.p;

  // The name is collected from raw bytes, not through DisplayMap.
  uint8_t name[MaxString];
  size_t len = 0;
#if defined(__SSE2__)
  // Most names end within 16 bytes of the cache block: one test finds the
  // end, the loop below takes the rest.
  // Bytes above 7Fh are left as they are: they stay above 7Fh in
  // UpperTable too, so no name that has one is a name of the table.
  if (uint64_t(s.p - w.base) + 16 <= w.length) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.bytes + (s.p - w.base)));
    const __m128i stop = _mm_or_si128(
        _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x20)), _mm_setzero_si128()),
        _mm_cmpeq_epi8(x, _mm_set1_epi8('>')));
    const uint32_t mask = uint32_t(_mm_movemask_epi8(stop));
    if (mask != 0) {
      const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                          _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(name),
                       _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
      len = size_t(__builtin_ctz(mask));
      s.p += int64_t(len);
      goto collected;
    }
  }
#endif
  std::memset(name, 0, 8);  // TagCodeOf reads eight bytes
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
    // In place from the cache block, the same bytes as above.
    int64_t i = 0;
    for (; i < n; ++i) {
      const uint8_t b = at[i];
      if (b <= 0x20 || b == '>') break;
      if (len < MaxString) name[len++] = UpperTable[b];
    }
    s.p += i;
    if (i < n) break;
  }
#if defined(__SSE2__)
collected:
#endif

  int code = 0;
  if (len == 0) {
    AddChar(v, s, '<');
    AddChar(v, s, ' ');
  } else {
    // The attributes: on to the '>' in sweeps over the cache block.
    bool closed = false;
#if defined(__SSE2__)
    // Attributes are short: 32 bytes of the window are looked at first,
    // the sweep below takes the rest.
    while (uint64_t(s.p - w.base) + 32 <= w.length) {
      const uint32_t mask = CloseMask32(w.bytes + (s.p - w.base));
      if (mask != 0) {
        s.p += __builtin_ctz(mask);
        closed = true;
        break;
      }
      s.p += 32;
    }
#endif
    while (!closed && s.p <= docEnd) {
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
    code = TagCodeOf(name, len, l.FrameMode);
    if (code == ScriptOpens) {
      if (l.ScriptDepth < INT16_MAX) ++l.ScriptDepth;
      code = 0;
    } else if (code == ScriptCloses) {
      if (l.ScriptDepth > 0) --l.ScriptDepth;
      code = 0;
    }
  }

  if (code == CommentCode) {
    SkipComment(v, s);
    SetBreak(s, s.p + 1, l.Style);
    s.BreakCol = s.Col;
  }
  if (l.ScriptDepth != 0) code = 0;

  const bool empty = l.LineText.empty();
  switch (code) {
    case 1:
    case 6:
      s.Col = LineEnd;
      SetBreak(s, s.p + 1, l.Style);
      break;
    case 2:
      if (empty) {
        ++l.StyleSets;
        l.Style = 0x80;
        AddChars(v, s, CodeTable[v.encoding.EncodingIndex & 3][0xDF], W);
        s.Col = LineEnd;
        SetBreak(s, s.p + 1, l.Style);
        s.BreakCol = W;
      } else {
        s.Col = LineEnd;
        code = 1;
      }
      break;
    case 3:
      ++l.LastingSteps;
      v.doc.DocTitle.assign(size_t(W), ' ');  // a row of the screen's width
      break;
    case -3:
      ++l.LastingSteps;
      EndTitle(v, W);
      s.Col = 0;
      s.BreakCol = 0;
      break;
    case 4:  // LI: a bullet
    case 7:  // DD: an equals sign; on an empty line both stand after 8 blanks
      if (empty) {
        AddChars(v, s, ' ', 8);
        AddChar(v, s, code == 4 ? 0x04 : '=');
        AddChar(v, s, ' ');
        SetBreak(s, s.p + 1, l.Style);
        s.BreakCol = s.Col;
      } else {
        s.Col = LineEnd;
      }
      break;
    case 10:
      if (!empty) {
        // Up to the next multiple of 8, counted once: a full line never
        // grows, so a loop on its length would not end.
        AddChars(v, s, ' ', 8 - int(l.LineText.size() % 8) + 1);
      } else {
        l.CenterMode = false;
      }
      break;
    case 5:
      s.Col = LineEnd;
      l.PreMode = true;
      break;
    case -5:
      s.Col = LineEnd;
      SetBreak(s, s.p + 1, l.Style);
      l.PreMode = false;
      break;
    case 14:
      l.PreMode = false;
      break;
    case 8:
    case -8:
      l.Style ^= 0x08;
      break;
    case 11:
    case -11:
      l.Style ^= 0x02;
      break;
    case 12:
    case -12:
      if (empty) l.CenterMode = (code == 12);
      else s.Col = LineEnd;
      break;
    case 9:
      if (FirstAttributeIs(v, s.BreakPos + 2, 'H')) StartLink(v);
      break;
    case -9:
      EndLink(v);
      break;
    case 13:
      AddChar(v, s, 0x10);
      s.Col += AppendChar(v, 'I', l.Style ^ 0x67);
      s.Col += AppendChar(v, 'M', l.Style ^ 0x67);
      s.Col += AppendChar(v, 'G', l.Style ^ 0x67);
      AddChar(v, s, 0x11);
      break;
    case 16:
      ++l.LastingSteps;
      l.FrameMode = true;
      if (FirstAttributeIs(v, s.BreakPos + 6, 'S')) {
        StartLink(v);
        for (uint8_t c : {uint8_t(0x10), uint8_t('F'), uint8_t('R'), uint8_t('A'),
                          uint8_t('M'), uint8_t('E'), uint8_t(0x11)})
          AddChar(v, s, c);
        EndLink(v);
        s.BreakCol = s.Col;
        s.Col = LineEnd;
        ++s.p;
        SetBreak(s, s.p, l.Style);
      }
      break;
    case 17: {
      ++l.LastingSteps;
      const int32_t from = int32_t(std::min<int64_t>(s.p, INT32_MAX));
      s.p = int64_t(FindText(v, "</NOFRAMES>", from)) + 10;
      break;
    }
    default:
      if (code >= 33 && code <= 41) {
        s.Col = LineEnd;
        ++l.StyleSets;
        l.Style = uint8_t(code + 0x68);
      } else if (code <= -33 && code >= -41) {
        s.Col = LineEnd;
        ++l.StyleSets;
        l.Style = 0x80;
        SetBreak(s, s.p + 1, l.Style);
      }
      break;
  }
  s.SeparatorMark = (code == 1) ? 1 : 0;
}

#if defined(__SSE2__)
// A tag met inside a run, when all of it lies in the 48 bytes after its '<'
// and its code changes nothing but the style or PreMode: it is taken in
// place, with the same effects ScanTag has, and the run goes on after its
// '>' without leaving the scan. Anything else (a longer tag, a code that
// adds characters, ends the line, hides text or reads on) gives false with
// nothing changed, and ScanTag takes it. at is the tag's '<'; the caller
// makes sure that 48 bytes from it lie in the window. next is the offset of
// the byte after the '>' from at.
inline bool TakeQuickTag(Viewer& v, LineScan& s, const uint8_t* at, int64_t pos, int32_t col,
                         bool lineEmpty, uint64_t& next, bool& endsLine) {
  LayoutState& l = v.layout;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
  const uint32_t ends = uint32_t(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x20)), _mm_setzero_si128()),
                   _mm_cmpeq_epi8(x, _mm_set1_epi8('>')))));
  if ((ends & 0xFFFEu) == 0 || (ends & 1u) != 0) return false;  // empty, or 16 bytes and more
  const size_t len = size_t(__builtin_ctz(ends));
  if (len > 8) return false;
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                      _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
  // The key straight from the register, not through a store and a load.
  const uint64_t key =
      uint64_t(_mm_cvtsi128_si64(_mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20))))) &
      (~uint64_t(0) >> (64 - 8 * len));
  const int code = TagCodeOfKey(key, l.FrameMode);
  // The codes taken here, as bits from code -11 on: 0, B and EM, I, A, BODY,
  // and those that end the line: P and the like (1), BR and the like (6),
  // LI and DD after text.
  constexpr uint32_t quick = (1u << 11) | (1u << 19) | (1u << 3) | (1u << 22) | (1u << 0) |
                             (1u << 20) | (1u << 2) | (1u << 25) | (1u << 12) | (1u << 17) |
                             (1u << 15) | (1u << 18);
  if (uint32_t(code + 11) > 25u || ((quick >> (code + 11)) & 1u) == 0) return false;
  if ((code == 4 || code == 7) && lineEmpty) return false;
  const uint8_t* const from = at + 1 + len;
  const uint32_t close = CloseMask32(from);
  if (close == 0) return false;
  const uint8_t* const end = from + __builtin_ctz(close);

  s.BreakCol = col;
  SetBreak(s, pos, l.Style);
  endsLine = false;
  if (code != 0) {
    switch (code) {
      case 1: case 6:
        SetBreak(s, pos + (end - at) + 1, l.Style);
        endsLine = true;
        break;
      case 4: case 7: endsLine = true; break;
      case 8: case -8: l.Style ^= 0x08; break;
      case 11: case -11: l.Style ^= 0x02; break;
      case -9: EndLink(v); break;
      case 14: l.PreMode = false; break;
      case 9: {
        // The first attribute, as FirstAttributeIs finds it: the '>' ends
        // the search at the latest.
        const uint8_t* a = at + 2;
        while (*a <= 0x20) ++a;
        if (UpperTable[*a] == 'H') StartLink(v);
        break;
      }
      default: break;
    }
  }
  s.SeparatorMark = code == 1 ? 1 : 0;
  next = uint64_t(end - at) + 1;
  return true;
}
#endif

// After a read at p: the part of the current cache block from its base to
// the end of the piece, if that block holds p for this document.
void OpenWindow(Viewer& v, int64_t p, int64_t docEnd, ByteWindow& w) {
  const HeldBytes held = HeldBlock(v, v.doc.DocHandle, p);
  w.loads = held.loads;
  const int64_t end = std::min<int64_t>(held.base + held.count, docEnd);
  w.length = 0;
  if (held.count == 0 || p >= end) return;
  w.bytes = held.bytes;
  w.base = held.base;
  w.length = uint64_t(end - held.base);
}

// Everything but a plain character: p and Col live in the scan record
// while these run.
void ScanSpecial(Viewer& v, LineScan& s, uint8_t kind, int W, const ByteWindow& w) {
  switch (kind) {
    case DotsByte:
      AddChars(v, s, '.', 3);
      break;
    case ReferenceByte:
      DecodeReference(v, s);
      break;
    case EqualsByte:
      if (v.settings.QuotedMode) DecodeQuoted(v, s);
      else AddChar(v, s, '=');
      break;
    default:
      ScanTag(v, s, W, w);
      break;
  }
}

}  // namespace

void PinScanTables(Viewer& v) {
  v.encoding.scan.pinned = false;
  CurrentScanTables(v);
  v.encoding.scan.pinned = true;
}

void UnpinScanTables(Viewer& v) { v.encoding.scan.pinned = false; }

void LayoutLine(Viewer& v, int16_t row, int16_t line) {
  const int n = line > MaxLines - 1 ? MaxLines - 1 : line;
  if (n < 0 || v.lines.entries == nullptr) return;  // no slot below line 0 is laid out
  LayoutState& l = v.layout;
  l.ScriptDepth = 0;
  l.Style = LineStyle(v, n);
  const uint8_t flags = LineFlags(v, n);
  if ((flags & 0x3F) == 1) {
    RecordNextLine(v, n, LineStart(v, n), uint8_t(flags & ~1), l.Style);
    return;
  }
  l.PreMode = (flags & 0x40) != 0;
  l.CenterMode = (flags & 0x80) != 0;
  l.LineText.clear();
  l.LineStyles.clear();

  const int32_t start = LineStart(v, n);
  LineScan s;
  s.line = int16_t(n);
  s.BreakPos = start;
  s.BreakStyle = l.Style;

  const int W = ScreenWidth(v);
  const int64_t docEnd = v.doc.DocEnd;
  const std::array<uint8_t, 256>& map = v.encoding.DisplayMap;
  const ScanTables& tables = CurrentScanTables(v);
  ScanTables& scan = v.encoding.scan;
  const uint8_t* const cls = tables.classes.data();
#if defined(__SSE2__)
  const bool vectorScan = tables.vectorScan;
  const __m128i* const vectors = reinterpret_cast<const __m128i*>(tables.SpecialVectors.data());
  const __m128i below = _mm_load_si128(vectors);
  const __m128i* const specials = vectors + 1;
  const bool split = tables.split;
  const bool blanksBelow = tables.blanksBelow;
  const bool spacesInRuns = tables.spacesInRuns;
  const bool blanksInRuns = tables.blanksInRuns;
#endif
  // The scan position, Col and what a plain character needs are kept in
  // locals; only the rarer bytes go through the scan record.
  int64_t p = start;
  int32_t col = 0;
  uint8_t style = l.Style;
  bool shown = true;  // no script block hides characters
  bool pre = l.PreMode;
  LineBytes& text = l.LineText;
  LineBytes& styles = l.LineStyles;
  // AppendChar on the locals: the screen character m in the running style.
  auto put = [&](uint8_t m) {
    if (!shown) return;
    const uint16_t len = text.length;
    if (len < MaxString) {
      text.bytes[len] = m;
      styles.bytes[len] = style;
      text.length = styles.length = uint16_t(len + 1);
    }
    ++col;
  };
  // The stretch of the current cache block around p, read in place: the
  // same bytes ReadDocByte gives from that block, without its checks on
  // every byte. Anything that may load another block closes it.
  // Opened from the block that is current now, so a line that starts where
  // the last one stopped takes its first byte in the run too, without a read.
  ByteWindow window;
  OpenWindow(v, p, docEnd, window);
  const uint8_t space = map[' '];
  do {
    if (shown && uint64_t(p - window.base) < window.length) {
      // The bulk of every document, plain characters and the blanks between
      // words, in a run straight from the window: the same steps as below,
      // with the line length in a register and no test of the line's room
      // per character (the run stops before W or MaxString is reached).
      const uint8_t* bytes = window.bytes;
      uint8_t* tb = text.bytes.data();
      uint8_t* sb = styles.bytes.data();
      uint16_t len = text.length;
      uint64_t o = uint64_t(p - window.base);
      const int room = std::min(W - col, int(MaxString) - int(len));
      const uint64_t stop = std::min<uint64_t>(window.length, o + uint64_t(std::max(room, 0)));
#if defined(__SSE2__)
      __m128i styleRun = _mm_set1_epi8(char(style));
#endif
      while (o < stop) {
#if defined(__SSE2__)
        // 64 bytes at a time: one mask of the bytes that end a run, then
        // the plain characters between them copied in pieces of 16, the
        // blanks taken on the way. The copies may store past the line's
        // length, never past its room in LineText.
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
            if (split) {
              for (int q = 0; q < 4; ++q) {
                const __m128i x =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o0 + 16 * q));
                const uint32_t b = BelowMask(x, below);
                hits |= uint64_t(LowSpecialMask(x, specials) | b) << (16 * q);
                blanks |= uint64_t(b) << (16 * q);
                spaces |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x20)))))
                          << (16 * q);
                high |= uint64_t(uint32_t(_mm_movemask_epi8(x))) << (16 * q);
              }
              // Bytes above 7Fh can only be the last three specials.
              if (high != 0) {
                for (int q = 0; q < 4; ++q) {
                  const __m128i x =
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o0 + 16 * q));
                  hits |= uint64_t(HighSpecialMask(x, specials)) << (16 * q);
                }
              }
            } else {
              for (int q = 0; q < 4; ++q) {
                const __m128i x =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o0 + 16 * q));
                const uint32_t b = BelowMask(x, below);
                hits |= uint64_t(SpecialMask(x, specials) | b) << (16 * q);
                blanks |= uint64_t(b) << (16 * q);
                spaces |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x20)))))
                          << (16 * q);
                high |= uint64_t(uint32_t(_mm_movemask_epi8(x))) << (16 * q);
              }
            }
            scan.maskAt = here;
            scan.maskLoads = window.loads;
            if (!blanksBelow) blanks = 0;
            if (!spacesInRuns) spaces = 0;
            scan.maskHits = hits;
            scan.maskHigh = high;
            scan.maskBlanks = blanks;
            scan.maskSpaces = spaces;
          }
          // Blanks that a run may copy as a blank 20h: in PreMode every
          // 20h (each is a break and a character), outside it the first
          // blank after a plain character (the one of a row that is kept;
          // line ends and tabs too where every byte below 21h is a blank).
          // The last of them in a run is where the line may break.
          const uint64_t ends = hits;  // every byte that ends a run
          const uint64_t flowing = blanksInRuns ? blanks : spaces;
          const uint64_t left = stop - o0;
          const uint64_t beyond = left < 64 ? ~uint64_t(0) << left : 0;
          uint64_t inRuns = 0;
          // The bytes that stop the run from at on, with the stop.
          auto stopsFrom = [&](uint64_t from) {
            inRuns = pre ? spaces : flowing & ~(ends << 1) & ~uint64_t(1);
            uint64_t h = ((ends & ~inRuns) | beyond) & (~uint64_t(0) << from);
            // A blank where the run starts follows no character of this run.
            if (!pre && from < 64) h |= flowing & (uint64_t(1) << from);
            return h;
          };
          hits = stopsFrom(at);
          bool leave = false;
          for (;;) {
            const uint64_t next = hits != 0 ? uint64_t(__builtin_ctzll(hits)) : 64;
            const uint64_t run = next - at;
            if (run != 0) {
              const uint8_t* from = bytes + o0 + at;
              // Most pieces hold no byte above 7Fh: then the run is a copy
              // without working out which of its bytes are high.
              bool copy = high == 0;
              if (!copy) {
                const uint64_t runBits = run >= 64 ? ~uint64_t(0) : (uint64_t(1) << run) - 1;
                copy = ((high >> at) & runBits) == 0;
              }
              // A blank in the run shows as 20h; every other byte of it is
              // a plain character, above 20h, which the maximum keeps.
              if (copy && len + run <= 240) {
                const __m128i blank = _mm_set1_epi8(0x20);
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(tb + len),
                    _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), blank));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sb + len), styleRun);
                for (uint64_t i = 16; i < run; i += 16) {
                  _mm_storeu_si128(reinterpret_cast<__m128i*>(tb + len + i),
                                   _mm_max_epu8(_mm_loadu_si128(
                                                    reinterpret_cast<const __m128i*>(from + i)),
                                                blank));
                  _mm_storeu_si128(reinterpret_cast<__m128i*>(sb + len + i), styleRun);
                }
              } else {
                for (uint64_t i = 0; i < run; ++i) {
                  tb[len + i] = std::max<uint8_t>(map[from[i]], 0x20);
                  sb[len + i] = style;
                }
              }
              const uint64_t blanksCopied =
                  inRuns & (run >= 64 ? ~uint64_t(0) : ((uint64_t(1) << run) - 1) << at);
              if (blanksCopied != 0) {
                const uint64_t last = uint64_t(63 - __builtin_clzll(blanksCopied));
                SetBreak(s, window.base + int64_t(o0 + last) + 1, style);
                s.BreakCol = col + int32_t(last - at) + 1;
              }
              len = uint16_t(len + run);
              col += int32_t(run);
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
              if (TakeBlank(s, c, window.base + int64_t(o) + 1, pre, style, space, tb, sb, len,
                            col)) {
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
              tb[len] = map[c];
              sb[len] = style;
              ++len;
              ++col;
            } else if (kind != BlankByte) {
              uint64_t skip = 0;
              bool endsLine = false;
              if (kind == TagByte && o + 48 <= window.length &&
                  TakeQuickTag(v, s, bytes + o, window.base + int64_t(o), col, len == 0, skip,
                               endsLine)) {
                style = l.Style;
                pre = l.PreMode;
                styleRun = _mm_set1_epi8(char(style));
                o += skip;
                if (endsLine) {
                  col = LineEnd;
                  leave = true;
                  break;
                }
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
              leave = true;
              break;
            } else if (TakeBlank(s, c, window.base + int64_t(o) + 1, pre, style, space, tb, sb,
                                 len, col)) {
              ++o;
              leave = true;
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
        const uint8_t m = map[c];
        const uint8_t kind = cls[c];
        if (kind == PlainByte) {
          tb[len] = m;
          sb[len] = style;
          ++len;
          ++col;
        } else if (kind != BlankByte) {
          break;
        } else if (TakeBlank(s, c, window.base + int64_t(o) + 1, pre, style, space, tb, sb, len,
                             col)) {
          ++o;
          break;
        }
        ++o;
      }
      text.length = styles.length = len;
      p = window.base + int64_t(o);
      if (col >= W) break;
    }
    if (p < docEnd) {
      int c;
      const uint64_t off = uint64_t(p - window.base);
      if (off < window.length) {
        c = window.bytes[off];
      } else {
        c = ScanByte(v, p);
        OpenWindow(v, p, docEnd, window);
      }
      // A read outside the document (-1) is looked up as FFh.
      const uint8_t m = map[uint8_t(c)];
      const uint8_t kind = cls[uint8_t(c)];
      if (kind == PlainByte) {
        put(m);
      } else if (kind == BlankByte) {
        // Blanks, line ends, tabs and control bytes.
        if (pre) {
          SetBreak(s, p + 1, style);
          s.BreakCol = col;
          if (c == 0x0A) {
            col = LineEnd;
          } else if (c != 0x0D) {
            put(map[' ']);
            ++s.BreakCol;
          }
        } else if (!text.empty() && text.back() > 0x20) {
          // A dropped blank is no break: the one before it stands, so no
          // line starts inside a tag and nothing collected is lost.
          SetBreak(s, p + 1, style);
          put(map[' ']);
          s.BreakCol = col;
        }
      } else {
        s.p = p;
        s.Col = col;
        ScanSpecial(v, s, kind, W, window);
        p = s.p;
        // When the special loaded other blocks, the window is taken again
        // from the block that is current now, without a read.
        if (BlocksLoadedSince(v, window.loads)) OpenWindow(v, p + 1, docEnd, window);
        col = s.Col;
        style = l.Style;
        shown = l.ScriptDepth <= 0;
        pre = l.PreMode;
      }
    }
    ++p;
  } while (col < W && p <= docEnd);
  s.p = p;
  s.Col = col;

  // End of the line.
  const int len = int(l.LineText.size());
  if (s.BreakPos == start) {
    // No break opportunity: a word longer than the screen is cut hard.
    SetBreak(s, s.p, l.Style);
    s.BreakCol = std::min(len, W);
  }
  if (s.p > docEnd) {
    s.BreakPos = s.p;
    s.BreakCol = s.Col;
    SetLineStart(v, n + 1, EndLine);
  } else if (LineStart(v, n + 1) == NoLine) {
    RecordNextLine(v, n, int32_t(std::min<int64_t>(s.BreakPos, INT32_MAX)),
                   uint8_t((l.CenterMode ? 0x80 : 0) | (l.PreMode ? 0x40 : 0) | s.SeparatorMark),
                   s.BreakStyle);
  }

  // Centring: only a line that keeps a character is centred.
  int kept = std::min({s.BreakCol, len, W});
  if (l.CenterMode && !l.PreMode && s.BreakCol < W && kept >= 1) {
    const int k = (W - s.BreakCol) / 2;
    if (k >= 1) {
      const int moved = std::min(len, int(MaxString) - k);
      if (moved > 0) {
        std::copy_backward(l.LineText.bytes.begin(), l.LineText.bytes.begin() + moved,
                           l.LineText.bytes.begin() + k + moved);
        std::copy_backward(l.LineStyles.bytes.begin(), l.LineStyles.bytes.begin() + moved,
                           l.LineStyles.bytes.begin() + k + moved);
      }
      const int blanks = std::min(k, int(MaxString));
      std::fill_n(l.LineText.bytes.begin(), blanks, uint8_t(' '));
      std::fill_n(l.LineStyles.bytes.begin(), blanks, uint8_t(0x80));
      l.LineText.length = l.LineStyles.length = uint16_t(blanks + std::max(moved, 0));
      s.BreakCol += k;
    }
  }

  // Drawing: never more than was collected, never more than the screen.
  kept = std::min({s.BreakCol, int(l.LineText.size()), W});
  WriteRow(v, uint16_t(row + 2), l.LineText.bytes.data(), l.LineStyles.bytes.data(), kept);
}

}  // namespace qv
