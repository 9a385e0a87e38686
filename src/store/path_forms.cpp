// Path forms: DOS 8.3 short forms and directory parts.
#include "store/store.h"

namespace qv {

PathParts SplitLastComponent(const std::string& path) { return {"", path, ""}; }
std::string ShortComponentForm(std::string name, std::string ext) { return name + ext; }
std::string ShortPathForm(const std::string& path) { return path; }
void DirectoryPart(std::string& path) { (void)path; }

}  // namespace qv
