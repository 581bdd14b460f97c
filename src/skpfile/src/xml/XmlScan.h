// Scanners over the raw text of material and style XML. Each one finds what a regular
// expression search of the same rules would find (the first match from a position, groups
// included), in time linear in the text and without recursion:
//   start tag      <(?:[A-Za-z_][\w.-]*:)?NAME\b([^>]*)>   (or without the final '>')
//   element        <(?:P:)?NAME\b([^>]*)>([\s\S]*?)</(?:P:)?NAME>
//   screen image   <(?:P:)?screenimage\b([^>]*?)(?:/>|>([\s\S]*?)</(?:P:)?screenimage>)
//   attribute      ([A-Za-z_][\w.:-]*)\s*=\s*(?:"([^"]*)"|'([^']*)')        (exact case)
//   keyed value    (?:^|\s)KEY\s*=\s*["']([^"']*)["']
// Element names and keys match in any ASCII letter case; \s is space, \t, \n, \v, \f, \r and
// \w is [A-Za-z0-9_].
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace skpfile::xml {

/// One element match: where it starts and ends, its attribute text (group 1) and its body
/// (group 2, absent when the form has none or the element closed itself).
struct ElementMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view attributes;
  std::optional<std::string_view> body;
};

enum class TagEnd : unsigned char {
  Closed,  ///< the start tag must end with '>'
  Open,    ///< the attribute text runs to the first '>' or the end of the text
};

/// First start tag of `name` at or after `from`.
[[nodiscard]] std::optional<ElementMatch> find_start_tag(std::string_view text,
                                                         std::string_view name, TagEnd end,
                                                         std::size_t from = 0);

/// First element of `name` with its body up to the nearest closing tag, at or after `from`.
[[nodiscard]] std::optional<ElementMatch> find_element(std::string_view text,
                                                       std::string_view name,
                                                       std::size_t from = 0);

/// First screen image element, self-closing or with a body, at or after `from`.
[[nodiscard]] std::optional<ElementMatch> find_screen_image(std::string_view text,
                                                            std::size_t from = 0);

/// One name="value" or name='value' pair.
struct AttributeMatch {
  std::size_t end = 0;
  std::string_view name;
  std::string_view value;
};

/// First attribute pair at or after `from`.
[[nodiscard]] std::optional<AttributeMatch> find_attribute(std::string_view text,
                                                           std::size_t from = 0);

/// The raw value of the first KEY="…" that starts the text or follows white space.
[[nodiscard]] std::optional<std::string_view> find_keyed_value(std::string_view text,
                                                               std::string_view key);

}  // namespace skpfile::xml
