// Version numbers and the update service's answer.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace updates {

/// A release version; compared part by part, major first.
struct Version {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

/// A release as the update service describes it.
struct ReleaseInfo {
  std::string version;       ///< exactly as sent; parses with `ParseVersion`
  std::string download_url;  ///< an "https://" address, never empty
  std::string notes_url;     ///< an "https://" address, or empty
  bool operator==(const ReleaseInfo&) const = default;
};

/// Two or three "."-separated parts of 1 to 6 decimal digits ("0.25", "1.02.3"); a missing
/// third part is 0. Signs, letters, suffixes, empty parts and a fourth part fail.
[[nodiscard]] std::optional<Version> ParseVersion(std::string_view text);

/// The release of a JSON object with the string members "version", "download_url" and
/// "notes_url". Fails with "the update service sent an answer Plenora can't read" (no JSON
/// object), "the update service sent an unknown version number" or "the update service sent
/// no download link" (a download address that does not begin with "https://"), in that order
/// of checks. A notes address that does not begin with "https://" becomes empty.
[[nodiscard]] std::expected<ReleaseInfo, std::string> ParseUpdateAnswer(
    std::span<const std::uint8_t> body);

/// The string member `key` of `object`; empty when it is missing or no string, or when
/// `object` is no object.
[[nodiscard]] std::string JsonString(const nlohmann::json& object, std::string_view key);

}  // namespace updates
