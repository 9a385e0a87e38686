// The characters of the emulated screen as Unicode: code page 866 drawn as
// the PC's ROM font draws it.
#pragma once

#include <cstdint>

namespace qv {

// UTF-8 of a CP866 character as the PC's ROM font draws it (00h blank),
// NUL-terminated; Cp866GlyphLength gives its bytes (1 to 3).
const char* Cp866Glyph(uint8_t c);
uint8_t Cp866GlyphLength(uint8_t c);
// CP866 code of a Unicode character, or -1 when CP866 has none. Control
// characters and ASCII map to themselves.
int Cp866OfUnicode(uint32_t codepoint);

}  // namespace qv
