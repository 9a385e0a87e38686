// The program: the viewer on the emulated PC, shown in the terminal.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/terminal_backend.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  qv::Machine pc(qv::MakeTerminalBackend());
  auto viewer = std::make_unique<qv::Viewer>(pc);
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  try {
    code = qv::RunViewer(*viewer, args);
  } catch (const qv::KeyboardGone&) {
    // The terminal closed, or a signal asked the program to end: the run
    // has been shut down already.
    code = 0;
  } catch (const std::exception& e) {
    // Nothing may leave the terminal raw: give it back, then say why.
    pc.GiveBackTerminal();
    pc.WriteStandardError(std::string("quenlow: ") + e.what() + "\n");
    code = 1;
  }
  pc.GiveBackTerminal();
  // Ended by SIGTERM or SIGHUP through the normal shutdown: the parent is
  // told so by the signal itself.
  qv::EndBySignalAsked();
  return code;
}
