// Page drawing.
#include "render/render.h"

namespace qv {

const std::array<uint8_t, 161> KeyBar{};
void DrawPage(Viewer& v, int16_t top) { (void)v; (void)top; }
std::string PosIndicator(int16_t top, int16_t lineCount) { (void)top; (void)lineCount; return std::string(12, ' '); }

}  // namespace qv
