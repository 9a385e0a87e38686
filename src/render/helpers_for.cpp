// How many helpers a layout on several cores starts: no more than the
// machine has cores free for them now, and none where they would not gain.
#include "render/piece_helpers.h"

#include "platform/short_names.h"

namespace qv {

namespace {

// Below this many bytes, helpers leave one free core unused.
constexpr int64_t SpareCoreBelow = 8 << 20;

// QUENLOW_HELPERS: "0" or "off" for none, a number for at most that many;
// unset, empty or anything else leaves the count to the machine.
unsigned HelpersAllowed(Viewer& v, unsigned most) {
  std::string asked;
  if (!v.pc.GetEnvironment("QUENLOW_HELPERS", asked) || asked.empty()) return most;
  if (EqualIgnoringCase(asked, "off")) return 0;
  unsigned n = 0;
  for (const char c : asked) {
    if (c < '0' || c > '9') return most;
    n = std::min(n * 10 + unsigned(c - '0'), most);
  }
  return n;
}

// As many as the piece and the free cores take.
unsigned HelpersWorth(Viewer& v, unsigned most, int64_t bytes, int64_t pieceBytes) {
  most = HelpersAllowed(v, most);
  if (most == 0) return 0;
  // One per four stretches: each starts a machine of its own, and on a
  // small piece the starts of many contend for the process's memory map.
  const int64_t byPieces = std::max<int64_t>(1, bytes / std::max<int64_t>(4 * pieceBytes, 1));
  const unsigned wanted = unsigned(std::min<int64_t>(most, byPieces));
  // One core is the program's own. A helper on a core that another task
  // holds only takes turns with it, and the program's lines wait for both.
  const unsigned cores = v.pc.CoresFree();
  if (cores < 2) return 0;
  if (wanted < cores - 1) return wanted;
  // The helpers would take every free core: the program's read ahead and
  // the helpers' starts then take turns with them, which on a small piece
  // costs more than they gain (one helper on two cores and a 1 MB page was
  // slower than none, the convert and the pass alike).
  return bytes < SpareCoreBelow ? cores - 2 : cores - 1;
}

}  // namespace

unsigned HelpersFor(Viewer& v, unsigned least, unsigned most, int64_t bytes, int64_t pieceBytes) {
  const unsigned helpers = HelpersWorth(v, most, bytes, pieceBytes);
  return helpers >= std::max(least, 1u) ? helpers : 0;
}

}  // namespace qv
