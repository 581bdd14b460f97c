// The limited reads with the moment between their size check and their read opened up, so
// that the read of a file that changes in between can be checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace scripting {

struct PluginNativeContext;

namespace files {

/// ReadFileLimited with its limit given, running `afterSizeCheck` once the size passed.
[[nodiscard]] std::string ReadFileLimitedWith(const std::filesystem::path& path, std::string_view label,
                                              std::uint64_t limit, const std::function<void()>& afterSizeCheck);

/// ReadFileWithin, running `afterSizeCheck` once the size of a file on disk passed.
[[nodiscard]] std::string ReadFileWithinWith(const PluginNativeContext& context, const std::filesystem::path& relative,
                                             std::uint64_t limit, std::string_view description,
                                             const std::function<void()>& afterSizeCheck);

}  // namespace files
}  // namespace scripting
