// Code tables, upper-case folding and encoding detection.
#include "render/render.h"

namespace qv {

const std::array<std::array<uint8_t, 256>, 4> CodeTable{};
const std::array<uint8_t, 256> UpperTable{};
const std::array<uint8_t, 128> LetterWeights{};
int16_t DetectEncoding(int32_t count, const uint8_t* sample) { (void)count; (void)sample; return 0; }
void BuildDisplayMap(Viewer& v) { (void)v; }
void SelectEncoding(Viewer& v) { (void)v; }
void CycleEncoding(Viewer& v) { (void)v; }

}  // namespace qv
