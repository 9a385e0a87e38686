// Reading ahead: while the program lays out the blocks of one stretch of a
// document, the host copies the next stretch out of its page cache on
// another core, the way a disk cache of the PC's time read the following
// sectors. Only reads straight on take what was read ahead; any write to
// that file, a seek elsewhere and anything that may change a file drop it
// first, so the program reads what a read at that moment gives, unless
// another program writes the file in between.
#include "platform/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace qv {

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ReadAhead::Want(Part& p, int64_t offset) {
  p.offset = offset;
  p.got = 0;
  p.error = 0;
  p.wanted = p.held = true;
}

void ReadAhead::Follow(int fd, uint64_t device, uint64_t inode, int64_t offset) {
  std::unique_lock<std::mutex> hold(lock_);
  if (failed_) return;
  changed_.wait(hold, [&] { return Idle(); });
  if (!worker_.joinable()) {
    try {
      buffers_ = NewPageAlignedBytes(2 * Stretch);
      worker_ = std::thread([this] { Run(); });
    } catch (...) {
      failed_ = true;  // reads stay ordinary reads
      return;
    }
  }
  fd_ = fd;
  device_ = device;
  inode_ = inode;
  Want(parts_[0], offset);
  Want(parts_[1], offset + int64_t(Stretch));
  hold.unlock();
  changed_.notify_all();
}

bool ReadAhead::Take(int fd, int64_t offset, uint8_t* to, size_t count, std::ptrdiff_t& got,
                     int& error) {
  std::unique_lock<std::mutex> hold(lock_);
  if (fd != fd_) return false;
  int k = -1;
  for (int i = 0; i < 2; ++i)
    if (parts_[i].held && offset >= parts_[i].offset &&
        offset + int64_t(count) <= parts_[i].offset + int64_t(Stretch))
      k = i;
  if (k < 0) return false;
  Part& p = parts_[k];
  changed_.wait(hold, [&] { return !p.wanted && !p.reading; });
  const int64_t into = offset - p.offset;
  if (p.got < 0) {
    got = -1;
    error = p.error;
  } else {
    got = std::clamp<std::ptrdiff_t>(p.got - std::ptrdiff_t(into), 0, std::ptrdiff_t(count));
    error = 0;
    if (got > 0) CopyIntoMemory(to, buffers_.get() + size_t(k) * Stretch + size_t(into), size_t(got));
  }
  // A stretch read to its end makes room for the one after the other.
  const bool whole = p.got == std::ptrdiff_t(Stretch);
  if (p.got < 0 || !whole || into + int64_t(count) >= int64_t(Stretch)) {
    Part& other = parts_[1 - k];
    if (whole && other.held) {
      Want(p, other.offset + int64_t(Stretch));
      hold.unlock();
      changed_.notify_all();
    } else {
      p.held = false;
    }
  }
  return true;
}

void ReadAhead::Drop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (Part& p : parts_) p.wanted = false;
  changed_.wait(hold, [&] { return Idle(); });
  for (Part& p : parts_) p.held = false;
  fd_ = -1;
}

void ReadAhead::DropIfOf(uint64_t device, uint64_t inode) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0 || device_ != device || inode_ != inode) return;
  }
  Drop();
}

void ReadAhead::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return stop_ || parts_[0].wanted || parts_[1].wanted; });
    if (stop_) return;
    // The stretch that comes first is read first.
    int k = parts_[0].wanted ? 0 : 1;
    if (parts_[0].wanted && parts_[1].wanted && parts_[1].offset < parts_[0].offset) k = 1;
    Part& p = parts_[k];
    p.wanted = false;
    p.reading = true;
    const int fd = fd_;
    const int64_t offset = p.offset;
    uint8_t* const into = buffers_.get() + size_t(k) * Stretch;
    hold.unlock();
    std::ptrdiff_t n;
    do {
      n = pread(fd, into, Stretch, off_t(offset));
    } while (n < 0 && errno == EINTR);
    const int error = n < 0 ? errno : 0;
    hold.lock();
    p.got = n;
    p.error = error;
    p.reading = false;
    changed_.notify_all();
  }
}

}  // namespace qv
