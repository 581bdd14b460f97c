// The nesting scan ahead of nlohmann's parser.
#include "base/JsonText.h"

namespace base {

// Depth equal to the limit still passes: "[[]]" is refused at limit 1, at its second bracket, and
// accepted at limit 2.
bool JsonNestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth, which would then exceed any
        // limit.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

nlohmann::json ParseJson(std::string_view text) {
  // The scan has to come before the parser, which would otherwise build the deep value first.
  if (JsonNestsDeeperThan(text, kJsonDepthLimit)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

nlohmann::json ParseJson(std::span<const std::uint8_t> bytes) {
  return ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace base
