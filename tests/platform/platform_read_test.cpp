// Reads into memory that does not start on a 64-byte line go through the
// machine's aligned buffer: the same bytes and counts as a direct read.
#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformRead = PlatformTest;

TEST_F(PlatformRead, ReadsOffALineGiveTheSameBytesAndCounts) {
  std::string content;
  for (int i = 0; i < 70000; ++i) content += char(i * 7 + i / 251);
  Put("big.bin", content);
  struct Case {
    uint32_t linear;  // destination in memory
    int32_t count;
  };
  // On a line, off it by a paragraph and by one byte; larger than the
  // buffer, smaller than the direct limit, and running past the end.
  const Case cases[] = {{0x20000, 16384}, {0x20010, 16384}, {0x20001, 40000},
                        {0x20010, 1000},  {0x20023, 65535}, {0x20010, 16384}};
  for (const Case& c : cases) {
    int h = pc.OpenFile(Dos("big.bin"), 0);
    ASSERT_GE(h, 5);
    ASSERT_EQ(pc.SeekFile(h, 10000), 0);
    uint8_t* to = pc.Linear(c.linear);
    const int32_t want = std::min<int32_t>(c.count, int32_t(content.size()) - 10000);
    EXPECT_EQ(pc.ReadFile(h, to, c.count), want) << c.linear << " " << c.count;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(to), size_t(want)),
              content.substr(10000, size_t(want)))
        << c.linear << " " << c.count;
    // The position moved by what was read.
    uint8_t next = 0;
    EXPECT_EQ(pc.ReadFile(h, &next, 1), want < c.count ? 0 : 1);
    if (want == c.count) {
      EXPECT_EQ(char(next), content[size_t(10000 + want)]);
    }
    pc.CloseFile(h);
  }
}

}  // namespace
}  // namespace qv_platform_test
