// Terminal input that the key decoder must never pass on in a form the key
// reader misreads: a byte 0 from the terminal (Ctrl-@, Ctrl-Space) is the
// PC's extended-key prefix, so alone it would take the next key as its
// scan code (Ctrl-Space then '<' would open the colour editor).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal_backend.h"

namespace {

TEST(ReliabilityKeys, NulByteNeverComesOutAlone) {
  qv::KeyDecoder dec;
  std::deque<uint8_t> out;
  dec.Feed(std::string("a\0<", 3), out);
  dec.Flush(out);
  std::vector<uint8_t> keys(out.begin(), out.end());
  // Whatever the NUL becomes (dropped, or an extended key of its own),
  // the '<' after it stays an ordinary key.
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), 'a');
  EXPECT_EQ(keys.back(), '<');
  size_t i = 1;
  while (i + 1 < keys.size()) i += keys[i] == 0 ? 2 : 1;
  EXPECT_EQ(i, keys.size() - 1) << "the '<' was read as the scan code of a NUL";
}

// The bytes the key text of tools/run_in_terminal.py stands for, written
// as printf writes them: \NNN octal and the letters.
std::string PrintfBytes(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '\\' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char c = format[++i];
    if (c >= '0' && c <= '7') {
      int value = 0;
      for (int n = 0; n < 3 && i < format.size() && format[i] >= '0' && format[i] <= '7'; ++n, ++i)
        value = value * 8 + (format[i] - '0');
      --i;
      out += char(value);
    } else {
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'e' ? '\033' : c;
    }
  }
  return out;
}

// make valgrind types keys into the program on a terminal of its own: they
// must be what a terminal sends, so that the run really pages (a NUL byte
// is Ctrl-@, not the PC's extended-key prefix).
TEST(ReliabilityKeys, ValgrindRunTypesWhatATerminalSends) {
  std::ifstream makefile(std::string(QV_SOURCE_DIR) + "/Makefile");
  ASSERT_TRUE(makefile) << "the Makefile beside the sources";
  std::string line, format;
  const std::string typer = "tools/run_in_terminal.py '";
  while (std::getline(makefile, line)) {
    const size_t at = line.find(typer);
    if (at == std::string::npos) continue;
    const size_t from = at + typer.size();
    format = line.substr(from, line.find('\'', from) - from);
  }
  ASSERT_FALSE(format.empty()) << "the keys of the valgrind run";
  qv::KeyDecoder dec;
  std::deque<uint8_t> out;
  dec.Feed(PrintfBytes(format), out);
  dec.Flush(out);
  // PgDn, PgDn, Tab, Tab, End, PgUp, Esc.
  const std::vector<uint8_t> want = {0, 81, 0, 81, 9, 9, 0, 79, 0, 73, 27};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), want);
}

}  // namespace
