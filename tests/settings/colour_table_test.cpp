// The colour table in the program file: read at start, written back whole
// at exit when changed, and the program file never left half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rig.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> SettingsReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SettingsColourTableTest : public ::testing::Test {
 protected:
  // A fresh run of the program in the test's directory: its own machine
  // and viewer.
  std::unique_ptr<qvtest::Rig> Start(const fs::path& programPath,
                                     const std::map<std::string, std::string>& env = {}) {
    auto r = std::make_unique<qvtest::Rig>(tree);
    r->backend.programHostPath = programPath.string();
    r->backend.env = env;
    return r;
  }
  // A program file: some image bytes, then a table.
  std::vector<uint8_t> WriteProgram(size_t imageBytes, const std::array<uint8_t, 256>& table) {
    std::vector<uint8_t> bytes(imageBytes);
    for (size_t i = 0; i < imageBytes; i++) bytes[i] = uint8_t(i * 31 + 7);
    bytes.insert(bytes.end(), table.begin(), table.end());
    std::ofstream(program, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fs::permissions(program, fs::perms(0755));
    return bytes;
  }

  qvtest::TempDir tree;
  const fs::path dir{tree.path()};
  const fs::path program{dir / "quenlow"};
};

TEST_F(SettingsColourTableTest, DeliveredTableIsTheColorPresetWithTwoChanges) {
  auto t = qv::DeliveredColourTable();
  EXPECT_EQ(t[0x00], 0xFE);
  EXPECT_EQ(t[0x37], 0x3F);
  EXPECT_EQ(t[0x11], 0x10);
  EXPECT_EQ(t[0x1F], 0x1F);
  EXPECT_EQ(t[0x4F], 0x4F);
  EXPECT_EQ(t[0xFF], 0xFE);
}

TEST_F(SettingsColourTableTest, TableWrittenAtExitIsReadBackUnchanged) {
  std::vector<uint8_t> original = WriteProgram(5000, qv::DeliveredColourTable());
  std::array<uint8_t, 256> edited{};
  {
    auto r = Start(program);
    r->v.colours.ColourCursor = 99;
    qv::ReadColourTable(r->v);
    EXPECT_EQ(r->v.colours.AttrMap, qv::DeliveredColourTable());
    EXPECT_FALSE(r->v.colours.ColoursChanged);
    EXPECT_EQ(r->v.colours.ColourCursor, 7);
    for (int i = 0; i < 256; i++) r->v.colours.AttrMap[size_t(i)] = uint8_t(255 - i);
    edited = r->v.colours.AttrMap;
    r->v.colours.ColoursChanged = true;
    qv::WriteColourTable(r->v);
  }
  std::vector<uint8_t> now = SettingsReadHostFile(program);
  ASSERT_EQ(now.size(), original.size());
  EXPECT_TRUE(std::equal(now.begin(), now.end() - 256, original.begin()));
  EXPECT_TRUE(std::equal(now.end() - 256, now.end(), edited.begin()));
  // the executable stays executable, and no copy is left beside it
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  auto next = Start(program);
  qv::ReadColourTable(next->v);
  EXPECT_EQ(next->v.colours.AttrMap, edited);
}

TEST_F(SettingsColourTableTest, NothingWrittenWhenUnchanged) {
  std::vector<uint8_t> original = WriteProgram(1000, qv::DeliveredColourTable());
  auto inodeBefore = fs::last_write_time(program);
  auto r = Start(program);
  qv::ReadColourTable(r->v);
  r->v.colours.AttrMap[5] = 0x42;
  qv::WriteColourTable(r->v);
  EXPECT_EQ(SettingsReadHostFile(program), original);
  EXPECT_EQ(fs::last_write_time(program), inodeBefore);
}

TEST_F(SettingsColourTableTest, BytesBehindTheTableAreTheTable) {
  // Whatever the last 256 bytes are is the table, and the write replaces them.
  std::array<uint8_t, 256> trailing{};
  for (int i = 0; i < 256; i++) trailing[size_t(i)] = uint8_t(i ^ 0x5A);
  std::vector<uint8_t> bytes = WriteProgram(300, qv::DeliveredColourTable());
  {
    std::ofstream(program, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(trailing.data()), 256);
  }
  auto r = Start(program);
  qv::ReadColourTable(r->v);
  EXPECT_EQ(r->v.colours.AttrMap, trailing);
  r->v.colours.AttrMap.fill(0x1E);
  r->v.colours.ColoursChanged = true;
  qv::WriteColourTable(r->v);
  std::vector<uint8_t> now = SettingsReadHostFile(program);
  ASSERT_EQ(now.size(), bytes.size() + 256);
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + std::ptrdiff_t(bytes.size()), bytes.begin()));
  for (size_t i = now.size() - 256; i < now.size(); i++) EXPECT_EQ(now[i], 0x1E);
}

