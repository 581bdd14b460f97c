// UTF-8 checks for path text.
#include "platform/PathText.h"

#include <cstdint>
#include <system_error>

namespace platform {
namespace {

/// The length of the well-formed sequence at `at`, or 0 with `skip` set to the length of the
/// maximal ill-formed part there (at least 1).
std::size_t SequenceAt(std::string_view text, std::size_t at, std::size_t& skip) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  skip = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // C0 and C1 could only begin overlong forms and F5 to FF would pass U+10FFFF, so these, like a
  // stray 80 to BF, fall to the last branch with `skip` at 1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte has a narrowed range: E0 80 would restate a value below U+0800, and ED
    // A0 would begin the surrogates at U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const std::uint8_t next = byte(at + i);
    const std::uint8_t min = i == 1 ? low : 0x80;
    const std::uint8_t max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return 0;
    // Counts the bytes accepted so far, so a later failure skips them as one part: E2 82 followed
    // by 41 returns 0 with `skip` 2, and the 41 is read afresh as a lead byte.
    skip = i + 1;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t skip = 0;
    const std::size_t length = SequenceAt(text, at, skip);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t skip = 0;
    const std::size_t length = SequenceAt(text, at, skip);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // `skip` is at least 1, so the loop advances on ill-formed input too.
      at += skip;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string ToUtf8(const std::filesystem::path& path) { return ReplaceInvalidUtf8(path.native()); }

std::filesystem::path PathFromUtf8(std::string_view text) {
  // Refused rather than repaired, since a replaced character would name a different file.
  if (!IsValidUtf8(text)) throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence));
  return std::filesystem::path(std::string(text));
}

}  // namespace platform
