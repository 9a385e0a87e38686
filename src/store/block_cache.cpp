// The block cache and the open documents. Every document byte the viewer
// looks at comes through ReadDocByte; the fast half lives inline in store.h
// and this file holds the misses, the loads and the bookkeeping.
#include "store/store.h"

namespace qv {

namespace {

bool IsOpenSlot(const BlockCache& c, int16_t handle) {
  return c.SlotsUsable && handle >= 0 && handle < DocSlotLimit && c.slots[handle].size != -1;
}

void EmptyBlock(CacheBlock& b) {
  b.base = NoBlockBase;
  b.owner = -1;
  b.valid = 0;
}

// A block holds a position when it belongs to the document and the position
// lies in its 16 KB stretch; whether the byte was delivered is a second
// question (valid), so a short stretch is never loaded again and again.
bool BlockHolds(const CacheBlock& b, int16_t handle, int32_t position) {
  return b.owner == handle && position >= b.base && position - b.base < CacheBlockSize;
}

int16_t ByteOfBlock(const CacheBlock& b, int32_t position) {
  int32_t off = position - b.base;
  return off < b.valid ? int16_t(b.bytes[off]) : int16_t(-1);
}

// Fills a block with the stretch of the document around position.
void LoadBlock(Viewer& v, CacheBlock& b, int16_t handle, int32_t position) {
  const DocSlot& s = v.cache.slots[handle];
  b.owner = handle;
  b.base = position - position % CacheBlockSize;
  b.valid = 0;
  ++v.cache.LoadCount;
  if (v.pc.SeekFile(s.file, b.base) < 0) return;  // bytes from elsewhere are no bytes
  int32_t got = v.pc.ReadFile(s.file, b.bytes, CacheBlockSize);
  if (got < 0) got = 0;
  // Only what lies inside the document as it was opened is ever returned.
  int32_t inside = s.size - b.base;
  b.valid = got < inside ? got : inside;
}

}  // namespace

void SetUpCache(Viewer& v, int16_t wanted) {
  BlockCache& c = v.cache;
  if (c.SetUp) return;
  if (wanted > CacheBlockLimit) wanted = CacheBlockLimit;
  c.BlockCount = 0;
  bool refused = false;
  for (int i = 0; i < CacheBlockLimit; i++) {
    CacheBlock& b = c.blocks[i];
    EmptyBlock(b);
    b.buffer = {};
    b.bytes = nullptr;
    // All requests are of one size: after a refusal the rest would fail too,
    // so the blocks obtained are always 0..BlockCount-1.
    if (i >= wanted || refused) continue;
    FarPtr p;
    if (AllocDosBlock(v.pc, p, uint16_t(CacheBlockSize))) {
      b.buffer = p;
      b.bytes = v.pc.At(p.seg, p.off);
      c.BlockCount++;
    } else {
      refused = true;
    }
  }
  // Callers close their documents first; a file still open here would only
  // leak its handle, so it is closed rather than forgotten.
  for (DocSlot& s : c.slots) {
    if (c.SlotsUsable && s.size != -1 && s.file >= 0) (void)v.pc.CloseFile(s.file);
    s.file = -1;
    s.size = -1;
  }
  c.SlotsUsable = true;
  c.CurrentBlock = 0;
  c.SetUp = true;
}

void TearDownCache(Viewer& v) {
  BlockCache& c = v.cache;
  if (!c.SetUp) return;
  c.SetUp = false;
  for (int i = 0; i < c.BlockCount; i++) {
    CacheBlock& b = c.blocks[i];
    FreeDosBlock(v.pc, b.buffer);
    b.buffer = {};
    b.bytes = nullptr;
    EmptyBlock(b);
  }
  // With the buffers gone no read may find a block; a document left open
  // is then read byte by byte from its file.
  c.BlockCount = 0;
  c.CurrentBlock = 0;
}

int16_t OpenDocument(Viewer& v, const std::string& path) {
  BlockCache& c = v.cache;
  int slot = -1;
  if (c.SlotsUsable) {
    for (int i = 0; i < DocSlotLimit; i++) {
      if (c.slots[i].size == -1) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return int16_t(-DosErrTooManyFiles);
  int fd = v.pc.OpenFile(path, 0);
  if (fd < 0) return int16_t(fd);
  int32_t size = v.pc.FileSize(fd);
  if (size < 0) {
    (void)v.pc.CloseFile(fd);
    return int16_t(size);
  }
  c.slots[slot].file = fd;
  c.slots[slot].size = size;
  return int16_t(slot);
}

int32_t DocumentSize(Viewer& v, int16_t handle) {
  if (!IsOpenSlot(v.cache, handle)) return 0;
  return v.cache.slots[handle].size;
}

void CloseDocument(Viewer& v, int16_t handle) {
  BlockCache& c = v.cache;
  if (!IsOpenSlot(c, handle)) return;
  for (CacheBlock& b : c.blocks)
    if (b.owner == handle) EmptyBlock(b);
  DocSlot& s = c.slots[handle];
  (void)v.pc.CloseFile(s.file);
  s.file = -1;
  s.size = -1;
}

bool DocumentIdentity(Viewer& v, int16_t handle, uint64_t& device, uint64_t& inode) {
  if (!IsOpenSlot(v.cache, handle)) return false;
  return v.pc.FileIdentity(v.cache.slots[size_t(handle)].file, device, inode);
}

int16_t ReadDocByteSlow(Viewer& v, int16_t handle, int32_t position) {
  BlockCache& c = v.cache;
  if (!IsOpenSlot(c, handle) || position < 0 || position >= c.slots[handle].size) return -1;

  if (c.BlockCount == 0) {
    // No buffer to load into: the byte comes straight from the file.
    const DocSlot& s = c.slots[handle];
    uint8_t byte = 0;
    if (v.pc.SeekFile(s.file, position) < 0) return -1;
    return v.pc.ReadFile(s.file, &byte, 1) == 1 ? int16_t(byte) : int16_t(-1);
  }

  // CurrentBlock always names the block being examined; after a full round
  // of misses it rests one below where the round began, and that block,
  // the stretch loaded longest ago on a straight read, is reused.
  for (int k = 0; k < c.BlockCount; k++) {
    const CacheBlock& b = c.blocks[c.CurrentBlock];
    if (BlockHolds(b, handle, position)) return ByteOfBlock(b, position);
    if (k < c.BlockCount - 1) c.CurrentBlock = int16_t((c.CurrentBlock + 1) % c.BlockCount);
  }
  CacheBlock& victim = c.blocks[c.CurrentBlock];
  LoadBlock(v, victim, handle, position);
  return ByteOfBlock(victim, position);
}

}  // namespace qv
