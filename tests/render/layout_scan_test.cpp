// The run scan takes 64 bytes at a time (plain characters, blanks copied in
// the run, common tags taken in place); the byte-by-byte scan is the one it
// must agree with. Random documents are laid out both ways and every line,
// style and line table entry compared.
#include <random>

#include "render/layout_harness.h"
#include "render/piece_vocabulary.h"

namespace {

struct ScanResult {
  std::vector<std::string> texts, styles;
  std::vector<std::string> entries;
};

ScanResult LayOutAll(LayoutHarness& h, const std::string& doc, bool vectors,
                     LayoutMap map) {
  h.Open(doc, map);
  qv::PinScanTables(h.v);
  if (!vectors) h.v.encoding.scan.vectorScan = false;
  ScanResult r;
  for (const LaidLine& l : h.All()) {
    r.texts.push_back(l.text);
    r.styles.push_back(l.styles);
  }
  for (int n = 0; n <= int(r.texts.size()); ++n) {
    const uint8_t* e = qv::LineEntryAt(h.v, n);
    r.entries.push_back(std::string(reinterpret_cast<const char*>(e), 6));
  }
  qv::UnpinScanTables(h.v);
  return r;
}

std::string RandomDocument(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "word", "ab", "x", "longerwordhere", " ", " ", " ", "  ", "   ", "\t", "\n", "\r\n",
      "<b>", "</b>", "<i>", "</I>", "<em>", "<a href=\"x.htm\">", "<A NAME=y>", "</a>",
      "<span class=c>", "</span>", "<code>", "</code>", "<body>", "<html>", "<pre>", "</pre>",
      "<p>", "<br>", "<center>", "</center>", "<td>", "<li>", "<dd>", "<tr>", "<hr>", "<h2>",
      "</h2>", "<!-- c <b> -->", "<script>s</script>", "&amp;", "&#65;", "&nbsp;", "=41",
      "\xC5", "\x80\xE0\xAF", "\xFF", "<", ">", "<img src=i>", "<title>T</title>",
      std::string(90, 'w'), std::string(3, ' ') + "<b> </b>" + std::string(2, ' ')};
  // And every tag of the layout's table: the run takes them in place.
  const std::vector<std::string> tags = TableTagForms(rng);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(200, 6000);
  std::string doc;
  const int want = length(rng);
  while (int(doc.size()) < want) {
    if (!tags.empty() && rng() % 4 == 0) doc += tags[rng() % tags.size()];
    else doc += pieces[pick(rng)];
  }
  return doc;
}

TEST(LayoutScan, RunScanAgreesWithTheByteScan) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 150; ++round) {
    const std::string doc = RandomDocument(rng);
    for (LayoutMap map : {LayoutMap::Identity, LayoutMap::Opened}) {
      for (bool quoted : {false, true}) {
        LayoutHarness fast, slow;
        fast.v.settings.QuotedMode = slow.v.settings.QuotedMode = quoted;
        const ScanResult a = LayOutAll(fast, doc, true, map);
        const ScanResult b = LayOutAll(slow, doc, false, map);
        ASSERT_EQ(a.texts, b.texts) << "round " << round;
        ASSERT_EQ(a.styles, b.styles) << "round " << round;
        ASSERT_EQ(a.entries, b.entries) << "round " << round;
      }
    }
  }
}

}  // namespace
