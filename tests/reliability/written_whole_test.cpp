// What the built program leaves behind when it is cut short from outside:
// killed at random moments during a large export, held to a file size
// limit, ended by a signal while its listing page exists or during a long
// full pass, and writing its colours where the program file is not its to
// write. The old file or the new one is there, whole, every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "program_process.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Eventually;
using qvtest::Process;
using qvtest::ProcessRun;

class WrittenWhole : public ::testing::Test {
 public:
  void SetUp() override { fs::create_directories(dir / "work"); }
  // The entries of a directory, sorted.
  static std::vector<std::string> Entries(const fs::path& d) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A copy of the built program with its files beside it, in dir/sub.
  fs::path CopyProgram(const std::string& sub) {
    return qvtest::CopyBuiltProgram((dir / sub).string());
  }

  qvtest::TempDir tree;
  const fs::path dir{tree.path()};
};

// A 100 MB page of paragraphs, laid out on every core by -C.
std::string BigPage() {
  std::string page = "<html><head><title>Big page</title></head><body>\n";
  page.reserve(100u << 20);
  for (int i = 0; page.size() < (100u << 20); ++i)
    page += "<p>Paragraph " + std::to_string(i) +
            " with <b>bold words</b> &amp; a <a href=\"#x\">link</a> to fill the line.\n";
  return page + "</body></html>\n";
}

