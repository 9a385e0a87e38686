// The tag rules: the effects, the table that names them, and the look-up of
// a name. See tag_rules.h.
#include "render/tag_rules.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {

// ---- the effects ------------------------------------------------------------
// Each one as the layout rules of the design word it; "the line is empty"
// is LineEmpty, "the line ends here" EndLineHere.

void NoEffect(TagStep&) {}

// P and the like: the line ends after the tag, and an empty separator line
// follows.
void EndParagraph(TagStep& t) {
  t.EndLineAfter();
  t.AskSeparator();
}

// BR and the like.
void BreakLine(TagStep& t) { t.EndLineAfter(); }

// PRE: the line ends here (PreMode on, by the table).
void EndLineAtTag(TagStep& t) { t.EndLineHere(); }

// /PRE (PreMode off, by the table).
void EndLineAfterTag(TagStep& t) { t.EndLineAfter(); }

// HR: on an empty line a rule of the screen's width in normal style;
// after text the line ends here, and a separator line comes before the
// rule.
void DrawRule(TagStep& t) {
  if (!t.LineEmpty()) {
    t.EndLineHere();
    t.AskSeparator();
    return;
  }
  t.SetStyle(0x80);
  t.AddRule();
  t.EndLineAfter();
}

// LI and DD: on an empty line 8 blanks, the mark and a blank; after text
// the line ends here.
void MarkItem(TagStep& t, uint8_t mark) {
  if (!t.LineEmpty()) {
    t.EndLineHere();
    return;
  }
  t.AddChars(' ', 8);
  t.AddChars(mark);
  t.AddChars(' ');
  t.BreakAfter();
}
void MarkListItem(TagStep& t) { MarkItem(t, 0x04); }
void MarkDefinition(TagStep& t) { MarkItem(t, '='); }

// TD: after text, blanks up to the next multiple of 8 and one more, counted
// once (a full line never grows, so a loop on its length would not end);
// on an empty line CenterMode off.
void SpaceTableCell(TagStep& t) {
  if (!t.LineEmpty()) t.AddChars(' ', 8 - int(t.LineLength() % 8) + 1);
  else t.SetCenterMode(false);
}

void FlipBold(TagStep& t) { t.FlipStyle(0x08); }
void FlipItalic(TagStep& t) { t.FlipStyle(0x02); }

// CENTER and /CENTER: on an empty line CenterMode on or off; after text the
// line ends here.
void StartCentre(TagStep& t) {
  if (t.LineEmpty()) t.SetCenterMode(true);
  else t.EndLineHere();
}
void EndCentre(TagStep& t) {
  if (t.LineEmpty()) t.SetCenterMode(false);
  else t.EndLineHere();
}

// A and /A, both only while FrameMode is off; A starts a link only when its
// first attribute is HREF.
void StartLinkTag(TagStep& t) {
  if (!t.InFrames() && t.FirstAttributeIs('H')) t.StartLink();
}
void EndLinkTag(TagStep& t) {
  if (!t.InFrames()) t.EndLink();
}

// IMG: a label, its letters in the running style XOR 67h.
void LabelImage(TagStep& t) {
  t.AddChars(0x10);
  for (uint8_t c : {uint8_t('I'), uint8_t('M'), uint8_t('G')}) t.AddStyledChar(c, t.Style() ^ 0x67);
  t.AddChars(0x11);
}

void StartTitle(TagStep& t) { t.StartTitle(); }
void EndTitle(TagStep& t) { t.EndTitle(); }

// FRAME: FrameMode for good; with a SRC first attribute a frame link and
// its label, and the line ends after it.
void ShowFrame(TagStep& t) {
  t.EnterFrameMode();
  if (!t.FirstAttributeIs('S')) return;
  t.StartLink();
  t.AddChars(0x10);
  for (uint8_t c : {uint8_t('F'), uint8_t('R'), uint8_t('A'), uint8_t('M'), uint8_t('E')})
    t.AddChars(c);
  t.AddChars(0x11);
  t.EndLink();
  t.EndLineAfterLabel();
}

// NOFRAMES: everything up to and including the closing tag is skipped (a
// missing one hides the rest of the piece).
void SkipNoFrames(TagStep& t) { t.SkipPast("</NOFRAMES>"); }

