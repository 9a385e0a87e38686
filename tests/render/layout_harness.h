// A small harness for the line layout tests: a viewer on the test backend
// with a block cache, a line table and a recording cell writer, and a way
// to lay out a whole document given as a string.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_backend.h"
#include "render/helper_switch.h"
#include "render/render.h"
#include "core/viewer.h"
#include "store/store.h"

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

class LayoutHarness {
 public:
  explicit LayoutHarness(int rows = 25) {
    auto tb = std::make_unique<qv::TestBackend>(rows);
    backend = tb.get();
    pc = std::make_unique<qv::Machine>(std::move(tb));
    v = std::make_unique<qv::Viewer>(*pc);
    ApplyHelperSwitch(*v);
    qv::SetUpCache(*v, 4);
    EXPECT_TRUE(qv::AllocDosBlock(*pc, v->lines.block, qv::LineTableBytes));
    qv::AttachLineTable(*v);
    v->screen.CellWriter = {RecordLayoutCell, nullptr};
    static int serial = 0;
    dir = std::filesystem::temp_directory_path() /
          ("qvlayout_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(dir);
  }
  ~LayoutHarness() {
    CheckHelpers(*v);
    if (v->doc.DocHandle >= 0) qv::CloseDocument(*v, v->doc.DocHandle);
    layoutRecording = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  LayoutHarness(const LayoutHarness&) = delete;
  LayoutHarness& operator=(const LayoutHarness&) = delete;

  // Opens the document as the viewer does: DocEnd is the size cut by the
  // piece, the line table is reset and the display map set up.
  void Open(const std::string& bytes, LayoutMap map = LayoutMap::Identity) {
    if (v->doc.DocHandle >= 0) qv::CloseDocument(*v, v->doc.DocHandle);
    const std::filesystem::path file = dir / ("doc" + std::to_string(++files) + ".htm");
    {
      std::ofstream out(file, std::ios::binary);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    v->doc.CurrentPath = pc->DosFormOf(file.string());
    v->doc.DocHandle = qv::OpenDocument(*v, v->doc.CurrentPath);
    ASSERT_GE(v->doc.DocHandle, 0);
    v->doc.DocEnd = qv::DocumentSize(*v, v->doc.DocHandle);
    const int64_t end = int64_t(v->settings.BeginPos) + v->settings.PieceLen;
    if (end < v->doc.DocEnd) v->doc.DocEnd = int32_t(end);
    qv::ResetLineTable(*v);
    v->layout.FrameMode = false;
    v->layout.LinkCount = 0;
    v->lines.TopLine = 0;
    if (map == LayoutMap::Identity) {
      for (int i = 0; i < 256; ++i) v->encoding.DisplayMap[size_t(i)] = uint8_t(i);
      v->encoding.EncodingIndex = 0;
    } else {
      qv::SelectEncoding(*v);
    }
  }

  // Lays out line n on view row `row` and gives what was drawn.
  LaidLine Line(int n, int row = 0) {
    std::vector<LayoutCell> cells;
    layoutRecording = &cells;
    qv::LayoutLine(*v, int16_t(row), int16_t(n));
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
      if (!qv::HasLine(*v, n + 1)) break;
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
    int32_t& n = v->lines.TopLine;
    n = 0;
    do {
      qv::LayoutLine(*v, 1, int16_t(n));
      ++n;
    } while (qv::HasLine(*v, n) && n < qv::MaxLines);
    v->lines.LineCount = n >= qv::MaxLines ? int32_t(qv::MaxLines - 1) : n;
    qv::SetLineStart(*v, n < qv::MaxLines ? n : qv::MaxLines, qv::NoLine);
  }

  qv::TestBackend* backend = nullptr;
  std::unique_ptr<qv::Machine> pc;
  std::unique_ptr<qv::Viewer> v;
  std::filesystem::path dir;
  int files = 0;
};

inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace
