// The terminal input decoder: any byte stream, fed in random pieces, with
// random terminfo key strings added and the Esc wait running out at random
// points. Every extended key must come out as 0 and its scan code, and a
// flush must leave nothing pending.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_common.h"
#include "platform/terminal_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  FuzzedDataProvider in(size ? data : &kNothing, size);
  qv::KeyDecoder dec(in.ConsumeBool() ? 0x7F : 0x08);
  int added = in.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < added; ++i) {
    std::string seq = in.ConsumeRandomLengthString(8);
    std::vector<uint8_t> codes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 2));
    // Key strings from terminfo name whole keys: an ordinary code, or 0
    // and a scan code.
    if (codes.size() == 2) codes[0] = 0;
    if (codes.size() == 1 && codes[0] == 0) codes[0] = 27;
    if (!seq.empty() && !codes.empty()) dec.AddSequence(seq, codes);
  }
  std::deque<uint8_t> out;
  while (in.remaining_bytes() > 0) {
    std::string piece = in.ConsumeRandomLengthString(16);
    dec.Feed(piece, out);
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      dec.Flush(out);
      if (dec.Pending()) {
        std::fprintf(stderr, "a flush left a sequence pending\n");
        std::abort();
      }
    }
  }
  dec.Flush(out);
  if (dec.Pending()) std::abort();
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == 0 && ++i == out.size()) {
      std::fprintf(stderr, "an extended key without its scan code\n");
      std::abort();
    }
  return 0;
}
