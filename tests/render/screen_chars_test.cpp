// The generated tables: what the screen shows for a Unicode character, and
// the named references of the HTML standard.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/glyphs.h"
#include "render/named_references.h"
#include "render/screen_chars.h"

namespace {

uint32_t CodePointOf(const char* utf8) {
  const auto* at = reinterpret_cast<const uint8_t*>(utf8);
  return qv::DecodeUtf8(at, std::strlen(utf8)).cp;
}

std::string Shown(uint32_t cp) {
  const uint16_t e = qv::ScreenEntryOf(cp);
  std::string out;
  for (uint32_t i = 0; i < qv::ScreenCharCount(e); ++i) out.push_back(char(qv::ScreenCharOf(e, i)));
  return out;
}

// Every character the screen draws (the terminal's glyph of each CP866
// code) comes back as that code: the table and the terminal agree. The
// control range and the house at 7Fh are no characters of a page, but for
// the pilcrow and the section sign, which the ROM font has at 14h and 15h;
// the no-break space at FFh is a blank.
TEST(RenderScreenChars, TheScreensOwnCharactersAreThemselves) {
  for (int c = 0x80; c <= 0xFE; ++c) {
    const uint32_t cp = CodePointOf(qv::Cp866Glyph(uint8_t(c)));
    EXPECT_EQ(qv::ScreenEntryOf(cp), c) << std::hex << c;
    EXPECT_EQ(qv::Cp866OfUnicode(cp), c) << std::hex << c;
  }
  EXPECT_EQ(qv::ScreenEntryOf(CodePointOf(qv::Cp866Glyph(0x14))), 0x14);
  EXPECT_EQ(qv::ScreenEntryOf(CodePointOf(qv::Cp866Glyph(0x15))), 0x15);
  EXPECT_EQ(qv::ScreenEntryOf(0xA0), qv::BlankEntry);
  for (uint32_t cp = 0x20; cp < 0x7F; ++cp) EXPECT_EQ(qv::ScreenEntryOf(cp), cp);
}

TEST(RenderScreenChars, Approximations) {
  const struct {
    const char* ch;
    const char* shown;
  } table[] = {
      {"é", "e"},   {"ß", "ss"},  {"“", "\""},  {"”", "\""},   {"‘", "'"}, {"’", "'"},
      {"–", "-"},   {"—", "--"},  {"…", "..."}, {"©", "(C)"},  {"€", "EUR"}, {"«", "<<"},
      {"»", ">>"},  {"ﬃ", "ffi"}, {"™", "(TM)"}, {"Ł", "L"},  {"\u00AD", ""}, {"\u0301", ""},
      {"\uFEFF", ""}, {"\u2003", " "}, {"日", "?"}, {"😀", "?"}, {"𝐀", "A"},
  };
  for (const auto& c : table) EXPECT_EQ(Shown(CodePointOf(c.ch)), c.shown) << c.ch;
  EXPECT_EQ(Shown(0x110000), "?");
  EXPECT_EQ(Shown(0xD800), "?");
  EXPECT_EQ(Shown(0x85), "?");
}

// The two-byte table agrees with the full one wherever it has a character.
TEST(RenderScreenChars, PairTableAgreesWithTheEntries) {
  for (uint32_t cp = 0x80; cp < 0x800; ++cp) {
    const uint16_t e = qv::ScreenEntryOf(cp);
    const bool single = e < 0x100 && e > 0x20;
    EXPECT_EQ(qv::Utf8PairChars[cp], single ? e : 0) << std::hex << cp;
  }
}

TEST(RenderScreenChars, Windows1252) {
  EXPECT_EQ(qv::Cp1252Chars[0x80 - 0x80], qv::ScreenEntryOf(0x20AC));  // euro sign
  EXPECT_EQ(qv::Cp1252Chars[0x93 - 0x80], qv::ScreenEntryOf(0x201C));
  EXPECT_EQ(qv::Cp1252Chars[0xE9 - 0x80], 'e');
  EXPECT_EQ(qv::Cp1252Chars[0xA0 - 0x80], qv::BlankEntry);
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(qv::Cp1252Chars[b - 0x80], '?') << b;
}

TEST(RenderScreenChars, NamedReferences) {
  EXPECT_GT(qv::NamedReferenceCount, 2000u);
  for (size_t i = 1; i < qv::NamedReferenceCount; ++i)
    ASSERT_LT(std::strcmp(qv::NamedReferences[i - 1].name, qv::NamedReferences[i].name), 0) << i;
  // The look-up's slots find every entry by its name.
  for (size_t i = 0; i < qv::NamedReferenceCount; ++i)
    ASSERT_EQ(qv::FindNamedReference(qv::NamedReferences[i].name), &qv::NamedReferences[i]) << i;
  const qv::NamedReference* mdash = qv::FindNamedReference("mdash");
  ASSERT_NE(mdash, nullptr);
  EXPECT_EQ(mdash->first, 0x2014u);
  EXPECT_FALSE(mdash->bare);
  const qv::NamedReference* copy = qv::FindNamedReference("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->bare);
  EXPECT_EQ(qv::FindNamedReference("Copy"), nullptr);  // names keep their case
  EXPECT_EQ(qv::FindNamedReference("mdas"), nullptr);
  EXPECT_NE(qv::FindNamedReference("CounterClockwiseContourIntegral"), nullptr);
  const qv::NamedReference* two = qv::FindNamedReference("NotEqualTilde");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->second, 0x338u);
}

}  // namespace
