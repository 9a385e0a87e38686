// A create over an existing file: the old bytes are overwritten and the file
// cut to what was written later, yet every view of it through the machine is
// that of a file truncated at the create.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformCreate = PlatformTest;

std::string HostContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int32_t WriteText(qv::Machine& pc, int h, const std::string& text) {
  return pc.WriteFile(h, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

TEST_F(PlatformCreate, OverALongerFileLeavesExactlyTheNewBytes) {
  struct Case {
    std::string old, written;
  };
  const std::vector<Case> cases = {
      {std::string(100000, 'o'), "new"},
      {std::string(100000, 'o'), ""},
      {"short", std::string(70000, 'n')},
      {"", "into an empty file"},
  };
  for (const Case& c : cases) {
    Put("out.txt", c.old);
    int h = pc.CreateFile(Dos("OUT.TXT"));
    ASSERT_GE(h, 5);
    if (!c.written.empty()) {
      EXPECT_EQ(WriteText(pc, h, c.written), int32_t(c.written.size()));
    }
    EXPECT_EQ(pc.CloseFile(h), 0);
    EXPECT_EQ(HostContentOf(Host("out.txt")), c.written) << c.old.size() << "/" << c.written.size();
  }
  // A machine that ends with the file still open leaves it cut too.
  Put("out.txt", std::string(5000, 'o'));
  {
    qvtest::Rig ending(rig.tree);
    ASSERT_GE(WriteText(ending.pc, ending.pc.CreateFile(Dos("OUT.TXT")), "left open"), 0);
  }
  EXPECT_EQ(HostContentOf(Host("out.txt")), "left open");
}

TEST_F(PlatformCreate, TheSameHandleSeesOnlyTheNewBytes) {
  Put("out.txt", "0123456789abcdefghij");
  int h = pc.CreateFile(Dos("out.txt"));
  ASSERT_GE(h, 5);
  ASSERT_EQ(WriteText(pc, h, "NEW"), 3);
  EXPECT_EQ(pc.FileSize(h), 3);
  uint8_t buf[32] = {};
  EXPECT_EQ(pc.ReadFile(h, buf, 32), 0);  // at the end already
  EXPECT_EQ(pc.SeekFile(h, 0), 0);
  EXPECT_EQ(pc.ReadFile(h, buf, 32), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "NEW");
  EXPECT_EQ(pc.SeekFile(h, 10), 0);  // a seek past the end reads nothing old
  EXPECT_EQ(pc.ReadFile(h, buf, 32), 0);
  EXPECT_EQ(pc.CloseFile(h), 0);
  EXPECT_EQ(HostContentOf(Host("out.txt")), "NEW");

  // A seek before any read, then more writes: the file grows from there.
  Put("out.txt", "0123456789abcdefghij");
  h = pc.CreateFile(Dos("out.txt"));
  ASSERT_EQ(WriteText(pc, h, "ab"), 2);
  EXPECT_EQ(pc.SeekFile(h, 5), 0);
  ASSERT_EQ(WriteText(pc, h, "xy"), 2);
  EXPECT_EQ(pc.FileSize(h), 7);
  EXPECT_EQ(pc.CloseFile(h), 0);
  EXPECT_EQ(HostContentOf(Host("out.txt")), std::string("ab\0\0\0xy", 7));

  // A zero-byte write cuts at the position, as before.
  Put("out.txt", "0123456789abcdefghij");
  h = pc.CreateFile(Dos("out.txt"));
  ASSERT_EQ(WriteText(pc, h, "abcd"), 4);
  EXPECT_EQ(pc.SeekFile(h, 1), 0);
  EXPECT_EQ(pc.WriteFile(h, buf, 0), 0);
  EXPECT_EQ(pc.CloseFile(h), 0);
  EXPECT_EQ(HostContentOf(Host("out.txt")), "a");
}

TEST_F(PlatformCreate, OtherHandlesAndSearchesSeeTheCutFile) {
  Put("out.txt", std::string(4000, 'o'));
  int before = pc.OpenFile(Dos("out.txt"), 0);  // open before the create
  ASSERT_GE(before, 5);
  int h = pc.CreateFile(Dos("out.txt"));
  ASSERT_GE(h, 5);
  ASSERT_EQ(WriteText(pc, h, "fresh"), 5);
  EXPECT_EQ(pc.FileSize(before), 5);
  ASSERT_EQ(WriteText(pc, h, "!"), 1);  // the cut is made once; writes go on from there

  int after = pc.OpenFile(Dos("OUT.TXT"), 0);
  ASSERT_GE(after, 5);
  EXPECT_EQ(pc.FileSize(after), 6);
  uint8_t buf[64] = {};
  EXPECT_EQ(pc.ReadFile(after, buf, 64), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "fresh!");
  pc.CloseFile(after);
  pc.CloseFile(before);
  pc.CloseFile(h);

  // Searches and host commands see the cut size.
  Put("out.txt", std::string(4000, 'o'));
  h = pc.CreateFile(Dos("out.txt"));
  ASSERT_EQ(WriteText(pc, h, "abc"), 3);
  qv::FindRecord rec;
  ASSERT_EQ(pc.FindFirst(Dos("OUT.TXT"), 0, rec), 0);
  EXPECT_EQ(rec.size, 3);
  ASSERT_EQ(WriteText(pc, h, "def"), 3);
  EXPECT_EQ(pc.RunHostCommand("test \"$(wc -c < '" + Host("out.txt") + "')\" -eq 6"), 0);
  pc.CloseFile(h);
  EXPECT_EQ(HostContentOf(Host("out.txt")), "abcdef");
}

TEST_F(PlatformCreate, WriteAndCutFailuresAreReported) {
  // A write stopped by the file size limit: the part written is all the
  // file holds, and the failure is reported.
  Put("out.txt", std::string(20000, 'o'));
  int h = pc.CreateFile(Dos("out.txt"));
  ASSERT_GE(h, 5);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit lim = old;
  lim.rlim_cur = 4096;
  auto oldXfsz = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  const std::string big(8000, 'n');
  int32_t first = WriteText(pc, h, big);
  int32_t second = WriteText(pc, h, big);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldXfsz);
  EXPECT_EQ(first, 4096);
  EXPECT_EQ(second, -qv::DosErrWriteFault);
  EXPECT_EQ(pc.CloseFile(h), 0);
  EXPECT_EQ(HostContentOf(Host("out.txt")), std::string(4096, 'n'));

  // A cut the host refuses (the file became append-only) fails the close.
  Put("out.txt", std::string(20000, 'o'));
  h = pc.CreateFile(Dos("out.txt"));
  ASSERT_EQ(WriteText(pc, h, "abc"), 3);
  int fd = open(Host("out.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    [&] { int f = flags | FS_APPEND_FL; return ioctl(fd, FS_IOC_SETFLAGS, &f) == 0; }();
  if (appendOnly) {
    int r = pc.CloseFile(h);
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    EXPECT_LT(r, 0);
    EXPECT_EQ(pc.CloseFile(h), -qv::DosErrInvalidHandle);  // the handle is gone all the same
  }
  close(fd);
  if (!appendOnly) GTEST_SKIP() << "no append-only flag here";
}

}  // namespace
}  // namespace qv_platform_test
