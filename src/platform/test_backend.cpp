// The test backend: everything the outside world would give comes from the
// test, and everything the program shows stays readable by it.
#include "platform/test_backend.h"

#include <algorithm>

namespace qv {

TestBackend::TestBackend(int rows_, bool monochrome_, int cols_)
    : rows(rows_), cols(cols_), monochrome(monochrome_) {}

void TestBackend::Type(const std::string& bytes) {
  for (unsigned char c : bytes) keys.push_back(c);
}
void TestBackend::Press(uint8_t code) { keys.push_back(code); }
void TestBackend::PressExtended(uint8_t scan) {
  keys.push_back(0);
  keys.push_back(scan);
}

void TestBackend::ResizeAfterKeys(int newRows, int newCols) {
  resizes_.push_back({keysRead_ + keys.size(), newRows, newCols});
}

void TestBackend::ApplyDueResizes() {
  while (!resizes_.empty() && resizes_.front().afterKeys <= keysRead_) {
    rows = resizes_.front().rows;
    cols = resizes_.front().cols;
    resizes_.pop_front();
  }
}

void TestBackend::TakeUpEvents() {
  // One resize at a time, as a storm of them reaches a program that is
  // busy following each: every one of them is taken up in turn.
  if (!resizes_.empty() && resizes_.front().afterKeys <= keysRead_) {
    rows = resizes_.front().rows;
    cols = resizes_.front().cols;
    resizes_.pop_front();
  }
}

bool TestBackend::WaitForKey(int knownRows, int knownCols) {
  TakeUpEvents();
  return rows == knownRows && cols == knownCols;
}

uint8_t TestBackend::ReadKeyByte() {
  ApplyDueResizes();
  if (keys.empty()) throw KeyboardGone{"the test's key script ran out"};
  uint8_t k = keys.front();
  keys.pop_front();
  ++keysRead_;
  return k;
}

int64_t TestBackend::MillisecondsSinceMidnight() {
  constexpr int64_t kDay = 86400000;
  int64_t now = clockMs;
  clockMs = (clockMs + clockStepMs) % kDay;
  return now;
}

int32_t TestBackend::WriteStandardOutput(const uint8_t* bytes, int32_t count) {
  const size_t taken = std::min(size_t(count), outputRoom);
  outputLog.append(reinterpret_cast<const char*>(bytes), taken);
  outputRoom -= taken;
  if (taken == 0) return outputError;
  return int32_t(taken);
}

bool TestBackend::Environment(const std::string& name, std::string& value) const {
  if (useHostEnvironment) return Backend::Environment(name, value);
  auto it = env.find(name);
  if (it == env.end()) return false;
  value = it->second;
  return true;
}

std::string ScreenReader::Row(int row) const {
  std::string s;
  for (int c = 0; c < pc.ScreenColumns(); ++c) {
    uint8_t ch = Char(c, row);
    s += char(ch == 0 ? ' ' : ch);
  }
  return s;
}

uint8_t ScreenReader::Char(int col, int row) const {
  return pc.PeekByte(pc.VideoSegment(), uint16_t((row * pc.ScreenColumns() + col) * 2));
}

uint8_t ScreenReader::Attr(int col, int row) const {
  return pc.PeekByte(pc.VideoSegment(), uint16_t((row * pc.ScreenColumns() + col) * 2 + 1));
}

}  // namespace qv
