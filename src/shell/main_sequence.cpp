// The main sequence: command line, banner, screen set-up, the structures
// that live for the whole run, the document loop once per document, and
// the shutdown that gives everything back.
#include "nav/nav.h"
#include "platform/glyphs.h"
#include "render/render.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "store/store.h"

#include <algorithm>

namespace qv {

namespace {

int HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c;  // any other character adds its own code
}

const char kTitleLine[] = "Quenlow Viewer v0.46  10.07.2003";
const char kParamsLine[] =
    " Params: -B<begin pos.> -L<piece len.> -C (convert) -Q (quoted) -F (largefont)";
const char kBonusLine[] =
    " Bonus: auto view Russian texts on 866 codepage, .EXT file, ability for network";

}  // namespace

int32_t ParseOptionNumber(const std::string& arg) {
  // Arithmetic is 32-bit and wraps, so it is done unsigned.
  uint32_t value = 0;
  if (arg.size() >= 4 && UpperTable[uint8_t(arg[3])] == 'X') {
    for (size_t i = 4; i < arg.size(); ++i)
      value = (value << 4) + uint32_t(HexDigitValue(uint8_t(arg[i])));
  } else {
    for (size_t i = 2; i < arg.size(); ++i)
      value = value * 10u + (uint32_t(uint8_t(arg[i])) - 0x30u);
  }
  return int32_t(value);
}

void ParseArguments(Viewer& v, const std::vector<std::string>& args) {
  Settings& s = v.settings;
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      if (arg.size() < 2) continue;  // a lone "-" names no option
      switch (UpperTable[uint8_t(arg[1])]) {
        case 'B': s.BeginPos = ParseOptionNumber(arg); break;
        case 'L': s.PieceLen = ParseOptionNumber(arg); break;
        case 'S': s.ScreenSkip = uint16_t(ParseOptionNumber(arg)); break;
        case 'C': s.ConvertMode = true; break;
        case 'F': s.LargeFont = true; break;
        case 'Q': s.QuotedMode = true; break;
        case 'R': s.RestrictedMode = true; break;
        case 'U': s.Utf8Mode = true; break;
        case 'H': s.HelpAsked = true; break;
        case '-':
          if (arg == "--help") s.HelpAsked = true;
          break;
        default: break;
      }
    } else {
      s.FileArgument = arg;
      s.FileArgumentCut = arg.size() > MaxString;
      CutString(s.FileArgument);
    }
  }
}

std::string UsageText() {
  // The tables of the README, word for word.
  static const char* const kOptions[][2] = {
      {"-B<pos>", "begin the view at this byte of the first document (decimal, or 0x hex)"},
      {"-L<len>", "show only this many bytes of it"},
      {"-S<rows>", "leave this many rows at the top of the terminal untouched"},
      {"-C", "convert FILE to a text file (FILE with its extension replaced by .txt) and end"},
      {"-Q", "decode quoted-printable text"},
      {"-F", "large font: 14 rows"},
      {"-R",
       "restricted: stay on this document (in-page anchors still work), keep the last page on "
       "the screen at exit"},
      // In CP866, as the screen shows them: the bullet 04h, the rule DFh,
      // the marks 10h and 11h.
      {"-U",
       "UTF-8 text files: -C and F4 write each screen character as the Unicode character the "
       "terminal shows for it (Cyrillic, box drawing, the bullet \x04, the rule \xDF, the marks "
       "\x10\x11 included), with LF line ends"},
      {"-h, --help", "show this usage and end"},
  };
  static const char* const kKeys[][2] = {
      {"Up, Down, PgUp, PgDn, Home, End", "scroll"},
      {"Tab, Shift-Tab", "select the next / previous link of the page"},
      {"Enter", "follow the selected link"},
      {"Ctrl-Enter (Ctrl-J)", "edit the selected link's target, then follow it"},
      {"F3", "edit the current address, then follow it"},
      {"Backspace, Ctrl-Backspace", "back / forward through the places visited"},
      {"F1", "the help page"},
      {"F2", "the colour editor (1/2 foreground, 3/4 background, F1/F2/F3 presets, Esc leaves)"},
      {"F4",
       "write the laid-out text to a .txt file next to the document (CP866 with CR LF; UTF-8 "
       "with LF under -U)"},
      {"F5", "list the current directory as a page"},
      {"F7, Shift-F7", "search (ignoring case, encoding and line breaks), search again"},
      {"F8", "next encoding: CP866, KOI8-R, Windows-1251, ISO-8859-5, UTF-8, Windows-1252"},
      {"Ctrl-Q", "quoted-printable decoding on / off"},
      {"Esc", "leave"},
  };
  auto table = [](const auto& rows, size_t width) {
    std::string out;
    for (const auto& row : rows) {
      std::string name = row[0];
      name.resize(std::max(name.size(), width), ' ');
      out += "  " + name + "  " + row[1] + "\r\n";
    }
    return out;
  };
  return "Usage: quenlow [options] FILE\r\n\r\nOptions:\r\n" + table(kOptions, 10) +
         "\r\nKeys:\r\n" + table(kKeys, 31);
}

