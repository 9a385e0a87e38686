// The layout in the Unicode encodings: a UTF-8 sequence or a Windows-1252
// byte is one character, shown as the CP866 character or its plain
// approximation; references by code point and by the HTML standard's names.
#include <fstream>
#include <iterator>
#include <random>

#include "platform/glyphs.h"
#include "render/layout_harness.h"

namespace {

// UTF-8 text as the screen's CP866 characters (every character of it must
// be one of CP866's).
std::string Screen(const std::string& utf8) {
  std::string out;
  const auto* at = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    const qv::Utf8Unit u = qv::DecodeUtf8(at + i, utf8.size() - i);
    const int c = qv::Cp866OfUnicode(u.cp);
    EXPECT_GE(c, 0) << "no CP866 character for " << std::hex << u.cp;
    out.push_back(char(c));
    i += u.length;
  }
  return out;
}

const std::string Utf8Page = "<html><meta charset=utf-8>";
const std::string Page1252 = "<html><meta charset=windows-1252>";

struct UnicodeCase {
  const char* what;
  std::string doc;
  std::vector<std::string> lines;
  bool quoted = false;
};

std::vector<UnicodeCase> UnicodeCases() {
  return {
      {"Latin letters lose their accents", Utf8Page + "Häufig Übersicht café Iñaki Jérémy",
       {"Haufig Ubersicht cafe Inaki Jeremy"}},
      {"approximations of several characters",
       Utf8Page + "Straße “x” ‘y’ a–b a—b wait… © € «q» ™",
       {"Strasse \"x\" 'y' a-b a--b wait... (C) EUR <<q>> (TM)"}},
      {"Cyrillic with Yo, as CP866 has it", Utf8Page + "Ёлка и ёж", {Screen("Ёлка и ёж")}},
      {"box drawing, shades and signs", Utf8Page + "┌─┐│░▒▓█ 20° a·b √2 №5",
       {Screen("┌─┐│░▒▓█ 20° a·b √2 №5")}},
      {"the no-break space is a blank between words", Utf8Page + "a\u00A0\u00A0b\u202Fc",
       {"a b c"}},
      // (A blank after such a control character vanishes, as after a bullet.)
      {"pilcrow and section sign are the ROM font's", Utf8Page + "Title¶ §3", {"Title\x14\x15" "3"}},
      {"what shows as nothing", Utf8Page + "Fach\u00ADbegriff e\u0301 zero\u200Bwidth \uFEFFbom",
       {"Fachbegriff e zerowidth bom"}},
      {"what has no approximation", Utf8Page + "日本 😀 x", {"?? ? x"}},
      {"malformed bytes are '?', one for each ill-formed unit",
       Utf8Page + "a\xFF" "b\xC3(c\xE2\x82" "d\xC0\xAF" "e\xED\xA0\x80" "f\xF4\x90\x80\x80" "g",
       {"a?b?(c?d??e???f????g"}},
      {"a sequence cut by the end of the piece", Utf8Page + "ab\xE2\x82", {"ab?"}},
      {"references by code point and by name",
       Utf8Page + "&#x3C; &#8212; &mdash; &rsquo; &hellip; &euro; &nbsp; &copy;",
       {"< -- -- ' ... EUR (C)"}},
      {"a reference to '<' is no tag", Utf8Page + "Info&#x3C;Value> &#x26; args&lt;b>",
       {"Info<Value> & args<b>"}},
      {"what is no reference shows as written",
       Utf8Page + "&foo; A & B R&D &#; &#x; &amp", {"&foo; A & B R&D &#; &#x; &"}},
      {"old names need no ';'", Utf8Page + "&copy2024 &notit; &eacutex", {"(C)2024 !it; ex"}},
      {"numeric values as the HTML standard reads them",
       Utf8Page + "&#150;&#0;&#x110000;&#xD800;&#1025;&#X451;x", {"-???" + Screen("Ёё") + "x"}},
      {"a reference to a blank is a blank", Utf8Page + "a&nbsp;b&#32;&#10;c", {"a b c"}},
      {"names of two characters", Utf8Page + "&NotEqualTilde;&fjlig;", {"?fj"}},
      {"Windows-1252", Page1252 + "Gr\xFC\xDF" "e\x85 \x93x\x94 \x80 caf\xE9 \xAB\x97\xBB \x81",
       {"Grusse... \"x\" EUR cafe <<-->> ?"}},
      {"Windows-1252: the no-break space is a blank", Page1252 + "a\xA0\xA0" "b", {"a b"}},
      {"quoted-printable UTF-8", Utf8Page + "caf=C3=A9 =D0=81 =C3x =E2=82=AC", {"cafe " + Screen("Ё") + " ?x EUR"},
       true},
      {"quoted-printable Windows-1252", Page1252 + "caf=E9 =80", {"cafe EUR"}, true},
      {"a title in UTF-8", Utf8Page + "<title>Häufig ¶</title>text", {"text"}},
      {"ASCII shows as itself", Utf8Page + "a^b`c\"d", {"a^b`c\"d"}},
  };
}