TEST_F(WrittenWhole, ConvertKilledAtRandomMomentsLeavesTheOldTextOrTheNew) {
  const fs::path doc = dir / "work" / "big.htm";
  const fs::path txt = dir / "work" / "big.txt";
  qvtest::WriteFile(doc, BigPage());
  ProcessRun run;
  run.args = {"-C", "big.htm"};
  run.cwd = (dir / "work").string();
  run.terminal = false;

  // The new text, and how long writing it takes.
  const auto started = std::chrono::steady_clock::now();
  {
    Process p(dir / "err");
    ASSERT_TRUE(p.Start(run));
    p.CloseInput();
    ASSERT_TRUE(p.WaitForEnd(std::chrono::minutes(3)));
    ASSERT_EQ(p.ExitCode(), 0) << p.ErrorOutput();
  }
  const auto whole = std::chrono::steady_clock::now() - started;
  const std::string fresh = qvtest::ReadFile(txt);
  ASSERT_GT(fresh.size(), 10u << 20);
  // The old text differs from the new from its first byte on: a new head
  // on an old tail, or a new text cut short, is neither.
  std::string old;
  while (old.size() < (1u << 20)) old += "An old line of an earlier export.\r\n";

  // Five runs at a time, each in a directory of its own (the page a hard
  // link of the one above), ten kills each: every signal in every one.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL};
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(whole) * 6 / 5;
  constexpr int Workers = 5, Rounds = 10;
  std::vector<std::vector<std::string>> faults(Workers);
  std::atomic<int> oldKept{0}, newWritten{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < Workers; ++w) {
    const fs::path work = dir / ("work" + std::to_string(w));
    fs::create_directories(work);
    fs::create_hard_link(doc, work / "big.htm");
    workers.emplace_back([&, w, work] {
      std::mt19937 random(seed + unsigned(w));
      ProcessRun mine = run;
      mine.cwd = work.string();
      const fs::path text = work / "big.txt";
      for (int round = 0; round < Rounds; ++round) {
        const int sig = signals[(w + round) % 5];
        const auto moment = std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(0, longest.count())(random));
        const std::string at = "run " + std::to_string(w) + "." + std::to_string(round) +
                               ", signal " + std::to_string(sig) + " after " +
                               std::to_string(moment.count()) + " us: ";
        qvtest::WriteFile(text, old);
        Process p(work / "err");
        if (!p.Start(mine)) {
          faults[w].push_back(at + "did not start");
          return;
        }
        p.CloseInput();
        // The moment of the kill is the test's input, not a wait for anything.
        std::this_thread::sleep_for(moment);
        p.Signal(sig);
        if (!p.WaitForEnd(std::chrono::minutes(3))) {
          faults[w].push_back(at + "did not end");
          return;
        }
        if (p.EndingSignal() == 0 && p.ExitCode() != 0)
          faults[w].push_back(at + "exit code " + std::to_string(p.ExitCode()) + ": " +
                              p.ErrorOutput());
        const std::string got = qvtest::ReadFile(text);
        if (got == fresh) {
          ++newWritten;
        } else if (got == old) {
          ++oldKept;
          if (p.EndingSignal() == 0) faults[w].push_back(at + "ended by itself, the old text left");
        } else {
          faults[w].push_back(at + "neither text: " + std::to_string(got.size()) + " bytes (old " +
                              std::to_string(old.size()) + ", new " + std::to_string(fresh.size()) +
                              "), starting \"" + got.substr(0, 40) + "\"");
        }
        // Only a kill -9 can leave its new file behind; nothing else does.
        for (const std::string& name : Entries(work)) {
          if (name == "big.htm" || name == "big.txt" || name == "err") continue;
          if (sig == SIGKILL && name.rfind(".big.txt.qv-", 0) == 0)
            fs::remove(work / name);
          else
            faults[w].push_back(at + "left " + name);
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();
  for (const auto& list : faults)
    for (const std::string& fault : list) ADD_FAILURE() << fault;
  RecordProperty("old_kept", oldKept.load());
  RecordProperty("new_written", newWritten.load());
}

// A file size limit makes writes fail instead of killing the program: the
// export reports it and leaves the old text, and the colours go where
// they fit, with the program file as it was.
TEST_F(WrittenWhole, FileSizeLimitIsAnOrdinaryFailure) {
  const fs::path program = CopyProgram("prog");
  const std::string image = qvtest::ReadFile(program);
  qvtest::WriteFile(dir / "work" / "page.htm", BigPage().substr(0, 3u << 20));
  qvtest::WriteFile(dir / "work" / "page.txt", "the old text");
  ProcessRun run;
  run.program = program.string();
  run.cwd = (dir / "work").string();
  run.fileSizeLimit = 1u << 20;
  run.env = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "HOME=" + dir.string()};
  {
    run.args = {"-C", "page.htm"};
    run.terminal = false;
    Process p(dir / "err");
    ASSERT_TRUE(p.Start(run));
    p.CloseInput();
    ASSERT_TRUE(p.WaitForEnd());
    EXPECT_EQ(p.EndingSignal(), 0) << "killed by the file size limit";
    EXPECT_EQ(p.ExitCode(), 1);
    EXPECT_NE(p.ErrorOutput().find("Cannot write file"), std::string::npos) << p.ErrorOutput();
    EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(dir / "work" / "page.txt"), "the old text"));
    EXPECT_EQ(Entries(dir / "work"), (std::vector<std::string>{"page.htm", "page.txt"}));
  }
  {
    // F2, the Mono preset, Esc, Esc: the copy of the program file is
    // larger than the limit.
    run.args = {"page.txt"};
    run.terminal = true;
    Process p(dir / "err");
    ASSERT_TRUE(p.Start(run));
    p.Keys(std::string(qvtest::KeyF2) + qvtest::KeyF2 + qvtest::KeyEscEsc);
    p.CloseInput();
    ASSERT_TRUE(p.WaitForEnd());
    EXPECT_EQ(p.EndingSignal(), 0) << "killed by the file size limit";
    EXPECT_EQ(p.ExitCode(), 0) << p.ErrorOutput();
    EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(program), image));
    EXPECT_EQ(Entries(dir / "prog"), (std::vector<std::string>{"quenlow", "quenlow.ext", "quenlow.htm"}));
    std::array<uint8_t, 256> mono{};
    qv::MonoPreset(mono);
    EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(dir / "config" / "quenlow" / "colours"),
                                    std::string(mono.begin(), mono.end())));
  }
}

// The listing page does not outlive the program, whichever signal ends it.
TEST_F(WrittenWhole, ListingPageGoesWithTheProgramOnEverySignal) {
  qvtest::WriteFile(dir / "work" / "page.htm", "<html><title>Page</title><body>text</body></html>");
  fs::create_directories(dir / "temp");
  const fs::path listing =
      dir / "temp" / ("quenlow-" + std::to_string(::geteuid())) / "qnl_tmp.htm";
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    ProcessRun run;
    run.args = {"page.htm"};
    run.cwd = (dir / "work").string();
    run.env = {"TEMP=" + (dir / "temp").string()};
    // A page left by an earlier round must not stand for this one's.
    fs::remove(listing);
    Process p(dir / "err");
    ASSERT_TRUE(p.Start(run));
    p.Keys(qvtest::KeyF5);
    ASSERT_TRUE(Eventually([&] { return fs::exists(listing); }));
    p.Signal(sig);
    ASSERT_TRUE(p.WaitForEnd());
    EXPECT_EQ(p.EndingSignal(), sig);
    EXPECT_FALSE(fs::exists(listing));
  }
}

