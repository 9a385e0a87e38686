// The line table: reset, its DOS block, and the entries the layout and the
// full pass leave in it.
#include "render/page_drawing_support.h"

namespace {

TEST(RenderLineTable, ResetFillsEverySlotAndNothingElse) {
  RenderRig rig;
  uint8_t* block = rig.v.lines.entries;
  ASSERT_NE(block, nullptr);
  std::fill(block, block + qv::LineTableBytes, uint8_t(0xA5));
  rig.v.settings.BeginPos = 1234;
  qv::ResetLineTable(rig.v);
  EXPECT_EQ(qv::LineStart(rig.v, -1), qv::NoLine);
  EXPECT_EQ(qv::LineStart(rig.v, 0), 1234);
  for (int n = -1; n <= qv::MaxLines; ++n) {
    if (n != 0) {
      ASSERT_EQ(qv::LineStart(rig.v, n), qv::NoLine) << n;
    }
    ASSERT_EQ(qv::LineFlags(rig.v, n), 0x40) << n;
    ASSERT_EQ(qv::LineStyle(rig.v, n), 0x80) << n;
  }
  for (size_t i = 60012; i < qv::LineTableBytes; ++i) EXPECT_EQ(block[i], 0xA5) << i;
  // Little-endian starts at 6 (n + 1).
  EXPECT_EQ(block[6], 1234 & 0xFF);
  EXPECT_EQ(block[7], 1234 >> 8);

  qv::SetLineStart(rig.v, 5, 99);
  qv::SetLineFlags(rig.v, 5, 0x81);
  qv::SetLineStyle(rig.v, 5, 0x88);
  qv::ClearLineEntry(rig.v, 5);
  EXPECT_EQ(qv::LineStart(rig.v, 5), qv::NoLine);
  EXPECT_EQ(qv::LineFlags(rig.v, 5), 0x40);
  EXPECT_EQ(qv::LineStyle(rig.v, 5), 0x80);
}

TEST(RenderLineTable, AttachNeedsAValidBlock) {
  RenderRig rig;
  rig.v.lines.block = qv::FarPtr{0xFFFF, 0};
  qv::AttachLineTable(rig.v);
  EXPECT_EQ(rig.v.lines.entries, nullptr);
  for (uint32_t i = 0; i < 16; ++i) *rig.pc.Linear(0xFFFF0 + i) = 0x5A;
  qv::ResetLineTable(rig.v);  // nothing to reset, nothing written
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(*rig.pc.Linear(0xFFFF0 + i), 0x5A);
  rig.v.lines.block = qv::FarPtr{};
  qv::AttachLineTable(rig.v);
  EXPECT_EQ(rig.v.lines.entries, nullptr);
  rig.v.lines.block = qv::FarPtr{0x2000, 0};
  qv::AttachLineTable(rig.v);
  EXPECT_EQ(rig.v.lines.entries, rig.pc.At(0x2000, 0));
}

TEST(RenderLineTable, EmptyPieceAndSeparator) {
  {
    RenderRig rig;
    rig.Open(rig.Write("empty.htm", ""));
    qv::DrawPage(rig.v, 0);
    EXPECT_EQ(qv::LineStart(rig.v, 1), qv::EndLine);
    EXPECT_FALSE(qv::HasLine(rig.v, 1));
  }
  {
    RenderRig rig;
    rig.Open(rig.Write("p.htm", "<html><body>one<p>two"));
    qv::DrawPage(rig.v, 0);
    EXPECT_EQ(qv::LineFlags(rig.v, 1) & 0x3F, 1);  // the separator line
    EXPECT_EQ(qv::LineFlags(rig.v, 2) & 0x3F, 0);
    EXPECT_EQ(qv::LineStart(rig.v, 1), qv::LineStart(rig.v, 2));
  }
}

std::string LineTableLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::string("row ") + std::to_string(i);
  return s;
}

// The table as the whole program leaves it after opening the document: a
// table of 10000 lines holds them all and counts 9999, as it always did; a
// longer piece counts every line and is seen through a window, whose slots
// hold lines 0 to 9998 while the first page is shown.
TEST(RenderLineTable, LongDocumentsCountEveryLine) {
  for (int count : {10000, 10001, 25000}) {
    qvtest::Rig rig;
    const std::string text = LineTableLines(count);
    const std::string doc = rig.Write("long.dat", text);
    rig.Key(27);
    ASSERT_EQ(rig.Run({doc}), 0);
    qv::Viewer& v = rig.v;
    qv::Machine& pc = rig.pc;
    // The block was given back at exit but still holds the entries.
    v.lines.entries = pc.At(v.lines.block.seg, 0);
    EXPECT_EQ(qv::LineStart(v, 9998), int32_t(text.find("row 9998"))) << count;
    const std::string last = "row " + std::to_string(count - 1);
    if (count == 10000) {
      EXPECT_FALSE(v.lines.Windowed);
      EXPECT_EQ(v.lines.LineCount, 9999);
      EXPECT_EQ(qv::LineStart(v, 9999), int32_t(text.rfind(last)));
      EXPECT_FALSE(qv::HasLine(v, 10000));
      continue;
    }
    EXPECT_TRUE(v.lines.Windowed) << count;
    EXPECT_EQ(v.lines.LineCount, count) << count;
    EXPECT_EQ(v.lines.WindowBase, 0) << count;
    // The pass passed a checkpoint every few thousand lines, each at the
    // start of its line.
    ASSERT_GE(v.lines.checkpoints.size(), size_t(count / qv::CheckpointLines)) << count;
    for (const qv::LineCheckpoint& c : v.lines.checkpoints) {
      const std::string row = "row " + std::to_string(c.line);
      EXPECT_EQ(c.start, int32_t(c.line == 0 ? 0 : text.find("\n" + row + "\n") + 1)) << c.line;
    }
  }
}

}  // namespace
