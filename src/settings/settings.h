// Settings: the extension table file, the colour table in the program
// file, and the colour editor.
#pragma once

#include <array>
#include <string>

#include "core/viewer.h"

namespace qv {

// ---- extension table file -------------------------------------------------
// Reads the extension file next to the program into ExtTable.
void ReadExtensionFile(Viewer& v);
// Parses the contents of an extension file (for the reader and its tests).
void ParseExtensionText(ExtTable& table, const std::string& contents);

// ---- colour table ---------------------------------------------------------
// Both halves: the extension table, then the colour table.
void ReadSettings(Viewer& v);
// A whole table in the user's colour file comes before the program file's.
void ReadColourTable(Viewer& v);
// False when the changed table could be written nowhere.
bool WriteColourTable(Viewer& v);
// The table as delivered: the "Color" preset with 00h = FEh and 37h = 3Fh.
std::array<uint8_t, 256> DeliveredColourTable();

// ---- colour editor --------------------------------------------------------
extern const std::array<uint8_t, 146> EditorKeyBar;  // length 145, then bytes
void ColourEditor(Viewer& v);
void ColorPreset(std::array<uint8_t, 256>& map);
void MonoPreset(std::array<uint8_t, 256>& map);
void HerculesPreset(std::array<uint8_t, 256>& map);

}  // namespace qv
