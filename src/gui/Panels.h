// The Scenes, Layers and Soften Edges panels of the panel column, and the eye button their
// rows share. Each turns the user's actions into requests and changes nothing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "model/Entity.h"

namespace model {
class Model;
}  // namespace model

namespace gui {

class DockLayout;

/// The drag-and-drop payload type of a scene row: the scene's index, 8 bytes.
inline constexpr const char* kScenePayload = "PLENORA_SCENE";

/// One eye button at the cursor; true when pressed while `enabled`.
bool VisibilityButton(bool visible, bool enabled, std::string_view tooltip);

class ImScenes {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x94  Scenes###Scenes";

  bool open = false;

  explicit ImScenes(DockLayout* layout = nullptr) : layout_(layout) {}

  /// Follows the model, the camera's scene and renames every frame, then draws when open.
  void Draw(const application::PresentationState& state, std::vector<AppRequest>& requests);

  [[nodiscard]] const std::optional<std::uint64_t>& SelectedIndex() const { return selectedIndex_; }
  [[nodiscard]] const std::string& SelectedName() const { return selectedName_; }

 private:
  void Follow(const application::PresentationState& state);
  void DrawList(const application::PresentationState& state, std::vector<AppRequest>& requests);
  void DrawDetails(const application::PresentationState& state, std::vector<AppRequest>& requests);

  DockLayout* layout_;
  std::optional<std::uint64_t> selectedIndex_;
  std::string selectedName_;
  std::optional<std::uint64_t> lastCurrentScene_;
  std::uint64_t lastModelId_ = 0;
};

class ImLayers {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x95  Layers###Layers";

  bool open = false;

  explicit ImLayers(DockLayout* layout = nullptr) : layout_(layout) {}

  /// `model` is the open model; none draws the default row only.
  void Draw(const application::PresentationState& state, const model::Model* model, std::vector<AppRequest>& requests);

  [[nodiscard]] const std::optional<model::Layer>& Selected() const { return selected_; }
  /// The layer list as last taken from the model: once per model and revision.
  [[nodiscard]] const std::vector<model::Layer>& Layers() const { return layers_; }

 private:
  /// True when the list was taken again.
  bool Refresh(const model::Model* model);
  void DrawList(bool enabled, std::vector<AppRequest>& requests);
  void DrawDetails(const application::PresentationState& state, bool enabled, std::vector<AppRequest>& requests);

  DockLayout* layout_;
  std::optional<model::Layer> selected_;
  std::uint64_t lastModelId_ = 0;
  std::vector<model::Layer> layers_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> taken_;  ///< model id and revision
};

/// The soften settings, copied whole into each request.
struct SoftenSettings {
  double angleDegrees = 20.0;
  bool smoothNormals = true;
  bool softenCoplanar = false;
};

class ImSoftenEdges {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x96  Soften Edges###Soften Edges";

  bool open = false;
  SoftenSettings settings;

  explicit ImSoftenEdges(DockLayout* layout = nullptr) : layout_(layout) {}

  /// Opens the panel and brings it to the front at the next Draw.
  void Open();
  void Draw(const application::PresentationState& state, std::vector<AppRequest>& requests);

 private:
  [[nodiscard]] bool SelectionHoldsEdge(const application::PresentationState& state);

  DockLayout* layout_;
  bool focusRequested_ = false;
  const model::Selection* selection_ = nullptr;
  std::uint64_t selectionRevision_ = 0;
  bool holdsEdge_ = false;
};

}  // namespace gui
