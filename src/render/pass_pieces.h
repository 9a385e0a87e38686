// The full pass's helpers (pass_pieces.cpp), for RunFullPass: started for a
// large piece, asked for each line of the pass, stopped at its end.
#pragma once

#include <memory>

#include "render/piece_helpers.h"

namespace qv {

struct PassPieces;
struct PassPiecesDone {
  void operator()(PassPieces* pieces) const;
};
using PassPiecesPtr = std::unique_ptr<PassPieces, PassPiecesDone>;

// Helpers for the pass from line first on, when the piece from there is
// large enough and the process has cores for them; nullptr otherwise.
PassPiecesPtr StartPassPieces(Viewer& v, int first);

// Line n of the pass: stepped over with a helper's line where one meets it
// (its next entry and links taken from the helper, the document not read),
// laid out otherwise. Either way the entry of line n + 1 is written as
// LayoutLine writes it.
void TakePassLine(Viewer& v, PassPieces& pieces, int n);

// The helpers are stopped; what they did goes into ExportState's counts.
void StopPassPieces(Viewer& v, PassPieces& pieces);

}  // namespace qv
