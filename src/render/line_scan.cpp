// The takers of the special bytes (see layout_scan.h).
#include "render/layout_scan.h"

namespace qv {

namespace {

bool AddDots(Viewer& v, LineScan& s, int, const ByteWindow&) {
  for (int i = 0; i < 3; ++i) AddChar(v, s, '.');
  return false;
}

bool TakeReference(Viewer& v, LineScan& s, int, const ByteWindow&) {
  DecodeReference(v, s);
  return false;
}

bool TakeEquals(Viewer& v, LineScan& s, int, const ByteWindow&) {
  if (v.settings.QuotedMode) DecodeQuoted(v, s);
  else AddChar(v, s, '=');
  return false;
}

bool TakeTagByte(Viewer& v, LineScan& s, int W, const ByteWindow& w) {
  ScanTag(v, s, W, w);
  return false;
}

bool TakeWideChar(Viewer& v, LineScan& s, int, const ByteWindow&) { return ScanUnicodeChar(v, s); }

bool TakeUnicodeReference(Viewer& v, LineScan& s, int, const ByteWindow&) {
  return DecodeUnicodeReference(v, s);
}

}  // namespace

const SpecialTaker SpecialTakers[ByteClassCount] = {
    nullptr,               // PlainByte
    nullptr,               // BlankByte
    AddDots,               // DotsByte
    TakeReference,         // ReferenceByte
    TakeEquals,            // EqualsByte
    TakeTagByte,           // TagByte
    TakeWideChar,          // WideByte
    TakeUnicodeReference,  // UnicodeReferenceByte
};

}  // namespace qv
