// Replacing a file whole: the new contents are written under another name
// beside it, given the old file's permission bits, and renamed over it, so
// the old file is either intact or replaced, never half written. A running
// executable is replaced this way, since it cannot be opened for writing.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/machine.h"

namespace qv {

namespace {

int RenameErrorOf(int err) {
  switch (err) {
    case ENOENT: return DosErrFileNotFound;
    case ENOTDIR: return DosErrPathNotFound;
    default: return DosErrAccessDenied;
  }
}

}  // namespace

int Machine::RenameFile(const std::string& fromDos, const std::string& toDos) {
  SettleAllTruncations();
  std::string from, to;
  int err = 0;
  if (!ResolvePath(fromDos, from, err)) return -err;
  if (!ResolvePath(toDos, to, err, true)) return -err;
  const int moved = std::rename(from.c_str(), to.c_str());
  const int e = errno;
  ForgetListings();
  if (moved != 0) return -RenameErrorOf(e);
  return DosErrNone;
}

int Machine::CopyFileMode(const std::string& fromDos, const std::string& toDos) {
  SettleAllTruncations();
  std::string from, to;
  int err = 0;
  if (!ResolvePath(fromDos, from, err)) return -err;
  if (!ResolvePath(toDos, to, err)) return -err;
  struct stat st;
  if (stat(from.c_str(), &st) != 0) return -RenameErrorOf(errno);
  // The permission bits only: set-user-ID and set-group-ID do not travel to
  // a file that a different owner may have made.
  if (chmod(to.c_str(), st.st_mode & 0777) != 0) return -RenameErrorOf(errno);
  return DosErrNone;
}

}  // namespace qv
