// The path forms: SplitLastComponent, ShortPathForm, DirectoryPart and the
// component rule the platform's aliases share, on any byte string.
#include "fuzz_common.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/' || c == ':'; }

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "%s for a path of %zu bytes\n", what, path.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);

  // The three parts are the path cut in three, in order.
  qv::PathParts parts = qv::SplitLastComponent(path);
  if (parts.dir + parts.name + parts.ext != path) Fail("split parts do not add up", path);
  if (!parts.ext.empty() && parts.ext[0] != '.') Fail("extension without its dot", path);
  if (!parts.dir.empty() && !IsSep(parts.dir.back())) Fail("directory part without separator", path);
  for (char c : parts.name + parts.ext)
    if (IsSep(c)) Fail("separator inside the last component", path);

  std::string shortForm = qv::ShortPathForm(path);
  if (shortForm.size() > qv::MaxString) Fail("short form over 255 characters", path);
  // Separators outside a drive prefix come out as backslashes.
  if (path.find(':') == std::string::npos && shortForm.find('/') != std::string::npos)
    Fail("slash left in a short form", path);
  (void)qv::ShortPathForm(shortForm);

  std::string dir = path;
  qv::DirectoryPart(dir);
  if (dir.empty()) Fail("empty directory part", path);
  if (dir != "." && path.compare(0, dir.size(), dir) != 0) Fail("directory part not a prefix", path);

  std::string comp = qv::ShortComponentForm(parts.name, parts.ext);
  if (comp.size() > 12)
    Fail("component form longer than 8.3", path);
  (void)qv::DosAliasOf(path.substr(0, 64));
  return 0;
}
