// The encoding of a document: a charset it declares, else UTF-8 when its
// sample is, else the letter-frequency guess among the Russian code pages.
#include <gtest/gtest.h>

#include "render/page_drawing_support.h"

namespace {

std::string Fixture(const std::string& name) {
  return qvtest::ReadFile(std::string(QV_FIXTURES) + "/" + name);
}

int16_t Detect(const std::string& sample) {
  return qv::DetectDocumentEncoding(int32_t(sample.size()),
                                    reinterpret_cast<const uint8_t*>(sample.data()));
}

struct DetectionCase {
  const char* what;
  std::string sample;
  int16_t index;  // Guess: what the letter-frequency guess says
};
constexpr int16_t Guess = -1;

TEST(RenderCharsetDetection, SmallDocuments) {
  const std::string koi = Fixture("russian/prose.koi8-r.txt");
  const std::string win = Fixture("russian/prose.windows-1251.txt");
  const std::string utf8 = Fixture("russian/prose.utf8.txt");
  // German and French in ISO-8859-1: no UTF-8, so the guess decides.
  const std::string latin1 = "Gr\xFC\xDF" "e aus K\xF6ln, caf\xE9 cr\xE8me.\n";
  const DetectionCase table[] = {
      {"meta charset", "<html><head><meta charset=\"utf-8\"></head>plain", 4},
      {"meta charset unquoted, upper case", "<HTML><META CHARSET=UTF-8>plain", 4},
      {"meta charset in single quotes", "<meta charset='windows-1252'>", 5},
      {"Content-Type meta",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">" + win, 1},
      {"Content-Type meta without a blank",
       "<meta http-equiv=\"content-type\" content=\"text/html;charset=UTF-8\">", 4},
      {"xml declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><html>", 3},
      {"alias cp1251", "<meta charset=cp1251>" + koi, 2},
      {"alias ibm866", "<meta charset=\"IBM866\">" + koi, 0},
      {"alias latin1", "<meta charset=latin1>" + utf8, 5},
      {"alias us-ascii", "<meta charset=us-ascii>", 5},
      {"alias iso-8859-1", "<meta charset=ISO-8859-1>", 5},
      {"alias utf8", "<meta charset=utf8>" + koi, 4},
      {"unknown charset: the next declaration counts",
       "<meta charset=\"shift_jis\"><meta charset=\"koi8-r\">", 1},
      {"unknown charset alone: the guess", "<meta charset=\"big5\">" + koi, 1},
      {"a declaration in a comment declares nothing", "<!-- <meta charset=utf-8> -->" + koi, 1},
      {"a meta without charset", "<meta name=\"charset\" content=\"utf-8\">" + koi, 1},
      {"a declaration past 1024 bytes counts not", std::string(1024, ' ') + "<meta charset=utf-8>",
       0},
      {"a declaration ending at byte 1024 counts",
       std::string(1024 - 20, ' ') + "<meta charset=utf-8>", 4},
      {"undeclared UTF-8", utf8, 4},
      {"undeclared UTF-8, one accent", "caf\xC3\xA9", 4},
      {"UTF-8 byte order mark alone", "\xEF\xBB\xBFplain ASCII after it", 4},
      {"a character cut by the end of the piece", utf8 + "\xD0", 4},
      {"malformed UTF-8: the guess", utf8 + "\xD0 " + utf8, Guess},
      {"a stray continuation byte", "caf\xC3\xA9 \xA9 more", Guess},
      {"an overlong form", "caf\xC3\xA9 \xC0\xAF", Guess},
      {"a surrogate", "caf\xC3\xA9 \xED\xA0\x80", Guess},
      {"above 10FFFFh", "caf\xC3\xA9 \xF4\x90\x80\x80", Guess},
      {"undeclared KOI8-R stays KOI8-R", koi, 1},
      {"undeclared Windows-1251 stays Windows-1251", win, 2},
      {"undeclared ISO-8859-1: the guess", latin1, Guess},
      {"plain ASCII: CP866", "Plain ASCII, nothing above 7Fh.\n", 0},
      {"empty", "", 0},
  };
  for (const DetectionCase& c : table) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.sample.data());
    const int16_t want =
        c.index != Guess ? c.index : qv::DetectEncoding(int32_t(c.sample.size()), bytes);
    EXPECT_EQ(Detect(c.sample), want) << c.what;
    if (c.index == Guess) {
      EXPECT_LT(want, 4) << c.what;
    }
  }
}

// The sample is the first 8192 bytes of the piece: a character cut by its
// end is no fault, one cut by the end of a shorter piece neither; what
// comes after the sample does not count.
TEST(RenderCharsetDetection, TheSampleAndItsEnds) {
  const std::string ascii(8191, 'a');
  EXPECT_EQ(Detect(ascii + "\xC3\xA9"), 0);  // nothing whole of it in the sample
  EXPECT_EQ(Detect("\xC3\xA9" + ascii.substr(2) + "\xD0"), 4);  // cut at byte 8192
  EXPECT_EQ(Detect("\xC3\xA9" + ascii.substr(3) + "\xE2\x80"), 4);
  EXPECT_EQ(Detect("\xC3\xA9" + ascii + "\xFF\xFF\xFF"), 4);  // a fault past the sample
  EXPECT_EQ(Detect("\xC3\xA9 short piece \xE2\x80"), 4);  // cut by the end of the piece
  EXPECT_EQ(qv::LooksLikeUtf8(2, reinterpret_cast<const uint8_t*>("\xC3\xA9")), true);
  EXPECT_EQ(qv::LooksLikeUtf8(1, reinterpret_cast<const uint8_t*>("\xC3\xA9")), false);
}

// SelectEncoding judges the piece (from BeginPos) and builds DisplayMap:
// the identity in the Unicode encodings, the design's fixed entries in the
// others.
TEST(RenderCharsetDetection, SelectEncodingOnThePiece) {
  const std::string koi = Fixture("russian/prose.koi8-r.txt");
  const std::string mixed = koi + "<meta charset=utf-8>caf\xC3\xA9";
  {
    RenderRig rig;
    rig.Open(rig.Write("mixed.htm", mixed));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, 1);
  }
  {
    RenderRig rig;
    rig.v.settings.BeginPos = int32_t(koi.size());
    rig.Open(rig.Write("mixed.htm", mixed));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, 4);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(rig.v.encoding.DisplayMap[size_t(b)], b) << b;
  }
  {
    RenderRig rig;
    rig.Open(rig.Write("w.htm", "<meta charset=windows-1252>Gr\xFC\xDF" "e ^ `"));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, 5);
    EXPECT_EQ(rig.v.encoding.DisplayMap['^'], '^');
    EXPECT_EQ(rig.v.encoding.DisplayMap['`'], '`');
    EXPECT_EQ(rig.v.encoding.DisplayMap[0xF0], 0xF0);
  }
}

TEST(RenderCharsetDetection, ShortNamesForTheStatusRow) {
  EXPECT_STREQ(qv::EncodingShortName(4), "UTF-8");
  EXPECT_STREQ(qv::EncodingShortName(5), "CP1252");
  for (int16_t k = 0; k < 4; ++k) EXPECT_EQ(qv::EncodingShortName(k), nullptr);
}

}  // namespace
