// The text screen, keyboard, timing and speaker services the rest of the
// program calls by name. They sit on the emulated PC's BIOS and DOS calls.
#include "core/screen.h"

namespace qv {

void SetBlink(Viewer& v, uint8_t flag) {
  // 80-column text, video on, blinking off; colour select 0.
  v.pc.OutPort(0x3D8, 0x0009);
  v.pc.SelectBlink(flag != 0);
}

void SetCursorShape(Viewer& v, uint16_t shape) { v.pc.SetCursorShape(shape); }

void LargeFontOn(Viewer& v) {
  v.pc.SelectScanLines(0);  // 200 scan lines
  v.pc.SetVideoMode(v.pc.PeekByte(0x40, 0x49));
  v.pc.LoadRomFont8x14();
}

void LargeFontOff(Viewer& v) {
  v.pc.SelectScanLines(2);  // 400 scan lines
  v.pc.SetVideoMode(v.pc.PeekByte(0x40, 0x49));
}

uint8_t ReadRawKey(Viewer& v) { return v.pc.ReadRawKey(); }

void PlaceCursor(Viewer& v, uint8_t col, uint8_t row) {
  v.pc.SetCursorPosition(col, row);
}

void WaitTicks(Viewer& v, uint16_t n) {
  uint32_t target = uint32_t(n) + v.pc.ReadTickCount();
  if (target >= 0x1800AEu) target -= 0x1800AEu;
  // High words compared signed and low words unsigned: a signed compare.
  while (int32_t(v.pc.ReadTickCount()) < int32_t(target)) {
  }
}

void DelayMs(Viewer& v, int32_t ms) {
  int32_t t = ms / 55;
  if (t > 2)
    WaitTicks(v, uint16_t(t));
  else
    t = 0;
  int32_t rest = ms - 55 * t;
  if (rest < 0) return;
  for (int32_t r = 0; r <= rest; ++r) {
    for (volatile int32_t i = 0; i < v.timing.DelayLoops;) {
      i = i + 1;
    }
    if (v.timing.DelayLoops <= 0) break;  // no rounds at all: skip the rest
  }
}

void Beep(Viewer& v) {
  v.pc.Speaker(true);
  DelayMs(v, 120);
  v.pc.Speaker(false);
}

uint8_t ShowMessage(Viewer& v, const std::string& text) {
  v.pc.textAttr = v.colours.AttrMap[79];
  PlaceCursor(v, 0, uint8_t(v.pc.PeekByte(0x40, 0x84) - 1));
  std::string t = text;
  CutString(t);
  v.pc.ConsoleWrite(t);
  Beep(v);
  uint8_t key = v.pc.ReadRawKey();
  if (key == 0) key = v.pc.ReadRawKey();
  return key;
}

bool WaitForKey(Viewer& v) { return v.pc.WaitForKey(); }

bool ScreenSizeChanged(Viewer& v) { return v.pc.ScreenSizeChanged(); }

void FailStart(Viewer& v, const std::string& message) {
  v.pc.GiveBackTerminal();
  v.pc.WriteStandardError("quenlow: " + message + "\n");
  v.run.Ended = true;
  v.run.ExitCode = 1;
}

}  // namespace qv
