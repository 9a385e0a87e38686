// The anchor seek after a "#" link: an A NAME anchor first, and where a page
// has none of that name, an id attribute of any tag, which is where the
// tables of contents of today's generated pages (texinfo, Sphinx, Node.js)
// point.
#include <array>

#include "nav/nav.h"
#include "render/render.h"
#include "store/store.h"

namespace qv {

namespace {

bool IsBlankByte(int b) { return b >= 0 && b <= 0x20; }

// Whether a position lies inside a tag, walked forward over the document as
// the positions asked for grow. A tag runs from '<' to the first '>', as
// the layout takes it.
struct TagWalk {
  int64_t at = 0;
  bool inTag = false;
  bool InTag(Viewer& v, int32_t position) {
    const int16_t handle = v.doc.DocHandle;
    for (; at < position; ++at) {
      const int b = ReadDocByte(v, handle, int32_t(at));
      if (b == '<')
        inTag = true;
      else if (b == '>')
        inTag = false;
    }
    return inTag;
  }
};

// The three ways of writing the value; the unquoted one must end where the
// value ends, at a blank or the tag's '>'.
enum IdForm { DoubleQuoted, SingleQuoted, Unquoted, IdForms };

struct IdCandidate {
  int32_t at = NotFound;
  int32_t matchEnd = 0;
};

IdCandidate NextCandidate(Viewer& v, const std::string& pattern, int32_t from) {
  IdCandidate c;
  c.at = FindText(v, pattern, from);
  c.matchEnd = v.search.MatchEnd;
  return c;
}

bool UnquotedValueEnds(Viewer& v, int32_t matchEnd) {
  // MatchEnd is one past the first non-blank byte after the match: the
  // value ended if a blank came before that byte, or if the byte is the
  // tag's end or lies past the piece.
  const int32_t after = matchEnd - 1;
  if (after >= v.doc.DocEnd) return true;
  const int16_t handle = v.doc.DocHandle;
  if (IsBlankByte(ReadDocByte(v, handle, after - 1))) return true;
  const int b = ReadDocByte(v, handle, after);
  return b < 0 || b == '>';
}

}  // namespace

int32_t FindIdAttribute(Viewer& v, const std::string& name) {
  const std::array<std::string, IdForms> patterns = {"id=\"" + name + "\"", "id='" + name + "'",
                                                     "id=" + name};
  std::array<IdCandidate, IdForms> next;
  for (int f = 0; f < IdForms; ++f) {
    // An unquoted value is never empty.
    if (f == Unquoted && name.empty()) continue;
    next[size_t(f)] = NextCandidate(v, patterns[size_t(f)], 0);
  }
  TagWalk walk;
  const int16_t handle = v.doc.DocHandle;
  for (;;) {
    int f = 0;
    for (int g = 1; g < IdForms; ++g)
      if (next[size_t(g)].at < next[size_t(f)].at) f = g;
    const IdCandidate c = next[size_t(f)];
    if (c.at == NotFound) return NotFound;
    // An attribute of its own (a blank before it, not the end of data-id
    // or valid), inside a tag, and for the unquoted form the whole value.
    if (c.at > 0 && IsBlankByte(ReadDocByte(v, handle, c.at - 1)) && walk.InTag(v, c.at) &&
        (f != Unquoted || UnquotedValueEnds(v, c.matchEnd)))
      return c.at;
    next[size_t(f)] = c.at + 1 < v.doc.DocEnd ? NextCandidate(v, patterns[size_t(f)], c.at + 1)
                                              : IdCandidate{};
  }
}

void SeekAnchor(Viewer& v, const std::string& name) {
  const std::string pattern = "<aname=\"" + name + "\"";
  int32_t r = FindText(v, pattern, 0);
  if (r == NotFound) r = FindIdAttribute(v, name);
  if (r == NotFound) {
    ShowNotFound(v, pattern);
    return;
  }
  ShowMatchLine(v, r);
}

}  // namespace qv
