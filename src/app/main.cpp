// The process entry of plenora.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/App.h"
#include "app/AppOptions.h"
#include "app/DataFolder.h"
#include "app/HeadlessRun.h"
#include "document/ProjectFormat.h"
#include "platform/Environment.h"
#include "platform/Window.h"

int main(int argc, char** argv) {
  // Arguments arrive as bytes; everything after this reads them as UTF-8.
  std::vector<const char*> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (!document::IsValidUtf8(argument.data(), argument.size())) {
      std::fputs("Could not decode a command-line argument.\n", stderr);
      return 1;
    }
    arguments.push_back(argv[i]);
  }

  // ParseAppOptions ends the process on help and on errors.
  AppOptions options = ParseAppOptions(argc, arguments.data());

  // Checked after parsing so that --help still works while it is set.
  if (platform::GetEnvironmentVariable("PLENORA_WAIT_FOR_TRACY")) {
    std::fputs("PLENORA_WAIT_FOR_TRACY requires a build with PLENORA_ENABLE_TRACY=ON.\n", stderr);
    return 1;
  }

  // Standard error, so that standard output stays free for the agent protocol.
  if (options.background) return RunHeadless(options);

  // A bad folder is refused before any window opens; the application resolves it again.
  if (!options.app_data_dir.empty()) {
    if (const auto folder = ResolveDataFolder(options.app_data_dir); !folder) {
      const std::string text = "--app-data: " + folder.error();
      std::fprintf(stderr, "plenora: %s\n", text.c_str());
      return 1;
    }
  }

  if (!platform::HasDisplay()) {
    std::fputs(NoDisplaySentence(), stderr);
    return 1;
  }
  const platform::WindowDesc desc = MakeAppDesc(std::move(options));
  const auto ran = platform::RunWindow(desc);
  if (!ran) {
    if (ran.error().kind == platform::WindowErrorKind::NoDisplay) {
      std::fputs(NoDisplaySentence(), stderr);
      std::fprintf(stderr, "plenora: %s\n", ran.error().message.c_str());
    } else {
      std::fprintf(stderr, "plenora: %s\n", ran.error().message.c_str());
    }
    DestroyApp();
    return 1;
  }
  const int code = TheApp()->ExitCode();
  DestroyApp();
  return code;
}
