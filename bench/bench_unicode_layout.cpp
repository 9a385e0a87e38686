// The line layout of UTF-8 pages beside 8-bit pages of the same markup: the
// full pass at opening (first page off the screen, then every further line
// on one core) over generated pages of the same size, in MB/s.
//
//   ru_koi8     Russian prose in KOI8-R (the letter-frequency guess)
//   ru_utf8     the same markup and prose in UTF-8 (found by the sample)
//   de_plain    German and French prose in ISO-8859-1, undeclared (the guess
//               takes it for a Russian code page: the design's byte path)
//   de_latin1   the same, declared ISO-8859-1 (shown as Windows-1252)
//   de_utf8     the same in UTF-8, declared
//
// The counter utf8_vs_8bit of a UTF-8 page is its best speed over the best
// speed of its 8-bit twin in a design code page (ru_koi8, de_plain), over
// all runs of the process so far; the goal is at least 0.8. Each page runs
// three times; --benchmark_enable_random_interleaving=true lets the pages
// take turns. The best speeds and their ratios are printed at the end.
//
// QV_UNICODE_MB sets the size of each generated page (default 100).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.h"
#include "platform/glyphs.h"

namespace {

namespace fs = qvbench::fs;

size_t PageBytes() { return qvbench::MegabytesFrom("QV_UNICODE_MB", 100); }

using qvbench::Lcg;

const char* const kRussian[] = {
    "осенним", "утром", "старый", "смотритель", "маяка", "вышел", "на", "берег", "и",
    "долго", "смотрел", "серое", "море", "ветер", "нёс", "с", "севера", "мелкий", "дождь",
    "чайки", "кричали", "над", "камнями", "а", "в", "заливе", "качалась", "одинокая",
    "лодка", "ёлка", "Ёж", "день", "пришёл", "почтальон", "письмо", "от", "дочери"};
// German and French prose as it is written: most words plain ASCII.
const char* const kWestern[] = {
    "Dies", "ist", "eine", "Liste", "häufig", "gestellter", "Fragen", "zur", "Installation",
    "und", "Konfiguration", "des", "Systems", "Bitte", "lesen", "Sie", "die", "Übersicht",
    "bevor", "Sie", "eine", "neue", "Frage", "stellen", "Die", "Antworten", "werden",
    "regelmäßig", "überarbeitet", "Voici", "les", "questions", "fréquentes", "sur", "le",
    "système", "et", "sa", "configuration", "Merci", "de", "lire", "la", "page", "avant",
    "de", "poser", "une", "question", "à", "la", "liste", "The", "team", "includes",
    "Iñaki", "Larrañaga", "and", "Jérémy", "who", "maintain", "the", "packages"};

template <size_t N>
std::string Prose(Lcg& r, const char* const (&words)[N], int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += words[r.Roll(N)];
    out += (i % 11 == 10) ? '\n' : ' ';
  }
  return out;
}

// The markup of the layout benchmark with prose of the given words, in
// UTF-8, up to size bytes once encoded.
template <size_t N, class Encode>
std::string MakePage(size_t size, const char* const (&words)[N], const std::string& head,
                     Encode encode) {
  Lcg r(11u);
  std::string out = encode(head + "<title>Unicode bench</title>\n"
                              "<style>body { margin: 0 }</style></head><body>\n");
  while (out.size() < size) {
    std::string piece;
    switch (r.Roll(8)) {
      case 0:
        piece = "<h2>" + Prose(r, words, 3) + "</h2>\n";
        break;
      case 1:
        piece = "<ul>\n";
        for (int i = 0; i < 4; ++i)
          piece += "<li><a href=\"page" + std::to_string(i) + ".htm#part\">" + Prose(r, words, 3) +
                   "</a>\n";
        piece += "</ul>\n";
        break;
      case 2:
        piece = "<table><tr><td>" + Prose(r, words, 2) + "</td><td>&copy; 2024</td><td><b>" +
                Prose(r, words, 1) + "</b></td></tr></table>\n";
        break;
      case 3:
        piece = "<!-- a comment with <b>markup</b> inside -->\n"
                "<script>var x = 1;\nif (x < 2) { x = 3; }\n</script>\n";
        break;
      default:
        piece = "<p>" + Prose(r, words, 40 + int(r.Roll(60))) +
                " <b>strong</b> &amp; <em>em</em> &lt;tag&gt;\n";
        break;
    }
    out += encode(piece);
  }
  out.resize(size);
  return out;
}

std::string AsUtf8(const std::string& s) { return s; }

// UTF-8 text into an 8-bit code page: code point -> byte.
template <class ByteOf>
std::string Recode(const std::string& s, ByteOf byteOf) {
  std::string out;
  const auto* at = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const qv::Utf8Unit u = qv::DecodeUtf8(at + i, s.size() - i);
    out.push_back(char(byteOf(u.cp)));
    i += u.length;
  }
  return out;
}