// A hang-up in the middle of a long full pass ends the program through its
// shutdown at once, not after the pass.
TEST_F(WrittenWhole, HangupDuringALongFullPassEndsTheProgram) {
  const fs::path doc = dir / "work" / "huge.txt";
  qvtest::WriteFile(doc, "The first line of a huge text\nsecond line\n");
  std::error_code ec;
  fs::resize_file(doc, uintmax_t(1) << 31, ec);
  const fs::space_info room = fs::space(dir, ec);
  if (ec || room.available < (uintmax_t(1) << 20)) GTEST_SKIP() << "no room for a sparse file";
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    ProcessRun run;
    run.args = {"huge.txt"};
    run.cwd = (dir / "work").string();
    Process p(dir / "err");
    ASSERT_TRUE(p.Start(run));
    // The pass is under way once the program has read a good stretch.
    const std::string io = "/proc/" + std::to_string(p.pid()) + "/io";
    ASSERT_TRUE(Eventually([&] {
      std::ifstream in(io);
      std::string key;
      uint64_t value = 0;
      while (in >> key >> value)
        if (key == "rchar:") return value > (64u << 20);
      return false;
    }));
    p.Signal(sig);
    // The whole pass over 2 GB takes many seconds; the end comes within
    // moments of the signal.
    EXPECT_TRUE(p.WaitForEnd(std::chrono::seconds(5))) << "still running after the signal";
    ASSERT_TRUE(p.WaitForEnd());
    EXPECT_EQ(p.EndingSignal(), sig);
  }
}

// A program file that is not the user's to write: the colours changed with
// F2 go to the user's own colour file, and the next start reads them from
// there.
void ExpectColoursFromTheUsersFile(WrittenWhole& t, bool asOtherUser) {
  const std::string sub = asOtherUser ? "shared" : "ro";
  const fs::path program = t.CopyProgram(sub);
  if (!asOtherUser) fs::permissions(program, fs::perms(0555));
  const std::string image = qvtest::ReadFile(program);
  const fs::path home = t.dir / (sub + "-home");
  fs::create_directories(home);
  qvtest::WriteFile(home / "page.htm", "<html><title>Page</title><body>text</body></html>");
  if (asOtherUser) {
    ASSERT_EQ(::chown(home.c_str(), qvtest::OtherUser, qvtest::OtherUser), 0);
    ASSERT_EQ(::chown((home / "page.htm").c_str(), qvtest::OtherUser, qvtest::OtherUser), 0);
  }
  ProcessRun run;
  run.program = program.string();
  run.args = {"page.htm"};
  run.cwd = home.string();
  run.asOtherUser = asOtherUser;
  run.env = {"HOME=" + home.string(), "XDG_CONFIG_HOME="};
  const fs::path colours = home / ".config" / "quenlow" / "colours";
  std::array<uint8_t, 256> mono{};
  qv::MonoPreset(mono);
  const std::string monoTable(mono.begin(), mono.end());
  {
    // F2, the Mono preset, Esc, Esc.
    Process p(t.dir / "err");
    ASSERT_TRUE(p.Start(run));
    p.Keys(std::string(qvtest::KeyF2) + qvtest::KeyF2 + qvtest::KeyEscEsc);
    ASSERT_TRUE(p.WaitForEnd());
    EXPECT_EQ(p.ExitCode(), 0) << p.ErrorOutput();
    EXPECT_EQ(p.ErrorOutput(), "");
  }
  EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(program), image));
  EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(colours), monoTable));
  struct stat st;
  ASSERT_EQ(::stat(colours.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  {
    // F2 and Esc at once: the table read at start is written back as it
    // is, so the file keeps the Mono table only if that was what the
    // program started with.
    Process p(t.dir / "err");
    ASSERT_TRUE(p.Start(run));
    p.Keys(std::string(qvtest::KeyF2) + qvtest::KeyEscEsc);
    ASSERT_TRUE(p.WaitForEnd());
    EXPECT_EQ(p.ExitCode(), 0) << p.ErrorOutput();
  }
  EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(colours), monoTable));
  EXPECT_TRUE(qvtest::SameBytes(qvtest::ReadFile(program), image));
}

TEST_F(WrittenWhole, ColoursOfAWriteProtectedProgramComeBackFromTheUsersFile) {
  ExpectColoursFromTheUsersFile(*this, false);
}

// As another user, in a directory that user cannot write.
TEST_F(WrittenWhole, ColoursOfAnotherUsersProgramComeBackFromTheUsersFile) {
  if (!qvtest::CanChangeUser()) GTEST_SKIP() << "needs to run the program as another user";
  ExpectColoursFromTheUsersFile(*this, true);
}

}  // namespace
