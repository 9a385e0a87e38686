// How many helpers a layout on several cores starts: never more than the
// cores free beside the program's own, none when only its own is free or
// fewer than the layout gains from, one core spare on a small piece, and as
// few as the user asks with QUENLOW_HELPERS.
#include "render/page_drawing_support.h"
#include "render/piece_helpers.h"

namespace {

TEST(RenderHelpersFor, CoresFreeAndTheUsersLimit) {
  constexpr int64_t Piece = 64 * 1024;
  constexpr int64_t Large = 100 * 1024 * 1024;
  constexpr int64_t Small = 1024 * 1024;
  struct Case {
    unsigned cores;
    const char* asked;  // nullptr: unset
    unsigned least, most;
    int64_t bytes;
    unsigned helpers;
  };
  const std::vector<Case> cases = {
      {1, nullptr, 1, 6, Large, 0},  // pinned to one core, or every other one busy
      {2, nullptr, 1, 6, Large, 1},
      {4, nullptr, 1, 6, Large, 3},
      {15, nullptr, 1, 6, Large, 6},  // no more than the layout takes
      {15, nullptr, 1, 8, Large, 8},
      {15, nullptr, 1, 6, 8 * Piece, 2},  // one per four pieces
      {15, nullptr, 1, 6, Piece, 1},
      {15, "0", 1, 6, Large, 0},
      {15, "off", 1, 6, Large, 0},
      {15, "OFF", 1, 6, Large, 0},
      {15, "2", 1, 6, Large, 2},
      {15, "99", 1, 6, Large, 6},  // a limit, never more than the machine has
      {3, "5", 1, 6, Large, 2},
      {15, "00000000000000000000007", 1, 8, Large, 7},
      {15, "", 1, 6, Large, 6},  // empty or unknown: left to the machine
      {15, "auto", 1, 6, Large, 6},
      {15, "-1", 1, 6, Large, 6},
      {1, "4", 1, 6, Large, 0},
      // On a small piece helpers that would take every free core leave one.
      {2, nullptr, 1, 6, Small, 0},
      {3, nullptr, 1, 6, Small, 1},
      {5, nullptr, 1, 6, Small, 3},
      {15, nullptr, 1, 6, Small, 4},  // cores to spare already
      {3, "5", 1, 6, Small, 1},
      {15, "2", 1, 6, Small, 2},
      {2, nullptr, 1, 6, 8 << 20, 1},  // from 8 MB every free core
      {2, nullptr, 1, 6, (8 << 20) - 1, 0},
      // The export gains from two helpers or more, not from one.
      {2, nullptr, 2, 6, Large, 0},
      {3, nullptr, 2, 6, Large, 2},
      {15, "1", 2, 6, Large, 0},
      {15, nullptr, 2, 6, Large, 6},
      {15, nullptr, 2, 6, Piece, 0},
  };
  for (const Case& c : cases) {
    RenderRig rig;
    rig.backend.coresFree = c.cores;
    if (c.asked != nullptr) rig.backend.env["QUENLOW_HELPERS"] = c.asked;
    EXPECT_EQ(qv::HelpersFor(rig.v, c.least, c.most, c.bytes, Piece), c.helpers)
        << c.cores << " cores, QUENLOW_HELPERS=" << (c.asked ? c.asked : "(unset)") << ", "
        << c.least << " to " << c.most << ", " << c.bytes << " bytes";
  }
}

// The full pass starts no helper when none is to be had, and then lays the
// document out alone, to the same lines.
TEST(RenderHelpersFor, NoHelperNoPieces) {
  std::string doc = "<html><title>T</title><body>";
  while (doc.size() < 300000) doc += "<p>Some words <b>bold</b> &amp; more words to fill lines.\n";
  struct Case {
    unsigned cores;
    const char* asked;
    bool helpers;
  };
  std::string table;
  for (const Case& c :
       std::vector<Case>{{1, nullptr, false}, {8, "0", false}, {8, nullptr, true}}) {
    RenderRig rig;
    rig.backend.coresFree = c.cores;
    if (c.asked != nullptr) rig.backend.env["QUENLOW_HELPERS"] = c.asked;
    rig.v.exporting.LeastForPieces = 0;
    rig.v.exporting.PassPieceBytes = 4096;
    rig.Open(rig.Write("doc.htm", doc));
    qv::DrawPage(rig.v, 0);
    rig.v.screen.ScreenOutput = false;
    qv::RunFullPass(rig.v, int32_t(rig.v.geometry.ViewRows) - 2);
    EXPECT_EQ(rig.v.exporting.HelpersStarted > 0, c.helpers) << c.cores;
    const std::string got(reinterpret_cast<const char*>(qv::LineEntryAt(rig.v, -1)),
                          6 * size_t(qv::MaxLines + 2));
    if (table.empty()) table = got;
    EXPECT_TRUE(got == table) << c.cores;
  }
}

}  // namespace
