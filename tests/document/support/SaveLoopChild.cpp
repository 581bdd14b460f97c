// A child for the interrupted-save test: saves two versions over one project file, turn
// about, until it is killed. Prints "ready" once both versions are in memory.
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <vector>

#include "document/ProjectFile.h"

namespace {

std::vector<std::uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) bytes.clear();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TARGET VERSION-A VERSION-B\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> versions[] = {ReadAll(argv[2]), ReadAll(argv[3])};
  if (versions[0].empty() || versions[1].empty()) return 2;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;) {
    for (const std::vector<std::uint8_t>& version : versions) {
      if (const auto saved = document::WriteProjectFile(argv[1], version); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().c_str());
        return 1;
      }
    }
  }
}
