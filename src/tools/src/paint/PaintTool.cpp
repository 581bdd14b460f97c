/*
 * Paints the face or container under a click with the source's current material or colour, or
 * samples the material of a clicked surface and hands it back as a request. The press records the
 * point and whether picking was asked for; the release measures the movement, runs the pick and
 * goes on to one of the two. Painting happens in a single model operation, which is committed only
 * if it changed something. The Alt state that the mouse and key handlers keep up to date also
 * selects the status text.
 */
#include "tools/PaintTool.h"

#include <cmath>
#include <vector>

#include "base/Check.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "model/TextureFrame.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr ToolId kPaintTool = 17;

constexpr KeyHint kPaintHints[] = {{"ALT", "CLICK", "", "Pick material"}, {"ESC", "", "", "Cancel"}};

constexpr std::string_view kPickingText = "Click a surface to pick its material. Escape cancels.";
constexpr std::string_view kPaintingText =
    "Click a face or object to paint. Alt-click picks a material. Escape cancels.";

ToolResult Handled(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

bool HasAlt(Modifiers modifiers) { return (modifiers & kAlt) != 0; }

ToolError ModelFailure(const model::ModelError& error) { return ToolError{ToolError::kModelOperation, error.message}; }

// Gives nullopt for a missing element or one of another kind, so callers can pass a hit's leaf
// unchecked.
std::optional<model::Face> AsFace(const std::optional<model::DrawingElement>& element) {
  if (!element || element->Kind() != model::EntityKind::Face) return std::nullopt;
  return model::Face(element->State(), element->Id());
}

// The first point of the face's outer loop in the face's own coordinates.
std::optional<cgmath::Point3<double>> FirstOuterPoint(const model::Face& face) {
  const std::vector<std::vector<cgmath::Point3<double>>> loops =
      model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
  // Without a first point there is nothing to anchor a texture to, and both callers then go on
  // without a texture record or placement.
  if (loops.empty() || loops.front().empty()) return std::nullopt;
  return loops.front().front();
}

// The material of the innermost valid group or component instance step that carries one.
std::optional<model::Material> ContainerMaterial(const model::InstancePath& path) {
  const std::vector<model::DrawingElement>& steps = path.Steps();
  // Walks from the deepest step outwards: with a red group inside a blue one, red is returned,
  // while an inner container without a material leaves the choice to the outer one.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (!step->IsValid()) continue;
    std::optional<model::Material> material;
    if (step->Kind() == model::EntityKind::Group) {
      material = model::Group(step->State(), step->Id()).Material();
    } else if (step->Kind() == model::EntityKind::ComponentInstance) {
      material = model::Container(step->State(), step->Id(), step->Kind()).Material();
    }
    if (material) return material;
  }
  return std::nullopt;
}

// Prefers the face's own material and asks the containers around it only if the leaf is no face or
// the face has none. The paint source is not changed here; the answer carries a request, which is
// sent with an empty material when none was found.
ToolAnswer Pick(const model::InstancePath& hit, bool returnToPaint) {
  const std::optional<model::DrawingElement> leaf = hit.Leaf();
  if (!leaf) return Handled(true);
  const std::optional<model::Face> face = AsFace(leaf);
  std::optional<model::Material> material;
  if (face) material = face->Material();
  if (!material) material = ContainerMaterial(hit);

  std::optional<PaintRecord> record;
  // A material taken from a container differs from the face's own empty one, so this test limits
  // the texture record to materials the face carries itself.
  if (face && material && face->Material() == material && material->HasTexture()) {
    const std::optional<cgmath::Vector3<double>> normal = face->Normal();
    const std::optional<cgmath::Point3<double>> point = FirstOuterPoint(*face);
    if (normal && point) {
      record = model::SampleFaceTexture(face->TexturePlacement(), *point, *normal, hit.Transformation());
    }
  }
  ToolResult result = Handled(true);
  result.request = PaintPickRequest{material, record};
  // Set for the picker-only tool; an Alt-click inside the ordinary tool names no next tool.
  if (returnToPaint) result.nextTool = kPaintTool;
  return result;
}

