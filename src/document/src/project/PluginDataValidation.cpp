// The plugin-data validator: UTF-8 keys and values, each key once per vector.
#include <set>
#include <string_view>

#include "document/ProjectValidation.h"
#include "document/src/project/ValidationRules.h"

namespace document {

// Checks one list of plugin-data entries and stops at the first bad one; an absent list passes.
// UTF-8 is tested first, so the message about a repeated key quotes only valid text.
std::expected<void, std::string> ValidatePluginData(
    const flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>* entries) {
  if (entries == nullptr) return {};
  std::set<std::string_view> keys;
  for (const format::PluginDataEntry* entry : *entries) {
    if (!detail::IsValidUtf8(entry->key()) || !detail::IsValidUtf8(entry->value())) {
      return std::unexpected(std::string("Project contains invalid plugin data"));
    }
    const std::string_view key = entry->key()->string_view();
    // The set holds views into the buffer, not copies; a repeated key fails even when both values
    // are equal.
    if (!keys.insert(key).second) {
      return std::unexpected("Project contains plugin data for '" + std::string(key) + "' twice");
    }
  }
  return {};
}

}  // namespace document
