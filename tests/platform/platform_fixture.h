// A fresh machine on the test backend and a scratch directory on the host.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/test_backend.h"

namespace qv_platform_test {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tb = std::make_unique<qv::TestBackend>();
    b = tb.get();
    pc = std::make_unique<qv::Machine>(std::move(tb));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qv_platform_") + info->name() + "_" + std::to_string(getpid());
    for (char& c : name)
      if (c == '/') c = '_';
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    pc.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Writes a host file below the scratch directory.
  void Put(const std::string& rel, const std::string& content = "") {
    auto p = dir / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // The scratch directory as a DOS path (Linux form, which DOS accepts).
  std::string Dos(const std::string& rel = "") const {
    return "C:" + dir.string() + (rel.empty() ? "" : "/" + rel);
  }
  std::string Host(const std::string& rel) const { return (dir / rel).string(); }

  qv::TestBackend* b = nullptr;
  std::unique_ptr<qv::Machine> pc;
  std::filesystem::path dir;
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
