// Screen texts under the Move tool: which targets are screen texts, where a pixel offset puts
// one while its label stays inside the view, their previews, the offset a move gives them,
// and the text-mode commit.
#include <algorithm>
#include <utility>

#include "model/EntityKind.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "scene/AnnotationLabels.h"
#include "tools/MoveTool.h"
#include "tools/src/transform/MoveShared.h"
#include "viewport/View.h"

namespace tools {
namespace {

// In pixels of pointer travel; a text moved by exactly this much or less is not written.
constexpr float kLeastTextMove = 0.5f;

model::Text AsText(const model::DrawingElement& element) { return model::Text(element.State(), element.Id()); }

}  // namespace

// Keeps the order of `elements`. The kind is tested before AsText wraps the element, so an entity
// of another kind is never read as a text. TakeTargets compares the size of the result with its
// input to decide on text mode.
std::vector<model::DrawingElement> CollectScreenTexts(std::span<const model::DrawingElement> elements) {
  std::vector<model::DrawingElement> texts;
  for (const model::DrawingElement& element : elements) {
    if (element.IsValid() && element.Kind() == model::EntityKind::Text && AsText(element).IsScreenText()) {
      texts.push_back(element);
    }
  }
  return texts;
}

// Positions are fractions of the view, so a pixel offset is divided by the view's size: 80 pixels
// in a view 800 wide add 0.1 to x. Nothing is written here; the preview and the commit both call
// this, so a text lands where it was shown.
cgmath::Point2<double> MovedTextPosition(const model::Text& text, cgmath::Point2<float> offset,
                                         const viewport::View& view) {
  cgmath::Point2<double> p = text.ScreenPosition().value_or(cgmath::Point2<double>{0, 0});
  const viewport::PixelSize size = view.Size();
  // A view without area would make the divisions below meaningless, so the text keeps its
  // position.
  if (size.width <= 0 || size.height <= 0) return p;
  const scene::AnnotationLabel label = scene::MakeAnnotationLabel(text.Content(), {0.0f, 0.0f}, text.Style());
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  p.x += static_cast<double>(offset.x / w);
  p.y += static_cast<double>(offset.y / h);
  // Limits the anchor so that the whole box, not just the anchor, stays inside. With o = -10, s =
  // 100 and extent = 800 the range is 0.0125 to 0.8875. A box wider than the view, say s = 1000,
  // would give an upper limit of -0.2375; raising it to `lo` keeps std::clamp valid and holds the
  // box's near edge at the view's edge.
  const auto keep = [](double value, double o, double s, double extent) {
    const double lo = -o / extent;
    const double hi = std::max(1.0 - (o + s) / extent, lo);
    return std::clamp(value, lo, hi);
  };
  p.x = keep(p.x, label.boxOffset.x, label.boxSize.x, w);
  p.y = keep(p.y, label.boxOffset.y, label.boxSize.y, h);
  return p;
}

void MoveTool::DrawTextPreviews(viewport::View& view, cgmath::Point2<float> offset) const {
  const viewport::Rgba color{kMoveOrange[0], kMoveOrange[1], kMoveOrange[2], kMoveOrange[3]};
  for (const model::DrawingElement& element : CollectScreenTexts(targets_.elements)) {
    const model::Text text = AsText(element);
    const cgmath::Point2<double> q = MovedTextPosition(text, offset, view);
    const scene::AnnotationLabel label =
        scene::MakeAnnotationLabel(text.Content(), {static_cast<float>(q.x), static_cast<float>(q.y)}, text.Style());
    scene::DrawAnnotationPreview(view.Overlay(), label, color);
  }
}

// In text mode the offset is the raw pointer travel. In a mixed move the texts follow the
// projected reference and destination, and there is no offset if either fails to project or a lone
// vertex is moved.
std::optional<cgmath::Point2<float>> MoveTool::TextScreenDelta(
    const viewport::View& view, const std::optional<cgmath::Point3<double>>& destination) const {
  if (textMode_) {
    const cgmath::Vector2<float> moved = pointerPoint_ - textStart_;
    return cgmath::Point2<float>{moved.x, moved.y};
  }
  if (!reference_ || !destination || vertexTarget_) return std::nullopt;
  const auto from = view.ProjectToScreen(ReferencePosition());
  const auto to = view.ProjectToScreen(*destination);
  if (!from || !to) return std::nullopt;
  return cgmath::Point2<float>{to->x - from->x, to->y - from->y};
}

// Stops at the first refusal with earlier texts already written to `operation`, so the caller must
// then leave without committing.
std::expected<void, model::ModelError> MoveTool::MoveScreenTexts(model::ModelOperation& operation,
                                                                 const viewport::View& view,
                                                                 cgmath::Point2<float> offset) const {
  for (const model::DrawingElement& element : CollectScreenTexts(targets_.elements)) {
    const model::Text text = AsText(element);
    if (auto moved = text.SetScreenPosition(operation, MovedTextPosition(text, offset, view)); !moved) return moved;
  }
  return {};
}

ToolAnswer MoveTool::CommitTexts(const ToolContext& context) {
  viewport::View& view = context.view.get();
  const cgmath::Vector2<float> moved = pointerPoint_ - textStart_;
  // The negated comparison also catches a length that is not a number. The click counts as handled
  // and the tool goes on carrying the texts.
  if (!(cgmath::Length(moved) > kLeastTextMove) || !context.binding) return ToolResult(true);
  auto operation = context.binding->model.get().BeginOperation("Move");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  if (auto written = MoveScreenTexts(*operation, view, {moved.x, moved.y}); !written) {
    // Returning here drops the uncommitted operation. There is no Reset, so the texts stay picked
    // up and the message can be read.
    message_ = written.error().message;
    return ToolResult(true);
  }
  auto changes = operation->Commit();
  if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
  Reset(view);
  return ToolResult(true, std::move(*changes));
}

}  // namespace tools
