// Code tables, folding and encoding detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "render/page_drawing_support.h"

namespace {

TEST(RenderCodeTables, EveryTableIsAPermutation) {
  for (int k = 0; k < 4; ++k) {
    std::vector<int> seen(256, 0);
    for (int c = 0; c < 256; ++c) ++seen[qv::CodeTable[k][c]];
    for (int b = 0; b < 256; ++b) EXPECT_EQ(seen[b], 1) << "table " << k << " byte " << b;
  }
}

TEST(RenderCodeTables, FixedPlaces) {
  for (int c = 0; c < 256; ++c) EXPECT_EQ(qv::CodeTable[0][c], c);
  for (int k = 1; k < 4; ++k)
    for (int c = 0; c < 0x80; ++c)
      EXPECT_EQ(qv::CodeTable[k][c], (k == 2 && c == 0x22) ? 0x93 : c) << k << " " << c;
  // Letters as the published code pages place them: A, ya, yo.
  EXPECT_EQ(qv::CodeTable[1][0x80], 0xE1);  // KOI8-R A
  EXPECT_EQ(qv::CodeTable[1][0xEF], 0xD1);  // KOI8-R ya
  EXPECT_EQ(qv::CodeTable[2][0x80], 0xC0);
  EXPECT_EQ(qv::CodeTable[2][0xEF], 0xFF);
  EXPECT_EQ(qv::CodeTable[3][0x80], 0xB0);
  EXPECT_EQ(qv::CodeTable[3][0xEF], 0xEF);
  // A few of the stored places of the other 64 positions.
  EXPECT_EQ(qv::CodeTable[1][0xB0], 0x8B);
  EXPECT_EQ(qv::CodeTable[1][0xF1], 0x92);
  EXPECT_EQ(qv::CodeTable[2][0xC5], 0x85);
  EXPECT_EQ(qv::CodeTable[2][0xD3], 0x22);
  EXPECT_EQ(qv::CodeTable[2][0xF0], 0xA0);
  EXPECT_EQ(qv::CodeTable[3][0xCF], 0x80);
  EXPECT_EQ(qv::CodeTable[3][0xF0], 0xF0);
}

TEST(RenderCodeTables, UpperTableAndWeights) {
  for (int c = 0; c < 256; ++c) {
    int want = c;
    if (c >= 0x61 && c <= 0x7A) want = c - 0x20;
    if (c >= 0xA0 && c <= 0xAF) want = c - 0x20;
    if (c >= 0xE0 && c <= 0xEF) want = c - 0x50;
    if (c == 0xF1) want = 0xF0;
    EXPECT_EQ(qv::UpperTable[c], want) << c;
  }
  EXPECT_EQ(qv::LetterWeights[0x8E - 0x80], 246);
  EXPECT_EQ(qv::LetterWeights[0x9A - 0x80], 0);
  EXPECT_EQ(qv::LetterWeights[0xDC - 0x80], 62);
  EXPECT_EQ(qv::LetterWeights[0xF0 - 0x80], 0);
  int sum = 0;
  for (uint8_t w : qv::LetterWeights) sum += w;
  EXPECT_EQ(sum, 2298 + 150);  // letters + box-drawing entries
}

std::string CodeTablesFixture(const std::string& name) {
  return qvtest::ReadFile(std::string(QV_FIXTURES) + "/russian/" + name);
}

struct CodeTablesCase {
  const char* file;
  int16_t index;
};
const CodeTablesCase kCodeTablesProse[] = {
    {"prose.cp866.txt", 0},
    {"prose.koi8-r.txt", 1},
    {"prose.windows-1251.txt", 2},
    {"prose.iso-8859-5.txt", 3},
};

TEST(RenderCodeTables, DetectsRussianProseInEveryEncoding) {
  for (const CodeTablesCase& c : kCodeTablesProse) {
    const std::string text = CodeTablesFixture(c.file);
    ASSERT_GT(text.size(), 500u) << c.file;
    EXPECT_EQ(qv::DetectEncoding(int32_t(text.size()), reinterpret_cast<const uint8_t*>(text.data())),
              c.index)
        << c.file;
  }
}

TEST(RenderCodeTables, NothingToJudgeGivesCp866) {
  const std::string ascii = "Plain ASCII text, nothing above 7Fh.\r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(ascii.data());
  EXPECT_EQ(qv::DetectEncoding(int32_t(ascii.size()), bytes), 0);
  EXPECT_EQ(qv::DetectEncoding(0, bytes), 0);
  EXPECT_EQ(qv::DetectEncoding(-5, bytes), 0);
  // Bytes that only weigh 0 (hard sign, yo and the rest) leave every score 0.
  const std::string zero(100, char(0x9A));
  EXPECT_EQ(qv::DetectEncoding(100, reinterpret_cast<const uint8_t*>(zero.data())), 0);
}

TEST(RenderCodeTables, OnlyTheFirst8192BytesCount) {
  const std::string koi = CodeTablesFixture("prose.koi8-r.txt");
  const std::string win = CodeTablesFixture("prose.windows-1251.txt");
  std::string head(8192, 'x');
  std::string sample = head + koi + koi;
  EXPECT_EQ(qv::DetectEncoding(int32_t(sample.size()), reinterpret_cast<const uint8_t*>(sample.data())), 0);
  // Windows-1251 up to byte 8191, KOI8-R after it: still Windows-1251, however
  // much KOI8-R follows.
  std::string mixed;
  while (mixed.size() < 8192) mixed += win;
  mixed.resize(8192);
  for (int i = 0; i < 20; ++i) mixed += koi;
  EXPECT_EQ(qv::DetectEncoding(int32_t(mixed.size()), reinterpret_cast<const uint8_t*>(mixed.data())), 2);
}

TEST(RenderCodeTables, SelectEncodingReadsThePieceOfTheDocument) {
  for (const CodeTablesCase& c : kCodeTablesProse) {
    RenderRig rig;
    rig.Open(rig.Write(c.file, CodeTablesFixture(c.file)));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, c.index) << c.file;
  }
  // 9000 ASCII bytes, then KOI8-R: judged from BeginPos.
  const std::string late = std::string(9000, 'a') + CodeTablesFixture("prose.koi8-r.txt");
  {
    RenderRig rig;
    rig.Open(rig.Write("late.txt", late));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, 0);
  }
  {
    RenderRig rig;
    rig.v.settings.BeginPos = 9000;
    rig.Open(rig.Write("late.txt", late));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, 1);
  }
  {
    RenderRig rig;
    rig.Open(rig.Write("empty.txt", ""));
    EXPECT_EQ(rig.v.encoding.EncodingIndex, 0);
  }
}

