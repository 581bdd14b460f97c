// The 3D Text dialog: the wording, font, letter height, depth and stance of lettering built
// as a component, for a new text or to rebuild an existing one, with a preview while valid.
#pragma once

#include <imgui.h>

#include <array>
#include <optional>
#include <vector>

#include "application/AppRequest.h"
#include "model/Entity.h"
#include "model/UnitSettings.h"

namespace gui {

class ImText3dDialog {
 public:
  static constexpr const char* kTitle = "3D Text";

  ImText3dDialog();

  /// Opens for a new text with the settings of the last use.
  void OpenNew();
  /// Opens on an existing 3D text component with its settings.
  void Open(const model::DrawingElement& component, const application::Text3dPreview& settings, bool noSavedSettings);
  /// `anchor` is the 3D view's top-left corner.
  void Draw(const model::UnitSettings& units, std::vector<AppRequest>& requests, const std::optional<ImVec2>& anchor);
  /// The preview while open with valid settings. A new text is previewed at the centre of the
  /// larger free area of `view` (x0, y0, x1, y1 in screen points) right of or below the
  /// dialog; an edited one where it stands.
  [[nodiscard]] std::optional<application::DialogPreview> TakeResult(const std::array<float, 4>& view) const;

  [[nodiscard]] bool IsOpen() const { return open_ || openRequested_; }
  [[nodiscard]] const application::Text3dPreview& Settings() const { return settings_; }
  /// The dialog window's rectangle of the last frame, for tests.
  void SetDialogRect(const std::array<float, 4>& rect) { dialogRect_ = rect; }

 private:
  bool open_ = false;
  bool openRequested_ = false;
  application::Text3dPreview settings_;
  std::optional<model::DrawingElement> editing_;
  bool noSavedSettings_ = false;
  bool previewWanted_ = false;
  std::array<float, 4> dialogRect_{};
};

}  // namespace gui
