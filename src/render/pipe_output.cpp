// The pipe: with standard output no terminal and no -C, the laid-out
// document goes to standard output in the export's UTF-8 form, so that the
// viewer can stand in a pipeline (quenlow page.htm | less) like any other
// text browser.
#include "render/render.h"

namespace qv {

void PipeText(Viewer& v) {
  ExportState& e = v.exporting;
  e.pendingBytes = 0;
  e.failed = false;
  e.error = 0;
  e.file = StandardOutputHandle;
  WriteExportBody(v);
  e.file = -1;
  // A reader that has read what it wanted (head, a pager left early) is no
  // failure of the viewer's.
  if (e.failed && e.error != DosErrBrokenPipe) {
    v.pc.WriteStandardError("quenlow: Cannot write standard output\n");
    v.run.ExitCode = 1;
  }
  e.pendingBytes = 0;
  e.pending.clear();
  e.pending.shrink_to_fit();
}

}  // namespace qv
