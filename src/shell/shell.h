// Program shell: the main sequence, the screen, keyboard and timing
// services, and the document loop.
#pragma once

#include <string>
#include <vector>

#include "shell/viewer.h"

namespace qv {

// ---- main sequence --------------------------------------------------------
// Runs the whole program on the viewer's machine; returns the exit code.
// args are the command-line arguments without the program name.
int RunViewer(Viewer& v, const std::vector<std::string>& args);
void ParseArguments(Viewer& v, const std::vector<std::string>& args);
// The value of a numeric option (-B, -L, -S) by the DOS program's rules.
int32_t ParseOptionNumber(const std::string& arg);
// The banner or the conversion line, as the console shows it.
std::string BannerText(const Viewer& v);
void SetUpScreen(Viewer& v);
void ShutDown(Viewer& v);
// Ends the program at once with a message on standard error and a non-zero
// exit code (a buffer the program cannot do without could not be had).
void FailStart(Viewer& v, const std::string& message);

// ---- screen, keyboard and timing services ---------------------------------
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

// ---- document loop --------------------------------------------------------
void DocumentLoop(Viewer& v, std::string path, std::string fragment);

}  // namespace qv
