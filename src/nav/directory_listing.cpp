// The directory listing page.
#include "nav/nav.h"

namespace qv {

std::string ListingFileName(Viewer& v) { (void)v; return "\\qnl_tmp.htm"; }
std::string WriteListing(Viewer& v) { return ListingFileName(v); }

}  // namespace qv
