// The small settings files of the data folder: lines of a key, "=" and a value.
#pragma once

#include <string_view>

namespace http::detail {

/// Calls `visit(key, value)` for each line of `text` that holds a "="; lines end at "\n",
/// one trailing "\r" is dropped, and the key is the text before the first "=".
template <typename Visit>
void ForEachSettingLine(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    visit(line.substr(0, equals), line.substr(equals + 1));
  }
}

}  // namespace http::detail
