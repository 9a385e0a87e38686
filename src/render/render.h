// Layout and rendering: line table, code tables, line layout, references,
// screen cells, page drawing and text export.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <string>

#include "core/screen.h"
#include "core/viewer.h"
#include "render/screen_chars.h"
#include "store/store.h"

namespace qv {

// ---- line table -----------------------------------------------------------
// Entry of line n (n from -1 to 10000) inside the DOS block.
inline uint8_t* LineEntryAt(Viewer& v, int n) {
  return v.lines.entries + 6 * (n + 1);
}
// The start is little-endian in the block; on a little-endian host it is
// read and written as one 4-byte word, so a read right after a write of the
// same entry is forwarded from the store instead of waiting for it.
inline int32_t LineStart(Viewer& v, int n) {
  const uint8_t* e = LineEntryAt(v, n);
  if constexpr (std::endian::native == std::endian::little) {
    int32_t u;
    std::memcpy(&u, e, 4);
    return u;
  }
  return int32_t(uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 |
                 uint32_t(e[3]) << 24);
}
inline void SetLineStart(Viewer& v, int n, int32_t start) {
  uint8_t* e = LineEntryAt(v, n);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(e, &start, 4);
    return;
  }
  uint32_t u = uint32_t(start);
  e[0] = uint8_t(u); e[1] = uint8_t(u >> 8); e[2] = uint8_t(u >> 16); e[3] = uint8_t(u >> 24);
}
inline uint8_t LineFlags(Viewer& v, int n) { return LineEntryAt(v, n)[4]; }
inline void SetLineFlags(Viewer& v, int n, uint8_t f) { LineEntryAt(v, n)[4] = f; }
inline uint8_t LineStyle(Viewer& v, int n) { return LineEntryAt(v, n)[5]; }
inline void SetLineStyle(Viewer& v, int n, uint8_t s) { LineEntryAt(v, n)[5] = s; }
// Every reader takes a start not below NoLine as "no line".
inline bool HasLine(Viewer& v, int n) { return LineStart(v, n) < NoLine; }
// Binds the host view of the line table block after it was obtained.
void AttachLineTable(Viewer& v);
// The entry of the line after line n. From slot 9999 on the table slides,
// so the full pass reads on to the end of a long piece while the table
// keeps its last line in slot 9999: the entry goes into slot 9999, slot
// 10000 keeps its flags and style with no start. Written straight from the
// values: copied over from slot 10000, the two single-byte stores were read
// back as one word, a load no store can forward, on every line of a long
// document.
inline void RecordNextLine(Viewer& v, int n, int32_t start, uint8_t flags, uint8_t style) {
  if (n == MaxLines - 1) {
    SetLineStart(v, MaxLines - 1, start);
    SetLineFlags(v, MaxLines - 1, flags);
    SetLineStyle(v, MaxLines - 1, style);
    SetLineStart(v, MaxLines, NoLine);
    SetLineFlags(v, MaxLines, flags);
    SetLineStyle(v, MaxLines, style);
    --v.lines.TopLine;
    return;
  }
  SetLineStart(v, n + 1, start);
  SetLineFlags(v, n + 1, flags);
  SetLineStyle(v, n + 1, style);
}

// Interface 1: every entry NoLine, flags 40h, style 80h; LineStart(0) := BeginPos.
// The table is no window then.
void ResetLineTable(Viewer& v);
// Resets one slot to NoLine, 40h, 80h.
void ClearLineEntry(Viewer& v, int n);
// ---- the line window over a piece of more lines than the slots hold -------
// The full pass records a checkpoint every CheckpointLines lines, and at the
// first line that starts CheckpointBytes or more past the last one, so that
// laying a window out again reads little whatever the lines hold.
constexpr int64_t CheckpointLines = 4096;
constexpr int64_t CheckpointBytes = 1 << 20;
// Before the full pass (TopLine its counter, on the first page's last line):
// the settings the opening lays out with, and the first checkpoint, line 0
// as the first page laid it out.
void BeginCheckpoints(Viewer& v);
void RecordCheckpoint(Viewer& v, int n);
// A step of the full pass, once for every line before it is laid out or
// stepped over (slot n): a checkpoint when one is due.
inline void NotePassLine(Viewer& v, int n) {
  LineTable& t = v.lines;
  if (t.PassLine >= t.NextCheckpointLine || int64_t(LineStart(v, n)) >= t.NextCheckpointPos)
    RecordCheckpoint(v, n);
  ++t.PassLine;
}
// After the full pass, slot n holding no line: LineCount, and for a piece of
// more lines than the table holds the window over lines 0 to 9998.
void EndFullPass(Viewer& v, int n);
// Whether the window holds the entries of document lines first to last.
bool WindowHolds(const Viewer& v, int64_t first, int64_t last);
// Brings the entries of document lines first to last into the slots, laying
// the window out again from the nearest checkpoint before first when they
// are not there (lines past LineCount are not sought). False when they
// cannot all be had. A table of at most 10000 lines is no window: true for
// lines -1 to 10000.
bool BringIntoWindow(Viewer& v, int64_t first, int64_t last);
// The slot that holds a document line (the line itself in a table that is
// no window).
inline int64_t SlotOfLine(const Viewer& v, int64_t line) {
  return v.lines.Windowed ? line - v.lines.WindowBase : line;
}
// The start of a document line, moving the window to it; NoLine where no
// line is (and outside slots -1 to 10000 of a table that is no window).
int32_t DocLineStart(Viewer& v, int64_t line);
// The line that holds the byte at document position pos: the last line
// from 1 on that starts at or before it (the later of a separator line and
// the line after it, which share their start), 0 when none does.
int32_t LineHoldingPosition(Viewer& v, int32_t pos);
// The line the search puts at the top for a match at pos: the line that
// holds it, where a line after line 0 that starts at 0 ends the walk too.
int32_t MatchLine(Viewer& v, int32_t pos);
// The slots were used for something else (the export): the window holds
// nothing until it is laid out again.
void ForgetWindow(Viewer& v);
// Whether the viewer shows the document with the encoding and the
// quoted-printable setting it was laid out with at opening.
bool ShowsAsOpened(const Viewer& v);

