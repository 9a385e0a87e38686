// Creation of a file under a fixed name in a directory that others can write
// to (the temporary directory): a name there may be a symbolic link or a
// file planted by another user, so nothing found there is written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine.h"

namespace qv {

namespace {

int DosErrorOf(int err) {
  switch (err) {
    case ENOENT: return DosErrPathNotFound;
    case ENOTDIR: return DosErrPathNotFound;
    case EMFILE: case ENFILE: return DosErrTooManyFiles;
    case ENOSPC: return DosErrDiskFull;
    default: return DosErrAccessDenied;
  }
}

}  // namespace

int Machine::CreateFileExclusive(const std::string& dosPath) {
  SettleAllTruncations();
  std::string host;
  int err = 0;
  if (!ResolvePath(dosPath, host, err, true)) return -(err ? err : DosErrPathNotFound);
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) {
    // Only an old entry of our own may go; anything else makes the create
    // fail below, as a name that cannot be taken.
    if (st.st_uid == geteuid() && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      unlink(host.c_str());
  }
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int e = errno;
  ForgetListings();
  if (fd < 0) return -DosErrorOf(e);
  return NewHandle(fd, host);
}

}  // namespace qv
