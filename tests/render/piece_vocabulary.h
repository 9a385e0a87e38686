// The vocabulary of the pieces' tests: every tag of the layout's own table
// (so a tag added there is in these tests at once), in the forms pages
// write them, beside words, blanks, references and tags the table does not
// know.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "render/tag_rules.h"

namespace {

inline std::string LowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The forms of the table's tags, a random half of the rules for each
// document (so that rules whose effects last, as FRAME's, leave the others
// their say in the other half): bare and in lower case, with a first
// attribute HREF or SRC (what starts a link) or another, and as often the
// closing form of each name; a prefix with a level and without.
inline std::vector<std::string> TableTagForms(std::mt19937& rng) {
  std::vector<std::string> forms;
  for (const qv::TagRule& rule : qv::TagRules()) {
    if (rng() % 2 == 0) continue;
    const std::string name(rule.name);
    forms.push_back("<" + name + ">");
    forms.push_back("<" + LowerCase(name) + " href=\"x.htm\">");
    forms.push_back("<" + name + " SRC=f.htm>");
    forms.push_back("<" + LowerCase(name) + " class=c>");
    // As many closing forms: a block that nothing closes (a script) would
    // hide the rest of the document.
    if (name[0] != '/')
      for (int i = 0; i < 4; ++i) forms.push_back("</" + LowerCase(name) + ">");
  }
  for (const qv::TagRule& rule : qv::PrefixRules()) {
    if (rng() % 2 == 0) continue;
    const std::string name(rule.name);
    if (rule.digits) {
      for (char level : {'1', '4', '9'}) forms.push_back("<" + name + level + ">");
      forms.push_back("<" + LowerCase(name) + "2 id=x>");
    } else {
      forms.push_back("<" + name + ">");
      forms.push_back("<" + name + " x <b> -->");
    }
  }
  return forms;
}

// A random document of at least least bytes and at most about most.
inline std::string PieceRandomDocument(std::mt19937& rng, bool html, int least, int most) {
  static const std::vector<std::string> words = {
      "word", "ab", "x", "longerwordhere", " ", " ", "  ", "\t", "\n", "\n", "\r\n", "\n\n",
      "<span>", "</span>", "<u>", "< b", "<>", "-->", "&amp;", "&#65;", "&eacute;", "=41",
      "=\n", "\xC5", "\x80\xE0\xAF", std::string(100, 'w')};
  const std::vector<std::string> tags = TableTagForms(rng);
  std::uniform_int_distribution<int> length(least, most);
  std::string doc = html ? "<html><title>Pieces</title><body>" : "";
  const int want = length(rng);
  while (int(doc.size()) < want) {
    if (!tags.empty() && rng() % 3 == 0) doc += tags[rng() % tags.size()];
    else doc += words[rng() % words.size()];
  }
  return doc;
}

}  // namespace
