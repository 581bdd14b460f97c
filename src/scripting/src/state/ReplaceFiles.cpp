// Whole-file writes through a sibling moved over the target, and damaged files moved aside.
#include "scripting/ReplaceFiles.h"

#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <system_error>

#include "application/PresentationBuilder.h"
#include "platform/DurableFile.h"
#include "platform/RandomSource.h"
#include "scripting/ScriptException.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

/// How many random partial names a limited write tries.
constexpr int kPartialAttempts = 8;

std::string PathText(const fs::path& path) { return application::ToValidUtf8(path.native()); }

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

ScriptException CannotWrite(std::string_view label) { return {4, fmt::format("Could not write {}", label)}; }

/// The permission bits a new file in the place of `target` takes: nothing when there is no
/// target yet. Throws CannotWrite when the target may not be replaced: a read-only file, or
/// anything but a regular file (links followed). Rename itself asks only the folder, so a
/// read-only file would otherwise be replaced and a device or a pipe lost.
std::optional<fs::perms> ReplaceablePermissions(const fs::path& target, std::string_view label) {
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (error || status.type() != fs::file_type::regular) throw CannotWrite(label);
  constexpr fs::perms kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((status.permissions() & kWriteBits) == fs::perms::none) throw CannotWrite(label);
  return status.permissions();
}

}  // namespace

std::expected<void, std::string> WriteFileReplacing(const fs::path& target, const nlohmann::json& value) {
  if (target.empty()) return {};
  try {
    fs::path temporary = target;
    temporary += ".tmp";
    const auto cannotWrite = [&] { return std::unexpected("Could not write " + PathText(temporary)); };
    std::error_code ignored;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ignored);
    // Replacing invalid UTF-8 (a folder name with byte 0xFF as an id) instead of throwing.
    std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    // A write killed midway leaves its temporary; removing those first keeps at most one.
    static_cast<void>(platform::RemoveStaleTemporaries(target));
    auto staged = platform::StagedReplacement::Start(target);
    if (!staged) return cannotWrite();
    if (!staged->Write(AsBytes(text))) return cannotWrite();
    if (!staged->Commit()) return std::unexpected("Could not replace " + PathText(target));
    return {};
  } catch (const std::exception&) {
    return std::unexpected("Could not write " + PathText(target) + ".tmp");
  }
}

bool IsOwnFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (error || fs::is_symlink(link)) return false;
  const fs::file_status status = fs::status(path, error);
  return !error && !fs::is_directory(status);
}

std::string KeepDamagedFile(const fs::path& path) {
  try {
    fs::path aside = path;
    aside += ".damaged";
    std::error_code error;
    fs::rename(path, aside, error);
    if (error) return fmt::format("It couldn't be kept aside, so it will be replaced: {}", error.message());
    return fmt::format("It is kept as {}.", PathText(aside));
  } catch (const std::exception& failure) {
    return fmt::format("It couldn't be kept aside, so it will be replaced: {}", failure.what());
  }
}

void WriteFileLimited(const fs::path& target, std::string_view data, std::string_view label) {
  if (data.size() > kWholeFileLimit) {
    throw MakeRangeError(fmt::format("{} would be larger than {} bytes", label, kWholeFileLimit));
  }
  // No partial file beside a path without a file name ("", "folder/").
  if (!target.has_filename()) throw CannotWrite(label);
  const std::optional<fs::perms> permissions = ReplaceablePermissions(target, label);
  const std::span<const std::uint8_t> bytes = AsBytes(data);
  for (int attempt = 0; attempt < kPartialAttempts; ++attempt) {
    const std::optional<std::uint32_t> number = platform::SystemRandom32();
    if (!number) continue;
    fs::path partial = target;
    partial += fmt::format(".{:08x}.plenora-partial", *number);
    const auto written =
        permissions ? platform::WriteNewFile(partial, bytes, *permissions) : platform::WriteNewFile(partial, bytes);
    if (!written) {
      if (written.error() == platform::NewFileError::WriteFailed) throw CannotWrite(label);  // already removed
      continue;
    }
    if (!platform::ReplaceFile(partial, target)) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw CannotWrite(label);
    }
    return;
  }
  throw CannotWrite(label);
}

}  // namespace scripting
