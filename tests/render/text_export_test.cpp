// Text export: F4 in the viewer and convert mode (-C).
#include <signal.h>

#include "platform/ending_signals.h"
#include "render/page_drawing_support.h"

namespace {

TEST(RenderTextExport, ExportNames) {
  const std::pair<std::string, std::string> table[] = {
      {"C:\\DOCS\\PAGE.HTM", "C:\\DOCS\\PAGE.txt"},
      {"C:\\DOCS\\README", "C:\\DOCS\\README.txt"},
      {"C:\\MY.DIR\\README", "C:\\MY.txt"},  // the last '.' of the whole path
      {"C:\\A\\B.TAR.GZ", "C:\\A\\B.TAR.txt"},
      {"C:\\A\\NOTES.", "C:\\A\\NOTES.txt"},
      {"PAGE.HTM", "PAGE.txt"},
  };
  for (const auto& [path, name] : table) EXPECT_EQ(qv::ExportName(path), name) << path;
}

std::string ExportNumberedLines(int n, bool lastLineEnd) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "line " + std::to_string(i);
    if (i + 1 < n || lastLineEnd) s += "\n";
  }
  return s;
}

const std::string kExportDefaultTitle = " No Title" + std::string(11, ' ');

TEST(RenderTextExport, ConvertModeWritesTitleEmptyLineAndCrLf) {
  qvtest::Rig run;
  const std::string doc = run.Write("plain.dat", "alpha\n\n\nbeta\n\n\n");
  EXPECT_EQ(run.Run({"-C", doc}), 0);
  EXPECT_EQ(qvtest::ReadFile(run.Host("plain.txt")),
            kExportDefaultTitle + "\r\n\r\nalpha\r\n\r\n\r\nbeta");
  EXPECT_EQ(run.backend.errorLog, "");
}

TEST(RenderTextExport, ConvertModeWritesLowerCaseName) {
  qvtest::Rig run;
  const std::string doc = run.Write("PAGE.HTM", "<html><body>x</body></html>");
  EXPECT_EQ(run.Run({"-C", doc}), 0);
  EXPECT_TRUE(std::filesystem::exists(run.Host("page.txt")));
}

