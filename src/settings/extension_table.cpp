// The extension table file.
#include "settings/settings.h"

namespace qv {

void ReadExtensionFile(Viewer& v) { v.ext.ExtCount = 0; }
void ParseExtensionText(ExtTable& table, const std::string& contents) { (void)contents; table.ExtCount = 0; }

}  // namespace qv
