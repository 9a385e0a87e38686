// Only regular files open as files: a FIFO at a path would hold the open
// (or the first read) until some writer came, a device may never end. They
// are "not found", and nothing waits.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <filesystem>

#include "deadline.h"
#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformNonRegularFiles = PlatformTest;

bool Expect(int got, int want, const std::string& what) {
  if (got == want) return true;
  std::fprintf(stderr, "%s: got %d, want %d\n", what.c_str(), got, want);
  return false;
}

TEST_F(PlatformNonRegularFiles, FifosDevicesAndSocketsAreNotFound) {
  ASSERT_EQ(mkfifo(Host("pipe.htm").c_str(), 0600), 0);
  std::filesystem::create_symlink(Host("pipe.htm"), Host("to-pipe.htm"));
  std::filesystem::create_symlink("/dev/zero", Host("zero.ext"));
  std::filesystem::create_symlink("/dev/null", Host("null.txt"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = Host("sock.htm");
  if (sockPath.size() < sizeof addr.sun_path) {
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  Put("plain.htm", "x");
  const std::vector<std::string> names = {"pipe.htm", "to-pipe.htm", "zero.ext", "null.txt",
                                          "sock.htm"};
  EXPECT_EQ(qvtest::WithinDeadline([&] {
              bool ok = true;
              for (const std::string& name : names) {
                if (name == "sock.htm" && addr.sun_path[0] == 0) continue;
                for (int mode : {0, 1, 2})
                  ok = Expect(pc.OpenFile(Dos(name), mode), -qv::DosErrFileNotFound,
                              name + " mode " + std::to_string(mode)) && ok;
                // the alias and a spelling ignoring case lead to the same
                ok = Expect(pc.OpenFile(Dos(qv::DosAliasOf(name)), 0), -qv::DosErrFileNotFound,
                            name + " by its alias") && ok;
                ok = Expect(pc.CreateFile(Dos(name)), -qv::DosErrAccessDenied,
                            name + " created") && ok;
              }
              const int h = pc.OpenFile(Dos("plain.htm"), 0);
              ok = Expect(h >= 5, true, "a regular file beside them") && ok;
              uint8_t b = 0;
              ok = Expect(pc.ReadFile(h, &b, 1), 1, "read from it") && ok;
              return ok;
            }),
            "");
  close(sock);
  // The FIFO is still a FIFO: nothing was made in its place.
  struct stat st {};
  ASSERT_EQ(lstat(Host("pipe.htm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(pc.ChangeDirectory(Dos("pipe.htm")), -qv::DosErrPathNotFound);
}

}  // namespace
}  // namespace qv_platform_test