std::string AsKoi8(const std::string& s) {
  return Recode(s, [](uint32_t cp) {
    const int c = qv::Cp866OfUnicode(cp);
    return c < 0 ? uint8_t('?') : qv::CodeTable[1][size_t(c)];
  });
}

std::string AsLatin1(const std::string& s) {
  return Recode(s, [](uint32_t cp) { return cp < 0x100 ? uint8_t(cp) : uint8_t('?'); });
}

struct Pages {
  qvbench::BenchDir dir{"qvunicodebench"};
  std::map<std::string, fs::path> files;
  Pages() {
    const size_t size = PageBytes();
    const std::string plain = "<html><head>";
    const std::string utf8 = "<html><head><meta charset=\"utf-8\">";
    const std::string latin1 = "<html><head><meta charset=\"iso-8859-1\">";
    Write("ru_koi8", MakePage(size, kRussian, plain, AsKoi8));
    Write("ru_utf8", MakePage(size, kRussian, plain, AsUtf8));
    Write("de_plain", MakePage(size, kWestern, plain, AsLatin1));
    Write("de_latin1", MakePage(size, kWestern, latin1, AsLatin1));
    Write("de_utf8", MakePage(size, kWestern, utf8, AsUtf8));
  }
  void Write(const std::string& name, const std::string& bytes) {
    files[name] = dir.Write(name + ".htm", bytes);
  }
};

Pages& ThePages() {
  static Pages pages;
  return pages;
}

// MB/s of the last run of each page, for the ratio of a UTF-8 page.
std::map<std::string, double>& Speeds() {
  static std::map<std::string, double> speeds;
  return speeds;
}

// One opening as the document loop does it, the full pass on one core;
// gives the bytes laid out and the encoding found.
int64_t LayOutPage(qv::Viewer& v, const std::string& dosPath, int16_t& encoding) {
  if (!qvbench::OpenForPass(v, dosPath)) return -1;
  encoding = v.encoding.EncodingIndex;
  v.exporting.LeastForPieces = INT64_MAX;
  qv::RunFullPass(v, qvbench::FirstPassLine(v));
  const int64_t laid = v.doc.DocEnd;
  qvbench::CloseAfterPass(v);
  return laid;
}

void BM_UnicodeLayout(benchmark::State& state, const char* name, const char* twin) {
  const fs::path file = ThePages().files.at(name);
  qvbench::BenchViewer b;
  if (!b.ready) {
    state.SkipWithError("no memory for the line table");
    return;
  }
  const std::string dosPath = b.pc.DosFormOf(file.string());
  int64_t bytes = 0;
  int16_t encoding = -1;
  // The best pass of all runs so far stands for the page: on a shared
  // machine the slower ones measure the neighbours.
  double& best = Speeds()[name];
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t laid = LayOutPage(b.v, dosPath, encoding);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (laid < 0) {
      state.SkipWithError("cannot open the page");
      return;
    }
    bytes += laid;
    if (seconds > 0) best = std::max(best, double(laid) / 1048576.0 / seconds);
  }
  state.SetBytesProcessed(bytes);
  state.counters["encoding"] = encoding;
  state.counters["best_MB_per_s"] = best;
  if (twin != nullptr && Speeds()[twin] > 0) state.counters["utf8_vs_8bit"] = best / Speeds()[twin];
}

// The best speeds side by side, at the end of the run.
struct Summary {
  Summary() { Speeds(); }  // made first, so it is still there at the end
  ~Summary() {
    const auto& sp = Speeds();
    auto at = [&](const char* n) { return sp.count(n) != 0 ? sp.at(n) : 0.0; };
    std::fprintf(stderr, "best MB/s:");
    for (const auto& [name, speed] : sp) std::fprintf(stderr, " %s %.0f", name.c_str(), speed);
    std::fprintf(stderr, "\n");
    if (at("ru_koi8") > 0 && at("de_plain") > 0)
      std::fprintf(stderr, "utf8_vs_8bit: ru %.2f, de %.2f (de_latin1 %.2f)\n",
                   at("ru_utf8") / at("ru_koi8"), at("de_utf8") / at("de_plain"),
                   at("de_latin1") / at("de_plain"));
  }
} summary;

BENCHMARK_CAPTURE(BM_UnicodeLayout, ru_koi8, "ru_koi8", nullptr)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK_CAPTURE(BM_UnicodeLayout, ru_utf8, "ru_utf8", "ru_koi8")
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK_CAPTURE(BM_UnicodeLayout, de_plain, "de_plain", nullptr)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK_CAPTURE(BM_UnicodeLayout, de_latin1, "de_latin1", "de_plain")
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK_CAPTURE(BM_UnicodeLayout, de_utf8, "de_utf8", "de_plain")
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