// ---- code tables and encoding detection ----------------------------------
// Tables 4 and 5 (UTF-8, Windows-1252) are the identity: see screen_chars.h.
extern const std::array<std::array<uint8_t, 256>, EncodingCount> CodeTable;
extern const std::array<uint8_t, 256> UpperTable;
extern const std::array<uint8_t, 128> LetterWeights;
constexpr int32_t SampleLimit = 8192;
// The letter-frequency guess among the four Russian code pages (0 to 3).
int16_t DetectEncoding(int32_t count, const uint8_t* sample);
// The encoding a charset declaration in the first 1024 bytes names, when it
// is one of the six (<meta charset=...>, a Content-Type meta, <?xml ...
// encoding=...?>), else -1.
int16_t DeclaredEncoding(int32_t count, const uint8_t* sample);
// Whether the sample (its first SampleLimit bytes) holds a well-formed
// UTF-8 character of more than one byte and no ill-formed one; one cut by
// the end of the sample is no fault.
bool LooksLikeUtf8(int32_t count, const uint8_t* sample);
// The encoding of a piece from its sample: the declared one, else UTF-8
// when the sample is, else the guess.
int16_t DetectDocumentEncoding(int32_t count, const uint8_t* sample);
// CodeTable of the current encoding.
const std::array<uint8_t, 256>& EncodingTable(const Viewer& v);
void BuildDisplayMap(Viewer& v);
void SelectEncoding(Viewer& v);
void CycleEncoding(Viewer& v);
// The status row's name of an encoding: the Unicode encodings have one,
// the design's four none (nullptr).
const char* EncodingShortName(int16_t k);

// ---- line layout ----------------------------------------------------------
// Working values of one LayoutLine call, shared with the decoders.
// Positions are held wider than the document's 32 bits so that stepping
// past the end of a piece that ends at 7FFFFFFFh never wraps.
struct LineScan {
  int64_t p = 0;
  int32_t Col = 0;
  int64_t BreakPos = 0;
  int32_t BreakCol = 0;
  int16_t line = 0;
  uint8_t SeparatorMark = 0;
  uint8_t BreakStyle = 0x80;  // Style in force where BreakPos was last set
};
void LayoutLine(Viewer& v, int16_t row, int16_t line);
// Around a loop of layouts under one DisplayMap: the scan's tables are made
// to match it once, not looked at again on every line until unpinned.
void PinScanTables(Viewer& v);
void UnpinScanTables(Viewer& v);

// A document byte for the scan: -1 outside the document, and for positions
// that no 32-bit offset can name.
inline int ScanByte(Viewer& v, int64_t position) {
  if (position > INT32_MAX || position < INT32_MIN) return -1;
  return ReadDocByte(v, v.doc.DocHandle, int32_t(position));
}

// Adds one document byte to the line being collected; the per-byte path of
// the layout, so it stays inline.
inline int AppendChar(Viewer& v, uint8_t byte, uint8_t style) {
  LayoutState& l = v.layout;
  if (l.ScriptDepth > 0) return 0;
  const uint16_t n = l.LineText.length;
  if (n < MaxString) {
    l.LineText.bytes[n] = v.encoding.DisplayMap[byte];
    l.LineStyles.bytes[n] = style;
    l.LineText.length = l.LineStyles.length = uint16_t(n + 1);
  }
  return 1;
}

// ---- character references and quoted-printable ---------------------------
void DecodeReference(Viewer& v, LineScan& s);
void DecodeNumeric(Viewer& v, LineScan& s);
void DecodeQuoted(Viewer& v, LineScan& s);

