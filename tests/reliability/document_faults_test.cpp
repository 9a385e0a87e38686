// The document changing or failing under the viewer, and the terminal
// going away: the program ends normally, gives the terminal back, and
// never crashes or spins.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform/ending_signals.h"
#include "reliability/reliability_fixture.h"

namespace {

using namespace reltest;

std::string LongText(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "line " + std::to_string(i) + " of a long plain text\n";
  return s;
}

struct ChangeCase {
  const char* name;
  int atKey;                                   // key byte before which the file changes
  std::function<void(const std::string&)> change;
};

TEST(ReliabilityDocument, ChangedWhileShownEndsCleanly) {
  const std::vector<ChangeCase> cases = {
      {"truncated to 100 bytes", 4, [](const std::string& p) { fs::resize_file(p, 100); }},
      {"truncated to nothing", 4, [](const std::string& p) { fs::resize_file(p, 0); }},
      {"grown by 1 MB", 4,
       [](const std::string& p) { std::ofstream(p, std::ios::app) << std::string(1 << 20, 'x'); }},
      {"deleted", 4, [](const std::string& p) { fs::remove(p); }},
      {"replaced by a directory", 4,
       [](const std::string& p) { fs::remove(p); fs::create_directory(p); }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Program prog;
    std::string doc = prog.Write("long.txt", LongText(60000));
    prog.backend.beforeKey = [&](int n) { if (n == c.atKey) c.change(doc); };
    prog.Keys({kPgDn, kPgDn, kEnd, kPgUp, kUp, kHome, kDown, kPgDn, kF8, kTab, kF4, kEsc, kEsc});
    int code = -1;
    // The export after the change may fail with a message that takes the
    // first Esc; the second ends the program.
    EXPECT_TRUE(prog.RunToEnd({doc}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(prog.backend.takenOver);
  }
}

TEST(ReliabilityDocument, UnopenableDocumentsShowTheNotFoundPage) {
  Program prog;
  std::string file = prog.Write("plain.htm", "x");
  fs::create_directories(prog.dir + "/adir");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a directory", prog.dir + "/adir"},
      {"a path through a regular file", file + "/inner.htm"},
      {"a missing file", prog.dir + "/missing.htm"},
  };
  for (const auto& [what, path] : cases) {
    SCOPED_TRACE(what);
    Program p;
    p.Keys({kPgDn, kEnd, kF8, kEsc});
    int code = -1;
    EXPECT_TRUE(p.RunToEnd({path}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_LE(p.v.doc.DocEnd, 0);
  }
}

TEST(ReliabilityDocument, UnreadableFileShowsNothingOfIt) {
  if (RunningAsRoot()) GTEST_SKIP() << "root reads a file of mode 000";
  Program prog;
  std::string doc = prog.Write("secret.htm", "SECRET TEXT");
  fs::permissions(doc, fs::perms::none);
  prog.Keys({kEsc});
  EXPECT_TRUE(prog.RunToEnd({doc}));
  EXPECT_EQ(prog.Screen().find("SECRET"), std::string::npos);
}

// The key script running out is the terminal closing: in the key loop, in
// the search prompt, in the colour editor and in a message box.
TEST(ReliabilityDocument, TerminalClosingEndsTheProgram) {
  const std::vector<std::pair<const char*, std::vector<int>>> cases = {
      {"in the key loop", {kPgDn, kDown}},
      {"in the search prompt", {kF7, 'a', 'b'}},
      {"in the colour editor", {kF2, '1'}},
      {"in a message box", {kF7, 'z', 'q', 'z', kEnter}},
      {"at once", {}},
  };
  for (const auto& [what, keys] : cases) {
    SCOPED_TRACE(what);
    Program prog;
    std::string doc = prog.Write("page.htm", "<html><body><a href=\"x.htm\">x</a> text</body></html>");
    for (int k : keys) prog.Keys({k});
    EXPECT_FALSE(prog.RunToEnd({doc}));
    EXPECT_FALSE(prog.backend.takenOver) << "the terminal was not given back";
    int bytes = 0;
    for (int k : keys) bytes += k > 255 ? 2 : 1;
    // Every byte of the script, then the one read that found the end.
    EXPECT_LE(prog.backend.reads, bytes + 1) << "key reads went on after the end";
    // The colour table is not written back from a run that was cut off
    // halfway through the editor unless the editor was left.
    std::string image = qvtest::ReadFile(prog.programPath);
    EXPECT_EQ(image.size(), qvtest::ProgramFileBytes);
  }
}

// SIGHUP or SIGTERM while the full pass runs: the pass stops between lines
// (and between pieces on several cores), the key read that follows ends
// the run, and the shutdown gives everything back as at Esc.
TEST(ReliabilityDocument, EndAskedDuringTheFullPassEndsThroughTheShutdown) {
  for (int lines : {12000, 120000}) {
    SCOPED_TRACE(lines);
    Program prog;
    std::string doc = prog.Write("long.txt", LongText(lines));
    prog.backend.onRefresh = [&](const qv::Machine&) {
      if (!qv::EndRequested()) qv::RequestEnd(SIGHUP);
    };
    prog.Keys({kPgDn, kEsc});
    const bool ended = prog.RunToEnd({doc});
    qv::ForgetEndRequest();
    EXPECT_FALSE(ended) << "the run went on to its keys";
    EXPECT_LT(prog.v.lines.LineCount, 1000) << "the pass went on";
    EXPECT_EQ(prog.backend.reads, 0) << "a key was waited for";
    EXPECT_FALSE(prog.backend.takenOver) << "the terminal was not given back";
    EXPECT_EQ(prog.Row(2).find_first_not_of(" "), std::string::npos) << "the view was not cleared";
  }
}

}  // namespace
