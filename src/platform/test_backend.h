// The test backend: scripted keys, a clock the test sets, video memory the
// test reads cell by cell, a settable arena size, environment and count of
// free cores. A test builds a fresh Machine on one of these for every case.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace qv {

class TestBackend : public Backend {
 public:
  TestBackend(int rows = 25, bool monochrome = false, int cols = 80);

  // ---- what the test sets up --------------------------------------------
  int rows = 25;                             // the terminal's size
  int cols = 80;
  bool monochrome = false;
  std::deque<uint8_t> keys;                  // PC key bytes still to come
  std::map<std::string, std::string> env;    // replaces the host environment
  bool useHostEnvironment = false;
  std::string programHostPath;               // the program file
  int64_t clockMs = 12 * 3600 * 1000;        // milliseconds since midnight
  int64_t clockStepMs = 0;                   // added on every clock read
  bool outputIsTerminal = true;              // false: standard output is a pipe
  // Standard output takes this many bytes more, then fails with
  // outputError (a negated DOS error).
  size_t outputRoom = SIZE_MAX;
  int32_t outputError = -DosErrWriteFault;
  // Cores free for the program; 0 asks the host (benchmarks run on the test
  // backend and must see the machine's own). Tests that count on helpers
  // set it.
  unsigned coresFree = 0;

  // ---- what the test reads back -----------------------------------------
  std::string consoleLog;   // console text written before the take-over
  std::string errorLog;     // what went to standard error
  std::string outputLog;    // what went to standard output (handle 1)
  int bells = 0;
  int refreshes = 0;
  int takeOvers = 0, giveBacks = 0;
  bool takenOver = false;

  // Queues keys: ordinary bytes, and extended keys as {0, scan}.
  void Type(const std::string& bytes);
  void Press(uint8_t code);                  // one ordinary key
  void PressExtended(uint8_t scan);          // 0 then scan
  // The terminal becomes rows x cols once the keys queued so far are read.
  void ResizeAfterKeys(int newRows, int newCols);

  int Rows() const override { return rows; }
  int Columns() const override { return cols; }
  bool Monochrome() const override { return monochrome; }
  void TakeUpEvents() override;
  bool WaitForKey(int knownRows, int knownCols) override;
  uint8_t ReadKeyByte() override;  // throws KeyboardGone when keys run out
  int64_t MillisecondsSinceMidnight() override;
  void EchoConsole(const std::string& cp866) override { consoleLog += cp866; }
  void ErrorOutput(const std::string& text) override { errorLog += text; }
  bool OutputIsTerminal() const override { return outputIsTerminal; }
  int32_t WriteStandardOutput(const uint8_t* bytes, int32_t count) override;
  void Refresh(const Machine&) override { ++refreshes; }
  void Invalidate() override {}
  void TakeOver() override { ++takeOvers; takenOver = true; }
  void GiveBack() override { ++giveBacks; takenOver = false; }
  void Bell() override { ++bells; }
  bool Environment(const std::string& name, std::string& value) const override;
  std::string ProgramHostPath() const override { return programHostPath; }
  unsigned CoresFree() const override {
    return coresFree > 0 ? coresFree : Backend::CoresFree();
  }

 private:
  struct Resize {
    size_t afterKeys;
    int rows, cols;
  };
  void ApplyDueResizes();
  std::deque<Resize> resizes_;
  size_t keysRead_ = 0;
};

// Reads the screen the way a test wants it.
struct ScreenReader {
  const Machine& pc;
  // Text of a screen row (0-based) as CP866 bytes, NUL shown as blank.
  std::string Row(int row) const;
  uint8_t Char(int col, int row) const;   // col, row from 0
  uint8_t Attr(int col, int row) const;
};

}  // namespace qv
