// Drawing context natives: the root and active contexts, listing a context and drawing edges.
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/PolylineEdges.h"

namespace scripting::natives {
namespace {

/// Before the edit: the script code a reader could run is ruled out, but the operation and
/// the context are checked again so that a stale one is never edited.
void RecheckBeforeEdit(Call& call, const model::Entities& context) {
  call.RequireOperation();
  if (!context.IsValid()) throw MakeReferenceError("Drawing context has expired");
}

}  // namespace

JSValue RootContext(Call& call) { return call.MakeContextKey(call.ModelOf().RootContext()); }

JSValue ActiveContext(Call& call) {
  const model::InstancePath& path = call.Document().task.context.path;
  if (path.Steps().empty()) return call.MakeContextKey(call.ModelOf().RootContext());
  // A path whose steps no longer resolve names no context; its empty handle must not become
  // a key, which would alias the root's.
  const model::Entities context = path.Context();
  if (!context.IsValid()) throw MakeReferenceError("Drawing context has expired");
  return call.MakeContextKey(context);
}

JSValue ContextElements(Call& call) {
  const model::Entities context = call.ArgContext(0);
  // A kind name as argument 1 lists only elements of that kind (the prelude's ofType), so a
  // large context makes no key for the others.
  std::optional<model::EntityKind> only;
  if (JS_IsString(call.Arg(1))) {
    const std::string name = call.ArgString(1);
    const std::span<const char* const> names = KindNames();
    const auto found = std::find_if(names.begin(), names.end(), [&](const char* kind) { return name == kind; });
    if (found == names.end()) return call.MakeEntityKeys({});
    only = static_cast<model::EntityKind>(found - names.begin());
  }
  std::vector<model::Entity> elements;
  const auto keep = [&](const model::Entity& element) {
    if (!only || element.Kind() == *only) elements.push_back(element);
  };
  for (const model::DrawingElement& element : context.Elements()) keep(element);
  for (const model::Guide& guide : context.Guides()) keep(guide);
  for (const model::Text& text : context.Texts()) keep(text);
  for (const model::LinearDimension& dimension : context.Dimensions()) keep(dimension);
  for (const model::SectionPlane& plane : context.SectionPlanes()) keep(plane);
  return call.MakeEntityKeys(elements);
}

JSValue ContextVertices(Call& call) {
  const std::vector<model::Vertex> vertices = call.ArgContext(0).Vertices();
  const std::vector<model::Entity> entities(vertices.begin(), vertices.end());
  return call.MakeEntityKeys(entities);
}

JSValue AddEdges(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const std::vector<cgmath::Point3<double>> points = call.ArgPoints(1);
    if (points.size() < 2) throw MakeRangeError("addEdges requires at least two points");
    RecheckBeforeEdit(call, context);
    model::ModelOperation& operation = *call.State().lease->operation;
    for (std::size_t i = 1; i < points.size(); ++i) {
      call.CheckStop();
      auto added = context.AddEdge(operation, points[i - 1], points[i], std::nullopt, model::FaceFill{});
      if (!added) throw MakeModelError(added.error().message);
    }
    const std::vector<model::Edge> edges = EdgesOnPolyline(context, points);
    return call.MakeAdoptedEdgeKeys(edges);
  });
}

}  // namespace scripting::natives
