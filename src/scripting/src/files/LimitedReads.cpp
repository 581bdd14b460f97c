// Whole-file reads within size limits: the size asked first, then a read that takes at most
// the limit and one byte, of regular files only, opened without waiting.
#include "scripting/src/files/LimitedReads.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "scripting/Engine.h"
#include "scripting/LimitedFiles.h"
#include "scripting/PluginPath.h"
#include "scripting/PluginRecord.h"
#include "scripting/ScriptException.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kErrorKind = 4;

/// The read's own limit: a file that holds more than `limit` bytes when it is opened fails,
/// whatever the size check saw before.
std::optional<std::string> ReadAtMost(const fs::path& path, std::uint64_t limit) {
  const std::uint64_t refused = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  return ReadFileText(path, refused);
}

/// The system would end the name at a NUL byte and so name another file.
bool HoldsNul(const fs::path& path) { return path.native().find('\0') != fs::path::string_type::npos; }

/// The file at `relative` under the plugin folder, with links resolved, or nothing when it
/// cannot be resolved or lies outside the resolved folder.
std::optional<fs::path> ResolveInside(const fs::path& folder, const fs::path& relative) {
  if (folder.empty() || HoldsNul(folder) || HoldsNul(relative)) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(folder, error);
  if (error || root.empty()) return std::nullopt;
  const fs::path resolved = fs::weakly_canonical(folder / relative, error);
  if (error) return std::nullopt;
  const fs::path inside = resolved.lexically_relative(root);
  if (!IsPathInside(NormalPluginPath(inside.string()))) return std::nullopt;
  return resolved;
}

}  // namespace

namespace files {

std::string ReadFileLimitedWith(const fs::path& path, std::string_view label, std::uint64_t limit,
                                const std::function<void()>& afterSizeCheck) {
  std::error_code error;
  const std::uintmax_t size =
      HoldsNul(path) ? (error = std::make_error_code(std::errc::invalid_argument), 0) : fs::file_size(path, error);
  if (error) throw ScriptException{kErrorKind, fmt::format("Could not read {}: {}", label, error.message())};
  if (size > limit) throw MakeRangeError(fmt::format("{} is larger than {} bytes", label, limit));
  if (afterSizeCheck) afterSizeCheck();
  std::optional<std::string> bytes = ReadAtMost(path, limit);
  if (!bytes) throw ScriptException{kErrorKind, fmt::format("Could not read {}", label)};
  return std::move(*bytes);
}

std::string ReadFileWithinWith(const PluginNativeContext& context, const fs::path& relative, std::uint64_t limit,
                               std::string_view description, const std::function<void()>& afterSizeCheck) {
  const auto unreadable = [&] { return MakeTypeError(fmt::format("Could not read the {}", description)); };
  const auto tooLarge = [&] {
    return MakeRangeError(fmt::format("The {} is larger than {} bytes", description, limit));
  };
  if (context.files != nullptr) {
    std::string key = relative.string();
    std::replace(key.begin(), key.end(), '\\', '/');
    const auto found = context.files->find(key);
    if (found == context.files->end()) throw unreadable();
    if (found->second.size() > limit) throw tooLarge();
    return found->second;
  }
  const std::optional<fs::path> resolved = ResolveInside(context.folder, relative);
  if (!resolved) throw unreadable();
  std::error_code error;
  const std::uintmax_t size = fs::file_size(*resolved, error);
  if (error) throw unreadable();
  if (size > limit) throw tooLarge();
  if (afterSizeCheck) afterSizeCheck();
  std::optional<std::string> bytes = ReadAtMost(*resolved, limit);
  if (!bytes) throw unreadable();
  return std::move(*bytes);
}

}  // namespace files

std::string ReadFileLimited(const fs::path& path, std::string_view label) {
  return files::ReadFileLimitedWith(path, label, kWholeFileLimit, {});
}

std::string ReadFileWithin(const PluginNativeContext& context, const fs::path& relative, std::uint64_t limit,
                           std::string_view description) {
  return files::ReadFileWithinWith(context, relative, limit, description, {});
}

}  // namespace scripting
