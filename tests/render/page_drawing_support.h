// The rendering tests on the rig: a viewer with screen, cache and line
// table set up as at start-up, every byte shown as itself, and
// AttrMap[i] = i so that an attribute names its index.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rig.h"

namespace {

class RenderRig : public qvtest::Rig {
 public:
  explicit RenderRig(int rows = 25, int cols = 80) : Rig({.rows = rows, .cols = cols}) {
    SetUp();
  }
  // In the directory of another run, for a reference laid out beside it.
  RenderRig(const qvtest::TempDir& tree, int rows, int cols)
      : Rig(tree, {.rows = rows, .cols = cols}) {
    SetUp();
  }

 private:
  void SetUp() {
    SetUpScreen();
    for (int i = 0; i < 256; ++i) v.colours.AttrMap[size_t(i)] = uint8_t(i);
    SetUpCache();
    SetUpLineTable();
    qv::ResetLineTable(v);
    for (int b = 0; b < 256; ++b) v.encoding.DisplayMap[size_t(b)] = uint8_t(b);
  }
};

}  // namespace
