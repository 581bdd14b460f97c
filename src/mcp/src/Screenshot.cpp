// The screenshot answer: the PNG, written to the call's file first when it names one.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "mcp/src/RuntimeState.h"
#include "platform/DurableFile.h"

namespace mcp {

namespace {

/// Writes `png` to `path` (UTF-8, relative to the working directory) through a temporary
/// sibling, so that a failed write leaves an earlier file whole; the absolute normal path.
std::expected<std::string, std::string> WriteScreenshotFile(const std::string& path,
                                                            const std::vector<std::uint8_t>& png) {
  constexpr std::string_view kResolve = "Could not resolve the screenshot path: ";
  // The system's calls end a path at its first NUL; such a path names another file.
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(std::string(kResolve) + std::make_error_code(std::errc::invalid_argument).message());
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return std::unexpected(std::string(kResolve) + error.message());
  const std::filesystem::path parent = absolute.parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, error);
    if (error) return std::unexpected("Could not create the screenshot folder: " + error.message());
  }
  if (!platform::ReplaceFileContents(absolute, png)) return std::unexpected(std::string("Could not write the screenshot file"));
  return absolute.lexically_normal().generic_string();
}

}  // namespace

void Runtime::CompleteScreenshot(const std::vector<std::uint8_t>& png, const InteractionResult& result) {
  State& s = *state_;
  if (!s.active) return;
  InteractionResult answer = result;
  if (s.active->kind == RequestKind::Screenshot && !s.active->path.empty()) {
    auto written = WriteScreenshotFile(s.active->path, png);
    if (!written) {
      s.Fail(written.error());
      return;
    }
    answer.savedPath = std::move(*written);
  }
  MakeImageResult(s.session, s.active->sequence, png, answer);
  s.ClearActive();
}

}  // namespace mcp
