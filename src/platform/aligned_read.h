// Host reads into the emulated memory (see aligned_read.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qv {

// The aligned buffer a machine reads through, made on its first use.
struct ReadBuffer {
  static constexpr size_t Size = 16384;
  struct Free {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(4096)); }
  };
  std::unique_ptr<uint8_t[], Free> bytes;
};

// One read(2) of up to count bytes into to (fewer than count when they come
// through the buffer), with read's result and errno.
std::ptrdiff_t ReadIntoMemory(int fd, uint8_t* to, size_t count, ReadBuffer& buffer);

}  // namespace qv
