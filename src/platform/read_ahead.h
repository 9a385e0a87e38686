// Reading ahead for a handle that reads a regular file straight through
// (see read_ahead.cpp).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/aligned_read.h"

namespace qv {

class ReadAhead {
 public:
  ReadAhead() = default;
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Gives count bytes of fd at offset from what was read ahead, when all of
  // them lie in it (waiting for a stretch still being read), and has the
  // stretch after the last one read ahead in turn. got is read's result
  // (fewer bytes at the end of the file, -1 with error). False, with
  // nothing done, when they do not: the caller reads them itself and calls
  // Follow, which starts reading ahead from where that read ended.
  bool Take(int fd, int64_t offset, uint8_t* to, size_t count, std::ptrdiff_t& got, int& error);
  void Follow(int fd, uint64_t device, uint64_t inode, int64_t offset);
  // Forgets what was read ahead, once no read of it runs any more: before a
  // descriptor is closed, and before anything that may change a file.
  void Drop();
  // Drop, when it is of this file.
  void DropIfOf(uint64_t device, uint64_t inode);

  static constexpr size_t Stretch = 128 * 1024;

 private:
  struct Part {
    int64_t offset = 0;
    std::ptrdiff_t got = 0;
    int error = 0;
    bool wanted = false;   // waits for the worker
    bool reading = false;  // the worker is in it
    bool held = false;     // wanted, being read or read
  };
  void Run();
  void Want(Part& p, int64_t offset);
  bool Idle() const { return !parts_[0].reading && !parts_[1].reading; }

  std::mutex lock_;
  std::condition_variable changed_;
  std::thread worker_;
  PageAlignedBytes buffers_;  // two stretches
  Part parts_[2];
  bool stop_ = false;
  bool failed_ = false;  // no worker could be had
  int fd_ = -1;
  uint64_t device_ = 0, inode_ = 0;
};

}  // namespace qv
