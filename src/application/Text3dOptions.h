// The settings of one 3D text component: the record shared by the dialog, the session, the
// builder and the edit commands, its stored JSON form, and the test for editable 3D text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/Entity.h"

namespace application {

/// The plugin id under which a 3D text definition keeps its settings.
inline constexpr std::string_view kText3dPluginId = "@plenora.text3d";

struct Text3dOptions {
  /// The wording, UTF-8; a line feed starts a new line.
  std::string text;
  /// Metres from the font's descent to its ascent.
  double height = 0.0;
  /// Extrusion depth in metres; 0 leaves flat faces.
  double depth = 0.0;
  /// False: the text lies in the ground plane, extruded toward +z. True: it stands in the x-z
  /// plane, extruded toward +y.
  bool upright = false;
  /// The font's id as the font catalog names it (empty for the default font).
  std::string font;

  /// Strings byte by byte, numbers numerically (0.0 equals -0.0), the flag exactly.
  friend bool operator==(const Text3dOptions&, const Text3dOptions&) = default;
};

/// Height finite and above zero (subnormals count), depth finite and zero or more.
[[nodiscard]] bool AreValidText3dOptions(const Text3dOptions& options);

/// The stored settings of `definition`: none when the handle is invalid, nothing is stored
/// under kText3dPluginId, or the stored text is damaged, incomplete or out of range.
[[nodiscard]] std::optional<Text3dOptions> ReadText3dSettings(const model::ComponentDefinition& definition);

/// The compact JSON text to store: members "depth", "font", "height", "text", "upright",
/// "version" in that order, UTF-8 unescaped, whole numbers written as "1.0". Does not validate;
/// invalid UTF-8 in the strings is stored as U+FFFD.
[[nodiscard]] std::string WriteText3dSettings(const Text3dOptions& options);

/// Whether the 3D text commands may edit `definition`: with stored settings exactly when they
/// read; without, when its name is "3D Text" or begins with "3D Text (" or "3D Text#".
[[nodiscard]] bool IsText3dComponent(const model::ComponentDefinition& definition);

}  // namespace application
