// Writing and reading recovery descriptions.
#include "recovery/src/Description.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/JsonText.h"
#include "document/ProjectFormat.h"
#include "document/TextFiles.h"

namespace recovery {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// The largest whole number of seconds whose ticks still fit: 922,337,203,685. Division cuts toward
// zero, so the lower bound is the same number negated, and a product within the two cannot
// overflow.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / kTicksPerSecond;
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min() / kTicksPerSecond;

/// Seconds as ticks; none when the product leaves 64 bits.
std::optional<std::int64_t> TicksOf(const Json& seconds) {
  // Unsigned values come first because the library's integer test is true for them as well:
  // 18446744073709551615 read as signed would become -1 and pass the range check. A plain 5 gives
  // 50,000,000 ticks.
  if (seconds.is_number_unsigned()) {
    const auto value = seconds.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(kMaxSeconds)) return std::nullopt;
    return static_cast<std::int64_t>(value) * kTicksPerSecond;
  }
  if (seconds.is_number_integer()) {
    const auto value = seconds.get<std::int64_t>();
    if (value > kMaxSeconds || value < kMinSeconds) return std::nullopt;
    return value * kTicksPerSecond;
  }
  return std::nullopt;  // a fraction or an exponent, or no number at all
}

std::string StringMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

/// The fields of a parsed description; anything but an object gives empty fields.
RecoveryInfo Described(const Json& object) {
  // Members fail one by one: a "name" of 5 is dropped while a "savedAt" of 7 beside it still gives
  // 70,000,000 ticks.
  RecoveryInfo info;
  if (object.is_discarded() || !object.is_object()) return info;
  info.documentPath = std::filesystem::path(StringMember(object, "documentPath"));
  info.name = StringMember(object, "name");
  if (const auto found = object.find("savedAt"); found != object.end()) info.savedAt = TicksOf(*found);
  info.appVersion = StringMember(object, "appVersion");
  return info;
}

}  // namespace

std::string FormatDescription(const RecoveryInfo& info) {
  const std::string path = info.documentPath.string();
  Json object = Json::object();  // ordered by key bytes, the order the file is written in
  object["appVersion"] = info.appVersion;
  // A replaced byte would make the path name another file, so a bad path is dropped whole, unlike
  // the name and version, which dump repairs.
  object["documentPath"] = document::IsValidUtf8(path.data(), path.size()) ? path : std::string();
  object["name"] = info.name;
  // The part below a second is lost: 19,999,999 ticks are written as 1 and read back as
  // 10,000,000.
  if (info.savedAt) object["savedAt"] = *info.savedAt / kTicksPerSecond;
  return object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

RecoveryInfo ReadDescription(const std::filesystem::path& path) {
  return Described(base::ParseJson(document::ReadTextFile(path)));
}

std::expected<RecoveryInfo, std::string> ReadPresentDescription(const std::filesystem::path& path) {
  std::error_code error;
  // A link itself is examined, not its target, so a dangling link counts as present. A status that
  // fails for a reason other than absence also goes on to the read.
  const auto status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return RecoveryInfo{};
  const Json object = base::ParseJson(document::ReadTextFile(path));
  // Tested before Described, which would turn the same value into empty fields and hide the damage
  // from the caller.
  if (object.is_discarded() || !object.is_object()) return std::unexpected(std::string("damaged"));
  return Described(object);
}

}  // namespace recovery
