// Line layout and HTML tags.
#include "render/render.h"

namespace qv {

void LayoutLine(Viewer& v, int16_t row, int16_t line) { (void)v; (void)row; (void)line; }
int AppendChar(Viewer& v, uint8_t byte, uint8_t style) { (void)v; (void)byte; (void)style; return 0; }

}  // namespace qv
