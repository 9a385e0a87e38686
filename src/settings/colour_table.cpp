// The colour table kept in the program file.
#include "settings/settings.h"

namespace qv {

void ReadSettings(Viewer& v) { ReadExtensionFile(v); ReadColourTable(v); }
void ReadColourTable(Viewer& v) { v.colours.ColoursChanged = false; v.colours.ColourCursor = 7; }
void WriteColourTable(Viewer& v) { (void)v; }
std::array<uint8_t, 256> DeliveredColourTable() { std::array<uint8_t, 256> t{}; for (int i = 0; i < 256; i++) t[i] = uint8_t(i); return t; }

}  // namespace qv
