// The colour editor.
#include "settings/settings.h"

namespace qv {

const std::array<uint8_t, 146> EditorKeyBar{};
void ColourEditor(Viewer& v) { v.colours.ColoursChanged = true; }
void ColorPreset(std::array<uint8_t, 256>& map) { (void)map; }
void MonoPreset(std::array<uint8_t, 256>& map) { (void)map; }
void HerculesPreset(std::array<uint8_t, 256>& map) { (void)map; }

}  // namespace qv
