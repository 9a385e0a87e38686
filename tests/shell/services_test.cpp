// Screen, keyboard and timing services.
#include <gtest/gtest.h>

#include "rig.h"

namespace {


TEST(ShellTiming, DelaysWaitWholeTicksOnly) {
  struct Case {
    int32_t ms;
    uint32_t ticks;  // whole ticks waited
  } cases[] = {{120, 0}, {164, 0}, {165, 3}, {1000, 18}, {-5, 0}, {0, 0}};
  for (const Case& c : cases) {
    qvtest::Rig f(qvtest::WholeProgram);
    qv::Viewer& v = f.v;
    v.timing.DelayLoops = 0;
    f.backend.clockMs = 0;
    f.backend.clockStepMs = 1;
    uint32_t before = f.pc.ReadTickCount();
    qv::DelayMs(v, c.ms);
    uint32_t waited = f.pc.ReadTickCount() - before;
    // The busy wait stops on the first read at or past the target.
    EXPECT_GE(waited, c.ticks) << c.ms;
    EXPECT_LE(waited, c.ticks + 1) << c.ms;
  }
}

TEST(ShellTiming, WaitAcrossMidnightReturnsAtOnce) {
  qvtest::Rig f(qvtest::WholeProgram);
  qv::Viewer& v = f.v;
  // Two ticks before the wrap point: the wrapped target lies below the count.
  f.backend.clockMs = int64_t(1573036) * 86400000 / 1573040 + 1;
  f.backend.clockStepMs = 0;  // a clock that never moves would hang a real wait
  uint32_t now = f.pc.ReadTickCount();
  ASSERT_GE(now + 5, 0x1800AEu);
  qv::WaitTicks(v, 5);
  SUCCEED();
}

TEST(ShellMessage, ShownAboveTheKeyBarWithBeepAndKeyWait) {
  qvtest::Rig f(qvtest::WholeProgram);
  qv::Viewer& v = f.v;
  v.colours.AttrMap[79] = 0x4F;
  f.backend.PressExtended(59);
  uint8_t key = qv::ShowMessage(v, "Cannot access file C:\\X");
  EXPECT_EQ(key, 59);
  EXPECT_EQ(qvtest::Trim(f.Row(23)), "Cannot access file C:\\X");
  EXPECT_EQ(f.Attr(0, 23), 0x4F);
  EXPECT_EQ(f.backend.bells, 1);
  EXPECT_TRUE(f.backend.keys.empty());
}

TEST(ShellScreen, LargeFontGivesFourteenRows) {
  qvtest::Rig f(qvtest::WholeProgram);
  qv::LargeFontOn(f.v);
  EXPECT_EQ(f.pc.PeekByte(0x40, 0x84), 13);
  qv::LargeFontOff(f.v);
  EXPECT_EQ(f.pc.PeekByte(0x40, 0x84), 24);
}

}  // namespace
