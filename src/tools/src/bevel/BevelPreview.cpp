// The Bevel tool's live planning and drawing: re-planning after every event, the search for
// the largest distance that still plans with the edges that limit it, and the overlay.
#include <cstdint>
#include <vector>

#include "fmt/format.h"
#include "model/Entities.h"
#include "model/Occurrences.h"
#include "tools/BevelTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

// Each step halves the interval, so 30 of them shrink it to about a billionth of its starting
// width.
constexpr int kBisections = 30;

// Order counts: the same edges in another order compare as different, which costs FindLimit a new
// search but gives no wrong limit.
template <typename T>
bool SameEntities(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

/// Equal apart from the distance.
bool SameShape(const BevelTool::Settings& a, const BevelTool::Settings& b) {
  if (a.profile != b.profile || a.segments != b.segments || a.angle != b.angle) return false;
  // With the flag off on both sides the stored second distances are ignored, as Settings::Options
  // leaves them out too.
  if (a.useSecondDistance && b.useSecondDistance) return a.secondDistance == b.secondDistance;
  return a.useSecondDistance == b.useSecondDistance;
}

}  // namespace

std::vector<std::vector<P3>> BevelTool::PreviewLoops() const {
  if (!plan_) return {};
  return model::BevelPreviewLoops(*plan_);
}

// Edges and faces come from the members but the settings from the argument, so FindLimit can try
// distances without touching settings_ or plan_.
std::expected<std::shared_ptr<const model::detail::BevelPlanData>, model::ModelError> BevelTool::PlanWith(
    const ToolContext& context, const Settings& settings) const {
  const model::Entities drawing = context.binding->editPath.get().Context();
  return model::PrepareBevel(drawing, edges_, settings.Options(), stamp_.Transform(), referenceFaces_);
}

// Starts from nothing, so each early return leaves no plan. It ends with a plan, with a plan at a
// reduced distance and limitNote_, or without one; message_ then gives the reason, or is empty
// when edges or a value are still lacking. Commit applies only when plan_ is set and message_ is
// empty.
void BevelTool::Replan(const ToolContext& context) {
  message_.clear();
  limitNote_.clear();
  limitEdges_.clear();
  plan_.reset();
  if (edges_.empty() || !context.binding) return;
  Settings planned = settings_;
  // Typed values go into the local copy; settings_ takes them over only when Commit succeeds.
  if (IsTyping()) {
    auto parsed = ParseTypedSettings();
    if (!parsed) {
      message_ = std::move(parsed.error());
      return;
    }
    planned = *parsed;
  } else if (!hasValue_) {
    return;
  }
  // In Adjust typed text has been checked by now, but nothing is planned. Commit therefore
  // switches to SetDistance before calling this for an amend.
  if (state_ != BevelState::SetDistance) return;
  auto prepared = PlanWith(context, planned);
  if (prepared) {
    plan_ = std::move(*prepared);
    plannedSettings_ = planned;
    return;
  }
  // The distance is blamed only if a smaller one plans; otherwise the planner's own message is
  // shown.
  const std::optional<Limit> limit = FindLimit(context, planned);
  if (!limit) {
    message_ = prepared.error().message;
    return;
  }
  limitEdges_ = limit->edges;
  const std::string maximum = entry_.FormatLength(limit->maxDistance);
  // A typed value over the limit is refused with a message, while a pointer distance is reduced to
  // the limit below.
  if (IsTyping()) {
    const std::string_view noun = settings_.profile == model::BevelProfile::Fillet ? "radius" : "distance";
    message_ = fmt::format("Too large: the edge in red allows a {} of at most {}.", noun, maximum);
    return;
  }
  settings_.distance = limit->maxDistance;
  planned.distance = limit->maxDistance;
  // The limit comes from trial distances and a margin, so the reduced distance is planned in its
  // own right and may still fail.
  auto clamped = PlanWith(context, planned);
  if (!clamped) {
    message_ = clamped.error().message;
    return;
  }
  limitNote_ = fmt::format("Limited to {} by the short edge in red.", maximum);
  plan_ = std::move(*clamped);
  plannedSettings_ = planned;
}

