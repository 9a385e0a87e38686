// Conventional memory blocks: int 21h 48h/49h in paragraphs.
#include "store/store.h"

namespace qv {

bool AllocDosBlock(Machine& pc, FarPtr& ptr, uint16_t size) {
  uint16_t paragraphs = uint16_t((uint32_t(size) + 15) / 16);
  uint16_t segment = 0;
  if (pc.AllocateParagraphs(paragraphs, segment) == DosErrNone && segment != 0) {
    ptr = {segment, 0};
    return true;
  }
  // Never null: callers that do not test the result must still see a
  // pointer that names no block of theirs.
  ptr = {0xFFFF, 0};
  return false;
}

void FreeDosBlock(Machine& pc, FarPtr ptr) { (void)pc.FreeParagraphs(ptr.seg); }

}  // namespace qv
