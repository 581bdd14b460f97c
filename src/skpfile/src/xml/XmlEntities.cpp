// Replaces XML references in one pass over the text.
#include "skpfile/src/xml/XmlEntities.h"

#include <array>
#include <cstdint>
#include <optional>

namespace skpfile {
namespace {

struct Named {
  std::string_view name;
  char replacement;
};
constexpr std::array<Named, 5> kNamed{{{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'},
                                       {"apos;", '\''}, {"quot;", '"'}}};

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Numeric {
  std::size_t length = 0;                 // of the reference after '&', ';' included
  std::optional<std::uint32_t> codePoint;  // empty: the number does not fit in 32 bits
};

// "#digits;" or "#xhex;" at the start of `rest` (the text behind '&').
std::optional<Numeric> ReadNumeric(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != '#') return std::nullopt;
  const bool hex = rest[1] == 'x' || rest[1] == 'X';
  // The decimal form is tried first: "#x" has no decimal digit, so the order cannot matter.
  const std::size_t first = hex ? 2 : 1;
  std::size_t i = first;
  std::uint64_t value = 0;
  bool fits = true;
  while (i < rest.size() && DigitValue(rest[i], hex) >= 0) {
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(DigitValue(rest[i], hex));
    if (value > 0xFFFFFFFFu) {
      fits = false;
      value = 0xFFFFFFFFu + std::uint64_t{1};  // keep it above the limit without wrapping
    }
    ++i;
  }
  if (i == first || i >= rest.size() || rest[i] != ';') return std::nullopt;
  Numeric n;
  n.length = i + 1;
  if (fits) n.codePoint = static_cast<std::uint32_t>(value);
  return n;
}

void AppendCodePoint(std::string& out, std::uint32_t v) {
  const auto put = [&](std::uint32_t byte) { out.push_back(static_cast<char>(byte & 0xFF)); };
  if (v < 0x80) {
    put(v);
  } else if (v < 0x800) {
    put(0xC0 | (v >> 6));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    put(0xE0 | (v >> 12));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  } else {
    put(0xF0 | (v >> 18));
    put(0x80 | ((v >> 12) & 0x3F));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  }
}

}  // namespace

std::string decode_xml_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t pos = text.find('&');
  while (pos != std::string_view::npos) {
    const std::string_view rest = text.substr(pos + 1);
    std::size_t length = 0;
    for (const Named& n : kNamed) {
      if (rest.starts_with(n.name)) {
        out.append(text.substr(copied, pos - copied));
        out.push_back(n.replacement);
        length = n.name.size();
        break;
      }
    }
    if (length == 0) {
      if (const std::optional<Numeric> n = ReadNumeric(rest); n && n->codePoint) {
        out.append(text.substr(copied, pos - copied));
        AppendCodePoint(out, *n->codePoint);
        length = n->length;
      } else if (n) {
        length = n->length;  // copied unchanged with the text around it
        pos += 1 + length;
        pos = text.find('&', pos);
        continue;
      }
    }
    if (length == 0) {
      pos = text.find('&', pos + 1);
      continue;
    }
    copied = pos + 1 + length;
    pos = text.find('&', copied);
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace skpfile
