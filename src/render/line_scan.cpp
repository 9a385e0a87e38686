// The takers of the special bytes (see layout_scan.h).
#include "render/layout_scan.h"

namespace qv {

namespace {

void AddDots(Viewer& v, LineScan& s, int, const ByteWindow&) {
  for (int i = 0; i < 3; ++i) AddChar(v, s, '.');
}

void TakeReference(Viewer& v, LineScan& s, int, const ByteWindow&) { DecodeReference(v, s); }

void TakeEquals(Viewer& v, LineScan& s, int, const ByteWindow&) {
  if (v.settings.QuotedMode) DecodeQuoted(v, s);
  else AddChar(v, s, '=');
}

}  // namespace

const SpecialTaker SpecialTakers[ByteClassCount] = {
    nullptr,        // PlainByte
    nullptr,        // BlankByte
    AddDots,        // DotsByte
    TakeReference,  // ReferenceByte
    TakeEquals,     // EqualsByte
    ScanTag,        // TagByte
};

}  // namespace qv