std::string BannerText(const Viewer& v) {
  if (v.settings.ConvertMode)
    return "KVT QUENLOW v0.46. Converting " + v.settings.FileArgument + " into *.TXT\r\n";
  return std::string(kTitleLine) + "\r\n" + kParamsLine + "\r\n" + kBonusLine + "\r\n";
}

void SetUpScreen(Viewer& v) {
  Machine& pc = v.pc;
  ScreenGeometry& g = v.geometry;
  if (v.settings.LargeFont) LargeFontOn(v);
  g.SkipAsked = v.settings.ScreenSkip;
  pc.SetBreakCheck(false);
  g.VideoMode = pc.PeekByte(0x40, 0x49);
  SetBlink(v, 0);
  if (g.VideoMode == 7) v.masks = LinkMasks{0x38, 0xB6, 0x08, 0x80};
  SetScreenGeometry(v);
  v.screen.CellWriter = BufferCells;
}

void SetScreenGeometry(Viewer& v) {
  Machine& pc = v.pc;
  ScreenGeometry& g = v.geometry;
  uint16_t b = pc.PeekByte(0x40, 0x84);
  v.settings.ScreenSkip = g.SkipAsked;
  if (uint16_t(b - 4) < v.settings.ScreenSkip) v.settings.ScreenSkip = uint16_t(b - 4);
  g.ViewRows = uint16_t(b - v.settings.ScreenSkip);
  g.RowBytes = uint16_t(pc.PeekWord(0x40, 0x4A) * 2);
  g.VideoSeg = g.VideoMode == 7 ? 0xB000 : 0xB800;
  // The width is a multiple of 8 columns, so the skipped rows are whole
  // paragraphs.
  g.VideoSeg = uint16_t(g.VideoSeg + (uint16_t(g.RowBytes * v.settings.ScreenSkip) >> 4));
  SizeScreenBuffer(v);
}

void ShutDown(Viewer& v) {
  Machine& pc = v.pc;
  pc.ChangeDirectory(ShortPathForm(v, v.doc.StartDir));
  const bool coloursSaved = !v.colours.ColoursChanged || WriteColourTable(v);
  pc.textAttr = 0x07;
  if (!v.settings.RestrictedMode) {
    size_t cells = size_t(v.geometry.ViewRows + 1) * size_t(ScreenWidth(v));
    for (size_t i = 0; i < cells && 2 * i + 1 < v.screen.cells.size(); ++i) {
      v.screen.cells[2 * i] = 0x00;
      v.screen.cells[2 * i + 1] = 0x07;
    }
    size_t bytes = size_t(v.geometry.ViewRows + 1) * v.geometry.RowBytes;
    if (bytes > v.screen.cells.size()) bytes = v.screen.cells.size();
    uint32_t base = uint32_t(v.geometry.VideoSeg) << 4;
    for (size_t i = 0; i < bytes; ++i) *pc.Linear(base + uint32_t(i)) = v.screen.cells[i];
  }
  SetCursorShape(v, 0x0F10);
  SetBlink(v, 1);
  if (v.settings.LargeFont) LargeFontOff(v);
  FreeDosBlock(pc, v.lines.block);
  v.lines.entries = nullptr;
  TearDownCache(v);
  DeleteListing(v);
  // A kept page is followed by the shell's prompt on the line below it,
  // not written over from the top-left corner.
  if (v.settings.RestrictedMode)
    PlaceCursor(v, 0, uint8_t(pc.PeekByte(0x40, 0x84) + 1));
  else
    PlaceCursor(v, 0, 0);
  pc.Refresh();
  pc.GiveBackTerminal();
  // Said once the terminal is the shell's again, so the line stays readable.
  if (!coloursSaved)
    pc.WriteStandardError(
        "quenlow: the colours were not saved: neither the program file nor the user's colour "
        "file could be written\n");
}

