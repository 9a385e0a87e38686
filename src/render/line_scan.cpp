// The takers of the special bytes (see layout_scan.h), and the scan of a
// line of a Unicode page.
#include "render/line_scan.h"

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

// What a character or reference of a Unicode page that shows as a blank (a
// no-break space, a typographic space) adds: a blank between words, taken
// by the rule of every blank, s.p on its last byte.
void TakeAsBlank(Viewer& v, LineScan& s) {
  LineRun r = LoadLineRun(v, s);
  TakeBlank(s, r, ' ', s.p + 1);
  SaveLineRun(v, s, s.p, r);
}

void TakeWideChar(Viewer& v, LineScan& s, int, const ByteWindow&) {
  if (ScanUnicodeChar(v, s)) TakeAsBlank(v, s);
}

void TakeUnicodeReference(Viewer& v, LineScan& s, int, const ByteWindow&) {
  if (DecodeUnicodeReference(v, s)) TakeAsBlank(v, s);
}

}  // namespace

void ScanWideLine(Viewer& v, LineScan& s, int W, const ScanTables& tables) {
  ScanLine<true>(v, s, W, tables);
}

const SpecialTaker SpecialTakers[ByteClassCount] = {
    nullptr,               // PlainByte
    nullptr,               // BlankByte
    AddDots,               // DotsByte
    TakeReference,         // ReferenceByte
    TakeEquals,            // EqualsByte
    ScanTag,               // TagByte
    TakeWideChar,          // WideByte
    TakeUnicodeReference,  // UnicodeReferenceByte
};

}  // namespace qv
