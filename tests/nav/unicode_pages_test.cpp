// The whole program on pages in the Unicode encodings: F8 through all six
// encodings, the status row's name of the encoding, a search typed in
// Cyrillic, and the first screens of pages of the kinds Debian's
// documentation holds.
#include "nav/nav_fixture.h"
#include "platform/glyphs.h"

namespace {

using navtest::NavFixture;

// UTF-8 text as the CP866 characters of the screen and the keyboard.
std::string Cp866(const std::string& utf8) {
  std::string out;
  const auto* at = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    const qv::Utf8Unit u = qv::DecodeUtf8(at + i, utf8.size() - i);
    const int c = qv::Cp866OfUnicode(u.cp);
    EXPECT_GE(c, 0) << std::hex << u.cp;
    out.push_back(char(c));
    i += u.length;
  }
  return out;
}

std::string Fixture(const std::string& name) {
  return NavFixture::Read(std::string(QV_FIXTURES) + "/" + name);
}

const std::string kF8("\0\x42", 2);
std::string F7(const std::string& typed) { return std::string("\0\x41", 2) + typed + "\r"; }

// The last columns of the status row, where a Unicode encoding names itself.
std::string StatusEnd(const navtest::NavSnapshot& s) {
  const std::string& row = s.rows[1];
  return row.size() > 72 ? row.substr(72) : "";
}

// F8 steps CP866, KOI8-R, Windows-1251, ISO-8859-5, UTF-8, Windows-1252
// and round again; into and out of the two Unicode ones the page is laid
// out again (a Cyrillic letter is two bytes in UTF-8), so the UTF-8 page
// shows the same lines when it comes round.
TEST(NavUnicodePages, F8ThroughAllSixEncodings) {
  NavFixture f;
  const std::string prose = Fixture("russian/prose.utf8.txt");
  f.Write("ru.txt", prose);
  for (int i = 0; i < 6; ++i) f.Type(kF8);
  f.Key(27);
  ASSERT_EQ(f.Run({f.dir + "/ru.txt"}), 0);
  // A snapshot at every key byte read: each F8 is two.
  const auto& all = f.snapshots;
  ASSERT_EQ(all.size(), 13u);
  std::vector<navtest::NavSnapshot> s;
  for (size_t i = 0; i < all.size(); i += 2) s.push_back(all[i]);
  const int16_t order[] = {4, 5, 0, 1, 2, 3, 4};
  const std::string firstLine = Cp866("Осенью в нашем городе рано темнеет.");
  for (size_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(i);
    const char* name = qv::EncodingShortName(order[i]);
    EXPECT_EQ(StatusEnd(s[i]), name ? std::string(80 - 72 - std::strlen(name), ' ') + name : "");
    if (order[i] == 4) {
      EXPECT_EQ(s[i].rows[2].substr(0, firstLine.size()), firstLine);
    } else {
      EXPECT_EQ(s[i].rows[2].find(firstLine), std::string::npos);
    }
  }
  EXPECT_EQ(s[6].rows, s[0].rows);
  // The name stands in the colour of the position indicator.
  EXPECT_EQ(uint8_t(s[0].statusAttrs[79]), uint8_t(s[0].statusAttrs[0]));
}

