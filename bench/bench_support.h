// What the benchmarks share: generated files in a directory of their own,
// the viewer as the program's start leaves it before the document loop, and
// the document loop's opening of a piece up to its full pass. Each benchmark
// measures the program's own procedures from there, so a change to how the
// program opens a document is made here once, not in every benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "platform/test_backend.h"
#include "render/render.h"
#include "shell/shell.h"
#include "store/store.h"

namespace qvbench {

namespace fs = std::filesystem;

// A directory under the temporary directory for the files a benchmark
// generates, removed with all it holds when the benchmark ends.
struct BenchDir {
  fs::path dir;
  explicit BenchDir(const std::string& prefix) {
    std::random_device rd;
    dir = fs::temp_directory_path() / (prefix + "_" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path file = dir / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return file;
  }
};

// A size in MB from the environment (name), else the default.
inline size_t MegabytesFrom(const char* name, long byDefault) {
  const char* mb = std::getenv(name);
  const long n = (mb != nullptr) ? std::atol(mb) : byDefault;
  return size_t(n > 0 ? n : byDefault) * 1024u * 1024u;
}

// The generators' dice: the same numbers on every run, so that a page
// generated again is the same page.
struct Lcg {
  uint32_t x;
  explicit Lcg(uint32_t seed) : x(seed) {}
  uint32_t Roll(uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  }
};

// The viewer as the main sequence leaves it before the document loop:
// screen geometry and buffer, the cache with 4 blocks, the line table.
struct BenchViewer {
  qv::Machine pc;
  qv::Viewer v;
  bool ready = false;
  BenchViewer() : pc(std::make_unique<qv::TestBackend>()), v(pc) {
    qv::SetUpScreen(v);
    qv::SetUpCache(v, 4);
    if (!qv::AllocDosBlock(pc, v.lines.block, qv::LineTableBytes)) return;
    qv::AttachLineTable(v);
    ready = true;
  }
  ~BenchViewer() {
    if (v.doc.DocHandle >= 0) qv::CloseDocument(v, v.doc.DocHandle);
    if (ready) qv::FreeDosBlock(pc, v.lines.block);
    qv::TearDownCache(v);
  }
  BenchViewer(const BenchViewer&) = delete;
  BenchViewer& operator=(const BenchViewer&) = delete;
};

// The document loop's opening of a piece, up to its first page laid out
// off the screen: what the full pass starts from. False when the file
// cannot be opened.
inline bool OpenForPass(qv::Viewer& v, const std::string& dosPath) {
  qv::LayoutState& l = v.layout;
  l.PreMode = true;
  l.FrameMode = false;
  l.ScriptDepth = 0;
  v.doc.CurrentPath = dosPath;
  v.doc.DocHandle = qv::OpenDocument(v, dosPath);
  if (v.doc.DocHandle < 0) return false;
  v.doc.DocEnd = qv::DocumentSize(v, v.doc.DocHandle);
  qv::ResetLineTable(v);
  v.lines.TopLine = 0;
  v.encoding.EncodingIndex = 0;
  qv::SelectEncoding(v);
  l.SelectedLink = 0;
  l.LinkCount = 0;
  v.lines.LineCount = 0;
  v.screen.ScreenOutput = false;
  qv::DrawPage(v, 0);
  return true;
}

// The first line the full pass lays out after the first page.
inline int32_t FirstPassLine(const qv::Viewer& v) { return int32_t(v.geometry.ViewRows) - 2; }

inline void CloseAfterPass(qv::Viewer& v) {
  qv::CloseDocument(v, v.doc.DocHandle);
  v.doc.DocHandle = -1;
}

}  // namespace qvbench
