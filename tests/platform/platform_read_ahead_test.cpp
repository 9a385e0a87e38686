// Reads straight on through a file are served from what the machine read
// ahead; they must give what ordinary reads give, and nothing read ahead
// may outlive a write, a seek elsewhere or a close.
#include <fstream>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformReadAhead = PlatformTest;

std::string AheadContent(size_t n, int salt) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 977 + size_t(salt)) & 0xFF);
  return s;
}

std::string ReadBlock(qv::Machine& pc, int h, int32_t at, int32_t count) {
  std::string buf(size_t(count), '\0');
  EXPECT_EQ(pc.SeekFile(h, at), 0);
  const int32_t n = pc.ReadFile(h, reinterpret_cast<uint8_t*>(buf.data()), count);
  buf.resize(size_t(std::max(n, 0)));
  return buf;
}

// The block cache's pattern: a seek to each block and a read of it, straight
// through several stretches to a short last block, then again from 0.
TEST_F(PlatformReadAhead, StraightReadsGiveTheFile) {
  const std::string content = AheadContent(700000 + 1234, 1);
  Put("a.bin", content);
  int h = pc.OpenFile(Dos("a.bin"), 0);
  ASSERT_GE(h, 5);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t at = 0; at < int32_t(content.size()) + 16384; at += 16384) {
      const std::string want = at < int32_t(content.size()) ? content.substr(size_t(at), 16384) : "";
      ASSERT_EQ(ReadBlock(pc, h, at, 16384), want) << pass << " " << at;
    }
  }
  // Back and forth: every read still gives its own bytes.
  for (int32_t at : {327680, 0, 16384, 655360, 32768, 49152})
    EXPECT_EQ(ReadBlock(pc, h, at, 16384), content.substr(size_t(at), 16384)) << at;
  EXPECT_EQ(pc.CloseFile(h), 0);
}

// A write through another handle, or on the same one, is seen by the next
// read; a write after reads lands where the position says.
TEST_F(PlatformReadAhead, WritesAreSeenByTheNextRead) {
  const std::string content = AheadContent(400000, 2);
  Put("b.bin", content);
  int r = pc.OpenFile(Dos("b.bin"), 0);
  int w = pc.OpenFile(Dos("b.bin"), 2);
  ASSERT_GE(r, 5);
  ASSERT_GE(w, 5);
  for (int32_t at = 0; at < 5 * 16384; at += 16384) ReadBlock(pc, r, at, 16384);
  // Bytes ahead of the reader change.
  const std::string patch(50000, 'Z');
  ASSERT_EQ(pc.SeekFile(w, 5 * 16384), 0);
  ASSERT_EQ(pc.WriteFile(w, reinterpret_cast<const uint8_t*>(patch.data()), int32_t(patch.size())),
            int32_t(patch.size()));
  std::string now = content;
  now.replace(5 * 16384, patch.size(), patch);
  for (int32_t at = 5 * 16384; at < 12 * 16384; at += 16384)
    EXPECT_EQ(ReadBlock(pc, r, at, 16384), now.substr(size_t(at), 16384)) << at;
  // Read on the read-write handle, then write on it: the write goes where
  // the reads left the position.
  for (int32_t at = 0; at < 4 * 16384; at += 16384) ReadBlock(pc, w, at, 16384);
  ASSERT_EQ(pc.WriteFile(w, reinterpret_cast<const uint8_t*>("XYZ"), 3), 3);
  now.replace(4 * 16384, 3, "XYZ");
  EXPECT_EQ(pc.CloseFile(w), 0);
  EXPECT_EQ(pc.CloseFile(r), 0);
  std::ifstream in(Host("b.bin"), std::ios::binary);
  const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, now);
}

// A file replaced by the program itself between reads: its new bytes.
TEST_F(PlatformReadAhead, ACreateOverTheFileIsSeen) {
  Put("c.bin", AheadContent(300000, 3));
  int r = pc.OpenFile(Dos("c.bin"), 0);
  ASSERT_GE(r, 5);
  for (int32_t at = 0; at < 3 * 16384; at += 16384) ReadBlock(pc, r, at, 16384);
  const std::string fresh = AheadContent(300000, 9);
  int c = pc.CreateFile(Dos("c.bin"));
  ASSERT_GE(c, 5);
  ASSERT_EQ(pc.WriteFile(c, reinterpret_cast<const uint8_t*>(fresh.data()), int32_t(fresh.size())),
            int32_t(fresh.size()));
  ASSERT_EQ(pc.CloseFile(c), 0);
  for (int32_t at = 3 * 16384; at < 10 * 16384; at += 16384)
    EXPECT_EQ(ReadBlock(pc, r, at, 16384), fresh.substr(size_t(at), 16384)) << at;
  EXPECT_EQ(pc.CloseFile(r), 0);
}

}  // namespace
}  // namespace qv_platform_test