TEST_F(SettingsColourTableTest, FailuresLeaveTheProgramFileIntact) {
  std::vector<uint8_t> original = WriteProgram(2000, qv::DeliveredColourTable());
  // A program file whose bits say it is not to be written (by anyone, the
  // superuser included), and no user's settings directory to fall back on.
  fs::permissions(program, fs::perms(0555));
  auto r = Start(program);
  qv::ReadColourTable(r->v);
  r->v.colours.AttrMap.fill(0x70);
  r->v.colours.ColoursChanged = true;
  EXPECT_FALSE(qv::WriteColourTable(r->v));
  EXPECT_EQ(SettingsReadHostFile(program), original);
  EXPECT_EQ(fs::status(program).permissions(), fs::perms(0555));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "nothing but the program file";

  // No program file at all, or one too short to hold a table: nothing
  // is read, nothing is written, nothing is reported.
  auto none = Start(dir / "missing");
  qv::ReadColourTable(none->v);
  EXPECT_EQ(none->v.colours.AttrMap, (std::array<uint8_t, 256>{}));
  none->v.colours.ColoursChanged = true;
  qv::WriteColourTable(none->v);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  std::ofstream(dir / "short", std::ios::binary) << "tiny";
  auto tiny = Start(dir / "short");
  qv::ReadColourTable(tiny->v);
  EXPECT_EQ(tiny->v.colours.AttrMap, (std::array<uint8_t, 256>{}));
  EXPECT_EQ(tiny->v.colours.ColourCursor, 7);
  tiny->v.colours.ColoursChanged = true;
  qv::WriteColourTable(tiny->v);
  EXPECT_EQ(fs::file_size(dir / "short"), 4u);

  auto nopath = Start("");
  qv::ReadColourTable(nopath->v);
  nopath->v.colours.ColoursChanged = true;
  qv::WriteColourTable(nopath->v);
  EXPECT_EQ(nopath->v.colours.AttrMap, (std::array<uint8_t, 256>{}));
}

TEST_F(SettingsColourTableTest, ReadSettingsReadsBothHalves) {
  WriteProgram(400, qv::DeliveredColourTable());
  std::ofstream(dir / "quenlow.ext", std::ios::binary) << "gif:pv !.!\r\n";
  auto r = Start(program);
  qv::ReadSettings(r->v);
  EXPECT_EQ(r->v.ext.ExtCount, 1);
  EXPECT_EQ(r->v.ext.entries[0].extension, "GIF");
  EXPECT_EQ(r->v.colours.AttrMap, qv::DeliveredColourTable());
}

TEST_F(SettingsColourTableTest, EditedInTheViewerAndReadAtTheNextStart) {
  WriteProgram(3000, qv::DeliveredColourTable());
  std::ofstream(dir / "page.txt", std::ios::binary) << "Some text.\r\n";
  {
    auto r = Start(program);
    // F2, then key 1 twice on entry 07h (the cursor's start), Esc twice.
    r->Ext(60);
    r->Type("11");
    r->Key(27);
    r->Key(27);
    EXPECT_EQ(r->Run({(dir / "page.txt").string()}), 0);
  }
  auto next = Start(program);
  qv::Viewer& v = next->v;
  qv::ReadColourTable(v);
  auto expected = qv::DeliveredColourTable();
  expected[0x07] = 0x09;
  EXPECT_EQ(v.colours.AttrMap, expected);
}

// ---- the user's own colour file --------------------------------------------

std::array<uint8_t, 256> NumberedTable(uint8_t seed) {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; i++) t[size_t(i)] = uint8_t(i * 7 + seed);
  return t;
}

