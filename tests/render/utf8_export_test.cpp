// The export with -U: every screen character as the glyph the terminal
// draws for it, in UTF-8, lines ended by LF; without -U the CP866 file with
// CR LF as always.
#include <cstdlib>

#include "platform/glyphs.h"
#include "render/page_drawing_support.h"

namespace {

// A CP866 page with a centred title, Cyrillic, a reference, a list bullet,
// a rule and the label marks around an image's text.
const std::string kUtf8Page =
    "<html><title>\x92\xA5\xE1\xE2</title><body>"
    "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 &amp; \xA2\xE1\xF1"
    "<ul><li>\xAE\xA4\xA8\xAD</ul><hr>x <img alt=\"pic\"> y</body></html>";

std::string Rule(const std::string& cell) {
  std::string r;
  for (int i = 0; i < 80; ++i) r += cell;
  return r;
}

const std::string kUtf8Text = std::string(37, ' ') + "Тест" + std::string(39, ' ') +
                              "\n\nПривет, мир & всё\n        ♦ один\n\n" + Rule("▀") +
                              "\nx ►IMG◄y";
const std::string kCp866Text = std::string(37, ' ') + "\x92\xA5\xE1\xE2" + std::string(39, ' ') +
                               "\r\n\r\n\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 & \xA2\xE1\xF1"
                               "\r\n        \x04 \xAE\xA4\xA8\xAD\r\n\r\n" +
                               Rule("\xDF") + "\r\nx \x10IMG\x11y";

struct ExportCase {
  std::vector<std::string> options;
  bool f4;  // F4 in the viewer, else -C
  const std::string* want;
};

TEST(RenderUtf8Export, ConvertAndF4WithAndWithoutU) {
  const ExportCase cases[] = {
      {{"-C"}, false, &kCp866Text},
      {{"-C", "-U"}, false, &kUtf8Text},
      {{"-u", "-c"}, false, &kUtf8Text},
      {{}, true, &kCp866Text},
      {{"-U"}, true, &kUtf8Text},
  };
  for (const ExportCase& c : cases) {
    qvtest::Rig rig;
    const std::string doc = rig.Write("page.htm", kUtf8Page);
    if (c.f4) rig.Keys({qvtest::kF4, qvtest::kEsc});
    std::vector<std::string> args = c.options;
    args.push_back(doc);
    EXPECT_EQ(rig.Run(args), 0);
    const std::string txt = rig.Host("page.txt");
    EXPECT_EQ(qvtest::ReadFile(txt), *c.want) << c.options.size() << (c.f4 ? " F4" : " -C");
    EXPECT_EQ(rig.backend.outputLog, "");
    if (c.want == &kUtf8Text && std::system("command -v iconv >/dev/null 2>&1") == 0) {
      const std::string check = "iconv -f utf-8 -t utf-16 '" + txt + "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(check.c_str()), 0) << "iconv takes the file for UTF-8";
    }
  }
}

// A row is written glyph by glyph through the terminal's own table, also
// when it is longer than the export's buffer.
TEST(RenderUtf8Export, RowsAreTheTerminalsGlyphs) {
  RenderRig rig;
  rig.v.settings.Utf8Mode = true;
  qv::ExportState& e = rig.v.exporting;
  std::vector<uint8_t> out;
  e.pending.assign(qv::ExportBufferBytes, 0);
  e.sink = &out;
  e.OutRow = 1;
  std::vector<uint8_t> row(40000);
  std::string want = "\n";
  for (size_t i = 0; i < row.size(); ++i) {
    row[i] = uint8_t(i * 7);
    want += qv::Cp866Glyph(row[i]);
  }
  qv::PutTextRow(rig.v, 2, row.data(), row.data(), int(row.size()));
  qv::PutTextCell(rig.v, 1, 3, 0xDB, 0x80);
  qv::FlushExport(rig.v);
  want += "\n█";
  EXPECT_EQ(std::string(out.begin(), out.end()), want);
  e.sink = nullptr;
}

}  // namespace
