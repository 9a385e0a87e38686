// Character references and quoted-printable sequences: small decoders that
// extend the line scan. Each leaves the scan position on the last byte it
// consumed; the scan steps on by one.
#include <string_view>

#include "render/render.h"

namespace qv {

namespace {

bool IsAsciiLetter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Value of a hex digit after upper-case folding, or -1.
int HexValue(uint8_t h) {
  if (h >= '0' && h <= '9') return h - '0';
  if (h >= 'A' && h <= 'F') return h - 'A' + 10;
  return -1;
}

// Adds one character with the running style; gives what Col grew by.
int Emit(Viewer& v, LineScan& s, uint8_t byte) {
  const int added = AppendChar(v, byte, v.layout.Style);
  s.Col += added;
  return added;
}

// A decoded sequence that reaches the recorded start of the next line ends
// this one there, so a line laid out again under another setting keeps the
// breaks of its first layout.
void EndAtRecordedBreak(Viewer& v, LineScan& s) {
  if (int64_t(LineStart(v, s.line + 1)) <= s.BreakPos) s.Col = LineEnd;
}

void SetDecodedBreak(Viewer& v, LineScan& s, int64_t pos) {
  s.BreakPos = pos;
  s.BreakCol = s.Col;
  s.BreakStyle = v.layout.Style;
}

}  // namespace

void DecodeReference(Viewer& v, LineScan& s) {
  const int64_t docEnd = v.doc.DocEnd;
  ++s.p;
  uint8_t name[MaxString];
  size_t len = 0;
  uint8_t first = 0;
  bool numeric = false;
  const int c = ScanByte(v, s.p);
  if (c <= 0x20) {
    // A lone '&': the blank or control byte after it is consumed.
    name[0] = 'A'; name[1] = 'M'; name[2] = 'P';
    len = 3;
  } else {
    first = uint8_t(c);
    int b = c;
    while (IsAsciiLetter(b) && s.p <= docEnd) {
      if (len < MaxString) name[len++] = UpperTable[uint8_t(b)];
      ++s.p;
      b = ScanByte(v, s.p);
    }
    if (b == 0x20 || b == '<') {
      --s.p;
    } else if (b == '#') {
      DecodeNumeric(v, s);
      numeric = true;
    }
  }

  const std::string_view whole(reinterpret_cast<const char*>(name), len);
  int added = 0;
  if (whole == "LT") {
    added += Emit(v, s, '<');
  } else if (whole == "GT" || whole == "RT") {
    added += Emit(v, s, '>');
  } else if (whole == "QUOT") {
    added += Emit(v, s, EncodingTable(v)[0x22]);
  } else if (whole == "AMP") {
    added += Emit(v, s, EncodingTable(v)[0x26]);
  } else if (whole == "NBSP") {
    added += Emit(v, s, ' ');
  } else if (whole == "NDASH") {
    added += Emit(v, s, '-');
  } else if (whole == "LDQUO") {
    added += Emit(v, s, '<');
    added += Emit(v, s, '<');
  } else if (whole == "RDQUO") {
    added += Emit(v, s, '>');
    added += Emit(v, s, '>');
  } else if (whole == "COPY") {
    added += Emit(v, s, '(');
    added += Emit(v, s, 'c');
    added += Emit(v, s, ')');
  }
  if (len > 0) {
    const std::string_view rest = whole.substr(1);
    if (rest == "ACUTE") {
      added += Emit(v, s, first);
      added += Emit(v, s, '\'');
    } else if (rest == "CIRC") {
      added += Emit(v, s, first);
      added += Emit(v, s, '^');
    } else if (rest == "RING") {
      added += Emit(v, s, first);
      added += Emit(v, s, 0xF8);
    } else if (rest == "UML" || rest == "TILDE") {
      added += Emit(v, s, first);
      added += Emit(v, s, '~');
    } else if (rest == "ELIG") {
      added += Emit(v, s, first == 'a' ? 'a' : 'A');
      added += Emit(v, s, first == 'a' ? 'e' : 'E');
    } else if (rest == "GRAVE") {
      added += Emit(v, s, 0x60);
      added += Emit(v, s, first);
    }
  }
  // The numeric part set a break after itself: what the name adds belongs
  // before that break, so it stays on the line.
  if (numeric) s.BreakCol += added;
}

void DecodeNumeric(Viewer& v, LineScan& s) {
  const int64_t docEnd = v.doc.DocEnd;
  ++s.p;
  uint8_t value = 0;
  int c = ScanByte(v, s.p);
  while (c >= '0' && c <= '9' && s.p <= docEnd) {
    value = uint8_t(10 * value + (c - '0'));
    ++s.p;
    c = ScanByte(v, s.p);
  }
  Emit(v, s, value);
  if (c != ';') --s.p;
  SetDecodedBreak(v, s, s.p + 1);
  EndAtRecordedBreak(v, s);
}

void DecodeQuoted(Viewer& v, LineScan& s) {
  const uint8_t h = UpperTable[uint8_t(ScanByte(v, s.p + 1))];
  const uint8_t l = UpperTable[uint8_t(ScanByte(v, s.p + 2))];
  if (h == 0x0D || h == 0x0A) {
    // A soft line break: the line end itself is scanned next as usual.
    SetDecodedBreak(v, s, s.p + 1);
    return;
  }
  const int high = HexValue(h);
  if (high < 0) {
    Emit(v, s, '=');
    ++s.p;
    // Past the byte just consumed, so it never shows again on the next line.
    SetDecodedBreak(v, s, s.p + 1);
    return;
  }
  const int64_t at = s.p;  // the '='
  ++s.p;
  const int low = HexValue(l);
  if (low < 0) {
    Emit(v, s, '=');
    return;
  }
  const uint8_t byte = uint8_t(16 * high + low);
  ++s.p;
  if (byte >= 0x80 && UnicodeEncoding(v.encoding.EncodingIndex)) AddQuotedUnicode(v, s, byte);
  else Emit(v, s, byte);
  // Laid out again under another QuotedMode (Ctrl-Q), a sequence that
  // begins at or after the recorded start of the next line is that line's:
  // this one ends with the break it had before the sequence, or the
  // character would show at its end and again at the start of the next.
  if (at >= int64_t(LineStart(v, s.line + 1))) {
    s.Col = LineEnd;
    return;
  }
  SetDecodedBreak(v, s, s.p + 1);
  EndAtRecordedBreak(v, s);
}

}  // namespace qv
