// The search commands.
#include "nav/nav.h"

namespace qv {

void FindAndShow(Viewer& v, const std::string& pattern, int32_t start) { (void)v; (void)pattern; (void)start; }
void SearchPrompt(Viewer& v) { (void)v; }
void SearchAgain(Viewer& v) { (void)v; }

}  // namespace qv
