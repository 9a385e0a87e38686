// Text export.
#include "render/render.h"

namespace qv {

void ExportText(Viewer& v) { (void)v; }
void PutTextCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) { (void)v; (void)col; (void)row; (void)ch; (void)style; }
std::string ExportName(const std::string& path) { return path + ".txt"; }

}  // namespace qv
