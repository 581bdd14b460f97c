// How the presentation state is filled: the facts that enable commands and the context menu,
// the paint facts, the descriptions of the document, view and current tool, the tool's answer
// for agents, and the cache that keeps the selection's facts between frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/ContextMenu.h"
#include "application/EditState.h"
#include "application/InputFeedback.h"
#include "application/PaintSettings.h"
#include "application/PresentationState.h"
#include "application/SessionAccess.h"
#include "application/SessionDocument.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Selection.h"
#include "render/RenderScene.h"
#include "render/ViewOverlay.h"
#include "tools/Tool.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace application {

/// @name Texts
/// @{
/// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string ToValidUtf8(std::string_view text);
/// The file name of `path` as valid UTF-8 (see ToValidUtf8); empty for an empty path.
[[nodiscard]] std::string FileNameText(const std::filesystem::path& path);
/// "Plenora" without a file name, else "Plenora - " and the name; " *" follows when modified.
[[nodiscard]] std::string WindowTitle(std::string_view fileName, bool modified);
/// Counts per kind in a fixed order ("2 faces, 1 edge, 1 group"), the rest as "N other";
/// empty for no elements.
[[nodiscard]] std::string SelectionSummary(const std::vector<model::DrawingElement>& elements);
/// The same summary from the counts the selection keeps.
[[nodiscard]] std::string SelectionSummary(const model::Selection& selection);
/// "none", "red_axis", "green_axis", "blue_axis", "face_plane", "perpendicular_to_edge";
/// none for another value.
[[nodiscard]] std::optional<std::string_view> InferenceLockId(std::uint32_t lock);
/// @}

/// An overlay image as screen quads: one quad for screen corners, else the cells of an 8 by 8
/// grid over the world corners whose four grid points project.
[[nodiscard]] std::vector<ImageQuad> ImageQuads(const viewport::OverlayImage& image, const viewport::View& view);

/// The selection's facts that cost a walk of the selection (or of the edit context). They
/// depend only on the model state, the selection, the edit path, the editable flag and the
/// view's display flags.
struct SelectionFacts {
  std::shared_ptr<const model::Selection> selection;  ///< a copy of the document's selection
  bool usable = false;                                ///< SelectionInEditPath
  bool hasBounds = false;
  bool holdsEdgeOrFace = false;
  bool holdsFace = false;
  bool holdsPainted = false;
  bool canExplode = false;
  bool canMakeUnique = false;
  bool canMakeFaces = false;
  bool canDivide = false;
  bool canUnsoften = false;
  bool canIntersect = false;
  bool canOuterShell = false;
  bool canUnion = false;
  bool canSubtract = false;
  std::string solidMessage;
  std::string summary;
  std::optional<SelectedText3d> text3d;
  bool text3dReadable = false;

  /// The context menu's facts, computed the first time an open menu needs them.
  struct MenuFacts {
    bool canHide = false;
    bool canUnhide = false;
    bool hiddenElementsExist = false;
    bool someCandidateHidden = false;
    std::optional<model::InstancePath> openTarget;
    std::string openLabel;
    std::string closeLabel;
    bool sectionPlaneSelected = false;
    bool sectionPlaneActive = false;
  };
  std::optional<MenuFacts> menu;
};

/// Keeps one SelectionFacts for as long as its key holds: the model's id and revision (never
/// while a model operation is open), the edit path, the selection's revision, the editable
/// flag and the display flags.
class PresentationCache {
 public:
  /// The facts of `document` (null: none) as they are now, computed afresh or kept.
  [[nodiscard]] SelectionFacts& Facts(const SessionDocument* document, const viewport::View& view, bool editable);
  /// The menu facts of the same facts, computed on first use.
  [[nodiscard]] const SelectionFacts::MenuFacts& MenuFacts(const SessionDocument& document, const viewport::View& view);
  void Reset();
  /// Notes what the model changed after the facts were kept (each change as it is taken, in
  /// order), so that a change that touched no selected edge, no curve and no edge of one
  /// keeps the soft-edge fact instead of walking the selection again.
  void NoteModelChanges(const model::Model& model, const model::Selection& selection,
                        const model::ModelChangeSet& changes);
  /// Times the facts were computed afresh.
  [[nodiscard]] std::uint64_t Builds() const { return builds_; }

 private:
  struct Key {
    std::uint64_t modelId = 0;
    std::uint64_t modelRevision = 0;
    model::InstancePath editPath;
    std::uint64_t selectionRevision = 0;
    bool editable = false;
    DisplayFlags display;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> key_;
  /// The model revision up to which the kept soft-edge fact is known to hold.
  std::optional<std::uint64_t> softHoldsTo_;
  SelectionFacts facts_;
  std::uint64_t builds_ = 0;
};

/// The selection's facts computed afresh.
[[nodiscard]] SelectionFacts ComputeSelectionFacts(const SessionDocument* document, const viewport::View& view,
                                                   bool editable);
/// The context menu's facts computed afresh.
[[nodiscard]] SelectionFacts::MenuFacts ComputeMenuFacts(const SessionDocument& document, const viewport::View& view,
                                                         bool usable);

/// The paint colour and material, whether Paint (17) or Pick material (23) is active and
/// whether the current tool picks a material.
void FillPaintFacts(PresentationState& state, const PaintSettings& paint, const tools::Tools& tools);

/// Availability, undo and redo, the selection's command facts, the Make Component prompt and,
/// with an editable document and an open menu, the context menu. `cache` may be null (the
/// facts are then computed afresh).
void FillSessionFacts(PresentationState& state, const SessionAvailability& availability,
                      const SessionDocument* document, const EditState& editState,
                      const std::optional<ContextTarget>& menuTarget, const viewport::View& view,
                      PresentationCache* cache = nullptr);

/// The menu's facts on `menu` (its serial, point, hit and texture mode stay).
void FillViewportMenuState(ViewportMenuState& menu, const SessionDocument& document, const viewport::View& view,
                           bool usable);

/// Display flags, command checks, 3D text, camera and scenes, edit path and selection texts,
/// history, title, inference lock, tooltip, pointer, the current tool's texts, the viewport's
/// labels and images and the tool bar. Without a document the document's fields stay.
[[nodiscard]] PresentationState FillPresentationState(PresentationState state, const SessionDocument* document,
                                                      const viewport::View& view, const tools::Tools& tools,
                                                      const std::optional<drawing::RenderScene>& presentedScene,
                                                      cgmath::Point2<float> pointer,
                                                      PresentationCache* cache = nullptr);

/// What a tool's answer says to agents: handled, committed, the input point's inference ids
/// (kind 0 left out) and position; no message.
[[nodiscard]] InputOutcome DescribeToolAnswer(const tools::ToolResult& result);

}  // namespace application
