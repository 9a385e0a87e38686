// The line layout tests on the rig: a viewer with a block cache, a line
// table and a cell writer that records what one LayoutLine call drew, and
// a document given as a string laid out line by line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig.h"

namespace {

struct LayoutCell {
  uint16_t col, row;
  uint8_t ch, style;
};

// The cells one LayoutLine call drew.
std::vector<LayoutCell>* layoutRecording = nullptr;

void RecordLayoutCell(qv::Viewer&, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) {
  if (layoutRecording != nullptr) layoutRecording->push_back({col, row, ch, style});
}

struct LaidLine {
  std::string text;
  std::string styles;
  bool columnsInOrder = true;  // columns 1, 2, 3, ... on the expected row
};

enum class LayoutMap { Identity, Opened };

class LayoutHarness : public qvtest::Rig {
 public:
  explicit LayoutHarness(int rows = 25) : Rig({.rows = rows}) {
    SetUpCache();
    SetUpLineTable();
    v.screen.CellWriter = {RecordLayoutCell, nullptr};
  }
  ~LayoutHarness() { layoutRecording = nullptr; }

  // Opens the document as the viewer does (DocEnd is the size cut by the
  // piece, the line table is reset), shown byte for byte or through the
  // display map the opening sets up.
  void Open(const std::string& bytes, LayoutMap map = LayoutMap::Identity) {
    Rig::Open(Write("doc" + std::to_string(++files) + ".htm", bytes),
              map == LayoutMap::Identity ? qvtest::ShownAs::Itself : qvtest::ShownAs::Detected);
    v.layout.FrameMode = false;
    v.layout.LinkCount = 0;
    v.lines.TopLine = 0;
  }

  // Lays out line n on view row `row` and gives what was drawn.
  LaidLine Line(int n, int row = 0) {
    std::vector<LayoutCell> cells;
    layoutRecording = &cells;
    qv::LayoutLine(v, int16_t(row), int16_t(n));
    layoutRecording = nullptr;
    LaidLine out;
    for (size_t i = 0; i < cells.size(); ++i) {
      out.text.push_back(char(cells[i].ch));
      out.styles.push_back(char(cells[i].style));
      if (cells[i].col != i + 1 || cells[i].row != row + 2) out.columnsInOrder = false;
    }
    return out;
  }

  // Lays out lines 0, 1, 2, ... as the export does, until a slot holds no
  // line. A scan that never ends fails instead of hanging.
  std::vector<LaidLine> All(int limit = 20000) {
    std::vector<LaidLine> lines;
    for (int n = 0; n < qv::MaxLines; ++n) {
      lines.push_back(Line(n, 0));
      EXPECT_TRUE(lines.back().columnsInOrder) << "line " << n;
      if (!qv::HasLine(v, n + 1)) break;
      if (int(lines.size()) >= limit) {
        ADD_FAILURE() << "more than " << limit << " lines";
        break;
      }
    }
    return lines;
  }

  std::vector<std::string> Texts(const std::string& doc, LayoutMap map = LayoutMap::Identity) {
    Open(doc, map);
    std::vector<std::string> out;
    for (const LaidLine& l : All()) out.push_back(l.text);
    return out;
  }

  // A full pass from line 0 on, TopLine as its counter: the table's own
  // sliding in slot 9999, without the window that the program's pass
  // (RunFullPass) makes over a longer piece.
  void FullPass() {
    int32_t& n = v.lines.TopLine;
    n = 0;
    do {
      qv::LayoutLine(v, 1, int16_t(n));
      ++n;
    } while (qv::HasLine(v, n) && n < qv::MaxLines);
    v.lines.LineCount = n >= qv::MaxLines ? int32_t(qv::MaxLines - 1) : n;
    qv::SetLineStart(v, n < qv::MaxLines ? n : qv::MaxLines, qv::NoLine);
  }

 private:
  int files = 0;
};

inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace
