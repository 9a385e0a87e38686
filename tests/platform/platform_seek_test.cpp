// Seeks to where a file already stands cost no host call; the position the
// machine keeps for that must never be trusted after anything uncertain.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformSeek = PlatformTest;

// The one descriptor of this process open on path (the machine's own).
int HostDescriptorOf(const std::string& path) {
  int found = -1;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec).string() == path)
      found = std::stoi(e.path().filename().string());
  }
  return found;
}

std::string Bytes(const uint8_t* b, int32_t n) {
  return n > 0 ? std::string(reinterpret_cast<const char*>(b), size_t(n)) : "";
}

TEST_F(PlatformSeek, ReadsAfterSkippedSeeksGiveTheRightBytes) {
  std::string content;
  for (int i = 0; i < 3000; ++i) content += char('a' + i % 26);
  Put("doc.htm", content);
  int h = pc.OpenFile(Dos("doc.htm"), 0);
  ASSERT_GE(h, 5);
  uint8_t buf[1024];
  // The block reader's pattern: seek to each block, read it whole.
  for (int32_t at : {0, 1024, 2048, 2048, 1024, -5}) {
    ASSERT_EQ(pc.SeekFile(h, at), 0) << at;
    int32_t from = std::max(at, 0);
    int32_t n = pc.ReadFile(h, buf, 1024);
    EXPECT_EQ(Bytes(buf, n), content.substr(size_t(from), 1024)) << at;
  }
  // A short read at the end leaves the position at the end.
  ASSERT_EQ(pc.SeekFile(h, 2990), 0);
  EXPECT_EQ(pc.ReadFile(h, buf, 1024), 10);
  EXPECT_EQ(pc.SeekFile(h, 3000), 0);
  EXPECT_EQ(pc.ReadFile(h, buf, 1024), 0);
  ASSERT_EQ(pc.SeekFile(h, 2995), 0);
  EXPECT_EQ(Bytes(buf, pc.ReadFile(h, buf, 1024)), content.substr(2995));
  // Past the end, and back.
  ASSERT_EQ(pc.SeekFile(h, 5000), 0);
  EXPECT_EQ(pc.ReadFile(h, buf, 1024), 0);
  ASSERT_EQ(pc.SeekFile(h, 3), 0);
  EXPECT_EQ(Bytes(buf, pc.ReadFile(h, buf, 4)), content.substr(3, 4));
  pc.CloseFile(h);
  EXPECT_EQ(pc.SeekFile(h, 0), -qv::DosErrInvalidHandle);

  // Writes move it too: a write, a seek back to where it ended, a read.
  h = pc.CreateFile(Dos("new.bin"));
  ASSERT_GE(h, 5);
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6'};
  ASSERT_EQ(pc.WriteFile(h, text, 6), 6);
  ASSERT_EQ(pc.SeekFile(h, 2), 0);
  ASSERT_EQ(pc.WriteFile(h, text, 2), 2);
  ASSERT_EQ(pc.SeekFile(h, 4), 0);
  EXPECT_EQ(Bytes(buf, pc.ReadFile(h, buf, 10)), "56");
  ASSERT_EQ(pc.SeekFile(h, 0), 0);
  EXPECT_EQ(Bytes(buf, pc.ReadFile(h, buf, 10)), "121256");
  pc.CloseFile(h);
}

TEST_F(PlatformSeek, AfterAnErrorTheNextSeekReallySeeks) {
  Put("doc.htm", "0123456789");
  int h = pc.OpenFile(Dos("doc.htm"), 0);
  ASSERT_GE(h, 5);
  int fd = HostDescriptorOf(Host("doc.htm"));
  ASSERT_GE(fd, 0);
  uint8_t buf[16];
  ASSERT_EQ(pc.ReadFile(h, buf, 4), 4);
  // A failed write (the handle is read only) leaves the position unknown:
  // moved behind the machine's back, a seek to 4 must still land at 4.
  EXPECT_EQ(pc.WriteFile(h, buf, 1), -qv::DosErrAccessDenied);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ASSERT_EQ(pc.SeekFile(h, 4), 0);
  EXPECT_EQ(Bytes(buf, pc.ReadFile(h, buf, 3)), "456");
  // Without an error the machine trusts its own count (this is the skipped
  // seek; only a descriptor moved from outside can tell).
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ASSERT_EQ(pc.SeekFile(h, 7), 0);
  EXPECT_EQ(Bytes(buf, pc.ReadFile(h, buf, 3)), "012");
  pc.CloseFile(h);
}

}  // namespace
}  // namespace qv_platform_test
