// The resolver lists a directory only when the exact name and the alias it
// remembers do not settle a component; the result must be the same entry as
// with a full listing every time.
#include <filesystem>
#include <vector>

#include "platform_fixture.h"

namespace qv_platform_test {
namespace {

using PlatformResolve = PlatformTest;

TEST_F(PlatformResolve, NamesDifferingOnlyInCaseFallThroughInOrder) {
  Put("docs/b.txt", "b");
  Put("Docs/a.txt", "a");
  Put("DOCS/c/x.txt", "x");
  Put("dir-alpha-x/one.txt", "1");
  Put("dir-alpha-y/two.txt", "2");
  struct Case {
    std::string dos, host;  // host empty: does not resolve
    int err;
  };
  const std::vector<Case> cases = {
      {Dos("docs/b.txt"), Host("docs/b.txt"), 0},
      {Dos("docs/A.TXT"), Host("Docs/a.txt"), 0},  // exact "docs" has no A.TXT
      {Dos("docs/c/x.txt"), Host("DOCS/c/x.txt"), 0},
      {Dos("Docs/B.TXT"), Host("docs/b.txt"), 0},
      {Dos("docs"), Host("docs"), 0},
      {Dos("dOCS"), Host("DOCS"), 0},  // sorted: "DOCS" < "Docs" < "docs"
      {Dos("docs/none.txt"), "", qv::DosErrFileNotFound},
      {Dos("docs/none/x.txt"), "", qv::DosErrPathNotFound},
      {Dos("DIR-AL~1/ONE.TXT"), Host("dir-alpha-x/one.txt"), 0},
      {Dos("DIR-AL~1/TWO.TXT"), Host("dir-alpha-y/two.txt"), 0},
      {Dos("DIR-AL~1/THREE.TXT"), "", qv::DosErrFileNotFound},
  };
  for (const Case& c : cases) {
    std::string host;
    int err = 0;
    bool ok = pc->ResolvePath(c.dos, host, err);
    if (c.host.empty()) {
      EXPECT_FALSE(ok) << c.dos;
      EXPECT_EQ(err, c.err) << c.dos;
    } else {
      EXPECT_TRUE(ok) << c.dos;
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
}

}  // namespace
}  // namespace qv_platform_test