// The view stays on the text it showed when F8 lays the page out again.
TEST(NavUnicodePages, F8KeepsTheViewOnItsText) {
  NavFixture f;
  std::string page = "<html><meta charset=utf-8><body>";
  for (int i = 0; i < 200; ++i) page += "<p>Строка номер #" + std::to_string(i) + "#\n";
  f.Write("p.htm", page);
  f.Type(std::string("\0\x51\0\x51\0\x51", 6));  // PgDn three times
  f.Type(kF8);  // to Windows-1252: laid out again
  f.Key(27);
  ASSERT_EQ(f.Run({f.dir + "/p.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_EQ(s.size(), 9u);  // two key bytes each, then Esc
  // In Windows-1252 the letters are others (and more: a Cyrillic letter's
  // two bytes show as up to five characters), the first line shown the one
  // shown before.
  EXPECT_GT(s[6].topLine, 0);
  auto firstNumber = [](const navtest::NavSnapshot& snap) {
    for (int row = 2; row < 24; ++row) {
      const std::string& r = snap.rows[size_t(row)];
      const size_t at = r.find('#');
      if (at != std::string::npos) return r.substr(at, r.find('#', at + 1) - at);
    }
    return std::string();
  };
  EXPECT_NE(firstNumber(s[6]), "");
  EXPECT_EQ(firstNumber(s[8]), firstNumber(s[6]));
}

// A Cyrillic word typed on a UTF-8 terminal (the keyboard gives CP866) is
// found in a UTF-8 page, and "cafe" finds "café".
TEST(NavUnicodePages, SearchComparesCharactersAsShown) {
  NavFixture f;
  std::vector<std::string> lines(60, "строка");
  lines[20] = "Мой сосед, старый учитель";
  lines[40] = "un café au lait";
  std::string page = "<html><meta charset=utf-8><body>";
  for (const std::string& l : lines) page += l + "<br>\n";
  f.Write("s.htm", page);
  f.Type(F7(Cp866("УЧИТЕЛЬ")));
  f.Type(F7("cafe"));
  f.Type(F7(Cp866("нет такого")));
  f.Key(' ');
  f.Key(27);
  ASSERT_EQ(f.Run({f.dir + "/s.htm"}), 0);
  const auto& s = f.snapshots;
  ASSERT_GE(s.size(), 3u);
  // A snapshot at every key byte read: F7's two, the typed ones, Enter.
  const size_t typed1 = 2 + 7 + 1, typed2 = typed1 + 2 + 4 + 1;
  ASSERT_GT(s.size(), typed2 + 1);
  EXPECT_EQ(s[typed1].topLine, 20);
  EXPECT_EQ(s[typed2].topLine, 40);
  EXPECT_EQ(s.back().topLine, 40);
  bool missed = false;
  for (const auto& snap : s)
    if (snap.rows[23] == "String not found:" + Cp866("нет такого")) missed = true;
  EXPECT_TRUE(missed);
}

// Pages of the kinds Debian's documentation holds, first screens as a
// reader expects them: a German FAQ, a team list, a Sphinx page with
// pilcrows after its headings, a Node.js page with "&#x3C;", a Latin-1
// page, and a KOI8-R text that stays KOI8-R.
struct FirstScreen {
  const char* file;
  int16_t encoding;
  std::vector<std::string> rows;  // rows 2 on, as shown (trailing blanks cut)
};

TEST(NavUnicodePages, FirstScreensOfRealPages) {
  const std::string li = std::string(8, ' ') + "\x04 ";
  const FirstScreen pages[] = {
      {"unicode/faq-de.htm", 4,
       {"", "", "", "Haufig gestellte Fragen zu Quenlow", "", "", "Ubersicht", "",
        li + "Allgemeine Fragen: woher bekomme ich das Programm?",
        li + "Lauft es auf meinem Rechner, und was benotigt es?",
        li + "Wie ubersetze ich ,,Gansefusschen\" >>richtig<<?"}},
      {"unicode/team.htm", 4,
       {"", "", "", "The team", "", li + "Inaki Larranaga - packaging",
        li + "Jeremy Lal - Node.js modules", li + "Zoe Lukasiewicz - translations (Polish, Czech)",
        li + Cp866("Сергей Ёлкин") + " - Russian documentation", li + "?? ?? (Japanese) - fonts"}},
      {"unicode/sphinx.htm", 4,
       {"", "", "", "", "", "Abstract\x14", "", "",
        "This document describes the policy -- and the \"rules\" -- for packaged modules.", "",
        "1. Copyright\x14", "", "",
        "(C) 1999-2024, Software in the Public Interest. See the \"Notes\"..."}},
      {"unicode/node.htm", 4,
       {"", "", "", "process.on('message', listener)", "",
        li + "message <Object> | <boolean> | <number> | <string> | <null>",
        li + "sendHandle <net.Server> | <net.Socket>", "", "", "",
        "void Method(const FunctionCallbackInfo<Value>& args) {",
        "  Isolate* isolate = args.GetIsolate();", "}"}},
      {"unicode/latin1.htm", 5,
       {"", "", "Questions frequentes -- Haufige Fragen", "", "",
        "Ou est la gare? Wo ist der Bahnhof? Cafe, creme brulee, Strasse, 20 EUR.", "",
        "<< Guillemets >>, \"Anfuhrungszeichen\", ,,deutsch\" - fin..."}},
  };
  for (const FirstScreen& p : pages) {
    SCOPED_TRACE(p.file);
    NavFixture f;
    f.Write("page.htm", Fixture(p.file));
    f.Key(27);
    ASSERT_EQ(f.Run({f.dir + "/page.htm"}), 0);
    ASSERT_EQ(f.snapshots.size(), 1u);
    EXPECT_EQ(f.v.encoding.EncodingIndex, p.encoding);
    const auto& rows = f.snapshots[0].rows;
    for (size_t i = 0; i < p.rows.size(); ++i) EXPECT_EQ(rows[2 + i], p.rows[i]) << "row " << 2 + i;
  }
  // The KOI8-R text of the design is detected and shown as before.
  NavFixture f;
  f.Write("koi.txt", Fixture("russian/prose.koi8-r.txt"));
  f.Key(27);
  ASSERT_EQ(f.Run({f.dir + "/koi.txt"}), 0);
  EXPECT_EQ(f.v.encoding.EncodingIndex, 1);
  EXPECT_EQ(f.snapshots[0].rows[2], Cp866("Осенью в нашем городе рано темнеет. Уже в пять часов вечера на улицах"));
  EXPECT_EQ(StatusEnd(f.snapshots[0]), "");
}

}  // namespace
