// The text screen, keyboard, timing and speaker services that every
// subsystem calls by name, and the early end of a run that cannot go on.
// They sit on the emulated PC's BIOS and DOS calls and the viewer's colours.
#pragma once

#include <cstdint>
#include <string>

#include "core/viewer.h"

namespace qv {

void SetBlink(Viewer& v, uint8_t flag);
void SetCursorShape(Viewer& v, uint16_t shape);
void LargeFontOn(Viewer& v);
void LargeFontOff(Viewer& v);
uint8_t ReadRawKey(Viewer& v);
void PlaceCursor(Viewer& v, uint8_t col, uint8_t row);
void WaitTicks(Viewer& v, uint16_t n);
void DelayMs(Viewer& v, int32_t ms);
void Beep(Viewer& v);
uint8_t ShowMessage(Viewer& v, const std::string& text);
// Waits for a key without reading it: false when the terminal changed its
// size first (the screen is then to be set up again).
bool WaitForKey(Viewer& v);
// True when the terminal's size asks for another screen than the one set.
bool ScreenSizeChanged(Viewer& v);

// Ends the program at once with a message on standard error and a non-zero
// exit code (a buffer the program cannot do without could not be had).
void FailStart(Viewer& v, const std::string& message);

}  // namespace qv
