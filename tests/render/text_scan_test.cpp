// FindText: a scan that ignores case, encoding, blanks and line breaks.
#include "render/page_drawing_support.h"

namespace {

struct TextScanRig {
  RenderRig rig;
  void Open(const std::string& bytes) { rig.Open(rig.Write("doc.txt", bytes)); }
  int32_t Find(const std::string& pattern, int32_t start = 0) {
    return qv::FindText(rig.v, pattern, start);
  }
};

struct TextScanCase {
  const char* doc;
  const char* pattern;
  int32_t start;
  int32_t found;     // NotFound when absent
  int32_t matchEnd;  // checked on a match
};

TEST(NavTextScan, CaseBlanksAndMatchEnd) {
  const int32_t NF = qv::NotFound;
  const TextScanCase table[] = {
      {"Hello World", "world", 0, 6, 12},
      {"Hello World   !", "WORLD", 0, 6, 15},      // MatchEnd: past the next non-blank
      {"xx abx", "a b x", 0, 3, 7},               // blanks in the pattern are ignored
      {"see a\r\n   b\tx here", "abx", 0, 4, 15},  // broken over lines
      {"ab ab", "ab", 1, 3, 6},                    // at or after start
      {"  ab", " ab", 0, 2, 5},                    // no blank may lead a candidate
      {"abc", "abd", 0, NF, 0},
      {"abc", "", 1, 1, 0},                        // empty pattern: start at once
      {"abc", "  \t ", 2, 2, 3},                   // only blanks: L = 0 matches at start
  };
  for (const TextScanCase& c : table) {
    TextScanRig t;
    t.Open(c.doc);
    t.rig.v.search.MatchEnd = -77;
    const int32_t got = t.Find(c.pattern, c.start);
    EXPECT_EQ(got, c.found) << c.doc << " / " << c.pattern;
    if (got != NF && *c.pattern) {
      EXPECT_EQ(t.rig.v.search.MatchEnd, c.matchEnd) << c.doc << " / " << c.pattern;
    }
    if (!*c.pattern) {
      EXPECT_EQ(t.rig.v.search.MatchEnd, -77);
    }
  }
}

TEST(NavTextScan, BlankLimitIsLPlus101) {
  for (int blanks : {0, 1, 50, 103, 104, 200}) {
    TextScanRig t;
    t.Open("a" + std::string(size_t(blanks), ' ') + "b");
    EXPECT_EQ(t.Find("ab"), blanks <= 103 ? 0 : qv::NotFound) << blanks;
  }
  // The limit is an offset from the candidate's first byte (L + 101 = 105
  // for four characters), not a count per gap.
  for (int second : {53, 54}) {
    TextScanRig t;
    t.Open("a" + std::string(50, '\n') + "bc" + std::string(size_t(second), '\t') + "d");
    EXPECT_EQ(t.Find("abcd"), second <= 53 ? 0 : qv::NotFound) << second;
  }
}

TEST(NavTextScan, EdgesOfTheDocument) {
  {
    // A match must begin before DocEnd but may run past it.
    TextScanRig t;
    t.Open("xxab");
    t.rig.v.doc.DocEnd = 3;
    EXPECT_EQ(t.Find("ab"), 2);
    EXPECT_EQ(t.Find("b"), qv::NotFound);
  }
  {
    // The first candidate is tried even at DocEnd; the byte there reads
    // as -1 and folds as FFh.
    TextScanRig t;
    t.Open("abc");
    EXPECT_EQ(t.Find("\xFF", 3), 3);
    EXPECT_EQ(t.Find("c", 3), qv::NotFound);
    EXPECT_EQ(t.Find("c", 100), qv::NotFound);
    EXPECT_EQ(t.Find("a", -5), 0);
  }
  {
    TextScanRig t;
    t.Open("");
    EXPECT_EQ(t.Find("a"), qv::NotFound);
  }
  {
    // Positions near the top of the 32-bit range never wrap.
    TextScanRig t;
    t.Open("abc");
    EXPECT_EQ(t.Find("\xFF\xFF", 0x7FFFFFFE), 0x7FFFFFFE);
    EXPECT_EQ(t.rig.v.search.MatchEnd, 0x7FFFFFFF);
  }
}

TEST(NavTextScan, AnchorPatternNeedsTheQuotes) {
  TextScanRig t;
  t.Open("text <A  NAME = \"Top\" > more <a name=bare>");
  EXPECT_EQ(t.Find("<aname=\"top\""), 5);
  EXPECT_EQ(t.Find("<aname=\"bare\""), qv::NotFound);
}

// "uchitel" (teacher) in CP866, lower and upper case.
const std::string kTextScanLower = "\xE3\xE7\xA8\xE2\xA5\xAB\xEC";
const std::string kTextScanUpper = "\x93\x97\x88\x92\x85\x8B\x9C";

TEST(NavTextScan, CyrillicInEveryEncodingAndCase) {
  const std::string fixtures = std::string(QV_FIXTURES) + "/russian/";
  const std::string cp866 = qvtest::ReadFile(fixtures + "prose.cp866.txt");
  const size_t where = cp866.find(kTextScanLower);
  ASSERT_NE(where, std::string::npos);
  for (const char* name : {"prose.cp866.txt", "prose.koi8-r.txt", "prose.windows-1251.txt",
                           "prose.iso-8859-5.txt"}) {
    TextScanRig t;
    t.Open(qvtest::ReadFile(fixtures + name));
    EXPECT_EQ(t.Find(kTextScanLower), int32_t(where)) << name;
    EXPECT_EQ(t.Find(kTextScanUpper), int32_t(where)) << name;
  }
}

}  // namespace
