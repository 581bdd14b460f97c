// Key names and UTF-8 decoding of the input tools.
#include <array>
#include <string>
#include <utility>

#include "mcp/Input.h"

namespace mcp {

namespace {

// Translates key names to key codes and UTF-8 bytes to code points, without keeping any state.
// Both functions report bad input by value: KeyCodeFromName returns 0 and DecodeUtf8 returns
// nullopt.
constexpr std::array<std::pair<std::string_view, KeyCode>, 43> kKeyNames{{
    {"escape", 60},    {"esc", 60},        {"enter", 61},  {"return", 61},   {"tab", 62},       {"backspace", 63},
    {"insert", 64},    {"delete", 65},     {"del", 65},    {"right", 66},    {"arrowright", 66}, {"left", 67},
    {"arrowleft", 67}, {"down", 68},       {"arrowdown", 68}, {"up", 69},    {"arrowup", 69},   {"pageup", 70},
    {"pagedown", 71},  {"home", 72},       {"end", 73},    {"space", 1},     {"shift", 100},    {"control", 101},
    {"ctrl", 101},     {"alt", 102},       {"option", 102}, {"super", 103},  {"command", 103},  {"cmd", 103},
    {"meta", 103},     {"f1", 80},         {"f2", 81},     {"f3", 82},       {"f4", 83},        {"f5", 84},
    {"f6", 85},        {"f7", 86},         {"f8", 87},     {"f9", 88},       {"f10", 89},       {"f11", 90},
    {"f12", 91},
}};

/// Codes 1 to 12, in order.
constexpr std::string_view kPunctuation = " ',-./;=[\\]`";

}  // namespace

// Ignores ASCII case, so "F5" gives 84. Letters and digits are offsets from kKeyA and kKeyDigit0,
// which needs both ranges to be contiguous.
KeyCode KeyCodeFromName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty()) return 0;
  if (lower.size() == 1) {
    const char c = lower[0];
    if (c >= 'a' && c <= 'z') return kKeyA + static_cast<KeyCode>(c - 'a');
    if (c >= '0' && c <= '9') return kKeyDigit0 + static_cast<KeyCode>(c - '0');
    const std::size_t at = kPunctuation.find(c);
    // Position plus one, so 0 stays free to mean unknown: "/" is at index 5 and gets 6, and " "
    // gets 1, like the name space.
    return at == std::string_view::npos ? 0 : static_cast<KeyCode>(at + 1);
  }
  for (const auto& [known, code] : kKeyNames) {
    if (known == lower) return code;
  }
  return 0;
}

// Strict decoding: one bad sequence refuses the whole text. Empty input gives an empty list, not a
// refusal.
std::optional<std::vector<std::uint32_t>> DecodeUtf8(std::string_view bytes) {
  std::vector<std::uint32_t> points;
  points.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      points.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t point = 0;
    // The smallest value that needs this length. It refuses overlong forms, such as C0 80 for 0.
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is not read
    // past it.
    if (bytes.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC goes 2, then 130, then 8364, which is
      // U+20AC.
      point = (point << 6) | (next & 0x3F);
    }
    // Also refuses surrogates and values above the Unicode range, which the bit masks alone let
    // through.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    points.push_back(point);
    i += length;
  }
  return points;
}

}  // namespace mcp
