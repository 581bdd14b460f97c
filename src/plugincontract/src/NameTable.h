// The constant name tables the readers search linearly: each name with its length, taken from
// the literal, and the value it stands for.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

namespace plugincontract {

template <typename Value>
struct NameEntry {
  template <std::size_t N>
  constexpr NameEntry(const char (&text)[N], Value entryValue) : name(text), length(N - 1), value(entryValue) {}
  const char* name;
  std::size_t length;
  Value value;
};

/// The value of the entry named exactly `text`, if any.
template <typename Table>
auto FindName(const Table& table, std::string_view text) -> std::optional<decltype(std::begin(table)->value)> {
  for (const auto& entry : table) {
    if (entry.length == text.size() && std::memcmp(entry.name, text.data(), text.size()) == 0) return entry.value;
  }
  return std::nullopt;
}

}  // namespace plugincontract