TEST(RenderUnicodeLayout, CharactersAndReferences) {
  for (const UnicodeCase& c : UnicodeCases()) {
    LayoutHarness h;
    h.v.settings.QuotedMode = c.quoted;
    EXPECT_EQ(h.Texts(c.doc, LayoutMap::Opened), c.lines) << c.what;
  }
}

TEST(RenderUnicodeLayout, TheTitleIsDecodedToo) {
  LayoutHarness h;
  h.v.doc.DocTitle = " No Title";
  h.Texts(Utf8Page + "<title>Häufig ¶ &mdash; Ёж</title>", LayoutMap::Opened);
  const std::string want = "Haufig \x14-- " + Screen("Ёж");
  EXPECT_NE(h.v.doc.DocTitle.find(want), std::string::npos) << h.v.doc.DocTitle;
}

// The same references in the design's code pages work as they always did.
TEST(RenderUnicodeLayout, ReferencesInTheRussianCodePagesAsBefore) {
  const std::string refs = "<html>&#x3C; &#8212; &mdash; &rsquo; &hellip; &euro; &nbsp; &copy;";
  std::ifstream in(std::string(QV_FIXTURES) + "/russian/prose.koi8-r.txt", std::ios::binary);
  const std::string koi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& doc : {refs, "<meta charset=koi8-r>" + refs, refs + "<pre>" + koi}) {
    LayoutHarness h;
    const std::vector<std::string> lines = h.Texts(doc, LayoutMap::Opened);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(h.v.encoding.EncodingIndex, 4);
    // 3Ch is not read as hex (a 00h and "x3C;"), 8212 is taken modulo 256
    // (14h, a control character: the blank after it vanishes), the names
    // the design does not know vanish, &nbsp; is a blank character.
    EXPECT_EQ(lines[0].substr(0, 11), std::string("\0x3C; \x14 (c)", 11)) << doc.substr(0, 30);
  }
}

// A long line of Cyrillic words wraps at its last blank before column 80,
// a word longer than the line is cut at 80 characters, and every line
// starts on the first byte of a character.
TEST(RenderUnicodeLayout, WrappingKeepsCharactersWhole) {
  std::string words, shown;
  for (int i = 0; i < 60; ++i) {
    const std::string w = (i % 3 == 0) ? "слово" : (i % 3 == 1 ? "ёжик" : "Жёлтый");
    words += w + " ";
    shown += Screen(w) + " ";
  }
  std::string longWord;
  for (int i = 0; i < 100; ++i) longWord += (i % 2) ? "я" : "é";
  LayoutHarness h;
  const std::string doc = Utf8Page + words + "<p>" + longWord;
  const std::vector<std::string> lines = h.Texts(doc, LayoutMap::Opened);
  std::string joined;
  size_t i = 0;
  for (; i < lines.size() && lines[i].size() > 0; ++i) {
    EXPECT_LE(lines[i].size(), 80u);
    joined += lines[i];
  }
  EXPECT_EQ(joined, shown);
  ASSERT_GE(lines.size(), i + 3);
  std::string cut;
  for (int k = 0; k < 100; ++k) cut += (k % 2) ? Screen("я") : "e";
  EXPECT_EQ(lines[i + 1], cut.substr(0, 80));
  EXPECT_EQ(lines[i + 2], cut.substr(80));
  for (int n = 0; n < int(lines.size()); ++n) {
    const int32_t start = qv::LineStart(h.v, n);
    ASSERT_LT(start, int32_t(doc.size()));
    EXPECT_NE(uint8_t(doc[size_t(start)]) & 0xC0, 0x80) << "line " << n << " starts inside";
  }
}

// A line with characters of several bytes on both sides of its break, at
// 80 columns: the first line ends before the word that does not fit.
TEST(RenderUnicodeLayout, BreakBetweenMultiByteCharacters) {
  const std::string left = "Ж" + std::string(77, 'a') + "ё";  // 79 characters
  LayoutHarness h;
  const std::vector<std::string> lines =
      h.Texts(Utf8Page + left + " ёЖ€x next", LayoutMap::Opened);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Screen("Ж") + std::string(77, 'a') + Screen("ё") + " ");
  EXPECT_EQ(lines[1], Screen("ёЖ") + "EURx next");
}

