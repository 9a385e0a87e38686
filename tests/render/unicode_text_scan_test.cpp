// FindText in the Unicode encodings: the document's characters are compared
// as the screen shows them, folded to upper case.
#include "platform/glyphs.h"
#include "render/page_drawing_support.h"

namespace {

// UTF-8 text as the CP866 characters the keyboard gives for it.
std::string Typed(const std::string& utf8) {
  std::string out;
  const auto* at = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    const qv::Utf8Unit u = qv::DecodeUtf8(at + i, utf8.size() - i);
    out.push_back(char(qv::Cp866OfUnicode(u.cp)));
    i += u.length;
  }
  return out;
}

struct ShownScanCase {
  const char* what;
  std::string doc;
  std::string pattern;
  int32_t found;     // NotFound when absent
  int32_t matchEnd;  // checked on a match
};

TEST(RenderUnicodeTextScan, ComparesCharactersAsShown) {
  const int32_t NF = qv::NotFound;
  const std::string u = "<meta charset=utf-8>";  // 20 bytes
  const std::string w = "<meta charset=windows-1252>";  // 27 bytes
  const ShownScanCase table[] = {
      {"an accent", u + "Le café est", "cafe", 23, 30},  // past the blank to the "e"
      {"lower case finds upper", u + "x CAFÉ", "CaFe", 22, 28},
      {"Cyrillic typed as CP866", u + "Я вижу Ёлку", Typed("ёлку"), 32, 41},
      {"Cyrillic in any case", u + "ПРИВЕТ мир", Typed("привет мир"), 20, 40},
      {"an approximation of two letters", u + "die Straße", "strasse", 24, 32},
      {"inside an approximation is no start", u + "Straßen", "sen", NF, 0},
      {"a dash of two hyphens", u + "a—b", "a--b", 20, 26},
      {"the no-break space is a blank", u + "a\u00A0b", "ab", 20, 25},
      {"what shows as nothing is passed over", u + "cafe\u0301s", "cafes", 20, 28},
      {"a reference is not decoded", u + "caf&eacute;", "cafe", NF, 0},
      {"Windows-1252", w + "Gr\xFC\xDF" "e", "GRUSSE", 27, 33},
      {"Windows-1252 from a byte above 7Fh", w + "x \xC9t\xE9", "ete", 29, 33},
      {"a malformed byte is '?'", u + "a\xFF" "b", "a?b", 20, 24},
      {"no match", u + "café", "tea", NF, 0},
  };
  for (const ShownScanCase& c : table) {
    RenderRig rig;
    rig.Open(rig.Write("doc.htm", c.doc));
    ASSERT_GE(rig.v.encoding.EncodingIndex, 4) << c.what;
    const int32_t got = qv::FindText(rig.v, c.pattern, 0);
    EXPECT_EQ(got, c.found) << c.what;
    if (got != NF) {
      EXPECT_EQ(rig.v.search.MatchEnd, c.matchEnd) << c.what;
    }
  }
}

// The link and anchor patterns are ASCII: found as before, with MatchEnd
// one past the first byte of the character after the '='.
TEST(RenderUnicodeTextScan, LinksAndAnchorsInAUtf8Page) {
  RenderRig rig;
  const std::string doc = "<meta charset=utf-8>Ж <a href=été.htm>x</a> <A NAME=\"Ёж\">";
  rig.Open(rig.Write("doc.htm", doc));
  const int32_t link = qv::FindText(rig.v, "<ahref=", 0);
  EXPECT_EQ(link, int32_t(doc.find("<a href")));
  EXPECT_EQ(rig.v.search.MatchEnd - 1, int32_t(doc.find("été")));
  const std::string anchor = "<aname=\"" + qv::FoldAnchor(rig.v, "Ёж", 100) + "\"";
  EXPECT_EQ(qv::FindText(rig.v, anchor, 0), int32_t(doc.find("<A NAME")));
}

}  // namespace
