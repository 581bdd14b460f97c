// The description of a recovery copy: a small JSON object written beside the copy.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "recovery/RecoveryStore.h"

namespace recovery {

/// The description's text: "appVersion", "documentPath", "name" and, with a time, "savedAt"
/// (whole seconds, cut toward zero), in that order, two spaces of indentation, one "\n" at
/// the end, UTF-8 unescaped. Never throws on bytes that are not UTF-8: such a document path
/// is written as "" and such a name or version gets U+FFFD for each bad sequence.
[[nodiscard]] std::string FormatDescription(const RecoveryInfo& info);

/// The description in `path`, each member taken only when it has its type: strings, and
/// "savedAt" as an integer (signed or unsigned) of seconds that fits in ticks. A missing,
/// unreadable, damaged or non-object description gives empty fields and no time.
[[nodiscard]] RecoveryInfo ReadDescription(const std::filesystem::path& path);

/// The same, but a description that is there and is not a JSON object (cut short, not JSON,
/// unreadable) is an error; only a missing one gives empty fields.
[[nodiscard]] std::expected<RecoveryInfo, std::string> ReadPresentDescription(const std::filesystem::path& path);

}  // namespace recovery
