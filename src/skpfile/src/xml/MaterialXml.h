// Material records from the material XML entries of the container.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "skpfile/Material.h"
#include "skpfile/src/container/ZipEntries.h"

namespace skpfile {

/// The material of one XML entry, with its texture image from the archive when the text has
/// a texture element; null when the text holds no material element. Throws what the guarded
/// extraction throws when an image entry passes a limit.
[[nodiscard]] std::shared_ptr<RawMaterial> scan_materials(ZipContainer& archive,
                                                          const std::string& entry_name,
                                                          std::span<const std::uint8_t> xml);

/// The decoded value of the first attribute `key` (any letter case) that starts the text or
/// follows white space; "" when there is none.
[[nodiscard]] std::string xml_attribute(std::string_view attribute_text, std::string_view key);

/// The text after the last "/", or the whole name without one.
[[nodiscard]] std::string base_name(std::string_view entry_name);

}  // namespace skpfile
