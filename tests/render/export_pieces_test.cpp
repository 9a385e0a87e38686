// Convert mode lays a large piece out on several cores: helpers take
// stretches from a guessed line start, the export takes their lines from
// where they meet its own. The file written must be the one a line-by-line
// export writes, whatever the documents and wherever the pieces fall; here
// the pieces are made small, so that a run meets hundreds of them.
#include <random>

#include "rig.h"
#include "render/piece_vocabulary.h"

namespace {

// How the export is asked for: -C into the file, with -U, or the pipe
// (standard output no terminal, no -C).
enum class Output { Cp866File, Utf8File, Pipe };

std::string ConvertWith(const std::string& name, const std::string& doc, bool quoted,
                        const qv::ExportState& limits, Output output = Output::Cp866File,
                        qv::ExportState* counts = nullptr) {
  qvtest::Rig run;
  // Helpers whatever the machine has free while the tests run.
  run.backend.coresFree = 16;
  const std::string path = run.Write(name, doc);
  run.v.exporting.PieceBytes = limits.PieceBytes;
  run.v.exporting.LeastForPieces = limits.LeastForPieces;
  run.v.exporting.MostPieceBytes = limits.MostPieceBytes;
  run.v.exporting.MostPieceLines = limits.MostPieceLines;
  run.v.exporting.WaitForPieces = limits.WaitForPieces;
  std::vector<std::string> args;
  if (output == Output::Pipe)
    run.backend.outputIsTerminal = false;
  else
    args.push_back("-C");
  if (output == Output::Utf8File) args.push_back("-U");
  if (quoted) args.push_back("-Q");
  args.push_back(path);
  EXPECT_EQ(qv::RunViewer(run.v, args), 0);
  EXPECT_EQ(run.v.exporting.HelperFailures, 0u);
  if (counts != nullptr) *counts = run.v.exporting;
  if (output == Output::Pipe) return run.backend.outputLog;
  const std::string out = path.substr(0, path.rfind('.')) + ".txt";
  return qvtest::ReadFile(out);
}

TEST(RenderExportPieces, PiecesWriteTheLineByLineExport) {
  std::mt19937 rng(1222);
  qv::ExportState alone;
  alone.LeastForPieces = INT64_MAX;
  uint64_t linesTaken = 0;
  int rounds = 0;  // rounds with helpers that waited for their pieces
  for (int round = 0; round < 40; ++round) {
    const bool html = round % 3 != 2;
    const std::string doc = PieceRandomDocument(rng, html, 20000, 90000);
    const std::string name = html ? "doc.htm" : "doc.asc";
    const bool quoted = round % 4 == 1;
    qv::ExportState pieces;
    pieces.LeastForPieces = 0;
    pieces.PieceBytes = 600 + int64_t(rng() % 3000);
    // Some rounds end pieces early, by their characters or their lines.
    pieces.MostPieceBytes = round % 5 == 3 ? 1500 : 1 << 20;
    pieces.MostPieceLines = round % 5 == 4 ? 7 : 1 << 20;
    pieces.WaitForPieces = round % 2 == 0;
    const std::string want = ConvertWith(name, doc, quoted, alone);
    ASSERT_FALSE(want.empty());
    qv::ExportState counts;
    EXPECT_EQ(ConvertWith(name, doc, quoted, pieces, Output::Cp866File, &counts), want)
        << "round " << round;
    if (pieces.WaitForPieces && counts.HelpersStarted > 0) {
      linesTaken += counts.LinesFromHelpers;
      ++rounds;
    }
  }
  // Pieces whose lines are never taken would pass the comparison.
  if (rounds > 0) {
    EXPECT_GT(linesTaken, 0u);
  }
}

// The UTF-8 export and the pipe come out of the helpers as they do line by
// line.
TEST(RenderExportPieces, Utf8PiecesWriteTheLineByLineExport) {
  std::mt19937 rng(866);
  qv::ExportState alone;
  alone.LeastForPieces = INT64_MAX;
  for (int round = 0; round < 12; ++round) {
    const bool html = round % 3 != 2;
    const std::string doc = PieceRandomDocument(rng, html, 20000, 90000);
    const std::string name = html ? "doc.htm" : "doc.asc";
    const Output output = round % 2 == 0 ? Output::Utf8File : Output::Pipe;
    qv::ExportState pieces;
    pieces.LeastForPieces = 0;
    pieces.PieceBytes = 600 + int64_t(rng() % 3000);
    pieces.MostPieceBytes = round % 4 == 3 ? 1500 : 1 << 20;
    const std::string want = ConvertWith(name, doc, false, alone, output);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(want.find('\r'), std::string::npos);
    EXPECT_TRUE(ConvertWith(name, doc, false, pieces, output) == want) << "round " << round;
  }
}

// Pages in the Unicode encodings: the helpers' pieces fall inside
// characters of several bytes, and begin after them.
TEST(RenderExportPieces, UnicodePagesInPieces) {
  std::mt19937 rng(16);
  static const std::vector<std::string> text = {
      "word", " ", " ", "\n", "Жёлтый", "ёж ", "café ", "Straße", "—", "…", "€", "😀", "日本",
      "\xFF", "\xE2\x82", "\u00A0", "<p>", "<br>", "<b>", "</b>", "&mdash;", "&#x3C;", "<pre>",
      "</pre>", std::string(90, 'w'), "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"};
  qv::ExportState alone;
  alone.LeastForPieces = INT64_MAX;
  for (int round = 0; round < 12; ++round) {
    std::string doc = round % 2 ? "<html><meta charset=utf-8>" : "<meta charset=windows-1252>";
    while (doc.size() < 40000) doc += text[rng() % text.size()];
    qv::ExportState pieces;
    pieces.LeastForPieces = 0;
    pieces.PieceBytes = 500 + int64_t(rng() % 2000);
    const std::string want = ConvertWith("uni.htm", doc, round % 3 == 0, alone);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(ConvertWith("uni.htm", doc, round % 3 == 0, pieces) == want) << "round " << round;
  }
}

// Pieces that hold only empty lines: their line ends wait for a line with
// characters, and at the end of the document there is none.
TEST(RenderExportPieces, EmptyLinesAtTheEndStayUnwritten) {
  qv::ExportState alone;
  alone.LeastForPieces = INT64_MAX;
  qv::ExportState pieces;
  pieces.LeastForPieces = 0;
  pieces.PieceBytes = 1000;
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\n";
  for (const std::string& tail : {std::string(20000, '\n'), std::string(5000, '\n') + "end",
                                  "<html>" + std::string(9000, '\n') + "<p><p><p>"}) {
    const std::string doc = text + tail;
    const std::string want = ConvertWith("tail.asc", doc, false, alone);
    EXPECT_EQ(ConvertWith("tail.asc", doc, false, pieces), want);
  }
}

}  // namespace
