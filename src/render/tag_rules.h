// The tags the layout knows: one rule per name, in one table (TagRules),
// each effect written once as a function of a TagStep. The scan reads a
// tag's name (tag_scan.cpp) and takes its rule from here, in a run and one
// byte at a time alike; the helpers' guess of PreMode reads the same table.
//
// An effect acts on the layout only through its TagStep, which records
// every step on the style that is not a flip (StyleSets) and every effect
// that outlasts the line (LastingSteps): a helper on another core hands a
// line on to the full pass only when the line has neither (pass_pieces.cpp),
// so no tag can change what a helper relies on without it being counted.
//
// Adding a tag: an entry in TagRuleTable (tag_rules.cpp): the name as the
// scan collects it (upper case), its effect (a new one written beside the
// others there when none fits, doing what it does through TagStep), what
// it does to PreMode, and whether it acts inside a script block. The
// look-up, the tests' vocabulary and the helpers' guess follow from the
// entry. (A name that is a prefix, as H1 to H9, goes into PrefixTable and
// PrefixRuleOf.)
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "render/layout_scan.h"

namespace qv {

class TagStep;
using TagEffect = void (*)(TagStep& t);

// What a tag leaves PreMode as.
enum class PreModeStep : uint8_t { Keeps, On, Off };

struct TagRule {
  std::string_view name;  // upper case, as the scan collects it
  TagEffect effect;
  PreModeStep pre = PreModeStep::Keeps;
  // Acts inside a script or style block too (the comment, and the tags
  // that open and close such a block); no other tag does anything there.
  bool inScripts = false;
  // Of a prefix rule: the name is followed by a digit 1 to 9 (the level),
  // as "H" and "/H" are; whatever follows then, or the prefix, is the
  // name's too.
  bool digits = false;
};

// Every rule, and the names that are prefixes (for the tests' vocabulary
// and the helpers' guess; the scan looks a name up with LookUpTag).
std::span<const TagRule> TagRules();
std::span<const TagRule> PrefixRules();

// A tag as read from the document.
// (Filled by the readers, not by default: the run makes one per tag.)
struct TagRead {
  int64_t open;          // the '<'
  size_t nameLength;     // 0: no name (a '<' before a blank)
  const TagRule* rule;   // nullptr: a name without a rule
  int level;             // H1 to H9: the digit (set for those only)
};

// The look-up of a name (the tables are in tag_rules.cpp). A name's first
// eight bytes packed into one number (first byte lowest) are its key; name
// bytes are above 20h, so no two names of up to eight bytes share one. The
// key gives a slot with one multiplication by a factor that spreads the
// table's keys without two in one slot, so the look-up is one comparison
// instead of a tree of branches that a varied run of tags mispredicts.
constexpr int TagSlotBits = 7;
constexpr size_t TagSlotCount = size_t(1) << TagSlotBits;

struct TagSlots {
  uint64_t factor = 0;
  std::array<uint64_t, TagSlotCount> keys{};  // 0: empty (no name has key 0)
  std::array<const TagRule*, TagSlotCount> rules{};
  std::array<bool, TagSlotCount> longNames{};  // a name of more than eight bytes
};
extern const TagSlots TagTable;
extern const TagRule PrefixTable[3];

constexpr uint64_t NameKey(std::string_view s) {
  uint64_t k = 0;
  for (size_t i = 0; i < s.size() && i < 8; ++i) k |= uint64_t(uint8_t(s[i])) << (8 * i);
  return k;
}

// The rule of a prefix ("H1" to "H9", "/H1" to "/H9", "!--") from a name's
// key, with the heading's digit.
[[gnu::always_inline]] constexpr const TagRule* PrefixRuleOf(uint64_t key, int& level) {
  const uint32_t h = (uint32_t(key) & 0xFFFFu) - 0x3148u;  // "H1"
  if (h <= 0x800u && (h & 0xFFu) == 0) {
    level = 1 + int(h >> 8);
    return &PrefixTable[0];
  }
  const uint32_t sh = (uint32_t(key) & 0xFFFFFFu) - 0x31482Fu;  // "/H1"
  if (sh <= 0x80000u && (sh & 0xFFFFu) == 0) {
    level = 1 + int(sh >> 16);
    return &PrefixTable[1];
  }
  if ((uint32_t(key) & 0xFFFFFFu) == 0x2D2D21u) return &PrefixTable[2];  // "!--"
  return nullptr;
}

// The rule of a collected (upper-cased) name of len bytes with this key
// (its first eight bytes, or all if fewer); name is looked at only when it
// is longer. level gets a heading's digit. No name of the table is one that
// a prefix rule takes (tag_rules.cpp checks it), so the table is asked
// first.
[[gnu::always_inline]] inline const TagRule* LookUpTag(uint64_t key, const uint8_t* name,
                                                      size_t len, int& level) {
  const size_t slot = size_t((key * TagTable.factor) >> (64 - TagSlotBits));
  if (TagTable.keys[slot] == key) {
    const TagRule* rule = TagTable.rules[slot];
    if ((len > 8 || TagTable.longNames[slot]) &&
        std::string_view(reinterpret_cast<const char*>(name), len) != rule->name)
      return nullptr;
    return rule;
  }
  return PrefixRuleOf(key, level);
}

// The same from the name's bytes, at least eight of them readable.
inline const TagRule* LookUpTag(const uint8_t* name, size_t len, int& level) {
  uint64_t key;
  std::memcpy(&key, name, sizeof key);
  key &= ~uint64_t(0) >> (64 - 8 * std::min<size_t>(len, 8));
  return LookUpTag(key, name, len, level);
}

// What a tag's effect may look at and do. Made by the scan for one tag,
// with s.p on the byte that ended it (its '>').
class TagStep {
 public:
  TagStep(Viewer& v, LineScan& s, int W, const TagRead& tag) : v_(v), s_(s), W_(W), tag_(tag) {}