void ChoosePipeMode(Viewer& v) {
  Settings& s = v.settings;
  s.PipeMode = !s.ConvertMode && !v.pc.OutputIsTerminal();
  if (s.PipeMode) s.Utf8Mode = true;
}

void PrintBanner(Viewer& v) {
  const std::string banner = BannerText(v);
  if (!v.settings.PipeMode) {
    v.pc.ConsoleWrite(banner);
    return;
  }
  // Standard output carries the document: the banner goes to standard
  // error, with the document's LF line ends.
  std::string lines;
  for (size_t i = 0; i < banner.size(); ++i)
    if (!(banner[i] == '\r' && i + 1 < banner.size() && banner[i + 1] == '\n')) lines += banner[i];
  v.pc.WriteStandardError(lines);
}

void PrintUsage(Viewer& v) {
  const std::string usage = UsageText();
  if (!v.settings.PipeMode) {
    v.pc.ConsoleWrite(usage);
    return;
  }
  // Standard output is a pipe or a file: UTF-8 with LF line ends, as the
  // document would go there.
  std::string text;
  for (size_t i = 0; i < usage.size(); ++i) {
    const uint8_t c = uint8_t(usage[i]);
    if (c == '\r') continue;
    if (c == '\n') text += '\n';
    else text.append(Cp866Glyph(c), Cp866GlyphLength(c));
  }
  v.pc.WriteFile(1, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

int RunViewer(Viewer& v, const std::vector<std::string>& args) {
  Machine& pc = v.pc;
  v.settings = Settings{};
  ParseArguments(v, args);
  ChoosePipeMode(v);
  if (ExportsAndEnds(v.settings) || v.settings.RestrictedMode) v.settings.LargeFont = false;
  // What is converted or piped must not depend on the terminal it was
  // made in.
  if (ExportsAndEnds(v.settings)) pc.KeepStandardScreen();
  PrintBanner(v);
  v.timing.DelayLoops = 0;
  if (v.settings.HelpAsked) {
    PrintUsage(v);
    return 0;
  }
  if (v.settings.FileArgument.empty()) return 0;

  // Convert mode and the pipe show nothing and read no key, so the
  // terminal is left as it is.
  if (!ExportsAndEnds(v.settings)) pc.TakeOverTerminal();
  SetUpScreen(v);
  ResetHistory(v);
  ReadSettings(v);
  SetUpCache(v, 4);
  if (!AllocDosBlock(pc, v.lines.block, LineTableBytes)) {
    TearDownCache(v);
    FailStart(v, "not enough memory for the line table");
    return v.run.ExitCode;
  }
  AttachLineTable(v);
  v.doc.TempListingMade = false;
  v.history.HistoryPos = 0;
  v.lines.TopLine = 0;
  v.doc.StartDir = pc.CurrentDirectory();
  v.doc.CurrentPath = pc.ExpandPath(v.settings.FileArgument);
  if (v.doc.CurrentPath.size() > MaxString) v.settings.FileArgumentCut = true;
  CutString(v.doc.CurrentPath);
  std::string dir = v.doc.CurrentPath;
  DirectoryPart(dir);
  pc.ChangeDirectory(ShortPathForm(v, dir));
  v.doc.PendingFragment.clear();
  v.doc.NetBase.clear();

  try {
    do {
      DocumentLoop(v, v.doc.CurrentPath, v.doc.PendingFragment);
      if (v.run.Ended) {
        DeleteListing(v);
        return v.run.ExitCode;
      }
    } while (!v.doc.CurrentPath.empty());
  } catch (const KeyboardGone&) {
    // The terminal went away under us: give everything back as at Esc,
    // then let the caller know why the run ended.
    CloseDocument(v, v.doc.DocHandle);
    ShutDown(v);
    throw;
  }
  ShutDown(v);
  return 0;
}

}  // namespace qv
