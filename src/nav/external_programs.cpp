// External programs.
#include "nav/nav.h"

namespace qv {

bool RunExternal(Viewer& v, std::string& path) { (void)v; (void)path; return false; }
std::string QuoteForShell(const std::string& text) { return text; }

}  // namespace qv
