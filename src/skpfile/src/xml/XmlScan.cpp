// Linear scanners with the matching rules of the XML patterns (see the header).
#include "skpfile/src/xml/XmlScan.h"

#include "skpfile/src/records/TextNumbers.h"

namespace skpfile::xml {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWord(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
// [\w.-], the rest of a namespace prefix.
bool IsPrefixChar(char c) { return IsWord(c) || c == '.' || c == '-'; }
// [\w.:-], the rest of an attribute name.
bool IsAttributeChar(char c) { return IsPrefixChar(c) || c == ':'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != Lower(word[i])) return false;
  }
  return true;
}

// Where a name may start behind "<" or "</" at `at`: behind a namespace prefix first (the
// optional group is greedy), then right at `at`. npos for a missing alternative.
struct NameStarts {
  std::size_t afterPrefix = npos;
  std::size_t plain = npos;
};

NameStarts NameStartsAt(std::string_view text, std::size_t at) {
  NameStarts starts;
  starts.plain = at;
  if (at < text.size() && IsNameStart(text[at])) {
    std::size_t m = at + 1;
    while (m < text.size() && IsPrefixChar(text[m])) ++m;
    if (m < text.size() && text[m] == ':') starts.afterPrefix = m + 1;
  }
  return starts;
}

// "NAME\b" at `at`: the position behind the name, or npos.
std::size_t NameWithBoundary(std::string_view text, std::size_t at, std::string_view name) {
  if (at == npos || !StartsWithNoCase(text, at, name)) return npos;
  const std::size_t after = at + name.size();
  if (after < text.size() && IsWord(text[after])) return npos;
  return after;
}

// The end of the first closing tag "</(?:P:)?NAME>" at or after `from`, with its start.
struct ClosingTag {
  std::size_t begin = npos;
  std::size_t end = npos;
};

ClosingTag FindClosingTag(std::string_view text, std::string_view name, std::size_t from) {
  for (std::size_t r = text.find("</", from); r != npos; r = text.find("</", r + 1)) {
    const NameStarts starts = NameStartsAt(text, r + 2);
    for (const std::size_t at : {starts.afterPrefix, starts.plain}) {
      if (at == npos || !StartsWithNoCase(text, at, name)) continue;
      const std::size_t after = at + name.size();
      if (after < text.size() && text[after] == '>') return {r, after + 1};
    }
  }
  return {};
}

// Result of one form's tail behind the element name: a match, no match at this start tag,
// or no match at this or any later start tag (what the tail needs is missing from the rest of
// the text), which ends the search.
enum class Tail { Match, Retry, Exhausted };

