// The block cache and the open documents.
#include "store/store.h"

namespace qv {

void SetUpCache(Viewer& v, int16_t wanted) { (void)v; (void)wanted; }
void TearDownCache(Viewer& v) { (void)v; }
int16_t OpenDocument(Viewer& v, const std::string& path) { (void)v; (void)path; return -2; }
int32_t DocumentSize(Viewer& v, int16_t handle) { (void)v; (void)handle; return 0; }
void CloseDocument(Viewer& v, int16_t handle) { (void)v; (void)handle; }
int16_t ReadDocByteSlow(Viewer& v, int16_t handle, int32_t position) { (void)v; (void)handle; (void)position; return -1; }

}  // namespace qv
