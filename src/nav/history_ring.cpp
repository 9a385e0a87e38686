// The history ring.
#include "nav/nav.h"

namespace qv {

void ResetHistory(Viewer& v) { (void)v; }
void PushDocument(Viewer& v) { (void)v; }
void PushPosition(Viewer& v) { (void)v; }
void GoBack(Viewer& v) { (void)v; }
void GoForward(Viewer& v) { (void)v; }

}  // namespace qv
