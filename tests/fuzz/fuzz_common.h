// Shared pieces of the fuzz harnesses: a private temporary directory per
// fuzzing process, a fresh emulated PC per input, and the start-up steps a
// harness needs to lay out a document without running the whole program.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_backend.h"
#include "render/render.h"
#include "settings/settings.h"
#include "nav/nav.h"
#include "shell/shell.h"
#include "store/store.h"

namespace qvfuzz {

// One directory per fuzzing process (parallel jobs must not share files).
// It holds the program file with its colour tail, an empty extension file,
// the help page, and the documents the harnesses write.
struct WorkDirHolder {
  std::string dir;
  WorkDirHolder() {
    namespace fs = std::filesystem;
    // A name that is its own 8.3 alias: the viewer opens documents by their
    // short forms, and long names all shorten to one "~1" alias.
    char name[16];
    std::snprintf(name, sizeof name, "qf%x", unsigned(::getpid()) & 0xFFFFFFu);
    dir = (fs::temp_directory_path() / name).string();
    fs::remove_all(dir);
    fs::create_directories(dir + "/prog");
    fs::create_directories(dir + "/temp");
    std::vector<uint8_t> image(512, 0x90);
    const char marker[8] = {'Q', 'N', 'L', 'C', 'O', 'L', 'O', 'R'};
    image.insert(image.end(), marker, marker + 8);
    auto table = qv::DeliveredColourTable();
    image.insert(image.end(), table.begin(), table.end());
    std::ofstream(dir + "/prog/quenlow", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    std::ofstream(dir + "/prog/quenlow.ext", std::ios::binary) << "";
    std::ofstream(dir + "/prog/quenlow.htm", std::ios::binary)
        << "<html><title>Help</title><body>Help <a href=\"#x\">x</a></body></html>";
  }
  // Removed when the fuzzer exits normally; a crashed run leaves it for
  // the post-mortem.
  ~WorkDirHolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline const std::string& WorkDir() {
  static const WorkDirHolder holder;
  return holder.dir;
}

inline void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// A fresh PC and viewer, the program in WorkDir()/prog, TEMP in
// WorkDir()/temp, the current directory WorkDir().
struct FuzzPc {
  qv::TestBackend* backend = nullptr;
  std::unique_ptr<qv::Machine> pc;
  std::unique_ptr<qv::Viewer> v;

  explicit FuzzPc(int rows = 25, bool mono = false) {
    auto tb = std::make_unique<qv::TestBackend>(rows, mono);
    backend = tb.get();
    backend->programHostPath = WorkDir() + "/prog/quenlow";
    pc = std::make_unique<qv::Machine>(std::move(tb));
    backend->env["TEMP"] = pc->DosFormOf(WorkDir() + "/temp");
    // No command interpreter: nothing a document says may start a program.
    backend->env["COMSPEC"] = pc->DosFormOf(WorkDir() + "/no-such-shell");
    pc->ChangeDirectory(pc->DosFormOf(WorkDir()));
    v = std::make_unique<qv::Viewer>(*pc);
  }
};

// The start-up steps of the main sequence and the document opening of the
// document loop, without the key loop: afterwards the document is open,
// the line table reset, the encoding chosen and the screen writer set.
inline bool OpenForLayout(qv::Viewer& v, const std::string& hostPath) {
  qv::SetUpScreen(v);
  qv::ResetHistory(v);
  qv::SetUpCache(v, 4);
  if (!qv::AllocDosBlock(v.pc, v.lines.block, qv::LineTableBytes)) return false;
  qv::AttachLineTable(v);
  v.layout.PreMode = true;
  v.layout.FrameMode = false;
  v.layout.ScriptDepth = 0;
  v.doc.DocHandle = qv::OpenDocument(v, v.pc.DosFormOf(hostPath));
  if (v.doc.DocHandle < 0) {
    std::fprintf(stderr, "cannot open %s: %d\n", hostPath.c_str(), v.doc.DocHandle);
    return false;
  }
  v.doc.DocEnd = qv::DocumentSize(v, v.doc.DocHandle);
  int64_t end = int64_t(v.settings.BeginPos) + int64_t(v.settings.PieceLen);
  if (end < v.doc.DocEnd) v.doc.DocEnd = int32_t(end);
  qv::ResetLineTable(v);
  v.encoding.EncodingIndex = 0;
  qv::SelectEncoding(v);
  v.layout.SelectedLink = 0;
  v.layout.LinkCount = 0;
  v.screen.ScreenOutput = false;
  return true;
}

inline void CloseAfterLayout(qv::Viewer& v) {
  qv::CloseDocument(v, v.doc.DocHandle);
  qv::FreeDosBlock(v.pc, v.lines.block);
  v.lines.entries = nullptr;
  qv::TearDownCache(v);
}

// A position the layout left in the line table must be a real position or
// one of the markers, never a value that wandered into the marker range.
inline void CheckLineStart(int32_t start, int32_t docEnd) {
  if (start >= qv::NoLine) return;
  if (start < 0 || start >= qv::NotFound || int64_t(start) > int64_t(docEnd) + 1024) {
    std::fprintf(stderr, "line start %d outside the document (DocEnd %d)\n", start, docEnd);
    std::abort();
  }
}

}  // namespace qvfuzz
