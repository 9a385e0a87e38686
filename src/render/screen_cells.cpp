// The screen buffer and the cell writers.
#include "render/render.h"

namespace qv {

void SizeScreenBuffer(Viewer& v) { (void)v; }
void PutBufferCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) { (void)v; (void)col; (void)row; (void)ch; (void)style; }
void PutVideoCell(Viewer& v, uint16_t col, uint16_t row, uint8_t ch, uint8_t style) { (void)v; (void)col; (void)row; (void)ch; (void)style; }

}  // namespace qv
