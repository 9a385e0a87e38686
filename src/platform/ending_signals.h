// The signals that end the program from outside, handled in one place for
// the whole process. Signals are process-wide, so this service is too: the
// one piece of state of the platform that no Machine owns.
//
// SIGTERM and SIGHUP ask the program to end: they raise a flag that the key
// read and the long loops (the full pass, the export) look at, so the
// program ends through its normal shutdown within moments and then dies of
// the signal that asked (its parent sees why). SIGINT and SIGQUIT, and a
// second SIGTERM or SIGHUP while the first is being answered, end it at
// once: the handler removes the files registered below, gives the terminal
// back and lets the signal take the process. SIGXFSZ and SIGPIPE are
// ignored: a write beyond the file size limit or into a closed pipe is then
// an ordinary failed write.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Installs the handlers (again on every call, which does no harm).
void InstallEndingSignals();

// The signal that asked the program to end, 0 while none did. Cheap enough
// to look at on every line.
int EndRequested();
// What the handler of SIGTERM and SIGHUP does; tests call it to stand for
// the signal, and ForgetEndRequest to clear it again.
void RequestEnd(int sig);
void ForgetEndRequest();
// After the normal shutdown: ends the process by the signal that asked for
// it. Returns at once when none did.
void EndBySignalAsked();

// Files that an ending signal must not leave behind: a file being written
// (removed) or one the program made for its own use (removed at the end).
// With a known device and inode the file is removed only while the name
// still stands for that file, so another process's file of the same name
// is never touched. A slot number, or -1 when the table is full.
int GuardFile(const std::string& hostPath, uint64_t device = 0, uint64_t inode = 0);
void UnguardFile(int slot);

// What the handler calls to give the terminal back: async-signal-safe.
using SignalRelease = void (*)();
void SetSignalRelease(SignalRelease release);
// A descriptor written to on every end request, so that a wait for a key
// wakes up (-1: none).
void SetSignalWakeFd(int fd);

}  // namespace qv