// H1 to H9: the line ends here, the heading's style; /H1 to /H9: the line
// ends after the tag, normal style.
void StartHeading(TagStep& t) {
  t.EndLineHere();
  t.SetStyle(uint8_t(0x88 + t.Level()));
}
void EndHeading(TagStep& t) {
  t.SetStyle(0x80);
  t.EndLineAfter();
}

void SkipComment(TagStep& t) { t.SkipComment(); }
void OpenScript(TagStep& t) { t.OpenScript(); }
void CloseScript(TagStep& t) { t.CloseScript(); }

// ---- the table --------------------------------------------------------------

constexpr PreModeStep PreOn = PreModeStep::On;
constexpr PreModeStep PreOff = PreModeStep::Off;
constexpr PreModeStep Keeps = PreModeStep::Keeps;

constexpr TagRule TagRuleTable[] = {
    {"P", EndParagraph},       {"DL", EndParagraph},      {"/UL", EndParagraph},
    {"/OL", EndParagraph},     {"BLOCKQUOTE", EndParagraph}, {"/BLOCKQUOTE", EndParagraph},
    {"BR", BreakLine},         {"DT", BreakLine},         {"TR", BreakLine},
    {"UL", BreakLine},         {"OL", BreakLine},         {"/TABLE", BreakLine},
    {"HR", DrawRule},          {"LI", MarkListItem},      {"DD", MarkDefinition},
    {"TD", SpaceTableCell},    {"PRE", EndLineAtTag, PreOn}, {"/PRE", EndLineAfterTag, PreOff},
    {"BODY", NoEffect, PreOff}, {"HTML", NoEffect, PreOff},
    {"B", FlipBold},           {"/B", FlipBold},          {"EM", FlipBold},
    {"/EM", FlipBold},         {"I", FlipItalic},         {"/I", FlipItalic},
    {"CENTER", StartCentre},   {"/CENTER", EndCentre},
    {"A", StartLinkTag},       {"/A", EndLinkTag},        {"IMG", LabelImage},
    {"TITLE", StartTitle},     {"/TITLE", EndTitle},
    {"FRAME", ShowFrame},      {"NOFRAMES", SkipNoFrames},
    {"SCRIPT", OpenScript, Keeps, true},   {"STYLE", OpenScript, Keeps, true},
    {"/SCRIPT", CloseScript, Keeps, true}, {"/STYLE", CloseScript, Keeps, true},
};

}  // namespace

// Found by their first bytes, whatever follows (PrefixRuleOf in
// tag_rules.h tells them from a key).
constexpr TagRule PrefixTable[3] = {
    {"H", StartHeading, Keeps, false, true},
    {"/H", EndHeading, Keeps, false, true},
    {"!--", SkipComment, Keeps, true, false},
};

namespace {

// ---- the look-up --------------------------------------------------------------
// The factor of the slots is the first from TagHashStart on that puts no
// two of the table's keys into one slot.

// With the slots at most a third full a factor is soon found.
static_assert(std::size(TagRuleTable) < TagSlotCount / 3, "a larger TagSlotBits for the tag table");
constexpr uint64_t TagHashStart = 0x1c32bcf5db20ddefULL;

constexpr size_t TagSlotOf(uint64_t key, uint64_t factor) {
  return size_t((key * factor) >> (64 - TagSlotBits));
}

constexpr bool SpreadsApart(uint64_t factor) {
  bool used[TagSlotCount] = {};
  for (const TagRule& r : TagRuleTable) {
    const size_t slot = TagSlotOf(NameKey(r.name), factor);
    if (used[slot]) return false;
    used[slot] = true;
  }
  return true;
}

constexpr TagSlots MakeTagSlots() {
  TagSlots t;
  t.factor = TagHashStart;
  while (!SpreadsApart(t.factor)) t.factor += 0x9E3779B97F4A7C16ULL;  // stays odd
  for (const TagRule& r : TagRuleTable) {
    const uint64_t key = NameKey(r.name);
    const size_t slot = TagSlotOf(key, t.factor);
    t.keys[slot] = key;
    t.rules[slot] = &r;
    t.longNames[slot] = r.name.size() > 8;
  }
  return t;
}

constexpr bool NoNameIsAPrefix() {
  for (const TagRule& r : TagRuleTable) {
    int level = 0;
    if (PrefixRuleOf(NameKey(r.name), level) != nullptr) return false;
  }
  return true;
}
static_assert(NoNameIsAPrefix(), "a name of TagRuleTable that a prefix rule takes");

}  // namespace

