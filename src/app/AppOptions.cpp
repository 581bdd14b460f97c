// Command-line parsing with CLI11: option declarations, value checks and relations.
#include "app/AppOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Turns the process arguments into an AppOptions value, or into an exit code once help or an error
// has been printed. CLI11 binds the options to local strings, a number and two flags, runs the
// value checks and the rules between options while parsing, and reports help and failures as
// exceptions. The two snapshot paths are compared after that, and only then is raw text converted
// to paths, a duration and a mode. ParseAppOptions wraps this with the real console streams and
// ends the process where ParseAppOptionsTo returns a code.
constexpr const char* kDescription = "Open and edit Plenora and .skp projects.";

constexpr const char* kFooter =
    "Examples:\n"
    "  plenora\n"
    "  plenora model.skp\n"
    "  plenora --mcp=agent [model.skp]\n"
    "  plenora model.skp --snapshot-viewport viewport.png\n"
    "  plenora model.skp --snapshot-ui interface.png\n"
    "\n"
    "Without a model, Plenora opens an empty viewport; use File > Open... to select a model. "
    "Snapshot outputs overwrite existing files, and Plenora exits after completing all "
    "requested captures.";

// Going through std::u8string makes the path constructor read the bytes as UTF-8. A plain
// std::string would be read in the platform's narrow encoding, which on Windows can garble
// non-ASCII names. Empty text gives an empty path.
std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

/// The agent protocol owns standard output, so its presence is decided before parsing, by text
/// alone: "--mcp" given as another option's value still counts.
bool MentionsMcp(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // A string_view must not be built from a null pointer, so a null entry counts as empty text.
    const std::string_view argument(argv[i] != nullptr ? argv[i] : "");
    // The equals sign is part of the prefix, so a longer name such as "--mcpx" does not match.
    if (argument == "--mcp" || argument.starts_with("--mcp=")) return true;
  }
  return false;
}

// As in the other checks here, an empty result accepts the value and any other text is the reason
// for refusing it. The status call follows links, so a link to a regular file passes.
CLI::Validator ExistingFileCheck() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::error_code error;
        const auto status = std::filesystem::status(PathFromUtf8(value), error);
        if (status.type() == std::filesystem::file_type::regular) return {};
        // A missing file can set the error code too; testing the type as well lets it reach its
        // own message below.
        if (error && status.type() != std::filesystem::file_type::not_found) {
          return "cannot read the file's status: " + error.message();
        }
        if (status.type() == std::filesystem::file_type::not_found) return "file does not exist";
        // A pipe or a device is never opened: a read of one could wait for ever.
        if (status.type() == std::filesystem::file_type::directory) return "'" + value + "' is a folder";
        return "'" + value + "' is not a regular file";
      },
      "Existing file", "FILE");
}

CLI::Validator PositiveSecondsCheck() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        // Text with no leading number yields 0 and is refused, as are "nan" and "inf". "1e999"
        // overflows to infinity and fails the finite test.
        const double seconds = std::strtod(value.c_str(), nullptr);
        if (std::isfinite(seconds) && seconds > 0.0) return {};
        return "must be a positive number of seconds";
      },
      "Positive seconds", "SECONDS");
}

CLI::Validator PngPathCheck() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        // Looks at the name alone and is case-sensitive: "view.png" passes, "view.PNG" does not. A
        // file named just ".png" has no extension and is refused too.
        if (PathFromUtf8(value).extension() == ".png") return {};
        return "snapshot output must use the .png extension";
      },
      "PNG output path", "PNG");
}

CLI::Validator FolderCheck() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (value.empty()) return "folder must not be empty";
        // Under Windows quoting rules a backslash before a quote makes the quote literal. "%~dp0"
        // expands to a folder ending in a backslash, so the closing quote ends up inside the
        // value.
        if (value.find('"') != std::string::npos) {
          return "folder contains a quote; remove the backslash before the closing quote, as in "
                 "\"%~dp0data\" rather than \"%~dp0\"";
        }
        const std::filesystem::path folder = PathFromUtf8(value);
        std::error_code error;
        // A folder that does not exist yet passes; only an existing path that is something else is
        // refused.
        if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
          return "not a folder";
        }
        return {};
      },
      "Folder", "DIR");
}

