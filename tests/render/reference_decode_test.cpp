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
    h.v->settings.QuotedMode = c.quoted;
    EXPECT_EQ(h.Texts(c.doc, c.map), c.lines) << c.what;
  }
}

TEST(ReferenceDecode, QuotAndAmpFollowTheEncoding) {
  LayoutHarness h;
  h.Open("&quot;&amp;", LayoutMap::Opened);
  h.v->encoding.EncodingIndex = 2;  // Windows-1251 keeps the quote at 93h
  qv::BuildDisplayMap(*h.v);
  EXPECT_EQ(h.Line(0).text, "\"&");
}

TEST(ReferenceDecode, ReferencesTakeTheRunningStyle) {
  LayoutHarness h;
  h.Open("<html><b>&copy;&#65;");
  EXPECT_EQ(h.Line(0).styles, std::string(4, char(0x88)));
}

// Laid out again under Ctrl-Q, a line keeps its recorded end: a decoded
// sequence that reaches the next line's start ends the line there.
TEST(ReferenceDecode, RelayoutEndsAtTheRecordedBreak) {
  for (const std::string seq : {"=41=42", "=41=42x"}) {
    LayoutHarness h;
    const std::string doc = "<html>" + Repeat('a', 76) + " " + seq + " tail";
    h.Open(doc);
    const std::vector<LaidLine> first = h.All();
    ASSERT_EQ(first.size(), 2u) << seq;
    EXPECT_EQ(first[0].text, Repeat('a', 76) + " ") << seq;
    const int32_t next = qv::LineStart(*h.v, 1);
    EXPECT_EQ(next, 83) << seq;

    h.v->settings.QuotedMode = true;
    EXPECT_EQ(h.Line(0).text, Repeat('a', 76) + " A") << seq;
    EXPECT_EQ(qv::LineStart(*h.v, 1), next) << seq;
    EXPECT_EQ(h.Line(1).text, seq.size() == 6 ? "AB tail" : "ABx tail") << seq;
  }
}

}  // namespace