// ---- characters of the Unicode encodings ----------------------------------
// A character whose first byte (80h-FFh) is at p: its screen characters
// added, p left on its last byte. True (nothing added) when it shows as a
// blank: the scan then takes it as one.
bool ScanUnicodeChar(Viewer& v, LineScan& s);
// A reference ('&' at p) in a Unicode encoding: numeric ones by their code
// point, named ones by the HTML standard's list; anything else shows as
// written. p left on the last byte consumed; true when the reference is a
// blank, which the scan then takes.
bool DecodeUnicodeReference(Viewer& v, LineScan& s);
// A byte of 80h-FFh that a quoted-printable sequence gave (p on its last
// digit) in a Unicode encoding: the character it starts, with the
// continuation bytes of UTF-8 taken from the sequences that follow.
void AddQuotedUnicode(Viewer& v, LineScan& s, uint8_t byte);
// The screen characters of an entry added in the running style; gives how
// many Col grew by.
int AddScreenEntry(Viewer& v, LineScan& s, uint16_t entry);
// Text in the document's encoding as the screen shows it (the bytes
// through DisplayMap, or decoded in a Unicode encoding).
std::string ShownText(const Viewer& v, const std::string& bytes);
// The first position at or after pos where a character of the document
// starts (in UTF-8 past the rest of a sequence that began before pos), for
// a helper whose piece begins at pos.
int64_t CharacterStartFrom(Viewer& v, int64_t pos);

// ---- screen buffer and cell writers ---------------------------------------
// Sizes ScreenBuffer for the screen (at least 4001 cells).
void SizeScreenBuffer(Viewer& v);
void PutBufferCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style);
void PutBufferRow(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles,
                  int count);
// The screen's writer: into ScreenBuffer.
constexpr CellWriterProc BufferCells{PutBufferCell, PutBufferRow};
void PutVideoCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style);
// A cell writer for layouts whose cells nobody looks at (the full pass at
// opening): the next DrawPage rebuilds every row it could have touched.
void DropCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style);
void DropRow(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles, int count);
constexpr CellWriterProc DroppedCells{DropCell, DropRow};
// Hands count cells of a row, from column 1 on, to the current CellWriter.
inline void WriteRow(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles,
                     int count) {
  const CellWriterProc& write = v.screen.CellWriter;
  if (write.row != nullptr) {
    write.row(v, row, chars, styles, count);
    return;
  }
  if (write.cell == nullptr) return;
  for (int j = 1; j <= count; ++j) write.cell(v, uint16_t(j), row, chars[j - 1], styles[j - 1]);
}

// ---- text export ----------------------------------------------------------
void ExportText(Viewer& v);
void PutTextCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style);
void PutTextRow(Viewer& v, uint16_t row, const uint8_t* chars, const uint8_t* styles, int count);
// The export's writer: into the text file.
constexpr CellWriterProc TextCells{PutTextCell, PutTextRow};
// The export file name for a document path.
std::string ExportName(const std::string& path);
// The export's buffer: room behind the flush mark (32 KB) for what one step
// adds, a row of at most 255 characters and its line end.
constexpr size_t ExportBufferBytes = 32768 + 512;
// Writes the buffered output (or hands it to ExportState::sink).
void FlushExport(Viewer& v);
// Writes bytes to ExportState::file; a write that fails stops the export
// (failed, and the DOS error kept).
void WriteExportBytes(Viewer& v, const uint8_t* from, size_t count);
// The export's text into the open ExportState::file: the title, its line
// end and the laid-out lines, CellWriter and ScreenOutput restored after.
void WriteExportBody(Viewer& v);
// The pipe: the laid-out document to standard output, UTF-8 with LF line
// ends, as -U exports it. A failed write is reported on standard error
// with exit code 1; a reader that went away early only ends the output.
void PipeText(Viewer& v);
void PutExportLineEnd(Viewer& v);
// Convert mode's step after each line: slots 1 and 2 move to 0 and 1.
void SlideExportWindow(Viewer& v);
// Convert mode: lays out and writes the rest of a large piece with helpers
// on the other cores, the same bytes as line by line. False (nothing done)
// for a small piece or a machine of one core.
bool ExportInPieces(Viewer& v);
// The full pass at opening, from line first on (the document loop passes
// ViewRows - 2, the last line of the first page) to the first slot without
// a line, TopLine its counter, with a checkpoint when one is due before
// every line (NotePassLine); then EndFullPass. Gives the start that slot
// held (NoLine or EndLine when the pass read the piece to its end). A
// large piece is laid out with helpers on the other cores too: the same
// line table, checkpoints, link count and layout state as line by line.
int32_t RunFullPass(Viewer& v, int32_t first);

// ---- text scan ------------------------------------------------------------
// Where pattern stands in the piece from start on, ignoring case, encoding,
// blanks and line breaks; NotFound when it does not. Sets MatchEnd.
int32_t FindText(Viewer& v, const std::string& pattern, int32_t start);

// ---- page drawing ---------------------------------------------------------
extern const std::array<uint8_t, 161> KeyBar;  // length 160, then the cells
void DrawPage(Viewer& v, int32_t top);
// "[top/count]" and a full block; each number right-aligned in four
// places, or in as many as LineCount has digits when it has more.
std::string PosIndicator(int32_t top, int32_t lineCount);

}  // namespace qv
