// The line table.
#include "render/render.h"

namespace qv {

void AttachLineTable(Viewer& v) { (void)v; }
void ResetLineTable(Viewer& v) { (void)v; }
void ClearLineEntry(Viewer& v, int n) { (void)v; (void)n; }

}  // namespace qv
