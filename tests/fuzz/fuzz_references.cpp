// The character reference and quoted-printable decoders, reached the way
// the viewer reaches them: LayoutLine over a tiny document, every line of
// it, in both text modes, with and without quoted-printable decoding.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_common.h"

namespace {

const char* const kPrefixes[] = {"", "<html><body>", "<pre>", "<body>&", "<html>=", "&#"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  FuzzedDataProvider in(size ? data : &kNothing, size);  // never a null base
  bool quoted = in.ConsumeBool();
  int encoding = in.ConsumeIntegralInRange<int>(0, qv::EncodingCount - 1);
  std::string doc = kPrefixes[in.ConsumeIntegralInRange<size_t>(0, 5)];
  doc += in.ConsumeRemainingBytesAsString();

  qvfuzz::FuzzPc f;
  qv::Viewer& v = *f.v;
  std::string path = qvfuzz::WorkDir() + "/refs.htm";
  qvfuzz::WriteHostFile(path, reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  v.settings.QuotedMode = quoted;
  if (!qvfuzz::OpenForLayout(v, path)) std::abort();
  v.encoding.EncodingIndex = int16_t(encoding);
  qv::BuildDisplayMap(v);

  // The first page as the screen shows it, then the full pass.
  v.screen.ScreenOutput = true;
  v.lines.LineCount = 0;
  qv::DrawPage(v, 0);
  v.screen.ScreenOutput = false;
  int n = v.geometry.ViewRows - 2;
  while (n < qv::MaxLines - 1 && qv::LineStart(v, n) < qv::NoLine) {
    qv::LayoutLine(v, 1, int16_t(n));
    if (v.layout.LineText.size() > qv::MaxString || v.layout.LineStyles.size() > qv::MaxString)
      std::abort();
    ++n;
    qvfuzz::CheckLineStart(qv::LineStart(v, n), v.doc.DocEnd);
  }
  qvfuzz::CloseAfterLayout(v);
  return 0;
}
