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
  // Each kind has its own ascending list, which holds exactly the elements of that kind the
  // whole listing has, in the same order.
  const auto append = [&elements](const auto& handles) { elements.insert(elements.end(), handles.begin(), handles.end()); };
  if (only) {
    switch (*only) {
      case model::EntityKind::Edge: append(context.Edges()); break;
      case model::EntityKind::Face: append(context.Faces()); break;
      case model::EntityKind::ComponentInstance: append(context.Instances()); break;
      case model::EntityKind::Group: append(context.Groups()); break;
      case model::EntityKind::Guide: append(context.Guides()); break;
      case model::EntityKind::Text: append(context.Texts()); break;
      case model::EntityKind::LinearDimension: append(context.Dimensions()); break;
      case model::EntityKind::SectionPlane: append(context.SectionPlanes()); break;
      default: break;
    }
    return call.MakeEntityKeys(elements);
  }
  append(context.Elements());
  append(context.Guides());
  append(context.Texts());
  append(context.Dimensions());
  append(context.SectionPlanes());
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