/// Seconds to a millisecond count, truncated toward zero; saturates rather than overflow.
std::chrono::milliseconds SecondsToMilliseconds(double seconds) {
  // 1.2345 seconds becomes 1234.5 and then 1234 ms; 0.0004 seconds becomes 0 ms.
  const double milliseconds = std::trunc(seconds * 1000.0);
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  // Converting a double outside the integer's range is undefined behaviour, so this test must come
  // before the cast. 1e16 seconds gives 1e19, above the limit, and returns the maximum.
  if (milliseconds >= kLimit) return std::chrono::milliseconds::max();
  return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

/// The viewport and interface outputs must not name one file; compared after making both
/// absolute and lexically normal.
void CheckSnapshotsDiffer(const std::string& viewport, const std::string& interface) {
  // An empty string means the option was not given, so there is no pair to compare.
  if (viewport.empty() || interface.empty()) return;
  std::error_code viewportError;
  std::error_code interfaceError;
  const auto viewportPath = std::filesystem::absolute(PathFromUtf8(viewport), viewportError);
  const auto interfacePath = std::filesystem::absolute(PathFromUtf8(interface), interfaceError);
  // If either path cannot be made absolute, the comparison is skipped and parsing goes on.
  if (viewportError || interfaceError) return;
  // With /work as the current folder, "a.png" and "out/../a.png" both become /work/a.png and
  // clash. Links are not resolved.
  if (viewportPath.lexically_normal() == interfacePath.lexically_normal()) {
    // ValidationError derives from ParseError, so the handler around the parse reports it like a
    // failed value check.
    throw CLI::ValidationError("--snapshot-ui", "snapshot output paths must be different");
  }
}

}  // namespace

