// What the package readers share: the raw read of one file within a limit and the messages
// that more than one step gives.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegularFile.h"

namespace scripting {

/// The hint that follows the messages about a chosen folder.
inline constexpr std::string_view kChooseHint =
    "Choose the plugin's zip archive, such as the one GitHub's Code > Download ZIP gives, or the plugin.json in a "
    "folder that holds only that plugin";

/// "A plugin's files can't be larger than 256 MB together".
[[nodiscard]] std::string TooLargeMessage();

/// "The plugin's '{path}' has a name that not every system allows".
[[nodiscard]] std::string UnsafeNameMessage(std::string_view path);

/// ReadPackageContents for a large file read whole at once (a zip): the same checks and
/// messages, the bytes kept as the platform reader gives them.
[[nodiscard]] std::expected<platform::FileBytes, std::string> ReadPackageFileBytes(const std::filesystem::path& file,
                                                                                   std::uint64_t limit);

}  // namespace scripting
