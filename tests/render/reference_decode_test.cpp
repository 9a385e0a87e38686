// Character references and quoted-printable sequences, through the layout.
#include "render/layout_harness.h"

namespace {

struct ReferenceCase {
  const char* what;
  std::string doc;
  std::vector<std::string> lines;
  bool quoted = false;
  LayoutMap map = LayoutMap::Identity;
};

const std::string RefX100 = Repeat('x', 100);

std::vector<ReferenceCase> ReferenceCases() {
  const LayoutMap opened = LayoutMap::Opened;
  return {
      {"lt gt are no tag", "&lt;B&gt;", {"<B>"}},
      {"lone '&' eats the blank", "A & B", {"A &B"}},
      {"lone '&' at the end", "a&", {"a&"}},
      {"copy", "&copy;", {"(c)"}},
      {"acute keeps the case", "&eacute;&Eacute;", {"e'E'"}},
      {"uml and tilde", "&Auml;&ntilde;", {"A~n~"}},
      {"ring is the degree sign", "&aring;", {"a\xF8"}},
      {"aelig", "&aelig;", {"ae"}},
      {"oelig", "&oelig;&AElig;", {"AEAE"}},
      {"grave before the letter", "&egrave;", {"`e"}},
      {"circ", "&ecirc;", {"e^"}},
      {"grave and circ after opening", "&egrave;&ecirc;", {"-ee\""}, false, opened},
      {"first table", "&quot;&amp;&nbsp;&ndash;&ldquo;&rdquo;&gt;&rt;&lt;",
       {"\"& -<<>>>><"}},
      {"names fold case", "&LT;&Copy;", {"<(c)"}},
      {"amp then a line feed", "a&amp\nb", {"a&b"}},
      {"amp then a line feed, flowing", "<html>a&amp\nb", {"a&b"}},
      {"a blank after the name is scanned", "<html>a&amp b", {"a& b"}},
      {"a '<' after the name is a tag", "<html>&lt<b>x", {"<x"}},
      {"unknown names vanish", "&mdash;&;R&D", {"R"}},
      {"unterminated name at the end", "a&eacu", {"a"}},
      {"numeric", "&#65;", {"A"}},
      {"numeric modulo 256", "&#321;", {"A"}},
      {"numeric without ';'", "&#65 x", {"A x"}},
      {"hex is not read", "&#x41;", {std::string("\0x41;", 5)}},
      {"numeric at the end", "a&#6", {"a\x06"}},
      {"name running into '#'", "&eacute#65;", {"Ae'"}},
      {"quoted-printable off", "=41", {"=41"}},
      {"quoted byte", "=41=3D=e0", {"A=\xE0"}, true},
      {"equals, digit, other", "=4x", {"=x"}, true},
      {"equals, no digit", "=zz", {"=z"}, true},
      {"equals at the end", "a=", {"a="}, true},
      {"equals and one digit at the end", "a=4", {"a="}, true},
      {"soft break, preformatted", "ab=\ncd", {"ab", "cd"}, true},
      {"soft break with CR LF", "ab=\r\ncd", {"ab", "cd"}, true},
      {"soft break, flowing", "<html>ab=\ncd", {"ab cd"}, true},
      // A break set by a decoder keeps what was collected before it.
      {"numeric reference before a long word", "<html>aaaa bbb&#65;" + RefX100,
       {"aaaa bbbA", Repeat('x', 80), Repeat('x', 20)}},
      {"name into '#' before a long word", "<html>aaaa bbb&eacute#65;" + RefX100,
       {"aaaa bbbAe'", Repeat('x', 80), Repeat('x', 20)}},
      {"quoted byte before a long word", "<html>aaaa bbb=41" + RefX100,
       {"aaaa bbbA", Repeat('x', 80), Repeat('x', 20)}, true},
      {"consumed byte after '=' is not shown again", "<html>aaaa b=zz" + Repeat('y', 100),
       {"aaaa b=", "z" + Repeat('y', 79), Repeat('y', 21)}, true},
  };
}

TEST(ReferenceDecode, DocumentsGiveTheirLines) {
  for (const ReferenceCase& c : ReferenceCases()) {
    LayoutHarness h;
    h.v.settings.QuotedMode = c.quoted;
    EXPECT_EQ(h.Texts(c.doc, c.map), c.lines) << c.what;
  }
}

TEST(ReferenceDecode, QuotAndAmpFollowTheEncoding) {
  LayoutHarness h;
  h.Open("&quot;&amp;", LayoutMap::Opened);
  h.v.encoding.EncodingIndex = 2;  // Windows-1251 keeps the quote at 93h
  qv::BuildDisplayMap(h.v);
  EXPECT_EQ(h.Line(0).text, "\"&");
}

TEST(ReferenceDecode, ReferencesTakeTheRunningStyle) {
  LayoutHarness h;
  h.Open("<html><b>&copy;&#65;");
  EXPECT_EQ(h.Line(0).styles, std::string(4, char(0x88)));
}

// Laid out again under Ctrl-Q, a line keeps its recorded end. A sequence
// that begins at or after the next line's recorded start belongs to that
// line: this one keeps the break it had before the sequence (it showed
// the decoded character at its end too, and the next line again). One
// that begins before the recorded start and reaches it ends the line there.
TEST(ReferenceDecode, RelayoutEndsAtTheRecordedBreak) {
  struct Case {
    std::string text;                  // after "<html>"
    int32_t next;                      // the recorded start of line 1
    std::string firstLine, line0, line1;  // line 0 as first laid out; both under -Q
  };
  const std::string a76 = Repeat('a', 76), a77 = Repeat('a', 77);
  const Case cases[] = {
      {a76 + " =41=42 tail", 83, a76 + " ", a76 + " ", "AB tail"},
      {a76 + " =41=42x tail", 83, a76 + " ", a76 + " ", "ABx tail"},
      {a77 + "=41 tail", 86, a77 + "=41", a77 + "A", "tail"},
  };
  for (const Case& c : cases) {
    LayoutHarness h;
    h.Open("<html>" + c.text);
    const std::vector<LaidLine> first = h.All();
    ASSERT_EQ(first.size(), 2u) << c.text;
    EXPECT_EQ(first[0].text, c.firstLine) << c.text;
    EXPECT_EQ(qv::LineStart(h.v, 1), c.next) << c.text;

    h.v.settings.QuotedMode = true;
    EXPECT_EQ(h.Line(0).text, c.line0) << c.text;
    EXPECT_EQ(qv::LineStart(h.v, 1), c.next) << c.text;
    EXPECT_EQ(h.Line(1).text, c.line1) << c.text;
  }
}

// Convert under -Q lays every line out once: the fix above changes nothing
// there, a decoded sequence at the end of a line included.
TEST(ReferenceDecode, QuotedConvertDecodesAtTheLineEnd) {
  LayoutHarness h;
  h.v.settings.QuotedMode = true;
  EXPECT_EQ(h.Texts("<html>" + Repeat('a', 76) + " =41=42 tail"),
            (std::vector<std::string>{Repeat('a', 76) + " AB ", "tail"}));
}

}  // namespace
