// The history ring: 32 slots with no start or end. New places overwrite the
// oldest ones, and stepping back past the oldest recorded place simply meets
// empty or stale slots.
#include "nav/nav.h"
#include "store/store.h"

namespace qv {

namespace {

constexpr uint8_t RingMask = 31;

void PushEntry(Viewer& v, uint8_t kind, std::string path) {
  HistoryRing& h = v.history;
  h.HistoryPos = uint8_t((h.HistoryPos + 1) & RingMask);
  // The slot's old entry is dropped whole.
  h.slots[h.HistoryPos] = HistoryEntry{kind, v.lines.TopLine, std::move(path)};
}

}  // namespace

void ResetHistory(Viewer& v) {
  for (HistoryEntry& e : v.history.slots) e = HistoryEntry{};
  v.history.HistoryPos = 0;
}

void PushDocument(Viewer& v) { PushEntry(v, 16, v.doc.CurrentPath); }

void PushPosition(Viewer& v) { PushEntry(v, 1, std::string()); }

void GoBack(Viewer& v) {
  HistoryRing& h = v.history;
  const HistoryEntry& e = h.slots[h.HistoryPos];
  // The line of the whole document the view had at the top.
  v.lines.TopLine = e.line;
  if (e.kind == 16) {
    v.doc.LastKey = 27;
    // Relative links of the restored page resolve against its own directory.
    std::string dir = e.path;
    DirectoryPart(dir);
    v.pc.ChangeDirectory(ShortPathForm(v, dir));  // a failure leaves the directory
    v.doc.CurrentPath = e.path;
  }
  h.HistoryPos = uint8_t((h.HistoryPos - 1) & RingMask);
}

void GoForward(Viewer& v) {
  v.history.HistoryPos = uint8_t((v.history.HistoryPos + 2) & RingMask);
  GoBack(v);
}

}  // namespace qv
