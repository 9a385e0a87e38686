// Terminal input that the key decoder must never pass on in a form the key
// reader misreads: a byte 0 from the terminal (Ctrl-@, Ctrl-Space) is the
// PC's extended-key prefix, so alone it would take the next key as its
// scan code (Ctrl-Space then '<' would open the colour editor).
#include <gtest/gtest.h>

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

}  // namespace
