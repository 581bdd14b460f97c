/*
 * Walks through a text one sequence at a time and copies, joins or replaces what it finds. The
 * decoder lets surrogates pass on purpose: ValidUtf8 can join a pair only if both halves reach it
 * decoded, and it replaces the halves left over. AppendUtf8 then encodes the joined character.
 */
#include "Utf8Text.h"

#include <cstdint>
#include <optional>

namespace skpimport::detail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

// One sequence of the generalised form (surrogates allowed), or nothing when malformed.
std::optional<Decoded> DecodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return Decoded{lead, 1};
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are refused like a stray
  // continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // Must come before the loop, which indexes the text without a bounds check.
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms: E0 80 80 decodes to 0, below the 0x800 that needs three bytes. The
  // upper limit catches F4 90 80 80, which would be 0x110000.
  const char32_t smallest = length == 2 ? 0x80 : (length == 3 ? 0x800 : 0x10000);
  if (code < smallest || code > 0x10FFFF) return std::nullopt;
  return Decoded{code, length};
}

bool IsHighSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<Decoded> first = DecodeAt(text, at);
    if (!first) {
      out += kReplacement;
      // Moves on by a single byte, so that good text right behind a broken sequence survives: E2
      // 82 41 gives two replacements and then "A".
      ++at;
      continue;
    }
    if (IsHighSurrogate(first->code) && at + first->length < text.size()) {
      const std::optional<Decoded> second = DecodeAt(text, at + first->length);
      if (second && IsLowSurrogate(second->code)) {
        // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((first->code - 0xD800) << 10) + (second->code - 0xDC00));
        at += first->length + second->length;
        continue;
      }
    }
    // A lone half costs one replacement for its three bytes; whatever follows it is decoded afresh
    // in the next round.
    if (IsHighSurrogate(first->code) || IsLowSurrogate(first->code)) {
      out += kReplacement;
    } else {
      out.append(text.substr(at, first->length));
    }
    at += first->length;
  }
  return out;
}

}  // namespace skpimport::detail
