// Reads a style element, its items with their first variant, and the screen images.
#include "skpfile/src/xml/StyleXml.h"

#include "skpfile/src/records/TextNumbers.h"
#include "skpfile/src/xml/MaterialXml.h"
#include "skpfile/src/xml/XmlEntities.h"
#include "skpfile/src/xml/XmlScan.h"

namespace skpfile {
namespace {

constexpr std::int32_t kColorItemA = 2002;
constexpr std::int32_t kColorItemB = 2003;
constexpr std::int32_t kScreenImageItem = 5001;
constexpr std::string_view kModelSpace = "<MODEL SPACE>";

// Space, tab, line feed and carriage return only.
std::string_view Trim(std::string_view text) {
  // The second search cannot fail, since at least one character is not blank by then. For " 12 "
  // first is 1, the last is 2, and the length is 2 - 1 + 1 = 2.
  constexpr std::string_view kBlank = " \t\n\r";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The low three bytes of the number, least significant first.
std::optional<std::array<std::uint8_t, 3>> ItemColor(std::string_view value) {
  const std::optional<std::int64_t> number = detail::to_int64(value);
  if (!number) return std::nullopt;
  // Going unsigned first makes the shifts plain bit moves, also for a negative number. 16711680
  // (0xFF0000) gives {0, 0, 255}, and -1 gives {255, 255, 255}.
  const auto bits = static_cast<std::uint64_t>(*number);
  return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(bits),
                                     static_cast<std::uint8_t>(bits >> 8),
                                     static_cast<std::uint8_t>(bits >> 16)};
}

void ReadItems(std::string_view text, RawStyle& style) {
  std::size_t from = 0;
  while (const auto item = xml::find_element(text, "item", from)) {
    // Moving on before any check lets each `continue` below skip an item without finding it again.
    from = item->end;
    // An id that does not read as a number becomes -1 and drops out with the negative ones.
    const std::int32_t id = detail::to_int(xml_attribute(item->attributes, "id")).value_or(-1);
    if (id < 0) continue;
    const auto variant = xml::find_element(*item->body, "variant");
    if (!variant) continue;
    RawStyleItem entry;
    entry.type = detail::to_int(xml_attribute(variant->attributes, "type")).value_or(0);
    entry.value = std::string(Trim(*variant->body));
    if (id == kColorItemA || id == kColorItemB) {
      // The colour is read while `entry` still holds its text, as the move below empties it. A
      // value that is no number leaves the colour as it was, but the item is still stored.
      if (const auto color = ItemColor(entry.value)) {
        (id == kColorItemA ? style.item_2002_color : style.item_2003_color) = color;
      }
    }
    // A later item with the same id replaces the earlier one.
    style.items[id] = std::move(entry);
  }
}

std::map<std::string, std::string> AttributeMap(std::string_view attributes) {
  std::map<std::string, std::string> map;
  std::size_t from = 0;
  while (const auto a = xml::find_attribute(attributes, from)) {
    from = a->end;
    // Names keep their letter case, and the last of several equal names wins.
    map[std::string(a->name)] = decode_xml_entities(a->value);
  }
  return map;
}

void ReadScreenImages(std::string_view value, RawStyle& style) {
  std::size_t from = 0;
  while (const auto element = xml::find_screen_image(value, from)) {
    from = element->end;
    RawScreenImage image;
    image.attributes = AttributeMap(element->attributes);
    image.attributes.erase("name");
    image.name = xml_attribute(element->attributes, "name");
    // The name is compared after its references are decoded, so name="&lt;MODEL SPACE&gt;" matches
    // here and the image is left out.
    if (image.name == kModelSpace) continue;
    // A self-closing element has no body, so its image is kept with path and file name empty.
    if (element->body) {
      if (const auto picture = xml::find_start_tag(*element->body, "image", xml::TagEnd::Closed)) {
        image.path = xml_attribute(picture->attributes, "path");
        image.file_name = xml_attribute(picture->attributes, "file_name");
      }
    }
    style.screen_images.push_back(std::move(image));
  }
}

}  // namespace

std::optional<RawStyle> scan_style(std::span<const std::uint8_t> xml) {
  const std::string_view text(reinterpret_cast<const char*>(xml.data()), xml.size());
  const auto element = xml::find_start_tag(text, "style", xml::TagEnd::Closed);
  if (!element) return std::nullopt;
  RawStyle style;
  style.name = xml_attribute(element->attributes, "name");
  style.description = xml_attribute(element->attributes, "desc");
  // Items are searched in the whole text, not only behind the style tag.
  ReadItems(text, style);
  // Runs after all items are read, so with several items 5001 the last stored one supplies the
  // images.
  if (const auto it = style.items.find(kScreenImageItem); it != style.items.end()) {
    ReadScreenImages(it->second.value, style);
  }
  return style;
}

}  // namespace skpfile
