// A whole document through the whole program: options -B, -L, -Q (and -C,
// -R, -S, -U, a monochrome or taller screen, or a standard output that is
// no terminal, which takes the document), then a key script of scrolling,
// Tab, Shift-Tab, F8, Ctrl-Q, Enter and Backspace, ending in Esc, on the
// test backend in-process. Export (F4, or -C) is only asked for while the
// fuzzer's own document is shown, so a followed link never makes the
// viewer write next to a file of the host.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_common.h"

namespace {

struct Key {
  uint8_t code, scan;
};
const Key kKeys[] = {
    {0, 80}, {0, 72}, {0, 81}, {0, 73}, {0, 71}, {0, 79},  // Down Up PgDn PgUp Home End
    {9, 0},  {0, 15}, {0, 66}, {17, 0}, {13, 0}, {8, 0},   // Tab S-Tab F8 Ctrl-Q Enter Bs
    {0, 62},                                                 // F4
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  FuzzedDataProvider in(size ? data : &kNothing, size);  // never a null base
  uint8_t opts = in.ConsumeIntegral<uint8_t>();
  uint8_t shape = in.ConsumeIntegral<uint8_t>();
  int32_t begin = (opts & 0x80) ? in.ConsumeIntegral<int32_t>()
                                : in.ConsumeIntegralInRange<int32_t>(0, 4096);
  int32_t len = (opts & 0x40) ? in.ConsumeIntegral<int32_t>()
                              : in.ConsumeIntegralInRange<int32_t>(0, 4096);
  // A piece that starts far before the file is a long run of FFh
  // characters that the full pass lays out to its end: 2e9 of them take
  // tens of seconds, as designed, so the fuzzer keeps to short ones.
  if (begin < -65536) begin = -65536 + int32_t(uint32_t(begin) % 4096u);
  int keyCount = in.ConsumeIntegralInRange<int>(0, 48);
  std::vector<uint8_t> keyChoice = in.ConsumeBytes<uint8_t>(size_t(keyCount));
  std::string doc = in.ConsumeRemainingBytesAsString();

  const int rows = (shape & 3) == 1 ? 50 : (shape & 3) == 2 ? 43 : 25;
  qvfuzz::FuzzPc f(rows, (shape & 4) != 0);
  std::string path = qvfuzz::WorkDir() + "/doc.htm";
  qvfuzz::WriteHostFile(path, reinterpret_cast<const uint8_t*>(doc.data()), doc.size());

  std::vector<std::string> args;
  if (opts & 0x01) args.push_back("-Q");
  if (opts & 0x02) args.push_back("-B" + std::to_string(begin));
  if (opts & 0x04) args.push_back("-L" + std::to_string(len));
  if (opts & 0x08) args.push_back("-R");
  if (opts & 0x10) args.push_back("-S" + std::to_string(shape >> 3));
  bool convert = (opts & 0x20) && !(shape & 0x80);
  if (convert) args.push_back("-C");
  if (shape & 0x40) args.push_back("-U");
  if ((opts & 0x20) && (shape & 0x80) && (shape & 0x08)) f.backend->outputIsTerminal = false;
  args.push_back(path);

  bool left = false;  // a key may have made another document current
  for (uint8_t c : keyChoice) {
    Key k = kKeys[c % kKeyCount];
    if (k.code == 13 || k.code == 8) left = true;
    if (k.scan == 62 && left) continue;
    if (k.code) f.backend->Press(k.code);
    else f.backend->PressExtended(k.scan);
  }
  f.backend->Press(27);

  // QV_FUZZ_VERBOSE=1 shows what a reproduction runs.
  if (std::getenv("QV_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "args:");
    for (const std::string& a : args) std::fprintf(stderr, " %s", a.c_str());
    std::fprintf(stderr, "\nkeys:");
    for (uint8_t k : f.backend->keys) std::fprintf(stderr, " %u", k);
    std::fprintf(stderr, "\ndocument: %zu bytes, %d rows%s\n", doc.size(), rows,
                 (shape & 4) ? ", monochrome" : "");
  }
  try {
    qv::RunViewer(*f.v, args);
  } catch (const qv::KeyboardGone&) {
    // A message box took the Esc: the script ran out, the run ended.
  }
  if (f.backend->takenOver) {
    std::fprintf(stderr, "the terminal was not given back\n");
    std::abort();
  }
  return 0;
}
