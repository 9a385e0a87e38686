// Convert mode on a document that cannot be opened: an error on one line of
// standard error that names it, exit code 1, and nothing written, neither
// over the text file of that name nor anywhere else in the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "program_process.h"
#include "rig.h"

namespace {

namespace fs = std::filesystem;

// Every file under dir with its contents, for a before and after.
std::vector<std::pair<std::string, std::string>> Tree(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string contents = e.is_regular_file() ? qvtest::ReadFile(e.path()) : "<dir>";
    files.emplace_back(e.path().string(), contents);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ShellConvert, DocumentThatCannotBeOpenedIsAnError) {
  struct Case {
    const char* what;
    std::function<std::string(qvtest::Rig&)> argument;  // made in the tree
  };
  const Case cases[] = {
      {"a missing file", [](qvtest::Rig& f) { return f.dir + "/missing.htm"; }},
      {"a directory",
       [](qvtest::Rig& f) {
         fs::create_directories(f.dir + "/adir.htm");
         return f.dir + "/adir.htm";
       }},
      {"a path through a regular file",
       [](qvtest::Rig& f) { return f.Write("plain.htm", "x") + "/inner.htm"; }},
      {"a missing directory", [](qvtest::Rig& f) { return f.dir + "/nodir/page.htm"; }},
      {"another drive", [](qvtest::Rig&) { return std::string("D:\\PAGE.HTM"); }},
      // Cut at 255 characters the path names a directory further up, whose
      // text file would appear beside it.
      {"a path longer than a string holds",
       [](qvtest::Rig& f) {
         const std::string deep = f.dir + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
         fs::create_directories(deep);
         return f.Write(deep.substr(f.dir.size() + 1) + "/page.htm", "<html>deep page");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::Rig f(qvtest::WholeProgram);
    const std::string arg = c.argument(f);
    // Text files of every name the export could take stand there already.
    for (const char* name : {"missing.txt", "adir.txt", "plain.txt", "inner.txt", "page.txt"})
      qvtest::WriteFile(f.dir + "/" + name, "keep");
    const auto before = Tree(f.dir);
    EXPECT_EQ(f.Run({"-C", arg}), 1);
    const std::string& err = f.backend.errorLog;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("quenlow: cannot open ", 0), 0u) << err;
    EXPECT_NE(err.find(arg.substr(0, 200)), std::string::npos) << err;
    EXPECT_TRUE(Tree(f.dir) == before) << "something was written";
  }
}

// A file the user may not read, converted by another user than its owner.
TEST(ShellConvert, UnreadableDocumentIsAnError) {
  if (!qvtest::CanChangeUser()) GTEST_SKIP() << "needs to run as another user than the file's";
  qvtest::Rig f(qvtest::WholeProgram);
  const std::string doc = f.Write("secret.htm", "<html>secret");
  fs::permissions(doc, fs::perms(0600));
  fs::permissions(f.dir, fs::perms(0777));
  qvtest::WriteFile(f.dir + "/secret.txt", "keep");
  const auto before = Tree(f.dir);
  EXPECT_TRUE(qvtest::AsOtherUser([&] {
    return f.Run({"-C", doc}) == 1 &&
           f.backend.errorLog.rfind("quenlow: cannot open " + doc, 0) == 0;
  }));
  EXPECT_TRUE(Tree(f.dir) == before) << "something was written";
}

// A document that opens is converted as ever, and a viewer on a missing
// file still shows the not-found page.
TEST(ShellConvert, OpenableDocumentsAndTheViewerAreAsBefore) {
  qvtest::Rig f(qvtest::WholeProgram);
  const std::string doc = f.Write("page.htm", "<html><body>words</body></html>");
  EXPECT_EQ(f.Run({"-C", doc}), 0);
  EXPECT_EQ(f.backend.errorLog, "");
  EXPECT_NE(qvtest::ReadFile(f.dir + "/page.txt").find("words"), std::string::npos);

  qvtest::Rig g(qvtest::WholeProgram);
  g.backend.Press(27);
  EXPECT_EQ(g.Run({g.dir + "/missing.htm"}), 0);
  EXPECT_EQ(g.backend.errorLog, "");
  EXPECT_FALSE(fs::exists(g.dir + "/missing.txt"));
}

}  // namespace