constexpr TagSlots TagTable = MakeTagSlots();

std::span<const TagRule> TagRules() { return TagRuleTable; }
std::span<const TagRule> PrefixRules() { return PrefixTable; }

// ---- what a TagStep does ------------------------------------------------------

bool TagStep::FirstAttributeIs(uint8_t letter) const {
  const int64_t docEnd = v_.doc.DocEnd;
  for (int64_t q = tag_.open + 1 + int64_t(tag_.nameLength); q < docEnd; ++q) {
    const int b = ScanByte(v_, q);
    if (b > 0x20) return UpperTable[uint8_t(b)] == letter;
  }
  return false;
}

void TagStep::AddRule() {
  AddChars(EncodingTable(v_)[0xDF], W_);
  s_.BreakCol = W_;
}

void TagStep::StartLink() {
  LayoutState& l = v_.layout;
  ++l.StyleSets;
  l.Style |= v_.masks.LinkOrMask;
  if (l.SelectedLink == l.LinkCount) l.Style ^= v_.masks.LinkSelectXor;
  l.LinkCount = int16_t(l.LinkCount + 1);
}

void TagStep::EndLink() {
  LayoutState& l = v_.layout;
  ++l.StyleSets;
  l.Style = uint8_t((l.Style & v_.masks.LinkEndAnd) | v_.masks.LinkEndOr);
}

void TagStep::StartTitle() {
  ++v_.layout.LastingSteps;
  v_.doc.DocTitle.assign(size_t(W_), ' ');  // a row of the screen's width
}

// The title text collected on the line goes into DocTitle, centred in W.
void TagStep::EndTitle() {
  LayoutState& l = v_.layout;
  ++l.LastingSteps;
  std::string& title = v_.doc.DocTitle;
  int k = (W_ - int(l.LineText.size())) / 2;
  if (k < 1) k = 1;
  const size_t at = std::min<size_t>(size_t(k - 1), title.size());
  std::string t = title.substr(0, at);
  t += l.LineText.str();
  t += title.substr(at);
  CutString(t);
  t.resize(size_t(std::clamp(W_, 0, int(MaxString))), ' ');
  title = std::move(t);
  l.LineText.clear();
  l.LineStyles.clear();
  s_.Col = 0;
  s_.BreakCol = 0;
}

void TagStep::EnterFrameMode() {
  ++v_.layout.LastingSteps;
  v_.layout.FrameMode = true;
}

void TagStep::SkipPast(std::string_view pattern) {
  ++v_.layout.LastingSteps;
  const int32_t from = int32_t(std::min<int64_t>(s_.p, INT32_MAX));
  s_.p = int64_t(FindText(v_, std::string(pattern), from)) + int64_t(pattern.size()) - 1;
}

// A comment runs to a '>' with two '-' before it, or to the end of the
// piece; the next line may start after it.
void TagStep::SkipComment() {
  LineScan& s = s_;
  const int64_t docEnd = v_.doc.DocEnd;
  if (s.p <= docEnd) {
    int before2 = ScanByte(v_, s.p - 2);
    int before1 = ScanByte(v_, s.p - 1);
    for (;;) {
      // Inside a cache block the next '>' is looked for in one sweep: the
      // bytes before it end nothing, and the last two of them are the ones
      // the step below looks back at.
      const uint8_t* at = nullptr;
      const int64_t n = BlockRun(v_, s.p, docEnd, at);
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
      const int b = ScanByte(v_, s.p);
      if (b == '>' && before1 == '-' && before2 == '-') break;
      if (s.p >= docEnd) break;
      before2 = before1;
      before1 = b;
      ++s.p;
    }
  }
  BreakAfter();
}

void TagStep::OpenScript() {
  if (v_.layout.ScriptDepth < INT16_MAX) ++v_.layout.ScriptDepth;
}

void TagStep::CloseScript() {
  if (v_.layout.ScriptDepth > 0) --v_.layout.ScriptDepth;
}

}  // namespace qv
