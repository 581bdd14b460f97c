// The program's command line: the parsed options and the parser that fills them.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <vector>

/// What a snapshot shows.
enum class SnapshotKind : std::uint8_t {
  Viewport = 0,   ///< the rendered viewport without the interface
  Interface = 1,  ///< the complete composited window
};

/// One PNG output requested on the command line.
struct SnapshotRequest {
  std::filesystem::path path;  ///< as given, not made absolute
  SnapshotKind kind = SnapshotKind::Viewport;
  bool exit_when_done = false;  ///< quit once the last queued capture is written

  friend bool operator==(const SnapshotRequest&, const SnapshotRequest&) = default;
};

/// How the agent protocol on standard input and output is served.
enum class McpMode : std::uint32_t {
  Off = 0,    ///< no "--mcp"
  Input = 1,  ///< screenshots and synthetic mouse and keyboard input only
  Agent = 2,  ///< adds the tools that script, open and save the model
};

/// The configuration that comes from the command line.
struct AppOptions {
  std::filesystem::path model_path;   ///< the model to open at start-up; empty for none
  std::filesystem::path script_path;  ///< the "--run-script" file; empty for none
  /// Set only for a "--script-timeout" above zero: the seconds times 1000, truncated toward
  /// zero (a value beyond the range of the count saturates at its maximum).
  std::optional<std::chrono::milliseconds> script_timeout;
  std::vector<SnapshotRequest> snapshots;  ///< viewport request first, then interface
  McpMode mcp_mode = McpMode::Off;
  std::filesystem::path app_data_dir;  ///< absolute when that could be made; empty for none
  bool hide_automation_panel = false;
  bool background = false;
};

/// Parses the process's arguments (`argv[0]` the program path, the others UTF-8). Help and
/// every parse or validation error end the process here with `std::exit`: help with code 0,
/// errors with the parser's code (105 for failed value checks). Help goes to standard error
/// when an argument is "--mcp" or starts with "--mcp=", otherwise to standard output; error
/// reports always go to standard error.
[[nodiscard]] AppOptions ParseAppOptions(int argc, const char* const* argv);

/// ParseAppOptions without ending the process: the options, or the exit code after the help
/// text or error report has been written to `standardOutput` or `standardError`.
[[nodiscard]] std::expected<AppOptions, int> ParseAppOptionsTo(int argc, const char* const* argv,
                                                               std::ostream& standardOutput,
                                                               std::ostream& standardError);