TEST(RenderCodeTables, DisplayMapOverwritesAtOpenAndOnF8) {
  RenderRig rig;
  rig.Open(rig.Write("w.txt", CodeTablesFixture("prose.windows-1251.txt")));
  const auto& map = rig.v.encoding.DisplayMap;
  ASSERT_EQ(rig.v.encoding.EncodingIndex, 2);
  EXPECT_EQ(map[0x85], 0xC5);  // ellipsis: the box cross the layout expands
  EXPECT_EQ(map[0xA0], 0x20);  // no-break space: a blank
  EXPECT_EQ(map[0x93], 0x22);
  EXPECT_EQ(map[0x94], 0x22);
  EXPECT_EQ(map[0x22], 0x22);
  EXPECT_EQ(map[0x5E], 0x22);
  EXPECT_EQ(map[0x60], '-');
  EXPECT_EQ(map[0xE0], 0xA0);  // small a
  // Six presses (through UTF-8 and Windows-1252) come back to Windows-1251
  // with the plain inverse for '^', the grave accent and the place of D4h.
  for (int i = 0; i < 6; ++i) qv::CycleEncoding(rig.v);
  EXPECT_EQ(rig.v.encoding.EncodingIndex, 2);
  EXPECT_EQ(map[0x5E], 0x5E);
  EXPECT_EQ(map[0x60], 0x60);
  EXPECT_EQ(map[0x94], 0xD4);
  EXPECT_EQ(map[0xA0], 0x20);
  EXPECT_EQ(map[0x22], 0x22);
  EXPECT_EQ(map[0x93], 0x22);
}

TEST(RenderCodeTables, CycleOrderAndCp866Overwrites) {
  RenderRig rig;
  rig.Open(rig.Write("a.txt", "ascii only"));
  const auto& map = rig.v.encoding.DisplayMap;
  EXPECT_EQ(map[0xF0], 0x20);  // CP866 Yo shows as a blank
  EXPECT_EQ(map[0xD4], 0x22);
  EXPECT_EQ(map[0x5E], 0x22);
  EXPECT_EQ(map[0x60], '-');
  const int16_t order[] = {1, 2, 3, 4, 5, 0, 1};
  for (int16_t want : order) {
    qv::CycleEncoding(rig.v);
    EXPECT_EQ(rig.v.encoding.EncodingIndex, want);
    // Still an inverse apart from the two overwritten entries; the Unicode
    // encodings have none overwritten and show ASCII as itself.
    const bool unicode = want >= 4;
    for (int c = 0; c < 256; ++c) {
      const uint8_t b = qv::CodeTable[size_t(want)][size_t(c)];
      if (!unicode && (c == 0xF0 || b == 0x22)) continue;
      EXPECT_EQ(map[b], c) << want;
      if (unicode) {
        EXPECT_EQ(b, c);
      }
    }
  }
}

TEST(RenderCodeTables, NoSampleBlockMeansCp866AndNoWriteAtFFFF0) {
  RenderRig rig;
  const std::string path = rig.Write("k.txt", CodeTablesFixture("prose.koi8-r.txt"));
  rig.Open(path);
  ASSERT_EQ(rig.v.encoding.EncodingIndex, 1);
  // The cache keeps its blocks; no further block can be had.
  uint16_t seg = 0;
  while (rig.pc.AllocateParagraphs(0x400, seg) == qv::DosErrNone) {
  }
  for (uint32_t i = 0; i < 16; ++i) *rig.pc.Linear(0xFFFF0 + i) = 0xA5;
  rig.Open(path);
  EXPECT_EQ(rig.v.encoding.EncodingIndex, 0);
  EXPECT_EQ(rig.v.encoding.DisplayMap[0xC1], 0xC1);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(*rig.pc.Linear(0xFFFF0 + i), 0xA5);
}

}  // namespace