  // ---- what the effect may look at -------------------------------------
  bool LineEmpty() const { return v_.layout.LineText.empty(); }
  size_t LineLength() const { return v_.layout.LineText.size(); }
  bool InFrames() const { return v_.layout.FrameMode; }
  int Level() const { return tag_.level; }
  // Whether the first attribute (blanks skipped, only bytes of the piece
  // looked at, so a tag cut off by the end has none) begins with letter.
  bool FirstAttributeIs(uint8_t letter) const;

  // ---- the line --------------------------------------------------------
  // The line ends here: the next line begins with this tag and meets it
  // again on an empty line.
  void EndLineHere() { s_.Col = LineEnd; }
  // The line ends, and the next one begins after the tag.
  void EndLineAfter() {
    s_.Col = LineEnd;
    SetBreak(s_, s_.p + 1, v_.layout.Style);
  }
  // The next line is an empty separator line.
  void AskSeparator() { separator_ = 1; }
  // The line may break after the tag, keeping what it holds.
  void BreakAfter() {
    SetBreak(s_, s_.p + 1, v_.layout.Style);
    s_.BreakCol = s_.Col;
  }
  // A break at the byte after the tag with what the line holds kept, and
  // the line ends (the scan steps over that byte too).
  void EndLineAfterLabel() {
    s_.BreakCol = s_.Col;
    s_.Col = LineEnd;
    ++s_.p;
    SetBreak(s_, s_.p, v_.layout.Style);
  }
  // Characters in the running style; one in a style of its own.
  void AddChars(uint8_t ch, int count = 1) {
    for (int i = 0; i < count; ++i) s_.Col += AppendChar(v_, ch, v_.layout.Style);
  }
  void AddStyledChar(uint8_t ch, uint8_t style) { s_.Col += AppendChar(v_, ch, style); }
  // W rule characters (the upper half block in this encoding); the line
  // keeps all of them.
  void AddRule();
  void SetCenterMode(bool on) { v_.layout.CenterMode = on; }

  // ---- the style -------------------------------------------------------
  uint8_t Style() const { return v_.layout.Style; }
  void FlipStyle(uint8_t bits) { v_.layout.Style ^= bits; }
  // The steps that set or clear bits are counted.
  void SetStyle(uint8_t style) {
    ++v_.layout.StyleSets;
    v_.layout.Style = style;
  }
  // A link starts: the link style, the selected one's when the count
  // reaches the selection, and one more link.
  void StartLink();
  void EndLink();

  // ---- effects that outlast the line (counted) ------------------------
  void StartTitle();
  void EndTitle();
  void EnterFrameMode();
  // On to the last byte of the next occurrence of pattern (written without
  // blanks), or beyond the piece when there is none.
  void SkipPast(std::string_view pattern);

  // ---- what acts inside a script block too -----------------------------
  void SkipComment();
  void OpenScript();
  void CloseScript();

  uint8_t Separator() const { return separator_; }

 private:
  Viewer& v_;
  LineScan& s_;
  const int W_;
  const TagRead& tag_;
  uint8_t separator_ = 0;
};

// A tag is a break opportunity: the line may end before it.
inline void BreakBeforeTag(LineScan& s, const TagRead& tag, uint8_t style, int32_t col) {
  s.BreakCol = col;
  SetBreak(s, tag.open, style);
  s.SeparatorMark = 0;
}

// Whether the tag does more than that: a '<' without a name is text, and a
// rule acts (inside a script block only a rule that acts there).
inline bool TagActs(const Viewer& v, const TagRead& tag) {
  return tag.nameLength == 0 ||
         (tag.rule != nullptr && (v.layout.ScriptDepth == 0 || tag.rule->inScripts));
}

// What an acting tag does, after the break before it: its text, or its
// rule's effect and the separator mark. s.p is on the byte that ended it.
inline void TakeTagEffect(Viewer& v, LineScan& s, int W, const TagRead& tag) {
  if (tag.nameLength == 0) {
    // A '<' before a blank is text: the blank is taken with it.
    AddChar(v, s, '<');
    AddChar(v, s, ' ');
    return;
  }
  const TagRule& rule = *tag.rule;
  TagStep t(v, s, W, tag);
  rule.effect(t);
  if (rule.pre != PreModeStep::Keeps) v.layout.PreMode = rule.pre == PreModeStep::On;
  s.SeparatorMark = t.Separator();
}

// Takes a read tag.
inline void TakeTag(Viewer& v, LineScan& s, int W, const TagRead& tag) {
  BreakBeforeTag(s, tag, v.layout.Style, s.Col);
  if (TagActs(v, tag)) TakeTagEffect(v, s, W, tag);
}

}  // namespace qv
