// Link selection and address entry.
#include "nav/nav.h"

namespace qv {

void FollowSelected(Viewer& v, int mode) { (void)v; (void)mode; }
std::string FoldAnchor(Viewer& v, const std::string& text, size_t max) { (void)v; return text.substr(0, max); }

}  // namespace qv
