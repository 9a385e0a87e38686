// Conventional memory blocks: int 21h 48h/49h in paragraphs.
#include "store/store.h"

namespace qv {

bool AllocDosBlock(Machine& pc, FarPtr& ptr, uint16_t size) { (void)pc; (void)size; ptr = {0xFFFF, 0}; return false; }
void FreeDosBlock(Machine& pc, FarPtr ptr) { (void)pc; (void)ptr; }

}  // namespace qv
