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
// The usage that -h and --help print after the banner (CP866, CR LF), and
// its printing: on the console, or as UTF-8 lines on standard output when
// that is no terminal.
std::string UsageText();
void PrintUsage(Viewer& v);
void SetUpScreen(Viewer& v);
// ScreenSkip, ViewRows, RowBytes, VideoSeg and the screen buffer from the
// BIOS data area, as the start-up computes them.
void SetScreenGeometry(Viewer& v);
void ShutDown(Viewer& v);

// ---- document loop --------------------------------------------------------
void DocumentLoop(Viewer& v, std::string path, std::string fragment);
// The full pass: every line after the first page laid out once, so that
// LineCount and all line starts are known.
void LayOutWholePiece(Viewer& v);
// The document laid out again from its first line, as at opening: the
// first page (not shown), then the full pass (src/shell/screen_size.cpp;
// F8 into or out of a Unicode encoding uses it too).
void LayOutAgain(Viewer& v);

// ---- following the terminal's size (src/shell/screen_size.cpp) ------------
// Sets the screen up again for the terminal's new size, as the start-up
// would: text mode, large font, blinking, geometry.
void SetUpScreenAgain(Viewer& v);
// A resize while a document is shown: the screen set up again and the
// document shown again from the line that holds the first character of the
// old top line (laid out anew when the width changed).
void FollowScreenSize(Viewer& v);

}  // namespace qv
