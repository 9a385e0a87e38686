// The directories of the user's own that the program keeps its files in:
// one under the shared temporary directory for the pages it makes (the
// listing page, fetched pages), and the user's settings directory for a
// colour table that cannot go into the program file. A directory someone
// else could have put there first (a link, another user's directory, one
// that others may write into) is never used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/machine.h"

namespace qv {

namespace {

std::string JoinDir(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A directory of this user's own at host, made with mode 0700 when make is
// set and it is missing. With shared set it must not be writable by others.
bool OwnDirectory(const std::string& host, bool make, bool shared) {
  if (make && mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, and looked at through the open
  // directory: what was checked is what is used.
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                  (!shared || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0);
  close(fd);
  return ok;
}

}  // namespace

bool Machine::PrivateDirectory(const std::string& sub, std::string& dosPath, bool make) {
  std::string temp, tempHost;
  int err = 0;
  GetEnvironment("TEMP", temp);
  const std::string name = "quenlow-" + std::to_string(geteuid());
  dosPath = temp + "\\" + name + (sub.empty() ? "" : "\\" + sub);
  struct stat st;
  if (temp.empty() || !ResolvePath(temp, tempHost, err) || stat(tempHost.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;
  std::string host = JoinDir(tempHost, name);
  if (!OwnDirectory(host, make, true)) return false;
  if (!sub.empty() && !OwnDirectory(JoinDir(host, sub), make, true)) return false;
  if (make) ForgetListings();
  return true;
}

bool Machine::UserSettingsDirectory(bool make, std::string& dosPath) {
  std::string base;
  // The XDG rule: an unset, empty or relative value means the default.
  if (!GetEnvironment("XDG_CONFIG_HOME", base) || base.empty() || base[0] != '/') {
    std::string home;
    if (!GetEnvironment("HOME", home) || home.empty() || home[0] != '/') return false;
    base = JoinDir(home, ".config");
  }
  struct stat st;
  if (make && stat(base.c_str(), &st) != 0 && mkdir(base.c_str(), 0700) != 0) return false;
  const std::string host = JoinDir(base, "quenlow");
  if (!make && lstat(host.c_str(), &st) != 0) return false;
  if (!OwnDirectory(host, make, false)) return false;
  if (make) ForgetListings();
  dosPath = DosFormOf(host);
  return true;
}

}  // namespace qv
