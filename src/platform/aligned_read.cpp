// Reads into the emulated memory. A DOS buffer sits wherever its paragraph
// falls, and the host's copy from the page cache into a destination that is
// not on a 64-byte line runs at a third of its speed (string moves on this
// class of processor), so such a read goes through an aligned buffer and is
// copied on with plain vector stores, which do not care.
#include "platform/aligned_read.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

// Smaller reads are not worth the second copy.
constexpr size_t DirectBelow = 2048;

}  // namespace

void CopyIntoMemory(uint8_t* to, const uint8_t* from, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
  }
#endif
  std::memcpy(to + i, from + i, n - i);
}

std::ptrdiff_t ReadIntoMemory(int fd, uint8_t* to, size_t count, ReadBuffer& buffer) {
  if (count < DirectBelow || (reinterpret_cast<uintptr_t>(to) & 63u) == 0)
    return read(fd, to, count);
  if (!buffer.bytes) buffer.bytes = NewPageAlignedBytes(ReadBuffer::Size);
  const ssize_t n = read(fd, buffer.bytes.get(), count < ReadBuffer::Size ? count : ReadBuffer::Size);
  if (n > 0) CopyIntoMemory(to, buffer.bytes.get(), size_t(n));
  return n;
}

}  // namespace qv
