// Reading version numbers and the update service's JSON answer.
#include "http/UpdateAnswer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "base/JsonText.h"

namespace updates {
namespace {

// Reads version numbers of two or three dotted parts and turns the update service's JSON answer
// into a ReleaseInfo. ParseUpdateAnswer lets a release through only if ParseVersion accepts its
// version and its download link is encrypted, so a caller may parse that version again without
// checking for failure.
constexpr std::size_t kMaxDigits = 6;

std::optional<std::int32_t> ParseVersionPart(std::string_view part) {
  // Six digits give at most 999999, which fits the integer, so the result of from_chars needs no
  // check below.
  if (part.empty() || part.size() > kMaxDigits) return std::nullopt;
  // Without this test from_chars would accept a minus sign and would read "1a" as 1.
  if (!std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int32_t value = 0;
  std::from_chars(part.data(), part.data() + part.size(), value);
  return value;
}

bool IsSecureLink(std::string_view url) { return url.starts_with("https://"); }

}  // namespace

std::optional<Version> ParseVersion(std::string_view text) {
  std::array<std::int32_t, 3> parts{0, 0, 0};
  std::size_t count = 0;
  for (;;) {
    if (count == parts.size()) return std::nullopt;
    const std::size_t dot = text.find('.');
    const auto part = ParseVersionPart(text.substr(0, dot));
    if (!part) return std::nullopt;
    parts[count++] = *part;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // "2.1" becomes 2.1.0, while a lone "2" is refused. "2..1" and "2.1." have already failed on
  // their empty part.
  if (count < 2) return std::nullopt;
  return Version{parts[0], parts[1], parts[2]};
}

// A missing member or one of another type gives an empty string, so an odd answer never makes the
// JSON library throw here.
std::string JsonString(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto member = object.find(std::string(key));
  if (member == object.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

std::expected<ReleaseInfo, std::string> ParseUpdateAnswer(std::span<const std::uint8_t> body) {
  const nlohmann::json answer = base::ParseJson(body);
  if (answer.is_discarded() || !answer.is_object()) {
    return std::unexpected("the update service sent an answer Plenora can't read");
  }
  ReleaseInfo release{JsonString(answer, "version"), JsonString(answer, "download_url"),
                      JsonString(answer, "notes_url")};
  // Also catches an answer without a version, since the empty string does not parse.
  if (!ParseVersion(release.version)) {
    return std::unexpected("the update service sent an unknown version number");
  }
  // The links are opened in the user's browser: only encrypted ones are taken.
  if (!IsSecureLink(release.download_url)) {
    return std::unexpected("the update service sent no download link");
  }
  // The notes link is optional: an unfit one is cleared and the release is still accepted.
  if (!IsSecureLink(release.notes_url)) release.notes_url.clear();
  return release;
}

}  // namespace updates
