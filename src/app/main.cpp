// The process entry of plenora.
#include "app/AppOptions.h"
#include "platform/Environment.h"

#include <cstdio>

int main(int argc, char** argv) {
  // Arguments arrive as UTF-8 on this platform; ParseAppOptions ends the process on help and
  // on errors.
  const AppOptions options = ParseAppOptions(argc, argv);

  // Checked after parsing so that --help still works while it is set.
  if (platform::GetEnvironmentVariable("PLENORA_WAIT_FOR_TRACY")) {
    std::fputs("PLENORA_WAIT_FOR_TRACY requires a build with PLENORA_ENABLE_TRACY=ON.\n", stderr);
    return 1;
  }

  // Standard error, so that standard output stays free for the agent protocol.
  if (options.background) {
    // The script has not run, so this must not look like success to the caller.
    std::fputs("plenora: the windowless script run is not built yet.\n", stderr);
    return 1;
  }
  std::fputs("plenora: the application window is not built yet.\n", stderr);
  return 0;
}