// Expects that `requested` has just failed to plan, since its distance serves as the failing upper
// bound. None means that no smaller distance tried would plan.
std::optional<BevelTool::Limit> BevelTool::FindLimit(const ToolContext& context, const Settings& requested) {
  const model::Model& model = context.binding->model.get();
  const std::uint64_t revision = model.GetRevision();
  const double d = requested.distance;
  if (limitCache_ && limitCache_->revision == revision && SameEntities(limitCache_->edges, edges_) &&
      SameEntities(limitCache_->faces, referenceFaces_) && SameShape(limitCache_->settings, requested)) {
    // With a cached limit of 5, a request for 8 gets that limit again. A request for 4 failed for
    // some other reason, so it gets none.
    if (limitCache_->limit) {
      if (d > limitCache_->limit->maxDistance) return limitCache_->limit;
      return std::nullopt;
    }
    // If nothing planned from the cached distance downward, a smaller request is taken to have no
    // limit either; a larger one is searched anew.
    if (limitCache_->settings.distance >= d) return std::nullopt;
  }
  Settings trial = requested;
  // `ids` keeps the entities named by the latest failure; a distance that plans leaves them alone.
  const auto plans = [&](double distance, std::vector<model::EntityId>* ids) {
    trial.distance = distance;
    auto planned = PlanWith(context, trial);
    if (!planned && ids) *ids = planned.error().entities;
    return planned.has_value();
  };
  std::optional<Limit> outcome;
  double upper = d;
  double lower = d;
  bool found = false;
  // Halves until a distance plans. If d is 8 and up to 3 is possible, 4 fails and 2 plans, leaving
  // lower at 2 and upper at 4. The search gives up below a millionth of d, after 19 tries.
  for (double t = d / 2; t >= d * 1e-6; t /= 2) {
    if (plans(t, nullptr)) {
      lower = t;
      found = true;
      break;
    }
    upper = t;
  }
  if (found) {
    std::vector<model::EntityId> ids;
    // Throughout, lower is a distance that planned and upper one that failed. The last failure,
    // close to the boundary, supplies the limiting edges.
    for (int i = 0; i < kBisections; ++i) {
      const double middle = (lower + upper) / 2;
      if (plans(middle, &ids)) {
        lower = middle;
      } else {
        upper = middle;
      }
    }
    // Empty when each midpoint planned or the failures named nothing; the requested distance is
    // known to fail, so it is asked once more.
    if (ids.empty()) (void)plans(d, &ids);
    Limit limit;
    // Keeps 0.1 percent clear of the boundary: 3 becomes 2.997.
    limit.maxDistance = lower * 0.999;
    for (const model::EntityId id : ids) {
      const std::optional<model::Entity> entity = model.FindEntity(id);
      if (entity && entity->IsValid() && entity->Kind() == model::EntityKind::Edge) {
        limit.edges.emplace_back(entity->State(), entity->Id());
      }
    }
    outcome = std::move(limit);
  }
  // Stored even without a limit, so that further pointer moves need not repeat the failed search.
  limitCache_ = Target{revision, edges_, referenceFaces_, requested, outcome};
  return outcome;
}

void BevelTool::DrawEdges(viewport::View& view, const std::vector<model::Edge>& edges,
                          const cgmath::Affine3<double>& transformation) {
  std::vector<P3> segments;
  for (const model::Edge& edge : edges) {
    if (!edge.IsValid()) continue;
    segments.push_back(transformation.ApplyPoint(edge.Start().Position()));
    segments.push_back(transformation.ApplyPoint(edge.End().Position()));
  }
  view.SetOverlayColor(0.15f, 0.40f, 0.90f, 1.0f);
  view.SetOverlayLineWidth(3.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  view.AddOverlayLines(segments);
}

void BevelTool::Draw(const ToolContext& context) {
  if (!EnsureValid(context)) return;
  viewport::View& view = context.view.get();
  const cgmath::Affine3<double> transformation = context.binding->editPath.get().Transformation();
  if (state_ == BevelState::ChooseEdge) {
    DrawEdges(view, hoverEdges_, transformation);
    return;
  }
  // Adjust draws nothing, as the applied bevel is already in the model.
  if (state_ != BevelState::SetDistance) return;
  view.SetOverlayColor(0.95f, 0.55f, 0.10f, 1.0f);
  view.SetOverlayLineWidth(2.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  for (const model::Face& face : referenceFaces_) {
    if (!face.IsValid()) continue;
    for (std::vector<P3> loop : model::FaceLoopPoints(face, transformation)) {
      if (loop.empty()) continue;
      // Repeats the first point to close the outline, which is why the loop is a copy and empty
      // ones are skipped.
      loop.push_back(loop.front());
      view.AddOverlayLineStrip(loop);
    }
  }
  if (!plan_) {
    DrawEdges(view, edges_, transformation);
  } else {
    const std::vector<std::vector<P3>> loops = PreviewLoops();
    std::vector<P3> triangles;
    for (const std::vector<P3>& loop : loops) {
      // A fan around the first point: five points give 0-1-2, 0-2-3 and 0-3-4, fewer than three
      // give nothing. Writing i + 1 < size() avoids the unsigned wrap of size() - 1 on an empty
      // loop.
      for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
        triangles.push_back(loop[0]);
        triangles.push_back(loop[i]);
        triangles.push_back(loop[i + 1]);
      }
    }
    view.SetOverlayColor(0.2f, 0.5f, 1.0f, 0.25f);
    view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Triangles, triangles);
    view.SetOverlayColor(0.1f, 0.35f, 1.0f, 1.0f);
    view.SetOverlayLineWidth(1.0f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    for (std::vector<P3> loop : loops) {
      if (loop.empty()) continue;
      loop.push_back(loop.front());
      view.AddOverlayLineStrip(loop);
    }
  }
  // Applies both to a reduced plan and to a refused typed value; added last and wider than the
  // other lines.
  if (!limitEdges_.empty()) {
    std::vector<P3> segments;
    for (const model::Edge& edge : limitEdges_) {
      if (!edge.IsValid()) continue;
      segments.push_back(transformation.ApplyPoint(edge.Start().Position()));
      segments.push_back(transformation.ApplyPoint(edge.End().Position()));
    }
    view.SetOverlayColor(0.9f, 0.1f, 0.1f, 1.0f);
    view.SetOverlayLineWidth(4.0f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    view.AddOverlayLines(segments);
  }
}

}  // namespace tools
