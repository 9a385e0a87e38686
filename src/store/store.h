// Document store: DOS memory blocks, the block cache, path forms.
#pragma once

#include <string>

#include "shell/viewer.h"

namespace qv {

// ---- conventional memory blocks -------------------------------------------
bool AllocDosBlock(Machine& pc, FarPtr& ptr, uint16_t size);
void FreeDosBlock(Machine& pc, FarPtr ptr);

// ---- block cache and open documents ---------------------------------------
void SetUpCache(Viewer& v, int16_t wanted);
void TearDownCache(Viewer& v);
int16_t OpenDocument(Viewer& v, const std::string& path);
int32_t DocumentSize(Viewer& v, int16_t handle);
void CloseDocument(Viewer& v, int16_t handle);
// The slow half of a byte read: a miss, or a read outside the fast path.
int16_t ReadDocByteSlow(Viewer& v, int16_t handle, int32_t position);

// The innermost step of every document read: a hit in CurrentBlock costs a
// few comparisons and no call.
inline int16_t ReadDocByte(Viewer& v, int16_t handle, int32_t position) {
  BlockCache& c = v.cache;
  if (c.BlockCount > 0) {
    const CacheBlock& b = c.blocks[c.CurrentBlock];
    uint32_t off = uint32_t(position) - uint32_t(b.base);
    if (b.owner == handle && off < uint32_t(b.valid)) return b.bytes[off];
  }
  return ReadDocByteSlow(v, handle, position);
}

// ---- path forms -----------------------------------------------------------
struct PathParts {
  std::string dir, name, ext;
};
PathParts SplitLastComponent(const std::string& path);
// The 8.3 form of one component already split into name and extension,
// "~1" marker included (case kept). Shared with the platform's aliases.
std::string ShortComponentForm(std::string name, std::string ext);
std::string ShortPathForm(const std::string& path);
void DirectoryPart(std::string& path);

}  // namespace qv