// A program file that is not the user's to write (its bits say so, to the
// superuser too): the table goes to the user's colour file, made in a
// directory of mode 0700, and comes back from there at the next start,
// where it also goes from then on.
TEST_F(SettingsColourTableTest, UserFileWhenTheProgramFileCannotBeWritten) {
  const std::vector<uint8_t> original = WriteProgram(2000, qv::DeliveredColourTable());
  fs::permissions(program, fs::perms(0555));
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", (dir / "config").string()}};
  const fs::path colours = dir / "config" / "quenlow" / "colours";
  {
    auto r = Start(program, env);
    qv::ReadColourTable(r->v);
    EXPECT_FALSE(r->v.colours.FromUserFile);
    r->v.colours.AttrMap = NumberedTable(1);
    r->v.colours.ColoursChanged = true;
    EXPECT_TRUE(qv::WriteColourTable(r->v));
  }
  EXPECT_EQ(SettingsReadHostFile(program), original);
  const auto first = NumberedTable(1);
  EXPECT_EQ(SettingsReadHostFile(colours), std::vector<uint8_t>(first.begin(), first.end()));
  EXPECT_EQ(fs::status(colours.parent_path()).permissions() & fs::perms::all, fs::perms(0700));
  EXPECT_EQ(std::distance(fs::directory_iterator(colours.parent_path()), fs::directory_iterator()), 1);

  // The program file writable again: the user's table is still the one
  // read first, so it is the one written.
  fs::permissions(program, fs::perms(0755));
  {
    auto r = Start(program, env);
    qv::ReadColourTable(r->v);
    EXPECT_TRUE(r->v.colours.FromUserFile);
    EXPECT_EQ(r->v.colours.AttrMap, first);
    r->v.colours.AttrMap = NumberedTable(2);
    r->v.colours.ColoursChanged = true;
    EXPECT_TRUE(qv::WriteColourTable(r->v));
  }
  EXPECT_EQ(SettingsReadHostFile(program), original);
  const auto second = NumberedTable(2);
  EXPECT_EQ(SettingsReadHostFile(colours), std::vector<uint8_t>(second.begin(), second.end()));
}

// Where the user's settings directory is, and that only a whole table
// there counts.
TEST_F(SettingsColourTableTest, UserFileIsReadWhenItIsAWholeTable) {
  WriteProgram(500, qv::DeliveredColourTable());
  const auto user = NumberedTable(9);
  const std::string whole(user.begin(), user.end());
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::string at;        // where the file is put, under dir
    std::string contents;  // "" with a directory at the name
    bool read;
  };
  const std::string config = (dir / "config").string();
  const std::string home = (dir / "home").string();
  const Case cases[] = {
      {"a whole table", {{"XDG_CONFIG_HOME", config}}, "config", whole, true},
      {"one byte short", {{"XDG_CONFIG_HOME", config}}, "config", whole.substr(1), false},
      {"one byte more", {{"XDG_CONFIG_HOME", config}}, "config", whole + "x", false},
      {"a directory at its name", {{"XDG_CONFIG_HOME", config}}, "config", "", false},
      {"HOME's .config by default", {{"HOME", home}}, "home/.config", whole, true},
      {"an empty XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", ""}, {"HOME", home}}, "home/.config",
       whole, true},
      {"a relative XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "config"}, {"HOME", home}},
       "home/.config", whole, true},
      {"neither set", {}, "home/.config", whole, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "config");
    fs::remove_all(dir / "home");
    const fs::path file = dir / c.at / "quenlow" / "colours";
    fs::create_directories(file.parent_path());
    if (c.contents.empty())
      fs::create_directories(file);
    else
      std::ofstream(file, std::ios::binary) << c.contents;
    auto r = Start(program, c.env);
    qv::ReadColourTable(r->v);
    EXPECT_EQ(r->v.colours.FromUserFile, c.read);
    EXPECT_EQ(r->v.colours.AttrMap, c.read ? user : qv::DeliveredColourTable());
  }
}

