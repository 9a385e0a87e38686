// The extension file is read line by line to its end (or its Ctrl-Z, or the
// fiftieth entry), however many comment lines come first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig.h"

namespace {

// One file text and what must be kept of it; count is at least 1 in each case, since the last
// entry is looked up at count - 1.
struct AuditExtCase {
  const char* what;
  std::string text;
  int count;
  std::string lastExtension, lastCommand;
};

TEST(AuditExtensionFile, EntriesAfterManyCommentLinesAreRead) {
  // These lines hold a colon as an entry does, yet start with a blank and must add nothing to the
  // count.
  std::string comments;
  while (comments.size() < 1200 * 1024) comments += " switched off: " + std::string(200, 'c') + "\r\n";
  // In the last case 4095 blanks put the CR at offset 4095 and the LF at 4096, so a 4096-byte read
  // ends between them.
  const std::vector<AuditExtCase> cases = {
      {"entry after 1.2 MB of comments", comments + "htm:view !.!\r\n", 1, "HTM", "view !.!"},
      {"entry after 1.2 MB of empty lines", std::string(1200 * 1024, '\r') + "gif:pv\r\n", 1, "GIF",
       "pv"},
      {"a long line across the reads keeps its first 255",
       "a:" + std::string(2 * 1024 * 1024, 'x') + "\r\nb:y", 2, "B", "y"},
      {"CR and LF split between reads", std::string(4095, ' ') + "\r\nc:z\r\n", 1, "C", "z"},
  };
  for (const AuditExtCase& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::Rig rig;
    rig.Write("quenlow.ext", c.text);
    // The program's path lies beside quenlow.ext, which is how the reader finds it.
    rig.backend.programHostPath = rig.Write("quenlow", "x");
    qv::Viewer& v = rig.v;
    qv::ReadExtensionFile(v);
    // Stops here on a wrong count, before it is used as an index.
    ASSERT_EQ(v.ext.ExtCount, c.count);
    EXPECT_EQ(v.ext.entries[size_t(c.count - 1)].extension, c.lastExtension);
    EXPECT_EQ(v.ext.entries[size_t(c.count - 1)].command, c.lastCommand);
  }
}

}  // namespace
