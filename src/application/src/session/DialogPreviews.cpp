// The dialog previews: shapes built from the preview record, cached between frames and drawn
// over the model.
#include "application/src/session/DialogPreviews.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "application/src/session/SessionData.h"
#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/Occurrences.h"
#include "model/Solids.h"

namespace application::detail {
namespace {

using Point = cgmath::Point3<double>;

// Turns the current dialog preview into model-space lines, dashed lines and points, and adds them
// to the frame as overlay items. DialogPreviewCache::AppendTo rebuilds the shape through
// AddDialogPreview when its key differs from the kept one, and DrawPreviewShape then draws the
// kept shape on each call. The preview belongs to the model whose id was stored with it, and is
// dropped together with the cached shape once another model is current.
constexpr viewport::Rgba kPreviewColor{0.47f, 0.40f, 0.96f, 1.0f};
constexpr float kPreviewLineWidth = 2.0f;
// In screen units, so a point is drawn as a square 7 wide at any zoom.
constexpr float kPointHalfSize = 3.5f;

// Takes coordinates of the selection's context to model space; without a context they are model
// coordinates already.
cgmath::Affine3<double> ContextTransformation(const model::Selection& selection) {
  return selection.Context() ? selection.Context()->Transformation() : cgmath::Affine3<double>::Identity();
}

void AddDivisionPoints(DialogPreviewShape& shape, const DivisionPreview& preview, const model::Selection& selection) {
  const std::uint64_t n = preview.count;
  // n parts need n - 1 points. The test for n < 2 comes first because n is unsigned and 0 - 1
  // would wrap; the second test keeps the sum in the loop below small.
  if (n < 2 || n - 1 > kMaxDialogPreviewPoints) return;
  const cgmath::Affine3<double> t = ContextTransformation(selection);
  for (const model::DrawingElement& element : selection.Elements()) {
    if (!element.IsValid() || element.Kind() != model::EntityKind::Edge) continue;
    // Going over the limit discards the points of the earlier edges too, so the preview shows all
    // divisions or none.
    if (shape.points.size() + (n - 1) > kMaxDialogPreviewPoints) {
      shape.points = {};
      return;
    }
    const model::Edge edge(element.State(), element.Id());
    const Point s = edge.Start().Position();
    const cgmath::Vector3<double> along = edge.End().Position() - s;
    for (std::uint64_t i = 1; i < n; ++i) {
      // The ends of the edge get no point: n = 4 gives points at 1/4, 1/2 and 3/4 of its length.
      shape.points.push_back(t * (s + along * (static_cast<double>(i) / static_cast<double>(n))));
    }
  }
}

void AddComponentBox(DialogPreviewShape& shape, const model::Selection& selection) {
  const std::optional<cgmath::BBox3<double>> box = model::ElementsBounds(selection.Elements());
  // A box whose max lies below its min is empty and has no corners to draw.
  if (!box || box->max.x < box->min.x) return;
  const cgmath::Affine3<double> t = ContextTransformation(selection);
  const auto corner = [&](unsigned c) {
    // The corners are transformed one by one, so in a rotated context the box turns with it
    // instead of growing to fit the model's axes.
    return t * Point{(c & 1u) ? box->max.x : box->min.x, (c & 2u) ? box->max.y : box->min.y,
                     (c & 4u) ? box->max.z : box->min.z};
  };
  for (unsigned c = 0; c < 8; ++c) {
    for (unsigned bit : {1u, 2u, 4u}) {
      // Each edge is drawn only from its end where the bit is clear, so it appears once: corner 0
      // starts three edges, corner 7 none, and there are 12 in total.
      if ((c & bit) != 0) continue;
      shape.dashedLines.push_back(corner(c));
      shape.dashedLines.push_back(corner(c | bit));
    }
  }
}

/// The definition a text preview edits: the element itself or an instance's definition.
std::optional<model::ComponentDefinition> EditedDefinition(const model::DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  if (element.Kind() == model::EntityKind::ComponentDefinition) {
    return model::ComponentDefinition(element.State(), element.Id());
  }
  if (element.Kind() == model::EntityKind::ComponentInstance) {
    return model::ComponentInstance(element.State(), element.Id(), element.Kind()).Definition();
  }
  return std::nullopt;
}

/// Where new text stands: where the ray through `screen` meets the ground in front of the eye,
/// else the camera's target.
Point NewTextBase(const viewport::View& view, cgmath::Point2<float> screen) {
  // A ray almost parallel to the ground would divide by nearly zero.
  if (const auto ray = view.PickRay(screen); ray && std::abs(ray->direction.z) > 1e-9) {
    // The distance to the plane z = 0: from height 10 with direction.z = -0.5 it is 20. A negative
    // value means that the ground lies behind the eye, and the camera's target is used.
    const double t = -ray->origin.z / ray->direction.z;
    if (t > 0.0 && std::isfinite(t)) return ray->origin + ray->direction * t;
  }
  return view.Camera().GetTarget();
}

// Compares exactly, so even a tiny camera movement makes a text preview rebuild.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  return a.GetEye() == b.GetEye() && a.GetTarget() == b.GetTarget() && a.GetUp() == b.GetUp() &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

bool SamePreview(const DialogPreview& a, const DialogPreview& b) {
  // With equal alternatives established here, the std::get calls on `b` below cannot throw.
  if (a.index() != b.index()) return false;
  if (const auto* division = std::get_if<DivisionPreview>(&a)) {
    return division->count == std::get<DivisionPreview>(b).count;
  }
  if (const auto* text = std::get_if<Text3dDialogPreview>(&a)) {
    const auto& other = std::get<Text3dDialogPreview>(b);
    return text->text == other.text && text->edited == other.edited && text->screenPoint == other.screenPoint;
  }
  // The remaining alternative is drawn from the selection alone, which the cache key covers by its
  // revision and context.
  return true;
}

}  // namespace

void AddDialogPreview(DialogPreviewShape& shape, const DialogPreview& preview, const model::Model& model,
                      const model::Selection& selection, const viewport::View& view, cgmath::Point2<float> centre,
                      TextOutlineCache& outlines) {
  // Cleared first, so a builder that returns early leaves an empty shape and not the previous
  // preview.
  shape = {};
  if (const auto* division = std::get_if<DivisionPreview>(&preview)) {
    AddDivisionPoints(shape, *division, selection);
  } else if (const auto* text = std::get_if<Text3dDialogPreview>(&preview)) {
    AddText(shape, *text, model, view, centre, outlines);
  } else {
    AddComponentBox(shape, selection);
  }
}

void AddText(DialogPreviewShape& shape, const Text3dDialogPreview& preview, const model::Model& model,
             const viewport::View& view, cgmath::Point2<float> centre, TextOutlineCache& outlines) {
  const TextOutlineCache::Wireframe* wireframe = outlines.Get(preview.text);
  // Text without an outline adds nothing.
  if (wireframe == nullptr || wireframe->empty()) return;
  // Remembered so that going over the limit removes just the lines added by this call.
  const std::size_t before = shape.lines.size();
  bool overCap = false;
  const auto append = [&](const cgmath::Affine3<double>& placement) {
    // Removing the lines makes room again, so without this flag a later occurrence would pass the
    // size test and the preview would show only some of the copies.
    if (overCap) return;
    if (shape.PointCount() + wireframe->size() > kMaxDialogPreviewPoints) {
      overCap = true;
      shape.lines.resize(before);
      return;
    }
    for (const Point& p : *wireframe) shape.lines.push_back(placement * p);
  };

  if (preview.edited) {
    const std::optional<model::ComponentDefinition> definition = EditedDefinition(*preview.edited);
    if (!definition) return;
    const auto root = model::InstancePath::Root(model);
    if (!root) return;
    (void)model::VisitContextOccurrences(*root, [&](const model::ContextOccurrence& occurrence) {
      // The edited text is drawn at each visible occurrence of its definition, not only at the
      // selected instance, since they all share that definition.
      if (!occurrence.definition || !(*occurrence.definition == *definition)) return;
      if (!view.IsPathVisible(occurrence.path)) return;
      append(view.OccurrenceTransform(occurrence));
    });
    return;
  }
  // The dialog's own screen point wins; otherwise the text stands where the ray through the given
  // centre leads.
  const cgmath::Point2<float> screen =
      preview.screenPoint ? cgmath::Point2<float>{(*preview.screenPoint)[0], (*preview.screenPoint)[1]} : centre;
  const Point base = NewTextBase(view, screen);
  append(cgmath::Affine3<double>::Translation(base.AsVector()));
}

void DrawPreviewShape(viewport::ViewOverlay& overlay, const DialogPreviewShape& shape, const viewport::View& view) {
  overlay.SetColor(kPreviewColor);
  overlay.SetLineWidth(kPreviewLineWidth);
  overlay.SetLineStyle(viewport::LineStyle::Solid);
  if (!shape.lines.empty()) overlay.AddLines(shape.lines);
  if (!shape.dashedLines.empty()) {
    overlay.SetLineStyle(viewport::LineStyle::Dashed);
    overlay.AddLines(shape.dashedLines);
    // Put back to solid so that the dashed style does not carry over to what is added next.
    overlay.SetLineStyle(viewport::LineStyle::Solid);
  }
  std::vector<cgmath::Point2<float>> squares;
  for (const Point& p : shape.points) {
    const std::optional<cgmath::Point2<float>> at = view.ProjectToScreen(p);
    // A point that has no position on screen is skipped, while the others are still drawn.
    if (!at) continue;
    const float l = at->x - kPointHalfSize;
    const float r = at->x + kPointHalfSize;
    const float t = at->y - kPointHalfSize;
    const float b = at->y + kPointHalfSize;
    // Two triangles per square, which share the diagonal from l, t to r, b.
    squares.insert(squares.end(), {{l, t}, {r, t}, {r, b}, {l, t}, {r, b}, {l, b}});
  }
  if (!squares.empty()) overlay.AddScreen(viewport::OverlayPrimitiveKind::Triangles, squares);
  overlay.SetLineWidth(1.0f);
}

// Appends point pairs, each pair one segment. Upright text lies in the XZ plane with its depth
// along +Y; flat text lies in the XY plane with its depth along +Z.
void AddLoopWireframe(std::vector<cgmath::Point3<double>>& wireframe, std::span<const cgmath::Point2<double>> loop,
                      bool upright, double depth) {
  // cos(0.5): a corner turning by more than half a radian gets a side segment.
  constexpr double kSideCornerCosine = 0.8775825618903728;
  const auto map = [upright](const cgmath::Point2<double>& p) {
    return upright ? cgmath::Point3<double>{p.x, 0.0, p.y} : cgmath::Point3<double>{p.x, p.y, 0.0};
  };
  const cgmath::Vector3<double> offset = upright ? cgmath::Vector3<double>{0.0, depth, 0.0}
                                                 : cgmath::Vector3<double>{0.0, 0.0, depth};
  const std::size_t n = loop.size();
  for (std::size_t i = 0; i < n; ++i) {
    const cgmath::Point2<double>& here = loop[i];
    const cgmath::Point2<double>& next = loop[(i + 1) % n];
    // Adding n before the subtraction keeps the unsigned index from wrapping: for i = 0 and n = 4
    // it gives 3, the last point.
    const cgmath::Point2<double>& prev = loop[(i + n - 1) % n];
    wireframe.push_back(map(here));
    wireframe.push_back(map(next));
    // Without depth only the front outline is drawn; written this way, the test also stops a depth
    // that is not a number.
    if (!(depth > 0.0)) continue;
    wireframe.push_back(map(here) + offset);
    wireframe.push_back(map(next) + offset);
    const double ax = here.x - prev.x;
    const double ay = here.y - prev.y;
    const double bx = next.x - here.x;
    const double by = next.y - here.y;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    // The dot product equals the lengths times the cosine of the turn. A right angle gives 0 and
    // gets a side segment; a step of 0.1 radians along a curve has a cosine near 0.995 and gets
    // none. Repeated points have a length of 0 and no angle to measure.
    if (lengths > 0.0 && lengths * kSideCornerCosine > ax * bx + ay * by) {
      wireframe.push_back(map(here));
      wireframe.push_back(map(here) + offset);
    }
  }
}

// The drawing is repeated even when the shape is kept, because the squares are placed by
// projecting the points through the current view.
void DialogPreviewCache::AppendTo(viewport::ViewOverlay& overlay, const DialogPreview& preview,
                                  const model::Model& model, const model::Selection& selection,
                                  const viewport::View& view, cgmath::Point2<float> centre,
                                  TextOutlineCache& outlines) {
  Key key = MakeKey(preview, model, selection, view, centre);
  if (!key_ || !SameKey(*key_, key)) {
    AddDialogPreview(shape_, preview, model, selection, view, centre, outlines);
    ++builds_;
    key_ = std::move(key);
  }
  DrawPreviewShape(overlay, shape_, view);
}

// With the key gone, the next AppendTo has to build the shape again.
void DialogPreviewCache::Reset() {
  key_.reset();
  shape_ = {};
}

DialogPreviewCache::Key DialogPreviewCache::MakeKey(const DialogPreview& preview, const model::Model& model,
                                                    const model::Selection& selection, const viewport::View& view,
                                                    cgmath::Point2<float> centre) {
  Key key{preview,
          model.GetId(),
          model.GetRevision(),
          selection.Revision(),
          selection.Context(),
          {view.ShowsHiddenGeometry(), view.ShowsHiddenObjects(), view.ShowsGuides(), view.ShowsAxes(),
           view.ShowsSectionPlanes(), view.ShowsSectionCuts(), view.ShowsSectionFill()}};
  // Text stands where the view's ray meets the ground, or turns with camera-facing instances.
  if (std::holds_alternative<Text3dDialogPreview>(preview)) {
    // Filled for text only, so that moving the camera does not rebuild division points or the
    // component box, which do not depend on it.
    key.camera = view.Camera();
    key.activePath = view.ActivePath();
    key.viewSize = view.Size();
    key.centre = centre;
  }
  return key;
}

// The cameras are dereferenced only after both are known to be present; if both are absent they
// count as equal.
bool DialogPreviewCache::SameKey(const Key& a, const Key& b) {
  const bool sameCamera =
      a.camera.has_value() == b.camera.has_value() && (!a.camera || SameCamera(*a.camera, *b.camera));
  return SamePreview(a.preview, b.preview) && a.modelId == b.modelId && a.modelRevision == b.modelRevision &&
         a.selectionRevision == b.selectionRevision && a.selectionContext == b.selectionContext &&
         a.displayFlags == b.displayFlags && sameCamera && a.activePath == b.activePath && a.viewSize == b.viewSize &&
         a.centre == b.centre;
}

void AppendDialogPreview(drawing::FrameSnapshot& frame, std::optional<DialogPreview>& preview, std::uint64_t modelId,
                         const model::Model& model, const model::Selection& selection, const viewport::View& view,
                         cgmath::Point2<float> centre, DialogPreviewCache& cache, TextOutlineCache& outlines) {
  if (!preview) return;
  // The preview is cleared through the caller's reference, so it does not come back if the first
  // model becomes current again.
  if (model.GetId() != modelId) {
    preview.reset();
    cache.Reset();
    return;
  }
  viewport::ViewOverlay overlay;
  cache.AppendTo(overlay, *preview, model, selection, view, centre, outlines);
  frame.view_items.insert(frame.view_items.end(), overlay.Items().begin(), overlay.Items().end());
}

}  // namespace application::detail

namespace application {

void DocumentSession::Data::AppendDialogPreview(drawing::FrameSnapshot& frame) {
  if (!dialogPreview) {
    // Frees the shape once no preview is set, and makes the next preview start from a fresh build.
    dialogPreviewShape.Reset();
    return;
  }
  // Without a document nothing is drawn, but the preview itself is kept.
  if (!documentState) return;
  // The view is laid out in the viewport rectangle: its centre is the view's.
  const cgmath::Point2<float> centre{static_cast<float>(view.Size().width) * 0.5f,
                                     static_cast<float>(view.Size().height) * 0.5f};
  detail::AppendDialogPreview(frame, dialogPreview, dialogPreviewModelId, documentState->document.Model(),
                              documentState->editContext.selection, view, centre, dialogPreviewShape, textOutlines);
}

}  // namespace application
