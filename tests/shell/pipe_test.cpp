// Standard output that is no terminal: the laid-out document goes there in
// UTF-8 with LF line ends, the banner to standard error, no key is read and
// the terminal is not taken over; what goes wrong is said on standard error.
#include <gtest/gtest.h>

#include <filesystem>

#include "rig.h"

namespace {


const std::string kPage =
    "<html><title>Pipe</title><body><h1>Heading</h1><p>\x8F\xE0\xA8\xA2\xA5\xE2 &amp; "
    "more<ul><li>one</ul></body></html>";
const std::string kPageText = std::string(37, ' ') + "Pipe" + std::string(39, ' ') +
                              "\n\n\n\nHeading\n\n\nПривет & more\n        ♦ one";
const std::string kBanner =
    "Quenlow Viewer v0.46  10.07.2003\n"
    " Params: -B<begin pos.> -L<piece len.> -C (convert) -Q (quoted) -F (largefont)\n"
    " Bonus: auto view Russian texts on 866 codepage, .EXT file, ability for network\n";

TEST(ShellPipe, TheDocumentGoesToStandardOutput) {
  qvtest::Rig f(qvtest::WholeProgram);
  const std::string doc = f.Write("page.htm", kPage);
  f.backend.outputIsTerminal = false;
  f.backend.Press(27);  // never read
  EXPECT_EQ(f.Run({doc}), 0);
  EXPECT_EQ(f.backend.outputLog, kPageText);
  EXPECT_EQ(f.backend.errorLog, kBanner);
  EXPECT_EQ(f.backend.consoleLog, "");
  EXPECT_EQ(f.backend.keys.size(), 1u);
  EXPECT_EQ(f.backend.takeOvers, 0);
  EXPECT_EQ(f.backend.refreshes, 0);
  EXPECT_FALSE(std::filesystem::exists(f.dir + "/page.txt"));
}

// The same text as -U -C writes into the file, also where the piece is
// laid out on several cores, and whatever -U, -F and -S say.
TEST(ShellPipe, SameTextAsTheUtf8Export) {
  std::string big = "<html><title>Big</title><body>";
  for (int i = 0; big.size() < 700 * 1024; ++i)
    big += "<p>Paragraph " + std::to_string(i) + " \xA2\xE1\xF1 <b>bold</b> &amp; <li>item<hr>\n";
  for (const std::string& page : {kPage, big}) {
    qvtest::Rig c(qvtest::WholeProgram);
    const std::string doc = c.Write("page.htm", page);
    EXPECT_EQ(c.Run({"-U", "-C", doc}), 0);
    const std::string file = qvtest::ReadFile(c.dir + "/page.txt");
    ASSERT_FALSE(file.empty());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-U"}, {"-F", "-S3"}}) {
      qvtest::Rig p(qvtest::WholeProgram);
      std::vector<std::string> args = options;
      args.push_back(p.Write("page.htm", page));
      p.backend.outputIsTerminal = false;
      EXPECT_EQ(p.Run(args), 0);
      EXPECT_TRUE(p.backend.outputLog == file) << options.size() << " " << page.size();
    }
  }
}

// -C keeps its file and its console line; an empty command line only the
// banner, on standard error.
TEST(ShellPipe, ConvertModeAndNoFileArgument) {
  {
    qvtest::Rig f(qvtest::WholeProgram);
    const std::string doc = f.Write("page.htm", kPage);
    f.backend.outputIsTerminal = false;
    EXPECT_EQ(f.Run({"-C", doc}), 0);
    EXPECT_EQ(f.backend.outputLog, "");
    EXPECT_EQ(f.backend.consoleLog.rfind("KVT QUENLOW v0.46. Converting ", 0), 0u);
    EXPECT_EQ(qvtest::ReadFile(f.dir + "/page.txt").find("\r\n"), 80u);
  }
  {
    qvtest::Rig f(qvtest::WholeProgram);
    f.backend.outputIsTerminal = false;
    EXPECT_EQ(f.Run({}), 0);
    EXPECT_EQ(f.backend.errorLog, kBanner);
    EXPECT_EQ(f.backend.outputLog, "");
  }
}

struct FailureCase {
  const char* what;
  bool missing;         // the document does not exist
  size_t room;          // bytes standard output takes before it fails
  int32_t error;        // how it fails
  int exitCode;
  const char* message;  // on standard error after the banner
};

TEST(ShellPipe, FailuresAreReportedAndAReaderLeavingIsNot) {
  const FailureCase cases[] = {
      {"missing document", true, SIZE_MAX, -qv::DosErrWriteFault, 1, "quenlow: Cannot access file "},
      {"disk full", false, 10, -qv::DosErrDiskFull, 1, "quenlow: Cannot write standard output\n"},
      {"write fault at once", false, 0, -qv::DosErrWriteFault, 1,
       "quenlow: Cannot write standard output\n"},
      {"reader gone", false, 10, -qv::DosErrBrokenPipe, 0, ""},
  };
  for (const FailureCase& c : cases) {
    qvtest::Rig f(qvtest::WholeProgram);
    const std::string doc = c.missing ? f.dir + "/nosuch.htm" : f.Write("page.htm", kPage);
    f.backend.outputIsTerminal = false;
    f.backend.outputRoom = c.room;
    f.backend.outputError = c.error;
    EXPECT_EQ(f.Run({doc}), c.exitCode) << c.what;
    ASSERT_EQ(f.backend.errorLog.rfind(kBanner, 0), 0u) << c.what;
    const std::string said = f.backend.errorLog.substr(kBanner.size());
    EXPECT_EQ(said.rfind(c.message, 0), 0u) << c.what << ": " << said;
    if (c.missing) {
      EXPECT_NE(said.find("NOSUCH.HTM"), std::string::npos) << said;
      EXPECT_EQ(f.backend.outputLog, "");
    } else {
      EXPECT_EQ(f.backend.outputLog, kPageText.substr(0, c.room)) << c.what;
    }
    EXPECT_EQ(f.backend.takeOvers, 0) << c.what;
  }
}

}  // namespace
