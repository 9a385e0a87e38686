// The colour table in the program file: read at start, written back whole
// at exit when changed, and the program file never left half written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/test_backend.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> SettingsReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SettingsColourTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() /
          ("qvcolour_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(rd()));
    fs::create_directories(dir);
    program = dir / "quenlow";
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // A fresh run of the program: its own machine and viewer.
  struct Run {
    std::unique_ptr<qv::Machine> pc;
    std::unique_ptr<qv::Viewer> v;
  };
  Run Start(const fs::path& programPath) {
    auto tb = std::make_unique<qv::TestBackend>();
    tb->programHostPath = programPath.string();
    Run r;
    r.pc = std::make_unique<qv::Machine>(std::move(tb));
    r.v = std::make_unique<qv::Viewer>(*r.pc);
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

  fs::path dir, program;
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
    Run r = Start(program);
    r.v->colours.ColourCursor = 99;
    qv::ReadColourTable(*r.v);
    EXPECT_EQ(r.v->colours.AttrMap, qv::DeliveredColourTable());
    EXPECT_FALSE(r.v->colours.ColoursChanged);
    EXPECT_EQ(r.v->colours.ColourCursor, 7);
    for (int i = 0; i < 256; i++) r.v->colours.AttrMap[size_t(i)] = uint8_t(255 - i);
    edited = r.v->colours.AttrMap;
    r.v->colours.ColoursChanged = true;
    qv::WriteColourTable(*r.v);
  }
  std::vector<uint8_t> now = SettingsReadHostFile(program);
  ASSERT_EQ(now.size(), original.size());
  EXPECT_TRUE(std::equal(now.begin(), now.end() - 256, original.begin()));
  EXPECT_TRUE(std::equal(now.end() - 256, now.end(), edited.begin()));
  // the executable stays executable, and no copy is left beside it
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  Run next = Start(program);
  qv::ReadColourTable(*next.v);
  EXPECT_EQ(next.v->colours.AttrMap, edited);
}

TEST_F(SettingsColourTableTest, NothingWrittenWhenUnchanged) {
  std::vector<uint8_t> original = WriteProgram(1000, qv::DeliveredColourTable());
  auto inodeBefore = fs::last_write_time(program);
  Run r = Start(program);
  qv::ReadColourTable(*r.v);
  r.v->colours.AttrMap[5] = 0x42;
  qv::WriteColourTable(*r.v);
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
  Run r = Start(program);
  qv::ReadColourTable(*r.v);
  EXPECT_EQ(r.v->colours.AttrMap, trailing);
  r.v->colours.AttrMap.fill(0x1E);
  r.v->colours.ColoursChanged = true;
  qv::WriteColourTable(*r.v);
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
  Run r = Start(program);
  qv::ReadColourTable(*r.v);
  r.v->colours.AttrMap.fill(0x70);
  r.v->colours.ColoursChanged = true;
  EXPECT_FALSE(qv::WriteColourTable(*r.v));
  EXPECT_EQ(SettingsReadHostFile(program), original);
  EXPECT_EQ(fs::status(program).permissions(), fs::perms(0555));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "nothing but the program file";

  // No program file at all, or one too short to hold a table: nothing
  // is read, nothing is written, nothing is reported.
  Run none = Start(dir / "missing");
  qv::ReadColourTable(*none.v);
  EXPECT_EQ(none.v->colours.AttrMap, (std::array<uint8_t, 256>{}));
  none.v->colours.ColoursChanged = true;
  qv::WriteColourTable(*none.v);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  std::ofstream(dir / "short", std::ios::binary) << "tiny";
  Run tiny = Start(dir / "short");
  qv::ReadColourTable(*tiny.v);
  EXPECT_EQ(tiny.v->colours.AttrMap, (std::array<uint8_t, 256>{}));
  EXPECT_EQ(tiny.v->colours.ColourCursor, 7);
  tiny.v->colours.ColoursChanged = true;
  qv::WriteColourTable(*tiny.v);
  EXPECT_EQ(fs::file_size(dir / "short"), 4u);

  Run nopath = Start("");
  qv::ReadColourTable(*nopath.v);
  nopath.v->colours.ColoursChanged = true;
  qv::WriteColourTable(*nopath.v);
  EXPECT_EQ(nopath.v->colours.AttrMap, (std::array<uint8_t, 256>{}));
}

TEST_F(SettingsColourTableTest, ReadSettingsReadsBothHalves) {
  WriteProgram(400, qv::DeliveredColourTable());
  std::ofstream(dir / "quenlow.ext", std::ios::binary) << "gif:pv !.!\r\n";
  Run r = Start(program);
  qv::ReadSettings(*r.v);
  EXPECT_EQ(r.v->ext.ExtCount, 1);
  EXPECT_EQ(r.v->ext.entries[0].extension, "GIF");
  EXPECT_EQ(r.v->colours.AttrMap, qv::DeliveredColourTable());
}

TEST_F(SettingsColourTableTest, EditedInTheViewerAndReadAtTheNextStart) {
  WriteProgram(3000, qv::DeliveredColourTable());
  std::ofstream(dir / "page.txt", std::ios::binary) << "Some text.\r\n";
  {
    auto tb = std::make_unique<qv::TestBackend>();
    tb->programHostPath = program.string();
    auto* b = tb.get();
    qv::Machine pc(std::move(tb));
    qv::Viewer v(pc);
    // F2, then key 1 twice on entry 07h (the cursor's start), Esc twice.
    b->PressExtended(60);
    b->Type("11");
    b->Press(27);
    b->Press(27);
    EXPECT_EQ(qv::RunViewer(v, {(dir / "page.txt").string()}), 0);
  }
  auto tb = std::make_unique<qv::TestBackend>();
  tb->programHostPath = program.string();
  qv::Machine pc(std::move(tb));
  qv::Viewer v(pc);
  qv::ReadColourTable(v);
  auto expected = qv::DeliveredColourTable();
  expected[0x07] = 0x09;
  EXPECT_EQ(v.colours.AttrMap, expected);
}

}  // namespace
