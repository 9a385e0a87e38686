// Code tables, folding and encoding detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/test_backend.h"
#include "render/render.h"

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

}  // namespace
