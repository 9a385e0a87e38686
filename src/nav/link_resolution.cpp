// Link resolution and schemes.
#include "nav/nav.h"

namespace qv {

void FollowLink(Viewer& v, std::string target) { (void)v; (void)target; }

}  // namespace qv
