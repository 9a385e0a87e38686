// The one switch that runs the layout, pass and export suites with helpers:
// ctest runs them twice, the second time (as helpers.<test>) with
// QV_TEST_HELPERS=1, and every rig's viewer then lays out a pass or a
// convert of more than a few hundred bytes with helpers on the other cores,
// in small pieces, waiting for each piece so that which lines come from
// helpers does not depend on the timing. Limits a test sets itself after
// the rig is made stay as it sets them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/viewer.h"
#include "platform/test_backend.h"

namespace qvtest {

inline bool HelpersSwitchedOn() {
  const char* on = std::getenv("QV_TEST_HELPERS");
  return on != nullptr && on[0] == '1';
}

inline void ApplyHelperSwitch(qv::Viewer& v, qv::TestBackend& backend) {
  if (!HelpersSwitchedOn()) return;
  // As many helpers as the pieces take, however busy the machine that runs
  // the tests is.
  backend.coresFree = 16;
  v.exporting.LeastForPieces = 0;
  v.exporting.PieceBytes = 700;
  v.exporting.PassPieceBytes = 700;
  v.exporting.WaitForPieces = true;
}

// At the end of a rig: under the switch no helper may have failed (its
// pieces would have been laid out by the program, and nobody would know).
inline void CheckHelpers(const qv::Viewer& v) {
  if (HelpersSwitchedOn()) {
    EXPECT_EQ(v.exporting.HelperFailures, 0u);
  }
}

}  // namespace qvtest
