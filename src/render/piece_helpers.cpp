// The helpers' machines and what they are set up from.
#include "render/piece_helpers.h"
#include "render/tag_rules.h"

#include <cstring>
#include <string_view>

namespace qv {

bool TakePieceSetup(Viewer& v, PieceSetup& setup) {
  setup.settings = v.settings;
  setup.masks = v.masks;
  setup.encodingIndex = v.encoding.EncodingIndex;
  setup.displayMap = v.encoding.DisplayMap;
  setup.selectedLink = v.layout.SelectedLink;
  setup.frameMode = v.layout.FrameMode;
  setup.screenWidth = v.pc.PeekWord(0x40, 0x4A);
  setup.docEnd = v.doc.DocEnd;
  setup.mostBytes = v.exporting.MostPieceBytes;
  setup.mostLines = std::max<size_t>(v.exporting.MostPieceLines, 1);
  // Most lines of a page carry the mode of its body: the first page's last
  // line tells which.
  const int last = std::max(0, int(v.geometry.ViewRows) - 2);
  setup.guessFlags = uint8_t(LineFlags(v, last) & 0x40);
  int err = 0;
  return v.doc.DocHandle >= 0 &&
         v.pc.ResolvePath(ShortPathForm(v, v.doc.CurrentPath), setup.hostPath, err) &&
         DocumentIdentity(v, v.doc.DocHandle, setup.device, setup.inode);
}

namespace {

// What the tag at at (its '<') leaves PreMode as, by its rule; n bytes are
// readable at at, and a tag whose name they cut off is passed over.
PreModeStep PreModeOfTag(const uint8_t* at, int64_t n) {
  // No name of more than 15 bytes has a rule that sets PreMode.
  uint8_t name[16] = {};
  size_t len = 0;
  for (int64_t i = 1;; ++i) {
    if (i >= n) return PreModeStep::Keeps;
    const uint8_t b = at[i];
    if (b <= 0x20 || b == '>') break;
    if (len == sizeof name) return PreModeStep::Keeps;
    name[len++] = UpperTable[b];
  }
  int level = 0;
  const TagRule* rule = len > 0 ? LookUpTag(name, len, level) : nullptr;
  return rule != nullptr ? rule->pre : PreModeStep::Keeps;
}

}  // namespace

uint8_t GuessFlags(Viewer& v, int64_t from, uint8_t otherwise) {
  // The last such tag in the stretch before from; most are close by.
  constexpr int64_t Stretch = 16 * 1024;
  const int16_t handle = v.doc.DocHandle;
  const int64_t high = std::min<int64_t>(from, INT32_MAX);
  int last = -1;
  for (int64_t p = std::max<int64_t>(0, high - Stretch); p < high;) {
    if (ReadDocByte(v, handle, int32_t(p)) < 0) return otherwise;
    const HeldBytes b = HeldBlock(v, handle, p);
    // Without cache blocks the byte came straight from the file.
    if (b.count == 0) return otherwise;
    const uint8_t* const blockEnd = b.bytes + b.count;
    const int64_t end = std::min<int64_t>(b.base + b.count, high);
    const uint8_t* const stop = b.bytes + (end - b.base);
    // A tag cut off by the block's end is passed over: this is a guess.
    for (const uint8_t* at = b.bytes + (p - b.base);
         (at = static_cast<const uint8_t*>(std::memchr(at, '<', size_t(stop - at)))); ++at) {
      const PreModeStep found = PreModeOfTag(at, blockEnd - at);
      if (found != PreModeStep::Keeps) last = found == PreModeStep::On ? 1 : 0;
    }
    p = end;
  }
  if (last >= 0) return last == 1 ? 0x40 : 0x00;
  // No such tag since the start: the document opens in PreMode.
  return high <= Stretch ? 0x40 : otherwise;
}

HelperViewer::HelperViewer(const PieceSetup& setup, CellWriterProc writer)
    : pc(MakeHeadlessBackend()), v(pc) {
  // A helper reads one piece and goes on to another: what a read ahead
  // fetched past the piece would be read for nothing.
  pc.SetReadAhead(false);
  v.settings = setup.settings;
  v.masks = setup.masks;
  v.encoding.EncodingIndex = setup.encodingIndex;
  v.encoding.DisplayMap = setup.displayMap;
  v.layout.SelectedLink = setup.selectedLink;
  v.layout.FrameMode = setup.frameMode;
  pc.PokeWord(0x40, 0x4A, setup.screenWidth);
  SetUpCache(v, 4);
  if (!AllocDosBlock(pc, v.lines.block, LineTableBytes)) return;
  AttachLineTable(v);
  ResetLineTable(v);
  v.doc.DocHandle = OpenDocument(v, pc.DosFormOf(setup.hostPath));
  if (v.doc.DocHandle < 0) return;
  uint64_t device = 0, inode = 0;
  if (!DocumentIdentity(v, v.doc.DocHandle, device, inode) ||
      device != setup.device || inode != setup.inode)
    return;
  v.doc.DocEnd = setup.docEnd;
  v.screen.ScreenOutput = false;
  v.screen.CellWriter = writer;
  PinScanTables(v);
  ready = true;
}

HelperViewer::~HelperViewer() {
  if (v.doc.DocHandle >= 0) CloseDocument(v, v.doc.DocHandle);
  if (v.lines.entries != nullptr) FreeDosBlock(pc, v.lines.block);
  v.lines.entries = nullptr;
  TearDownCache(v);
}

}  // namespace qv
