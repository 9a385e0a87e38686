// The one-line editor.
#include "nav/nav.h"

namespace qv {

void EditLine(Viewer& v, std::string& text) { (void)text; v.editor.EditCancelled = 1; }
void PutField(Viewer& v, int column, int row, const std::string& text) { (void)v; (void)column; (void)row; (void)text; }
int TrimmedLength(const std::string& text) { return int(text.size()); }

}  // namespace qv
