// The program: the viewer on the emulated PC, shown in the terminal.
#include <memory>
#include <string>
#include <vector>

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
    // The terminal closed: the run has been shut down already.
    code = 0;
  }
  pc.GiveBackTerminal();
  return code;
}
