// Program shell: the main sequence, the screen, keyboard and timing
// services, and the document loop.
#pragma once

#include <string>
#include <vector>

#include "core/screen.h"
#include "core/viewer.h"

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
// PipeMode (and with it Utf8Mode) when standard output is no terminal and
// there is no -C.
void ChoosePipeMode(Viewer& v);
// The banner on the console, or on standard error in PipeMode.
void PrintBanner(Viewer& v);
void SetUpScreen(Viewer& v);
void ShutDown(Viewer& v);

// ---- document loop --------------------------------------------------------
void DocumentLoop(Viewer& v, std::string path, std::string fragment);

}  // namespace qv
