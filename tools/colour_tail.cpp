// Appends the delivered colour table to the program file, unless the file
// already ends with one (an unstripped install keeps it).
//   qv_colour_tail append FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace {
// Eight bytes that stand right in front of an appended table, so that a
// second append can tell the table is already there.
const char kMarker[8] = {'Q', 'N', 'L', 'C', 'O', 'L', 'O', 'R'};
}

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "append") != 0) {
    std::fprintf(stderr, "usage: qv_colour_tail append FILE\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qv_colour_tail: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (bytes.size() >= 264 &&
      std::memcmp(bytes.data() + bytes.size() - 264, kMarker, sizeof kMarker) == 0)
    return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::app);
  auto table = qv::DeliveredColourTable();
  out.write(kMarker, sizeof kMarker);
  out.write(reinterpret_cast<const char*>(table.data()), table.size());
  if (!out) {
    std::fprintf(stderr, "qv_colour_tail: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