// Neither the program file nor a user's file can be written: the shutdown
// says so on one line of standard error, and the program ends as ever.
TEST_F(SettingsColourTableTest, NeitherWritableIsSaidAtTheShutdown) {
  WriteProgram(3000, qv::DeliveredColourTable());
  fs::permissions(program, fs::perms(0555));
  std::ofstream(dir / "page.txt", std::ios::binary) << "Some text.\r\n";
  auto r = Start(program);
  qvtest::RigBackend* b = &r->backend;
  b->PressExtended(60);  // F2, Esc out of the editor, Esc
  b->Press(27);
  b->Press(27);
  EXPECT_EQ(r->Run({(dir / "page.txt").string()}), 0);
  EXPECT_EQ(std::count(b->errorLog.begin(), b->errorLog.end(), '\n'), 1) << b->errorLog;
  EXPECT_NE(b->errorLog.find("colours were not saved"), std::string::npos) << b->errorLog;
  EXPECT_FALSE(b->takenOver);
}

// What a write-back killed half-way (kill -9) leaves beside the file it
// replaces is removed at the next start, but only when it is one of this
// program's own new files, this user's, a regular file and older than a
// minute: another viewer may be writing its own right now.
TEST_F(SettingsColourTableTest, StaleNewFilesOfAKilledWriteBackAreRemoved) {
  WriteProgram(500, qv::DeliveredColourTable());
  const fs::path config = dir / "config" / "quenlow";
  fs::create_directories(config);
  const auto table = NumberedTable(3);
  std::ofstream(config / "colours", std::ios::binary)
      .write(reinterpret_cast<const char*>(table.data()), 256);
  struct Case {
    std::string name;
    bool old;
    const char* kind;  // "file", "link", "dir", "other user's"
    bool removed;
  };
  const Case cases[] = {
      {".quenlow.qv-AbC123", true, "file", true},
      {".quenlow.qv-Fresh1", false, "file", false},
      {".quenlow.qv-Link12", true, "link", false},
      {".quenlow.qv-Dir123", true, "dir", false},
      {".quenlow.qv-Other1", true, "other user's", false},
      {".quenlow.qv-Longer12", true, "file", false},
      {".quenlo.qv-AbC123", true, "file", false},
      {"quenlow.qv-AbC123", true, "file", false},
      {".colours.qv-Old123", true, "file", true},
  };
  const bool canGiveAway = ::geteuid() == 0;
  for (const Case& c : cases) {
    const fs::path at = (c.name.rfind(".colours", 0) == 0 ? config : dir) / c.name;
    if (std::string(c.kind) == "link") {
      fs::create_symlink(program, at);
    } else if (std::string(c.kind) == "dir") {
      fs::create_directory(at);
    } else {
      std::ofstream(at) << "half";
      if (std::string(c.kind) == "other user's" && canGiveAway) {
        ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
      }
    }
    if (c.old) {
      struct timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
  }
  auto r = Start(program, {{"XDG_CONFIG_HOME", (dir / "config").string()}});
  qv::ReadColourTable(r->v);
  EXPECT_EQ(r->v.colours.AttrMap, table);
  for (const Case& c : cases) {
    if (std::string(c.kind) == "other user's" && !canGiveAway) continue;
    const fs::path at = (c.name.rfind(".colours", 0) == 0 ? config : dir) / c.name;
    EXPECT_EQ(!fs::exists(fs::symlink_status(at)), c.removed) << c.name << " (" << c.kind << ")";
  }
}

// Viewers that end together each write the table their own way: no one
// takes, deletes or renames another's new file, so the program file ends
// whole, with one of the tables and its own mode, and nothing is left
// beside it.
TEST_F(SettingsColourTableTest, WriteBacksAtTheSameTimeNeverMix) {
  const std::vector<uint8_t> original = WriteProgram(200000, qv::DeliveredColourTable());
  fs::permissions(program, fs::perms(0751));
  constexpr int Viewers = 4, Rounds = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < Viewers; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < Rounds; ++round) {
        auto r = Start(program);
        qv::ReadColourTable(r->v);
        r->v.colours.AttrMap = NumberedTable(uint8_t(t));
        r->v.colours.ColoursChanged = true;
        if (!qv::WriteColourTable(r->v)) ++failed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  const std::vector<uint8_t> now = SettingsReadHostFile(program);
  ASSERT_EQ(now.size(), original.size());
  EXPECT_TRUE(std::equal(now.begin(), now.end() - 256, original.begin()));
  bool oneOfThem = false;
  for (int t = 0; t < Viewers; ++t) {
    const auto table = NumberedTable(uint8_t(t));
    oneOfThem = oneOfThem || std::equal(now.end() - 256, now.end(), table.begin());
  }
  EXPECT_TRUE(oneOfThem);
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0751));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
