// The small XML scanner of ".skm" descriptions: start tags, attributes, text and entities.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "../import/Utf8Text.h"
#include "skpfile/Skm.h"

namespace skm {
namespace {

// Scans XML text in place without building a tree. FindElement goes from one '<' to the next and
// hands start tags to ReadAttributes, whose end offset is where the search resumes and where
// ElementText begins reading. Attribute values and element text both pass through DecodeEntities,
// which tries named entities before numeric ones. AttributeValue and AttributeDouble read the
// collected map; a missing item gives an empty string or the caller's fallback, not an error.
bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The code point of "#65" or "#x41" filling the whole entity name.
std::optional<std::uint32_t> CodePoint(std::string_view entity) {
  if (entity.size() < 2 || entity[0] != '#') return std::nullopt;
  int base = 10;
  std::string_view digits = entity.substr(1);
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    // std::from_chars takes no base prefix, so the "x" has to go first; a bare "#x" leaves no
    // digits and is refused below.
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Digits must reach the end of the name: "#65a" stops at the "a" and is refused, as is a number
  // too large for 32 bits.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (value < 1 || value > 0x10FFFF) return std::nullopt;
  return value;
}

std::optional<std::string_view> NamedEntity(std::string_view entity) {
  constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  for (const auto& [name, value] : kNamed) {
    // The view points at a string literal, so it outlives this call.
    if (entity == name) return value;
  }
  return std::nullopt;
}

// Reads the attributes of a start tag from `at` (just after its name) to its ">"; nothing
// when the tag is malformed.
std::optional<XmlElement> ReadAttributes(std::string_view text, std::size_t at) {
  XmlElement element;
  while (true) {
    while (at < text.size() && (IsSpace(text[at]) || text[at] == '/')) ++at;
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '>') {
      // One past the ">", as an offset into the whole text: 9 for "<a b='1'>" at offset 0.
      element.end = at + 1;
      return element;
    }
    const std::size_t nameStart = at;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '=' && text[at] != '>') ++at;
    const std::string name(text.substr(nameStart, at - nameStart));
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size()) return std::nullopt;
    if (text[at] != '=') continue;  // a name without a value is ignored
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    const char quote = text[at++];
    // Only the quote that opened the value closes it, so the other kind and ">" may occur inside.
    // Decoding comes after this search, so "&quot;" cannot end the value early.
    const std::size_t close = text.find(quote, at);
    if (close == std::string_view::npos) return std::nullopt;
    element.attributes.emplace(name, DecodeEntities(text.substr(at, close - at)));
    at = close + 1;
  }
}

}  // namespace

std::optional<XmlElement> FindElement(std::string_view text, std::string_view name) {
  std::size_t at = text.find('<');
  while (at != std::string_view::npos) {
    ++at;
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '!' || text[at] == '/' || text[at] == '?') {
      at = text.find('<', at);
      continue;
    }
    const std::size_t nameStart = at;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>') ++at;
    std::string_view tag = text.substr(nameStart, at - nameStart);
    // Callers pass names without a namespace prefix: "x:item" is compared as "item". Attribute
    // names keep theirs.
    if (const std::size_t colon = tag.rfind(':'); colon != std::string_view::npos) {
      tag.remove_prefix(colon + 1);
    }
    // Attributes are read even when the name differs, since a quoted ">" or "<" must not be taken
    // for markup.
    std::optional<XmlElement> element = ReadAttributes(text, at);
    // A malformed start tag ends the whole search, even if a match follows it.
    if (!element) return std::nullopt;
    if (tag == name) return element;
    at = text.find('<', element->end);
  }
  return std::nullopt;
}

// An absent attribute and an empty one look the same to the caller.
std::string AttributeValue(const std::map<std::string, std::string>& attributes,
                           std::string_view name) {
  const auto found = attributes.find(std::string(name));
  return found == attributes.end() ? std::string() : found->second;
}

double AttributeDouble(const std::map<std::string, std::string>& attributes, std::string_view name,
                       double fallback) {
  const std::string text = AttributeValue(attributes, name);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole value must be a number, so "1.5mm" and " 1.5" give the fallback. The finite check is
  // needed because from_chars accepts "inf" and "nan".
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return fallback;
  }
  return value;
}

std::string ElementText(std::string_view text, std::string_view name) {
  const std::optional<XmlElement> element = FindElement(text, name);
  // In "<a/>" the end is 4 and text[2] is '/': the element has no content, and what follows
  // belongs to something else.
  if (!element || (element->end >= 2 && text[element->end - 2] == '/')) return {};
  // Text stops at the next tag of whatever kind, so text after a child element is not included.
  const std::size_t close = text.find('<', element->end);
  std::string decoded = DecodeEntities(
      text.substr(element->end, close == std::string_view::npos ? std::string_view::npos
                                                                : close - element->end));
  // Trimming follows decoding, so white space written as "&#32;" is trimmed too.
  const auto first = std::find_if_not(decoded.begin(), decoded.end(), IsSpace);
  decoded.erase(decoded.begin(), first);
  while (!decoded.empty() && IsSpace(decoded.back())) decoded.pop_back();
  return decoded;
}

// One pass, never rescanning its output: "&amp;lt;" becomes "&lt;", not "<".
std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '&') {
      out += text[at++];
      continue;
    }
    const std::size_t semicolon = text.find(';', at + 1);
    // Leaves room for nine characters between "&" and ";"; the longest plain form, "#x10FFFF",
    // needs eight.
    if (semicolon != std::string_view::npos && semicolon - at <= 10) {
      const std::string_view entity = text.substr(at + 1, semicolon - at - 1);
      if (const auto named = NamedEntity(entity)) {
        out += *named;
        at = semicolon + 1;
        continue;
      }
      if (const auto code = CodePoint(entity)) {
        skpimport::detail::AppendUtf8(out, *code);
        at = semicolon + 1;
        continue;
      }
    }
    // An "&" that starts no known entity stays as written, and scanning resumes right after it.
    out += '&';
    ++at;
  }
  return out;
}

}  // namespace skm
