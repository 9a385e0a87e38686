// The option parser: any argument list, split from the input at NUL bytes.
// The numeric values are checked against the DOS program's rules, written
// out again here in the plainest form.
#include "fuzz_common.h"

namespace {

// Index 3 alone decides the base, and the character at index 2 is not checked: "-B0x1F" is read as
// hex from index 4 and gives 31, "-L120" as decimal from index 2 and gives 120. Arguments too
// short for a digit give 0.
uint32_t ExpectedNumber(const std::string& a) {
  uint32_t value = 0;
  if (a.size() >= 4 && qv::UpperTable[uint8_t(a[3])] == 'X') {
    for (size_t i = 4; i < a.size(); ++i) {
      uint8_t c = uint8_t(a[i]);
      // A byte that is no hex digit still counts, with its whole character code.
      uint32_t d = c;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      value = value * 16u + d;
    }
  } else {
    // Nothing is rejected here either: in "-B-5" the '-' counts as 45 - 48 = -3, and the unsigned
    // sum wraps to what reads as -25 once cast to int32_t.
    for (size_t i = 2; i < a.size(); ++i) value = value * 10u + uint32_t(uint8_t(a[i])) - 0x30u;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One empty argument to begin with, so back() is valid even when the input is empty or starts
  // with NUL.
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back().push_back(char(data[i]));
  }
  qvfuzz::FuzzPc f;
  qv::Viewer& v = *f.v;
  qv::ParseArguments(v, args);
  const qv::Settings& s = v.settings;

  // The last argument of each kind wins; recompute what it must be.
  qv::Settings want;
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') {
      if (a.size() < 2) continue;
      switch (qv::UpperTable[uint8_t(a[1])]) {
        case 'B': want.BeginPos = int32_t(ExpectedNumber(a)); break;
        case 'L': want.PieceLen = int32_t(ExpectedNumber(a)); break;
        // Only the low 16 bits are kept: 65537 becomes 1.
        case 'S': want.ScreenSkip = uint16_t(ExpectedNumber(a)); break;
        case 'C': want.ConvertMode = true; break;
        case 'F': want.LargeFont = true; break;
        case 'Q': want.QuotedMode = true; break;
        case 'R': want.RestrictedMode = true; break;
        default: break;
      }
    } else {
      // An empty argument lands here too and clears an earlier file name.
      want.FileArgument = a.substr(0, qv::MaxString);
    }
  }
  if (s.BeginPos != want.BeginPos || s.PieceLen != want.PieceLen ||
      s.ScreenSkip != want.ScreenSkip || s.ConvertMode != want.ConvertMode ||
      s.LargeFont != want.LargeFont || s.QuotedMode != want.QuotedMode ||
      s.RestrictedMode != want.RestrictedMode || s.FileArgument != want.FileArgument) {
    std::fprintf(stderr, "ParseArguments disagrees with the option rules\n");
    std::abort();
  }
  for (const std::string& a : args)
    if (uint32_t(qv::ParseOptionNumber(a)) != ExpectedNumber(a)) {
      std::fprintf(stderr, "ParseOptionNumber(\"%s\") wrong\n", a.c_str());
      std::abort();
    }
  std::string banner = qv::BannerText(v);
  // The size test comes first, since size() - 2 would wrap on a shorter banner and substr would
  // throw.
  if (banner.size() < 2 || banner.substr(banner.size() - 2) != "\r\n") std::abort();
  return 0;
}