// The export holds exactly what the page shows: every row's characters.
TEST(RenderTextExport, SameCharactersAsThePage) {
  const std::string page =
      "<html><head><title>Export</title></head><body><center><h1>Heading</h1></center>"
      "<p>Some text here.<hr>After the rule.<ul><li>one<li>two</ul>"
      "<p><a href=\"x.htm\">a link</a> and <b>bold</b> <img alt=\"pic\"></body></html>";
  RenderRig rig;
  rig.Open(rig.Write("page.htm", page));
  qv::DrawPage(rig.v, 0);
  std::vector<std::string> lines{rig.v.doc.DocTitle, ""};
  const size_t rowBytes = rig.v.geometry.RowBytes;
  for (int row = 2; row <= 23; ++row) {
    std::string text;
    for (size_t c = 0; c < 80; ++c) text += char(rig.v.screen.cells[row * rowBytes + 2 * c]);
    text.erase(text.find_last_not_of('\0') + 1);
    lines.push_back(text);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string want;
  for (size_t i = 0; i < lines.size(); ++i) want += (i ? "\r\n" : "") + lines[i];

  const int32_t top = rig.v.lines.TopLine;
  std::vector<uint8_t> table(rig.v.lines.entries, rig.v.lines.entries + 6 * 30);
  qv::ExportText(rig.v);
  const std::string got = qvtest::ReadFile(rig.Host("page.txt"));
  EXPECT_EQ(got, want);

  // Nothing of the viewer's state is left changed.
  EXPECT_EQ(rig.v.screen.CellWriter, qv::BufferCells);
  EXPECT_TRUE(rig.v.screen.ScreenOutput);
  EXPECT_EQ(rig.v.lines.TopLine, top);
  EXPECT_EQ(std::vector<uint8_t>(rig.v.lines.entries, rig.v.lines.entries + 6 * 30), table);
}

TEST(RenderTextExport, CentredLineFirstAndRule) {
  qvtest::Rig run;
  const std::string doc =
      run.Write("c.htm", "<html><body><center><b>Big Heading</b></center>text<hr>more");
  EXPECT_EQ(run.Run({"-C", doc}), 0);
  // Title, CR LF, CR LF, the centring blanks, the heading; the rule is W
  // characters DFh after a separator line.
  EXPECT_EQ(qvtest::ReadFile(run.Host("c.txt")),
            kExportDefaultTitle + "\r\n\r\n" + std::string(34, ' ') + "Big Heading\r\ntext\r\n\r\n" +
                std::string(80, '\xDF') + "\r\nmore");
}

TEST(RenderTextExport, LongTextConvertModeIsWhole) {
  qvtest::Rig run;
  const std::string doc = run.Write("big.dat", ExportNumberedLines(20000, false));
  EXPECT_EQ(run.Run({"-C", doc}), 0);
  std::string want = kExportDefaultTitle + "\r\n";
  for (int i = 0; i < 20000; ++i) want += "\r\nline " + std::to_string(i);
  EXPECT_EQ(qvtest::ReadFile(run.Host("big.txt")), want);
}

// F4 writes every line of a long text, not the table's 10000 slots.
TEST(RenderTextExport, LongTextF4IsWhole) {
  qvtest::Rig run;
  const std::string doc = run.Write("big.dat", ExportNumberedLines(20000, false));
  run.backend.PressExtended(62);  // F4
  run.backend.Press(27);
  EXPECT_EQ(run.Run({doc}), 0);
  std::string want = kExportDefaultTitle + "\r\n";
  for (int i = 0; i < 20000; ++i) want += "\r\nline " + std::to_string(i);
  EXPECT_EQ(qvtest::ReadFile(run.Host("big.txt")), want);
}

TEST(RenderTextExport, ManyEmptyLinesStaySeparate) {
  // More empty lines than 16 bits can count between two lines of text.
  qvtest::Rig run;
  const std::string doc = run.Write("gap.dat", "a" + std::string(70000, '\n') + "b");
  EXPECT_EQ(run.Run({"-C", doc}), 0);
  const std::string got = qvtest::ReadFile(run.Host("gap.txt"));
  std::string want = kExportDefaultTitle + "\r\n\r\na";
  for (int i = 0; i < 70000; ++i) want += "\r\n";
  want += "b";
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST(RenderTextExport, ConvertModeFailureIsReported) {
  qvtest::Rig run;
  const std::string doc = run.Write("page.htm", "<html><body>x</body></html>");
  std::filesystem::create_directory(run.Host("page.txt"));  // in the way
  EXPECT_NE(run.Run({"-C", doc}), 0);
  EXPECT_NE(run.backend.errorLog.find("Cannot write file "), std::string::npos);
  EXPECT_NE(run.backend.errorLog.find("PAGE.txt"), std::string::npos);
  EXPECT_EQ(run.backend.errorLog.back(), '\n');
}

TEST(RenderTextExport, ReadOnlyDirectory) {
  qvtest::Rig run;
  const std::string doc = run.Write("page.htm", "<html><body>x</body></html>");
  std::filesystem::permissions(run.dir, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
  {
    std::ofstream probe(run.Host("probe"));
    if (probe) {
      std::filesystem::permissions(run.dir, std::filesystem::perms::owner_all);
      GTEST_SKIP() << "the directory stays writable for this user (root)";
    }
  }
  EXPECT_NE(run.Run({"-C", doc}), 0);
  EXPECT_NE(run.backend.errorLog.find("Cannot write file "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(run.Host("page.txt")));
}

TEST(RenderTextExport, ViewerFailureShowsAMessageAndGoesOn) {
  RenderRig rig;
  rig.Open(rig.Write("page.htm", "<html><body>x</body></html>"));
  std::filesystem::create_directory(rig.Host("page.txt"));
  rig.backend.Press('x');  // answers the message
  qv::ExportText(rig.v);
  EXPECT_TRUE(rig.backend.keys.empty());
  EXPECT_GE(rig.backend.bells, 1);
  EXPECT_NE(rig.Row(23).find("Cannot write file "), std::string::npos) << rig.Row(23);
  EXPECT_EQ(rig.v.screen.CellWriter, qv::BufferCells);
  EXPECT_TRUE(rig.v.screen.ScreenOutput);
  EXPECT_EQ(rig.v.run.ExitCode, 0);
}

TEST(RenderTextExport, TextDocumentIsNotExportedOverItself) {
  qvtest::Rig run;
  const std::string text = "precious\nwords\n";
  const std::string doc = run.Write("notes.txt", text);
  EXPECT_NE(run.Run({"-C", doc}), 0);
  EXPECT_EQ(qvtest::ReadFile(doc), text);
  EXPECT_NE(run.backend.errorLog.find("Cannot write file "), std::string::npos);
}

// The document under another name of the same file: a link to the text
// file, or a hard link of it. The export would be written over the very
// document it reads; the files are compared, not their names, in convert
// mode and with F4, on a small document and on one laid out in pieces.
TEST(RenderTextExport, NeverExportedOverItselfUnderAnotherName) {
  std::string small = "<html><body>precious words</body></html>\n";
  std::string large = "<html><body>\n";
  for (int i = 0; large.size() < (1u << 20) + 100000; ++i)
    large += "<p>precious paragraph " + std::to_string(i) + " of the document.\n";
  struct Case {
    const char* what;
    bool hardLink;
    bool convert;
    const std::string* text;
  };
  const Case cases[] = {
      {"-C through a symbolic link", false, true, &small},
      {"-C through a hard link", true, true, &small},
      {"-C through a symbolic link, in pieces", false, true, &large},
      {"-C through a hard link, in pieces", true, true, &large},
      {"F4 through a symbolic link", false, false, &small},
      {"F4 through a hard link", true, false, &large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::Rig run;
    const std::string text = run.Write("notes.txt", *c.text);
    const std::string doc = run.Host("notes.htm");
    if (c.hardLink) {
      std::filesystem::create_hard_link(text, doc);
    } else {
      std::filesystem::create_symlink("notes.txt", doc);
    }
    if (c.convert) {
      EXPECT_EQ(run.Run({"-C", doc}), 1);
      EXPECT_NE(run.backend.errorLog.find("it is the document itself"), std::string::npos)
          << run.backend.errorLog;
    } else {
      run.backend.PressExtended(62);  // F4
      run.backend.Press('x');         // answers the message
      run.backend.Press(27);
      EXPECT_EQ(run.Run({doc}), 0);
      EXPECT_GE(run.backend.bells, 1);
    }
    EXPECT_TRUE(qvtest::ReadFile(text) == *c.text) << "the document was overwritten";
  }
}

// The text file is made beside the document even where another spelling of
// its directory ("A" beside "a") holds a text of that name that is the
// document under a hard link: that file is not the one the export
// replaces, so the export is neither refused nor written there.
TEST(RenderTextExport, OtherSpellingOfTheDirectoryIsNotTheTarget) {
  qvtest::Rig run;
  std::filesystem::create_directory(run.Host("a"));
  std::filesystem::create_directory(run.Host("A"));
  const std::string page = "<html><body>the export</body></html>\n";
  const std::string doc = run.Write("a/page.htm", page);
  std::filesystem::create_hard_link(doc, run.Host("A/page.txt"));
  EXPECT_EQ(run.Run({"-C", doc}), 0) << run.backend.errorLog;
  EXPECT_NE(qvtest::ReadFile(run.Host("a/page.txt")).find("the export"), std::string::npos);
  EXPECT_EQ(qvtest::ReadFile(run.Host("A/page.txt")), page);
}

// A text file that is a link is replaced as a name: what it leads to is
// never written, and the new file holds the export.
TEST(RenderTextExport, LinkAtTheTextNameIsReplacedNotWrittenThrough) {
  qvtest::Rig run;
  const std::string victim = run.Write("victim", "keep me");
  const std::string doc = run.Write("a.htm", "<html><body>the export</body></html>");
  std::filesystem::create_symlink(victim, run.Host("a.txt"));
  EXPECT_EQ(run.Run({"-C", doc}), 0);
  EXPECT_EQ(qvtest::ReadFile(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(run.Host("a.txt")));
  EXPECT_NE(qvtest::ReadFile(run.Host("a.txt")).find("the export"), std::string::npos);
}

// An export that a signal asks to stop (as SIGTERM does) leaves the old
// text as it was and no new file beside it, and says nothing: the
// program is ending.
TEST(RenderTextExport, EndRequestedLeavesTheOldText) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "in pieces" : "line by line");
    qvtest::Rig run;
    std::string page = "<html><body>\n";
    while (page.size() < (large ? (2u << 20) : 4000u)) page += "<p>a paragraph of the page\n";
    const std::string doc = run.Write("page.htm", page);
    run.Write("page.txt", "the old text");
    qv::RequestEnd(SIGTERM);
    run.Run({"-C", doc});
    qv::ForgetEndRequest();
    EXPECT_EQ(qvtest::ReadFile(run.Host("page.txt")), "the old text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_EQ(run.backend.errorLog, "");
  }
}

// Two directories that share their "~1" alias, each with a page of the same
// name: the one named is converted, whichever comes first in the listing.
TEST(RenderTextExport, ConvertOpensTheNamedFileBehindASharedAlias) {
  qvtest::TempDir dir;
  for (const char* sub : {"project-notes", "project-plans"})
    dir.Write(std::string(sub) + "/page.htm", std::string("<html>from ") + sub);
  for (const char* sub : {"project-plans", "project-notes"}) {
    qvtest::Rig run(dir);
    const std::string doc = dir.Host(std::string(sub) + "/page.htm");
    EXPECT_EQ(run.Run({"-C", doc}), 0);
    const std::string got = qvtest::ReadFile(dir.Host(std::string(sub) + "/page.txt"));
    EXPECT_NE(got.find(std::string("from ") + sub), std::string::npos) << sub << ": " << got;
  }
}

}  // namespace
