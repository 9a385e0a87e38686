// Document store: DOS memory blocks, the block cache, path forms.
#pragma once

#include <string>

#include "core/viewer.h"
#include "platform/short_names.h"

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
// few comparisons and no call. CurrentBlock always names a block, and a
// block without bytes (none obtained, empty, closed) has valid 0, so the
// test needs no look at BlockCount and never touches a missing buffer; a
// negative position wraps to an offset far above any valid count.
inline int16_t ReadDocByte(Viewer& v, int16_t handle, int32_t position) {
  const CacheBlock& b = v.cache.blocks[size_t(v.cache.CurrentBlock)];
  uint32_t off = uint32_t(position) - uint32_t(b.base);
  if (off < uint32_t(b.valid) && b.owner == handle) return b.bytes[off];
  return ReadDocByteSlow(v, handle, position);
}

// What a reader may take in place, instead of one ReadDocByte per byte: the
// bytes that the current block holds of the document, from the block's base
// on (the same bytes ReadDocByte gives there), and the cache's count of
// loads when they were taken. While that count stays the same no block has
// been loaded, so the bytes stay these bytes; a read that misses may load
// another stretch into the same buffer.
struct HeldBytes {
  const uint8_t* bytes = nullptr;  // the byte at base
  int64_t base = 0;
  int32_t count = 0;  // bytes held from base on; 0: position is not held
  uint32_t loads = 0;
};

// The bytes held around position, if the current block holds it (the one
// the last read was served from: a read there costs no lookup); count 0
// otherwise, and then a ReadDocByte at position makes the block that holds
// it current.
inline HeldBytes HeldBlock(const Viewer& v, int16_t handle, int64_t position) {
  const BlockCache& c = v.cache;
  HeldBytes held;
  held.loads = c.LoadCount;
  const CacheBlock& b = c.blocks[size_t(c.CurrentBlock)];
  if (c.BlockCount <= 0 || b.owner != handle || b.bytes == nullptr) return held;
  if (position < b.base || position >= int64_t(b.base) + b.valid) return held;
  held.bytes = b.bytes;
  held.base = b.base;
  held.count = b.valid;
  return held;
}

// Whether a block has been loaded since the bytes with this count of loads
// were taken (they may then be another stretch's).
inline bool BlocksLoadedSince(const Viewer& v, uint32_t loads) { return v.cache.LoadCount != loads; }

// The host file's identity (device and inode) of an open document; false
// for a handle that is no open document.
bool DocumentIdentity(Viewer& v, int16_t handle, uint64_t& device, uint64_t& inode);

// ---- path forms -----------------------------------------------------------
// SplitLastComponent and ShortComponentForm: platform/short_names.h.
// The rule alone, string work only.
std::string ShortPathForm(const std::string& path);
// The form that opens what the path names: the rule, with each shortened
// component that names an existing entry replaced by that entry's alias.
std::string ShortPathForm(Viewer& v, const std::string& path);
void DirectoryPart(std::string& path);

// ---- the program's own files (src/store/program_files.cpp) ----------------
// The DOS path of a file that comes with the program (the help page, the
// extension file): beside the program file when it is there, else in
// ..\share\quenlow\ from the program's directory, as an installed program
// keeps them; beside the program when neither is there.
std::string ProgramFilePath(Viewer& v, const std::string& name);
// The same file opened for reading, found as ProgramFilePath finds it, so
// that a reader resolves and opens it once: the handle, or a negative DOS
// error code; path, when given, is ProgramFilePath's answer.
int OpenProgramFile(Viewer& v, const std::string& name, std::string* path = nullptr);

}  // namespace qv
