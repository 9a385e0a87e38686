// The extension file is read line by line to its end (or its Ctrl-Z, or the
// fiftieth entry), however many comment lines come first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/test_backend.h"
#include "settings/settings.h"
#include "core/viewer.h"

namespace {

namespace fs = std::filesystem;

struct AuditExtCase {
  const char* what;
  std::string text;
  int count;
  std::string lastExtension, lastCommand;
};

TEST(AuditExtensionFile, EntriesAfterManyCommentLinesAreRead) {
  std::string comments;
  while (comments.size() < 1200 * 1024) comments += " switched off: " + std::string(200, 'c') + "\r\n";
  const std::vector<AuditExtCase> cases = {
      {"entry after 1.2 MB of comments", comments + "htm:view !.!\r\n", 1, "HTM", "view !.!"},
      {"entry after 1.2 MB of empty lines", std::string(1200 * 1024, '\r') + "gif:pv\r\n", 1, "GIF",
       "pv"},
      {"a long line across the reads keeps its first 255",
       "a:" + std::string(2 * 1024 * 1024, 'x') + "\r\nb:y", 2, "B", "y"},
      {"CR and LF split between reads", std::string(4095, ' ') + "\r\nc:z\r\n", 1, "C", "z"},
  };
  const fs::path dir = fs::temp_directory_path() / ("qvaudit_ext_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "quenlow") << "x";
  for (const AuditExtCase& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(dir / "quenlow.ext", std::ios::binary);
      out.write(c.text.data(), std::streamsize(c.text.size()));
    }
    auto tb = std::make_unique<qv::TestBackend>();
    tb->programHostPath = (dir / "quenlow").string();
    qv::Machine pc(std::move(tb));
    qv::Viewer v(pc);
    qv::ReadExtensionFile(v);
    ASSERT_EQ(v.ext.ExtCount, c.count);
    EXPECT_EQ(v.ext.entries[size_t(c.count - 1)].extension, c.lastExtension);
    EXPECT_EQ(v.ext.entries[size_t(c.count - 1)].command, c.lastCommand);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