// Random Unicode pages laid out by the run scan and by the byte-by-byte
// scan give the same lines, styles and line table.
std::string RandomUnicodePage(std::mt19937& rng, bool utf8, int least = 200, int most = 8000) {
  static const std::vector<std::string> text = {
      "word", "ab", " ", " ", "  ", "\t", "\n", "\r\n", "é", "ü", "ß", "Ж", "ёж", "Привет",
      "мир ", "—", "…", "€", "©", "½", "ﬃ", "¶", "§", "\u00A0", "\u00AD", "\u0301", "\u200B",
      "日本", "😀", "«", "»", "“", "”", "’", "™", "\xFF", "\xC3", "\xE2\x82", "\xC0\xAF",
      "\xED\xA0\x80", "<b>", "</b>", "<i>", "<a href=\"x.htm\">", "</a>", "<p>", "<br>",
      "<pre>", "</pre>", "<center>", "</center>", "<li>", "<td>", "<hr>", "<h2>", "</h2>",
      "<title>", "</title>", "<!-- c -->", "<script>s</script>", "&amp;", "&nbsp;", "&mdash;",
      "&#x3C;", "&#8212;", "&copy2", "&foo;", "=C3=A9", "=41", std::string(90, 'w'),
      "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"};
  std::uniform_int_distribution<size_t> pick(0, text.size() - 1);
  std::uniform_int_distribution<int> length(least, most);
  std::string doc = (rng() % 2) ? "<html>" : "";
  const int want = length(rng);
  while (int(doc.size()) < want) {
    std::string piece = text[pick(rng)];
    if (!utf8) {
      // The same text as Windows-1252 bytes: every byte above 7Fh is one
      // character there.
      for (char& c : piece)
        if (uint8_t(c) >= 0x80) c = char(0x80 + (uint8_t(c) * 7) % 0x80);
    }
    doc += piece;
  }
  return doc;
}

TEST(RenderUnicodeLayout, RunScanAgreesWithTheByteScan) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 120; ++round) {
    for (int16_t k : {qv::EncodingUtf8, qv::EncodingWindows1252}) {
      // Some pages over several cache blocks of 16 KB: characters and
      // references cut by a block's end.
      const bool longPage = round % 20 == 0;
      const std::string doc = RandomUnicodePage(rng, k == qv::EncodingUtf8, longPage ? 40000 : 200,
                                                longPage ? 70000 : 8000);
      for (bool quoted : {false, true}) {
        std::vector<std::string> results[2];
        for (int vectors = 0; vectors < 2; ++vectors) {
          LayoutHarness h;
          h.v.settings.QuotedMode = quoted;
          h.Open(doc);
          h.v.encoding.EncodingIndex = k;
          qv::BuildDisplayMap(h.v);
          qv::PinScanTables(h.v);
          if (vectors == 0) h.v.encoding.scan.vectorScan = false;
          for (const LaidLine& l : h.All()) {
            results[vectors].push_back(l.text);
            results[vectors].push_back(l.styles);
          }
          for (int n = 0; n <= int(results[vectors].size() / 2); ++n)
            results[vectors].push_back(
                std::string(reinterpret_cast<const char*>(qv::LineEntryAt(h.v, n)), 6));
          qv::UnpinScanTables(h.v);
        }
        ASSERT_EQ(results[0], results[1]) << "round " << round << " encoding " << k
                                          << " quoted " << quoted;
      }
    }
  }
}

// A helper's piece starts on the first byte of a character.
TEST(RenderUnicodeLayout, HelperPiecesStartOnACharacter) {
  LayoutHarness h;
  const std::string doc = "ab\xD0\x96\xE2\x82\xAC\x80\x80\x80\x80x";
  h.Open(doc);
  h.v.encoding.EncodingIndex = qv::EncodingUtf8;
  // A stray continuation byte (7 to 10) is a character of its own.
  const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {2, 2}, {3, 4}, {5, 7}, {6, 7},
                                               {7, 7}, {9, 9}, {11, 11}};
  for (auto [from, want] : cases) EXPECT_EQ(qv::CharacterStartFrom(h.v, from), want) << from;
  h.v.encoding.EncodingIndex = qv::EncodingWindows1252;
  EXPECT_EQ(qv::CharacterStartFrom(h.v, 3), 3);
}

}  // namespace
