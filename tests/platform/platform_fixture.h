// The platform's tests on the rig: its machine and its directory, named as
// these tests use them, and the DOS paths into the directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rig.h"

namespace qv_platform_test {

class PlatformTest : public ::testing::Test {
 protected:
  qvtest::Rig rig;
  qv::Machine& pc = rig.pc;
  qvtest::RigBackend& b = rig.backend;
  const std::filesystem::path dir{rig.dir};

  // Writes a host file below the directory.
  void Put(const std::string& rel, const std::string& content = "") { rig.Write(rel, content); }
  // The directory as a DOS path (Linux form, which DOS accepts).
  std::string Dos(const std::string& rel = "") const {
    return "C:" + dir.string() + (rel.empty() ? "" : "/" + rel);
  }
  std::string Host(const std::string& rel) const { return rig.Host(rel); }
};

// A DOS path and the host path it resolves to (empty: it does not, with
// that DOS error).
struct ResolveCase {
  std::string dos, host;
  int err;
};

inline void ExpectResolutions(qv::Machine& pc, const std::vector<ResolveCase>& cases) {
  for (const ResolveCase& c : cases) {
    std::string host;
    int err = 0;
    bool ok = pc.ResolvePath(c.dos, host, err);
    if (c.host.empty()) {
      EXPECT_FALSE(ok) << c.dos;
      EXPECT_EQ(err, c.err) << c.dos;
    } else {
      EXPECT_TRUE(ok) << c.dos;
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
}

}  // namespace qv_platform_test