// Runs `tail(nameEnd, match)` for every '<' from `from` whose name matches, in the order the
// patterns' alternatives are tried.
template <typename TailFn>
std::optional<ElementMatch> SearchElement(std::string_view text, std::string_view name,
                                          std::size_t from, TailFn tail) {
  for (std::size_t s = text.find('<', from); s != npos; s = text.find('<', s + 1)) {
    const NameStarts starts = NameStartsAt(text, s + 1);
    for (const std::size_t at : {starts.afterPrefix, starts.plain}) {
      const std::size_t nameEnd = NameWithBoundary(text, at, name);
      if (nameEnd == npos) continue;
      ElementMatch match;
      match.begin = s;
      const Tail result = tail(nameEnd, match);
      if (result == Tail::Match) return match;
      if (result == Tail::Exhausted) return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ElementMatch> find_start_tag(std::string_view text, std::string_view name,
                                           TagEnd end, std::size_t from) {
  return SearchElement(text, name, from, [&](std::size_t p, ElementMatch& m) {
    const std::size_t q = text.find('>', p);
    if (end == TagEnd::Open) {
      m.attributes = text.substr(p, q == npos ? npos : q - p);
      m.end = q == npos ? text.size() : q;
      return Tail::Match;
    }
    if (q == npos) return Tail::Exhausted;
    m.attributes = text.substr(p, q - p);
    m.end = q + 1;
    return Tail::Match;
  });
}

std::optional<ElementMatch> find_element(std::string_view text, std::string_view name,
                                         std::size_t from) {
  return SearchElement(text, name, from, [&](std::size_t p, ElementMatch& m) {
    const std::size_t q = text.find('>', p);
    if (q == npos) return Tail::Exhausted;
    const ClosingTag close = FindClosingTag(text, name, q + 1);
    if (close.begin == npos) return Tail::Exhausted;
    m.attributes = text.substr(p, q - p);
    m.body = text.substr(q + 1, close.begin - (q + 1));
    m.end = close.end;
    return Tail::Match;
  });
}

std::optional<ElementMatch> find_screen_image(std::string_view text, std::size_t from) {
  constexpr std::string_view kName = "screenimage";
  return SearchElement(text, kName, from, [&](std::size_t p, ElementMatch& m) {
    // The lazy attribute text stops at the first "/>" or '>'.
    std::size_t k = p;
    while (k < text.size() && text[k] != '>' && !(text[k] == '/' && k + 1 < text.size() &&
                                                  text[k + 1] == '>')) {
      ++k;
    }
    if (k == text.size()) return Tail::Exhausted;
    m.attributes = text.substr(p, k - p);
    if (text[k] == '/') {
      m.end = k + 2;
      return Tail::Match;
    }
    const ClosingTag close = FindClosingTag(text, kName, k + 1);
    if (close.begin == npos) return Tail::Exhausted;
    m.body = text.substr(k + 1, close.begin - (k + 1));
    m.end = close.end;
    return Tail::Match;
  });
}

std::optional<AttributeMatch> find_attribute(std::string_view text, std::size_t from) {
  // A quote that has no partner after some position has none after any later one either.
  std::size_t noDoubleFrom = npos;
  std::size_t noSingleFrom = npos;
  std::size_t s = from;
  while (s < text.size()) {
    if (!IsNameStart(text[s])) {
      ++s;
      continue;
    }
    // The name is the whole run of name characters: a shorter one would be followed by a
    // name character where '=' or white space must stand, so every start inside the run
    // fails the same way as this one.
    std::size_t n = s + 1;
    while (n < text.size() && IsAttributeChar(text[n])) ++n;
    std::size_t v = n;
    while (v < text.size() && detail::is_space(text[v])) ++v;
    if (v < text.size() && text[v] == '=') {
      ++v;
      while (v < text.size() && detail::is_space(text[v])) ++v;
      if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
        const char quote = text[v];
        std::size_t& none = quote == '"' ? noDoubleFrom : noSingleFrom;
        const std::size_t close = v + 1 >= none ? npos : text.find(quote, v + 1);
        if (close != npos) {
          return AttributeMatch{close + 1, text.substr(s, n - s),
                                text.substr(v + 1, close - v - 1)};
        }
        if (v + 1 < none) none = v + 1;
      }
    }
    s = n;
  }
  return std::nullopt;
}

std::optional<std::string_view> find_keyed_value(std::string_view text, std::string_view key) {
  const auto valueAt = [&](std::size_t at, bool& exhausted) -> std::optional<std::string_view> {
    if (!StartsWithNoCase(text, at, key)) return std::nullopt;
    std::size_t v = at + key.size();
    while (v < text.size() && detail::is_space(text[v])) ++v;
    if (v >= text.size() || text[v] != '=') return std::nullopt;
    ++v;
    while (v < text.size() && detail::is_space(text[v])) ++v;
    if (v >= text.size() || (text[v] != '"' && text[v] != '\'')) return std::nullopt;
    const std::size_t close = text.find_first_of("\"'", v + 1);
    if (close == npos) {
      exhausted = true;  // no quote follows any later opening quote either
      return std::nullopt;
    }
    return text.substr(v + 1, close - v - 1);
  };
  bool exhausted = false;
  if (auto value = valueAt(0, exhausted)) return value;
  for (std::size_t s = 0; s < text.size() && !exhausted; ++s) {
    if (!detail::is_space(text[s])) continue;
    if (auto value = valueAt(s + 1, exhausted)) return value;
  }
  return std::nullopt;
}

}  // namespace skpfile::xml
