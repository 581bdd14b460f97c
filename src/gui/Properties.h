// The Properties panel: what the selection is, its layer, edge flags, names, texts, sizes,
// solid volume, text style and material card, with every edit queued as a request.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "cgmath/BBox3.h"
#include "gui/Choices.h"
#include "model/Entity.h"

namespace model {
class Model;
class Selection;
}  // namespace model

namespace gui {

/// The material the card shows: none draws `defaultColor`; `mixed` wins over both.
struct MaterialCardFacts {
  std::optional<model::Material> material;
  ImVec4 defaultColor{1, 1, 1, 1};
  bool mixed = false;
};

/// What the panel shows of a selection that walks every selected element; kept while the
/// model's id and revision and the selection's revision stay the same.
struct SelectionFacts {
  std::string summary;  ///< "Curve", "1 Edge", "3 Entities"; empty for no selection
  std::optional<model::Curve> curve;
  int layerIndex = 0;                          ///< into the layer items; -1 when the elements' layers differ
  std::vector<MaterialChoiceItem> layerItems;  ///< "Default", then the model's layers
  std::vector<model::Layer> layerLayers;       ///< the model's layers, item k + 1 each
  bool allEdges = false;                       ///< every element is a valid edge
  std::size_t edges = 0;
  std::size_t soft = 0;
  std::size_t smooth = 0;
  /// Several elements: the bounds of those not of an annotation kind, in the context's terms.
  std::optional<cgmath::BBox3<double>> bounds;
  /// The valid texts when every element is one, else empty.
  std::vector<model::Text> labels;
  bool fontMixed = false;
  /// Several elements, or a curve: the card, or none.
  std::optional<MaterialCardFacts> card;
};

/// Walks the selection once.
[[nodiscard]] SelectionFacts DescribeSelection(const model::Model& model, const model::Selection& selection);

class DockLayout;

class ImProperties {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x82  Properties###Properties";

  explicit ImProperties(DockLayout* layout = nullptr) : layout_(layout) {}

  /// One frame of the panel; returns at once while `*open` is false and no text edit is asked.
  void Draw(const model::Model& model, const model::Selection& selection, bool* open, std::vector<AppRequest>& requests,
            bool editable, bool editTextRequested, const std::function<void()>& extraSections);
  static void DrawMaterialCard(const std::optional<model::Material>& material, ImVec4 defaultColor, bool mixed);
  /// Font, size and colour of the selected labels; nothing unless every element is one.
  static void DrawTextStyle(const std::vector<model::DrawingElement>& elements, std::vector<AppRequest>& requests,
                            bool editable);

  /// How many times the facts were taken from a selection, and a solid volume computed,
  /// since start (for tests and benchmarks).
  [[nodiscard]] static std::uint64_t FactsComputed();
  [[nodiscard]] static std::uint64_t VolumesComputed();

 private:
  DockLayout* layout_;
  bool focusPending_ = false;  ///< a text edit was asked and its field has not shown yet
};

}  // namespace gui
