// A directory of a test's own under the system's temporary directory,
// removed with everything in it afterwards, and the whole-file reads and
// writes the tests make on the host.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

inline std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file holds bytes and nothing else afterwards; the directories above
// it are made where missing.
inline void WriteFile(const std::string& hostPath, const std::string& bytes) {
  const std::filesystem::path p(hostPath);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

class TempDir {
 public:
  // The name is "q" and seven hexadecimal digits: its own 8.3 form. A
  // longer one would answer to an alias ("QVTEST~1") that the directories
  // of tests running at the same time share, and a relative link would then
  // resolve into another test's directory. It is made, never taken over.
  TempDir() {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> counter{0};
    unsigned seed = unsigned(::getpid()) * 2654435761u;
    for (;;) {
      seed = seed * 1664525u + 1013904223u + counter++;
      char name[16];
      std::snprintf(name, sizeof name, "q%07x", seed & 0xFFFFFFFu);
      path_ = (fs::temp_directory_path() / name).string();
      std::error_code ec;
      if (fs::create_directory(path_, ec)) break;
    }
    // Searchable by others, whatever the umask: a program run as another
    // user must reach the files laid out for it.
    ::chmod(path_.c_str(), 0755);
  }
  ~TempDir() {
    Removable(path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path of the directory.
  const std::string& path() const { return path_; }
  // Host path of a file or directory inside it, as a string or a path.
  std::string Host(const std::string& rel) const { return path_ + "/" + rel; }
  std::filesystem::path operator/(const std::string& rel) const {
    return std::filesystem::path(path_) / rel;
  }
  // Writes a file inside it (with the directories on the way); its host path.
  std::string Write(const std::string& rel, const std::string& bytes) const {
    const std::string p = Host(rel);
    WriteFile(p, bytes);
    return p;
  }

 private:
  // A test may leave a directory it cannot list or change (mode 000 or
  // 555): the owner's rights come back on every directory before the
  // removal. Links are not followed.
  static void Removable(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
      Removable(e.path());
  }

  std::string path_;
};

}  // namespace qvtest