ToolAnswer Paint(const EditBinding& binding, const PaintSource& source, const model::InstancePath& hit) {
  const model::InstancePath& editPath = binding.editPath.get();
  // Inside a group or component: the container directly in the edit context.
  std::optional<model::DrawingElement> target;
  std::optional<model::Face> face;
  // With one step in the edit path and three in the hit, Steps()[1] is painted as a whole, however
  // deep the hit lies. At equal depth only a face qualifies, and another leaf is left alone. In
  // the container case face stays empty, which keeps the texture step below to faces painted
  // directly.
  if (hit.Steps().size() > editPath.Steps().size()) {
    target = hit.Steps()[editPath.Steps().size()];
  } else if ((face = AsFace(hit.Leaf()))) {
    target = *face;
  }
  if (!target) return Handled(true);

  auto operation = binding.model.get().BeginOperation("Paint");
  if (!operation) return std::unexpected(ModelFailure(operation.error()));
  const std::optional<model::Material> material = source.CurrentMaterial();
  // A material takes precedence, and the plain colour is read only without one. If neither is set,
  // an empty colour is passed on.
  if (material) {
    if (auto set = target->SetMaterial(*operation, material); !set) return std::unexpected(ModelFailure(set.error()));
  } else {
    const std::optional<PaintColor> paint = source.CurrentPaint();
    std::optional<model::Color> color;
    if (paint) color = model::Color{(*paint)[0], (*paint)[1], (*paint)[2], (*paint)[3]};
    if (auto set = target->PaintColor(*operation, color); !set) return std::unexpected(ModelFailure(set.error()));
  }

  // A texture record belongs to a material, so painting with a plain colour ignores it.
  const std::optional<PaintRecord> record = material ? source.CurrentPaintRecord() : std::nullopt;
  if (face && record) {
    const std::optional<cgmath::Vector3<double>> normal = face->Normal();
    const std::optional<cgmath::Point3<double>> point = FirstOuterPoint(*face);
    if (normal && point) {
      // A texture that can't be carried leaves the face painted without a placement.
      if (auto carried = model::CarryTextureOntoFace(*record, *point, *normal, editPath.Transformation())) {
        std::optional<model::UvTransform> placement;
        // An identity projection is stored as no placement at all.
        if (!model::IsIdentityProjection(*carried)) placement = *carried;
        if (auto set = face->SetTexturePlacement(*operation, placement); !set) {
          return std::unexpected(ModelFailure(set.error()));
        }
      }
    }
  }

  // If the operation recorded nothing, returning before Commit gives an answer without a change
  // set.
  if (!operation->HasChanges()) return Handled(true);
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ModelFailure(committed.error()));
  ToolResult result = Handled(true);
  result.changeSet = std::move(*committed);
  return result;
}

}  // namespace

// The tool keeps this pointer and dereferences it when it paints, so the source has to live as
// long as the tool is in use.
PaintTool::PaintTool(const PaintSource* source, bool pickerOnly) : source_(source), pickerOnly_(pickerOnly) {
  CHECK(source_ != nullptr, "the Paint tool needs the session's paint source");
}

// Clearing pressed_ makes a release that arrives after a cancel or a tool switch do nothing.
void PaintTool::Reset() {
  pressed_ = false;
  altHeld_ = false;
  pickOnRelease_ = false;
}

void PaintTool::Deactivate(const ToolContext&) { Reset(); }
void PaintTool::Suspend(const ToolContext&) { Reset(); }
void PaintTool::Cancel(const ToolContext&, CancelReason) { Reset(); }

std::string_view PaintTool::StatusText() const { return IsPickingMaterial() ? kPickingText : kPaintingText; }

ToolGuidance PaintTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.keyHints = kPaintHints;
  return guidance;
}

bool PaintTool::IsPickingMaterial() const { return pickerOnly_ || altHeld_; }

// Escape in the picker-only tool leads on to painting; otherwise no follow-up tool is named.
std::optional<ToolId> PaintTool::ToolAfterCancel(CancelReason reason) const {
  if (pickerOnly_ && reason == CancelReason::Escape) return kPaintTool;
  return std::nullopt;
}

ToolAnswer PaintTool::OnLeftButtonDown(const ToolContext&, Modifiers modifiers, cgmath::Point2<float> point) {
  pressPoint_ = point;
  pressed_ = true;
  altHeld_ = HasAlt(modifiers);
  // Fixes the choice at press time, so letting go of Alt before the button still picks instead of
  // painting.
  pickOnRelease_ = pickerOnly_ || altHeld_;
  return Handled(true);
}

ToolAnswer PaintTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  altHeld_ = HasAlt(modifiers);
  if (!pressed_) return Handled(true);
  pressed_ = false;
  // A release 3 across and 2 down from the press has moved about 3.6 and is a click; 3 and 3 make
  // about 4.2, which is a drag.
  const float dx = point.x - pressPoint_.x;
  const float dy = point.y - pressPoint_.y;
  // A drag does nothing.
  if (std::sqrt(dx * dx + dy * dy) > 4.0f || !context.binding) return Handled(true);

  viewport::PickHelper helper = context.view.get().MakePickHelper(context.binding->editPath.get());
  if (auto picked = helper.PickPoint(point, 0.0f); !picked) {
    return std::unexpected(ToolError{ToolError::kRefused, picked.error().message});
  }
  const std::optional<model::InstancePath> hit = helper.BestHit();
  if (!hit) return Handled(true);
  // Alt at either end is enough: held at the press, or added before the release.
  if (HasAlt(modifiers) || pickOnRelease_) return Pick(*hit, pickerOnly_);
  return Paint(*context.binding, *source_, *hit);
}

ToolAnswer PaintTool::OnPointerMove(const ToolContext&, Modifiers modifiers, cgmath::Point2<float>) {
  altHeld_ = HasAlt(modifiers);
  return Handled(true);
}

ToolAnswer PaintTool::OnKeyDown(const ToolContext&, ToolKey key, bool, Modifiers modifiers) {
  // For Alt's own key event the key decides, whatever the mask says; for other keys the mask does.
  // OnKeyUp mirrors this.
  altHeld_ = key == ToolKey::Alt || HasAlt(modifiers);
  return Handled(key == ToolKey::Alt);
}

ToolAnswer PaintTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers modifiers) {
  altHeld_ = key != ToolKey::Alt && HasAlt(modifiers);
  return Handled(key == ToolKey::Alt);
}

}  // namespace tools
