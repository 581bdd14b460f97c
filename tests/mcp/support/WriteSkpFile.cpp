// Writes a small ".skp" model for the agent tests that open one: writeskp PATH.
#include <cstdio>
#include <fstream>

#include "skpfile/support/ContainerWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: writeskp PATH\n", stderr);
    return 2;
  }
  const skptest::Bytes file = skptest::SkpFile(skptest::ScenarioEntriesWith(skptest::ScenarioModelData()));
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out.good() ? 0 : 1;
}
