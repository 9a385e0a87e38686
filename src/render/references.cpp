// Character references and quoted-printable sequences.
#include "render/render.h"

namespace qv {

void DecodeReference(Viewer& v, LineScan& s) { (void)v; (void)s; }
void DecodeNumeric(Viewer& v, LineScan& s) { (void)v; (void)s; }
void DecodeQuoted(Viewer& v, LineScan& s) { (void)v; (void)s; }

}  // namespace qv