[[nodiscard]] std::expected<AppOptions, int> ParseAppOptionsTo(int argc, const char* const* argv,
                                                               std::ostream& standardOutput,
                                                               std::ostream& standardError) {
  // Chosen from the raw arguments because help is raised from inside the parse, before the bound
  // mcp value can be relied on.
  std::ostream& helpStream = MentionsMcp(argc, argv) ? standardError : standardOutput;

  CLI::App app(kDescription, "plenora");
  app.footer(kFooter);
  AppOptions options;

  // CLI11 keeps references to these variables and writes them during the parse, so they must stay
  // alive until it returns. Paths are held as text so that PathFromUtf8 does the conversion.
  std::string scriptPath;
  // Zero stands for "not given"; the value check refuses zero and below, so the two cannot be
  // confused.
  double scriptSeconds = 0.0;
  std::string modelPath;
  std::string mcp;
  std::string snapshotViewport;
  std::string snapshotInterface;
  std::string appData;

  const CLI::Validator pngCheck = PngPathCheck();

  CLI::Option* runScriptOption = app.add_option("--run-script", scriptPath,
                                                "Run a JavaScript file (compiled from TypeScript) after document "
                                                "initialization")
                                     ->type_name("FILE")
                                     ->check(ExistingFileCheck());
  CLI::Option* timeoutOption =
      app.add_option("--script-timeout", scriptSeconds, "Stop the --run-script script after this many seconds")
          ->type_name("SECONDS")
          ->check(PositiveSecondsCheck());
  // Without the override ban, "--background=false" would be accepted as a value for the flag.
  CLI::Option* backgroundOption = app.add_flag("--background", options.background,
                                               "Run the script without a window and exit (requires --run-script)")
                                      ->disable_flag_override();
  // The name has no dashes, which makes this the positional argument. It has no file check, so a
  // missing model does not fail the parse.
  app.add_option("model", modelPath, "Plenora (.plen) or .skp model to open at startup")->type_name("FILE");
  CLI::Option* mcpOption = app.add_option("--mcp", mcp,
                                          "Serve MCP over stdin/stdout while the GUI is open. \"input\" offers only "
                                          "screenshots and synthetic mouse and keyboard input, for tests and "
                                          "demonstrations that must use Plenora like a user; \"agent\" adds tools "
                                          "that script, open and save the model")
                               ->type_name("MODE")
                               ->check(CLI::IsMember({"input", "agent"}));
  CLI::Option* viewportOption = app.add_option("--snapshot-viewport", snapshotViewport,
                                               "Write the rendered viewport without the interface to PNG")
                                    ->type_name("FILE")
                                    ->check(pngCheck);
  CLI::Option* interfaceOption =
      app.add_option("--snapshot-ui", snapshotInterface, "Write the complete composited window to PNG")
          ->type_name("FILE")
          ->check(pngCheck);
  CLI::Option* appDataOption =
      app.add_option("--app-data", appData,
                     "Keep logs, window layout, preferences and plugins in this folder instead "
                     "of the per-user one, for example on a USB stick. It is created when "
                     "missing, overrides PLENORA_DATA_DIR, and Plenora does not start when it "
                     "cannot be written")
          ->type_name("DIR")
          ->check(FolderCheck());
  CLI::Option* hidePanelOption = app.add_flag("--hide-automation-panel", options.hide_automation_panel,
                                              "Hide the agent status in the menu bar during an MCP session, for screen "
                                              "recordings");

  // The dependency runs one way: a timeout needs a script, while a script may run without a
  // timeout.
  timeoutOption->needs(runScriptOption);
  backgroundOption->needs(runScriptOption);
  hidePanelOption->needs(mcpOption);
  // CLI11 records an exclusion on both options, so each pair is declared once and argument order
  // does not matter.
  mcpOption->excludes(viewportOption);
  mcpOption->excludes(interfaceOption);
  backgroundOption->excludes(mcpOption);
  backgroundOption->excludes(viewportOption);
  backgroundOption->excludes(interfaceOption);
  backgroundOption->excludes(appDataOption);

  try {
    app.parse(argc, argv);
    // Inside the try block so that its exception is handled here, and after the parse because it
    // reads the filled strings.
    CheckSnapshotsDiffer(snapshotViewport, snapshotInterface);
  } catch (const CLI::ParseError& error) {
    // Help also arrives as a ParseError; exit() prints it to the first stream and returns 0, while
    // errors go to the second with a nonzero code.
    return std::unexpected(app.exit(error, helpStream, standardError));
  }

  options.model_path = PathFromUtf8(modelPath);
  options.script_path = PathFromUtf8(scriptPath);
  if (scriptSeconds > 0.0) options.script_timeout = SecondsToMilliseconds(scriptSeconds);
  if (mcp.empty()) {
    options.mcp_mode = McpMode::Off;
  } else if (mcp == "agent") {
    options.mcp_mode = McpMode::Agent;
  } else {
    // IsMember let only "input" and "agent" through, so this branch means "input".
    options.mcp_mode = McpMode::Input;
  }
  if (!snapshotViewport.empty()) {
    // Both requests carry the exit flag. WriteCaptureFile quits only when its queue is empty, so a
    // capture still queued behind this one is not cut off.
    options.snapshots.push_back({PathFromUtf8(snapshotViewport), SnapshotKind::Viewport, /*exit_when_done=*/true});
  }
  if (!snapshotInterface.empty()) {
    options.snapshots.push_back({PathFromUtf8(snapshotInterface), SnapshotKind::Interface, /*exit_when_done=*/true});
  }
  if (!appData.empty()) {
    const std::filesystem::path folder = PathFromUtf8(appData);
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // An absolute path keeps its meaning if the working directory changes later. When it cannot be
    // made, the folder is kept as typed.
    options.app_data_dir = error ? folder : std::move(absolute);
  }
  return options;
}

AppOptions ParseAppOptions(int argc, const char* const* argv) {
  auto options = ParseAppOptionsTo(argc, argv, std::cout, std::cerr);
  if (!options) {
    std::cout.flush();
    std::cerr.flush();
    // std::exit does not unwind the stack, so destructors of local objects in the callers do not
    // run.
    std::exit(options.error());
  }
  // The explicit move is needed because the value sits inside the expected object; returning
  // *options alone would copy it.
  return std::move(*options);
}
