// What a document says of its own encoding, and whether its sample is
// UTF-8: the two tests made before the letter-frequency guess.
#include <algorithm>
#include <string>
#include <string_view>

#include "render/render.h"
#include "render/screen_chars.h"

namespace qv {

namespace {

constexpr int32_t DeclarationLimit = 1024;

// The usual names of the six encodings, as the encoding standard of the
// web lists them, in lower case.
struct CharsetName {
  std::string_view name;
  int16_t index;
};
constexpr CharsetName CharsetNames[] = {
    {"utf-8", 4}, {"utf8", 4}, {"unicode-1-1-utf-8", 4}, {"unicode11utf8", 4},
    {"unicode20utf8", 4}, {"x-unicode20utf8", 4},
    {"koi8-r", 1}, {"koi8_r", 1}, {"koi8", 1}, {"koi", 1}, {"cskoi8r", 1},
    {"windows-1251", 2}, {"cp1251", 2}, {"x-cp1251", 2},
    {"iso-8859-5", 3}, {"iso8859-5", 3}, {"iso88595", 3}, {"iso_8859-5", 3},
    {"iso_8859-5:1988", 3}, {"iso-ir-144", 3}, {"cyrillic", 3}, {"csisolatincyrillic", 3},
    {"ibm866", 0}, {"cp866", 0}, {"866", 0}, {"csibm866", 0},
    {"windows-1252", 5}, {"cp1252", 5}, {"x-cp1252", 5}, {"iso-8859-1", 5},
    {"iso8859-1", 5}, {"iso88591", 5}, {"iso_8859-1", 5}, {"iso_8859-1:1987", 5},
    {"iso-ir-100", 5}, {"l1", 5}, {"latin1", 5}, {"csisolatin1", 5}, {"ibm819", 5},
    {"cp819", 5}, {"us-ascii", 5}, {"ascii", 5}, {"ansi_x3.4-1968", 5},
};

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 0x20) : c; }

bool IsNameByte(uint8_t c) {
  c = Lower(c);
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':';
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the bytes at i spell word, ignoring case.
bool Spells(const uint8_t* s, int32_t n, int32_t i, std::string_view word) {
  if (i < 0 || n - i < int32_t(word.size())) return false;
  for (size_t j = 0; j < word.size(); ++j)
    if (Lower(s[i + int32_t(j)]) != uint8_t(word[j])) return false;
  return true;
}

int16_t IndexOfName(std::string_view name) {
  for (const CharsetName& c : CharsetNames)
    if (c.name == name) return c.index;
  return -1;
}

// In the bytes from i to end: key, blanks, '=', blanks, an optional quote
// and a name. The encoding it names, or -1 (no such key, or a name of
// none of the six).
int16_t NamedAfter(const uint8_t* s, int32_t i, int32_t end, std::string_view key) {
  for (; i < end; ++i) {
    if (!Spells(s, end, i, key)) continue;
    int32_t q = i + int32_t(key.size());
    while (q < end && IsBlank(s[q])) ++q;
    if (q >= end || s[q] != '=') continue;
    ++q;
    while (q < end && IsBlank(s[q])) ++q;
    if (q < end && (s[q] == '"' || s[q] == '\'')) ++q;
    std::string name;
    while (q < end && name.size() < 32 && IsNameByte(s[q]))
      name.push_back(char(Lower(s[q++])));
    return IndexOfName(name);
  }
  return -1;
}

}  // namespace

int16_t DeclaredEncoding(int32_t count, const uint8_t* sample) {
  const int32_t n = std::min(count, DeclarationLimit);
  for (int32_t i = 0; i < n; ++i) {
    if (sample[i] != '<') continue;
    if (Spells(sample, n, i, "<!--")) {
      // A declaration inside a comment declares nothing.
      const std::string_view rest(reinterpret_cast<const char*>(sample) + i + 4, size_t(n - i - 4));
      const size_t close = rest.find("-->");
      if (close == std::string_view::npos) return -1;
      i += 4 + int32_t(close) + 2;
      continue;
    }
    const bool meta = Spells(sample, n, i, "<meta") && i + 5 < n && IsBlank(sample[i + 5]);
    const bool xml = Spells(sample, n, i, "<?xml") && i + 5 < n && IsBlank(sample[i + 5]);
    if (!meta && !xml) continue;
    int32_t end = i + 5;
    while (end < n && sample[end] != '>') ++end;
    // A declaration that names none of the six is passed over, as browsers
    // pass it over.
    const int16_t k = NamedAfter(sample, i + 5, end, meta ? "charset" : "encoding");
    if (k >= 0) return k;
    i = end;
  }
  return -1;
}

bool LooksLikeUtf8(int32_t count, const uint8_t* sample) {
  const int32_t n = std::min(count, SampleLimit);
  bool multiByte = false;
  for (int32_t i = 0; i < n;) {
    if (sample[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Unit u = DecodeUtf8(sample + i, size_t(n - i));
    if (u.cut) break;  // the end of the sample, not a fault of the text
    if (u.cp == NoCodePoint) return false;
    multiByte = true;
    i += int32_t(u.length);
  }
  return multiByte;
}

int16_t DetectDocumentEncoding(int32_t count, const uint8_t* sample) {
  if (count <= 0) return 0;
  const int16_t declared = DeclaredEncoding(count, sample);
  if (declared >= 0) return declared;
  if (LooksLikeUtf8(count, sample)) return EncodingUtf8;
  return DetectEncoding(count, sample);
}

}  // namespace qv
