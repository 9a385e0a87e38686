// Hostile settings files and huge documents: the extension file with binary
// garbage, no line ends or very long lines; sparse documents of 2 GB and
// 5 GB, shown as their first 2000000000 bytes with every position a real
// one; a 1 GB document shown at once; a long key storm with flat memory.
#include <gtest/gtest.h>

#include <random>

#include "reliability/reliability_fixture.h"

namespace {

using namespace reltest;

TEST(ReliabilityInput, HostileExtensionFiles) {
  std::mt19937 rng(9);
  std::string garbage(64 * 1024, '\0');
  for (char& c : garbage) c = char(rng());
  std::string longLines;
  for (int i = 0; i < 60; ++i) longLines += "x" + std::to_string(i) + ":" + std::string(10000, 'c') + "\r\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"binary garbage", garbage},
      {"no line ends", "htm:" + std::string(100000, 'v')},
      {"lines of 10000 characters", longLines},
      {"LF only", "a:b\nc:d\ne:f\n"},
      {"only Ctrl-Z", "\x1a\x1a"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    Program prog;
    qvtest::WriteFile(prog.dir + "/prog/quenlow.ext", text);
    std::string doc = prog.Write("plain.htm", "<html><body>x</body></html>");
    prog.Keys({kDown, kEsc});
    int code = -1;
    EXPECT_TRUE(prog.RunToEnd({doc}, &code));
    EXPECT_EQ(code, 0);
    const qv::ExtTable& t = prog.v.ext;
    ASSERT_GE(t.ExtCount, 0);
    ASSERT_LE(t.ExtCount, 50);
    for (int i = 0; i < t.ExtCount; ++i) {
      EXPECT_LE(t.entries[i].extension.size(), 6u);
      EXPECT_LE(t.entries[i].command.size(), 60u);
    }
  }
  Program prog;
  qvtest::WriteFile(prog.dir + "/prog/quenlow.ext", longLines);
  prog.Keys({kEsc});
  EXPECT_TRUE(prog.RunToEnd({prog.Write("a.htm", "x")}));
  EXPECT_EQ(prog.v.ext.ExtCount, 50);
  EXPECT_EQ(prog.v.ext.entries[0].command, std::string(60, 'c'));
}

bool RoomFor(const std::string& dir, uintmax_t bytes) {
  std::error_code ec;
  auto space = fs::space(dir, ec);
  return !ec && space.available > bytes / 64;  // sparse: only the written blocks count
}

// The line table as the run left it (the block is given back, not wiped).
std::vector<int32_t> LineStartsLeft(Program& prog) {
  std::vector<int32_t> starts;
  const uint8_t* e = prog.pc.At(prog.v.lines.block.seg, 0);
  for (int n = 0; n <= qv::MaxLines; ++n) {
    const uint8_t* x = e + 6 * (n + 1);
    starts.push_back(int32_t(uint32_t(x[0]) | uint32_t(x[1]) << 8 | uint32_t(x[2]) << 16 |
                             uint32_t(x[3]) << 24));
  }
  return starts;
}

void ExpectRealPositions(const std::vector<int32_t>& starts, int32_t docEnd) {
  int lines = 0;
  for (int32_t s : starts) {
    if (s >= qv::NoLine) continue;
    ++lines;
    ASSERT_GE(s, 0);
    ASSERT_LT(s, qv::NotFound) << "a position in the marker range";
    ASSERT_LE(s, docEnd);
  }
  EXPECT_GT(lines, 0);
}

TEST(ReliabilityInput, SparseFilesBeyondTwoGigabytes) {
  const std::vector<std::pair<const char*, uintmax_t>> sizes = {
      {"2 GB", uintmax_t(1) << 31}, {"5 GB", uintmax_t(5) << 30}};
  for (const auto& [what, size] : sizes) {
    SCOPED_TRACE(what);
    Program prog;
    if (!RoomFor(prog.dir, size)) GTEST_SKIP() << "no room for a sparse file";
    std::string doc = prog.Write("big.txt", "The first line of a huge text\nsecond line\n");
    fs::resize_file(doc, size);
    prog.Keys({kPgDn, kEnd, kPgDn, kPgUp, kHome, kEsc});
    int code = -1;
    EXPECT_TRUE(prog.RunToEnd({doc}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(prog.v.doc.DocEnd, qv::DefaultPieceLen) << "the default piece of the first 2e9 bytes";
    ExpectRealPositions(LineStartsLeft(prog), prog.v.doc.DocEnd);
    fs::remove(doc);
  }
}

// A piece that begins just below 7FFFFFFFh in a 5 GB file: its positions
// must stay below the markers.
TEST(ReliabilityInput, PieceAtTheTopOfThePositionRange) {
  Program prog;
  if (!RoomFor(prog.dir, uintmax_t(5) << 30)) GTEST_SKIP() << "no room for a sparse file";
  std::string doc = prog.Write("top.txt", "");
  fs::resize_file(doc, uintmax_t(5) << 30);
  prog.Keys({kPgDn, kEnd, kPgDn, kDown, kEsc});
  EXPECT_TRUE(prog.RunToEnd({"-B2147483000", doc}));
  ExpectRealPositions(LineStartsLeft(prog), prog.v.doc.DocEnd);
  fs::remove(doc);
}

// The first page is on the screen before the full pass reads the rest of
// a 1 GB document, and the pass ends.
TEST(ReliabilityLoad, GigabyteDocumentShowsItsFirstPageFirst) {
  Program prog;
  if (!RoomFor(prog.dir, uintmax_t(1) << 30)) GTEST_SKIP() << "no room for a sparse file";
  std::string doc = prog.Write("giga.txt", "Top of the gigabyte\nline two\n");
  fs::resize_file(doc, uintmax_t(1) << 30);
  std::string firstShown;
  prog.backend.onRefresh = [&](const qv::Machine& pc) {
    if (firstShown.empty()) firstShown = qv::ScreenReader{pc}.Row(2);
  };
  prog.Keys({kEnd, kEsc});
  EXPECT_TRUE(prog.RunToEnd({doc}));
  EXPECT_NE(firstShown.find("Top of the gigabyte"), std::string::npos) << firstShown;
  EXPECT_GT(prog.v.lines.LineCount, 1);
  fs::remove(doc);
}

// 10000 key presses of paging and link selection on a page of many links:
// neither the DOS arena nor the process grows.
TEST(ReliabilityLoad, KeyStormKeepsMemoryFlat) {
  Program prog;
  std::string page = "<html><body>";
  for (int i = 0; i < 3000; ++i)
    page += "<p>Paragraph " + std::to_string(i) + " <a href=\"#a" + std::to_string(i) +
            "\">link</a> <b>bold</b> &amp; text<a name=\"a" + std::to_string(i) + "\"></a>\n";
  page += "</body></html>";
  std::string doc = prog.Write("storm.htm", page);
  const int kStorm[] = {kPgDn, kPgDn, kTab, kTab, kPgUp, kShiftTab, kDown, kPgDn, kUp, kTab};
  for (int i = 0; i < 10000; ++i) prog.Keys({kStorm[i % 10]});
  prog.Keys({kEsc});
  long rssEarly = 0, rssLate = 0;
  uint32_t arenaEarly = 0, arenaLate = 0;
  prog.backend.beforeKey = [&](int n) {
    if (n == 2000) { rssEarly = ResidentKb(); arenaEarly = prog.pc.FreeArenaBytes(); }
    if (n == 16000) { rssLate = ResidentKb(); arenaLate = prog.pc.FreeArenaBytes(); }
  };
  EXPECT_TRUE(prog.RunToEnd({doc}));
  EXPECT_EQ(arenaEarly, arenaLate);
  EXPECT_LT(rssLate - rssEarly, 4096) << "resident memory grew by " << rssLate - rssEarly << " KB";
}

}  // namespace
