// XML character and entity references in attribute values.
#pragma once

#include <string>
#include <string_view>

namespace skpfile {

/// The text with each reference &lt; &gt; &amp; &apos; &quot; &#N; &#xH; (names
/// case-sensitive) replaced, left to right without rescanning a replacement. A numeric
/// reference above 32 bits stays as it is; the others become UTF-8 without further checks.
[[nodiscard]] std::string decode_xml_entities(std::string_view text);

}  // namespace skpfile
