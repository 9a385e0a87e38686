// Host reads into the emulated memory (see aligned_read.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qv {

// Host buffers on a page of their own, for reads from the page cache.
struct FreePageAligned {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(4096)); }
};
using PageAlignedBytes = std::unique_ptr<uint8_t[], FreePageAligned>;
inline PageAlignedBytes NewPageAlignedBytes(size_t size) {
  return PageAlignedBytes(static_cast<uint8_t*>(::operator new[](size, std::align_val_t(4096))));
}

// The aligned buffer a machine reads through, made on its first use.
struct ReadBuffer {
  static constexpr size_t Size = 16384;
  PageAlignedBytes bytes;
};

// Copies n bytes from a host buffer into memory wherever it lies, with
// plain vector stores (not the string copy that is slow off a line).
void CopyIntoMemory(uint8_t* to, const uint8_t* from, size_t n);

// One read(2) of up to count bytes into to (fewer than count when they come
// through the buffer), with read's result and errno.
std::ptrdiff_t ReadIntoMemory(int fd, uint8_t* to, size_t count, ReadBuffer& buffer);

}  // namespace qv
