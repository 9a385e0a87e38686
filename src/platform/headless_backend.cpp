// A machine without a screen or a keyboard: the helpers that lay out pieces
// of a document in convert mode run on one each, beside the machine of the
// program.
#include <chrono>
#include <ctime>

#include "platform/machine.h"

namespace qv {

namespace {

class HeadlessBackend : public Backend {
 public:
  int Rows() const override { return 25; }
  bool Monochrome() const override { return false; }
  uint8_t ReadKeyByte() override { throw KeyboardGone{}; }
  int64_t MillisecondsSinceMidnight() override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        now.time_since_epoch()).count() % 1000;
    return (int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms;
  }
  void EchoConsole(const std::string&) override {}
  void ErrorOutput(const std::string&) override {}
  bool OutputIsTerminal() const override { return false; }
  void Refresh(const Machine&) override {}
  void Invalidate() override {}
  void TakeOver() override {}
  void GiveBack() override {}
  void Bell() override {}
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace qv
