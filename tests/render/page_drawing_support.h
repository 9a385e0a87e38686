// Test support for the rendering tests: a machine with a viewer set up as
// the main sequence leaves it, and a document opened on a temporary file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "nav/nav.h"
#include "platform/test_backend.h"
#include "render/helper_switch.h"
#include "render/render.h"
#include "shell/shell.h"
#include "store/store.h"

namespace {

// A fresh temporary directory per test, removed afterwards.
struct RenderTempDir {
  std::filesystem::path path;
  RenderTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qv_render_") + info->test_suite_name() + "_" + info->name() +
                       "_" + std::to_string(::getpid());
    for (char& c : name)
      if (c == '/') c = '_';
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~RenderTempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

inline std::string RenderReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A viewer on the test backend with screen, cache and line table set up
// as at start-up, and AttrMap[i] = i so an attribute names its index.
struct RenderRig {
  std::unique_ptr<qv::TestBackend> owned;
  qv::TestBackend* backend;
  qv::Machine pc;
  qv::Viewer v;

  explicit RenderRig(int rows = 25, int cols = 80)
      : owned(std::make_unique<qv::TestBackend>(rows, false, cols)), backend(owned.get()),
        pc(std::move(owned)), v(pc) {
    ApplyHelperSwitch(v);
    qv::SetUpScreen(v);
    for (int i = 0; i < 256; ++i) v.colours.AttrMap[size_t(i)] = uint8_t(i);
    qv::SetUpCache(v, 4);
    qv::AllocDosBlock(pc, v.lines.block, qv::LineTableBytes);
    qv::AttachLineTable(v);
    qv::ResetLineTable(v);
    for (int b = 0; b < 256; ++b) v.encoding.DisplayMap[size_t(b)] = uint8_t(b);
  }
  ~RenderRig() {
    CheckHelpers(v);
    if (v.doc.DocHandle >= 0) qv::CloseDocument(v, v.doc.DocHandle);
  }

  // Opens a host file as the document loop does: piece, line table and
  // encoding included.
  void Open(const std::string& hostPath) {
    if (v.doc.DocHandle >= 0) qv::CloseDocument(v, v.doc.DocHandle);
    v.doc.CurrentPath = pc.DosFormOf(hostPath);
    v.doc.DocHandle = qv::OpenDocument(v, v.doc.CurrentPath);
    ASSERT_GE(v.doc.DocHandle, 0) << hostPath;
    v.doc.DocEnd = qv::DocumentSize(v, v.doc.DocHandle);
    v.doc.DocTitle = " No Title" + std::string(11, ' ');
    qv::ResetLineTable(v);
    qv::SelectEncoding(v);
  }

  // Screen row of video memory (the page as shown), NUL as blank.
  std::string ScreenRow(int row) const { return qv::ScreenReader{pc}.Row(row); }
  uint8_t ScreenAttr(int col, int row) const { return qv::ScreenReader{pc}.Attr(col, row); }
};

}  // namespace
