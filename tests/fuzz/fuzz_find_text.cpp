// FindText with random patterns, starts, encodings and pieces over a random
// document, checked against the scan's rules written out plainly. Where the
// plain scan would look at a byte outside the file the two are not
// compared (what such a byte folds to is the reader's business); the call
// still has to be clean.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_common.h"
#include "nav/nav.h"

namespace {

struct Model {
  qv::Viewer& v;
  const std::string& doc;
  bool outside = false;
  int Fold(int64_t pos) {
    if (pos < 0 || pos >= int64_t(doc.size())) {
      outside = true;
      return -1;
    }
    return qv::UpperTable[v.encoding.DisplayMap[uint8_t(doc[size_t(pos)])]];
  }
  // Position and MatchEnd by the rules.
  int32_t Find(const std::string& pattern, int32_t start, int64_t& matchEnd) {
    std::string pat;
    for (char c : pattern) {
      uint8_t u = qv::UpperTable[uint8_t(c)];
      if (u > 0x20) pat.push_back(char(u));
    }
    int64_t L = int64_t(pat.size());
    int64_t p = start;
    for (;;) {
      int64_t j = 0, k = 1;
      int ch = Fold(p);
      while (k <= L && ch == uint8_t(pat[size_t(k - 1)])) {
        ++j;
        ch = Fold(p + j);
        while (ch >= 0 && ch <= 0x20 && j <= L + 101) {
          ++j;
          ch = Fold(p + j);
        }
        ++k;
      }
      if (k == L + 1) {
        matchEnd = p + j + 1;
        return int32_t(p);
      }
      if (!(p + 1 < v.doc.DocEnd)) {
        matchEnd = p + j + 1;
        return qv::NotFound;
      }
      ++p;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  FuzzedDataProvider in(size ? data : &kNothing, size);  // never a null base
  int encoding = in.ConsumeIntegralInRange<int>(0, qv::EncodingCount - 1);
  int32_t piece = in.ConsumeIntegralInRange<int32_t>(-2, 5000);
  int32_t start = in.ConsumeIntegralInRange<int32_t>(-3, 5000);
  std::string pattern = in.ConsumeRandomLengthString(300);
  std::string doc = in.ConsumeRemainingBytesAsString();

  qvfuzz::FuzzPc f;
  qv::Viewer& v = *f.v;
  std::string path = qvfuzz::WorkDir() + "/find.htm";
  qvfuzz::WriteHostFile(path, reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  if (piece >= 0) v.settings.PieceLen = piece;
  if (!qvfuzz::OpenForLayout(v, path)) std::abort();
  v.encoding.EncodingIndex = int16_t(encoding);
  qv::BuildDisplayMap(v);

  v.search.MatchEnd = -12345;
  int32_t got = qv::FindText(v, pattern, start);
  int64_t modelEnd = 0;
  Model m{v, doc};
  // The model is the byte scan of the Russian code pages; in the Unicode
  // encodings a match has at least to lie where one may.
  const bool unicode = qv::UnicodeEncoding(v.encoding.EncodingIndex);
  if (unicode) m.outside = true;
  int32_t want = pattern.empty() || unicode ? start : m.Find(pattern, start, modelEnd);
  if (!m.outside) {
    bool endOk = pattern.empty() ? v.search.MatchEnd == -12345
                                 : (got == qv::NotFound || v.search.MatchEnd == modelEnd);
    if (got != want || !endOk) {
      std::fprintf(stderr, "FindText gave %d (MatchEnd %d), the rules give %d (MatchEnd %lld)\n",
                   got, v.search.MatchEnd, want, (long long)modelEnd);
      std::abort();
    }
  } else if (got != qv::NotFound && got != start && (got < start || got >= v.doc.DocEnd)) {
    std::fprintf(stderr, "FindText gave %d outside [%d, %d)\n", got, start, v.doc.DocEnd);
    std::abort();
  }
  qvfuzz::CloseAfterLayout(v);
  return 0;
}
