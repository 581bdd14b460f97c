// Curve expansion, smooth surfaces, connected geometry, materials and adjacency of drawing
// elements.
#include "model/SelectQueries.h"

#include <unordered_set>

namespace model {
namespace {

using IdSet = std::unordered_set<EntityId>;

bool IsLive(const DrawingElement& element, EntityKind kind) {
  return element.IsValid() && element.Kind() == kind;
}

// Neither conversion checks the kind; callers establish it first, mostly through IsLive.
Edge AsEdge(const DrawingElement& element) { return Edge(element.State(), element.Id()); }
Face AsFace(const DrawingElement& element) { return Face(element.State(), element.Id()); }

/// Calls `visit` with the edge of every edge use of every loop of `face`, outer loop first.
template <typename Visit>
void ForEachLoopEdge(const Face& face, Visit&& visit) {
  for (const Loop& loop : face.Loops()) {
    for (const EdgeUse& use : loop.EdgeUses()) visit(use.Edge());
  }
}

}  // namespace

std::vector<DrawingElement> ExpandToCurve(const DrawingElement& element) {
  if (IsLive(element, EntityKind::Edge)) {
    if (const std::optional<Curve> curve = AsEdge(element).Curve()) {
      std::vector<DrawingElement> result;
      for (const Edge& edge : curve->Edges()) result.push_back(edge);
      return result;
    }
  }
  // Edges without a curve, other kinds and invalid elements come back unchanged as the sole entry.
  return {element};
}

std::vector<DrawingElement> FaceWithBoundingEdges(const DrawingElement& element) {
  if (!IsLive(element, EntityKind::Face)) return {element};
  std::vector<DrawingElement> result{element};
  // The starting face is marked at once, so a neighbour leading back to it does not list it again.
  IdSet visitedFaces{element.Id()};
  IdSet visitedEdges;
  // Soft edges are gathered apart so that the result lists all faces before them.
  std::vector<DrawingElement> crossed;
  std::vector<Face> stack{AsFace(element)};
  while (!stack.empty()) {
    const Face face = stack.back();
    stack.pop_back();
    ForEachLoopEdge(face, [&](const Edge& edge) {
      // Soft edges alone carry the search onwards. For faces A, B and C joined by soft edges, with
      // a hard edge to D, the result is A, B, C and the two soft edges.
      if (!edge.IsSoft()) return;
      if (!visitedEdges.insert(edge.Id()).second) return;
      // A hidden soft edge is left out of the result but still leads to the faces beyond it.
      if (!edge.IsHidden() && edge.IsLayerVisible()) crossed.push_back(edge);
      for (const Face& next : edge.Faces()) {
        // Hidden faces are neither returned nor crossed. The starting face is not put to this
        // test.
        if (next.IsHidden() || !next.IsLayerVisible()) continue;
        if (!visitedFaces.insert(next.Id()).second) continue;
        result.push_back(next);
        stack.push_back(next);
      }
    });
  }
  result.insert(result.end(), crossed.begin(), crossed.end());
  return result;
}

std::vector<DrawingElement> ConnectedElements(const DrawingElement& element) {
  const bool isEdge = IsLive(element, EntityKind::Edge);
  if (!isEdge && !IsLive(element, EntityKind::Face)) return {element};

  std::vector<Edge> stack;
  IdSet visitedEdges;
  IdSet visitedFaces;
  std::vector<DrawingElement> edges;
  std::vector<DrawingElement> faces;
  const auto visitFace = [&](const Face& face) {
    if (!visitedFaces.insert(face.Id()).second) return;
    faces.push_back(face);
    // Edges of every loop are queued, so a hole whose vertices touch nothing of the outer loop is
    // still reached through its face.
    ForEachLoopEdge(face, [&](const Edge& edge) { stack.push_back(edge); });
  };

  if (isEdge) {
    stack.push_back(AsEdge(element));
  } else {
    visitFace(AsFace(element));
  }
  while (!stack.empty()) {
    const Edge edge = stack.back();
    stack.pop_back();
    // An edge can be queued several times before it is first taken off the stack, so this check is
    // what keeps it from being listed twice. The test before pushing further down just keeps the
    // stack shorter.
    if (!visitedEdges.insert(edge.Id()).second) continue;
    edges.push_back(edge);
    for (const Face& face : edge.Faces()) visitFace(face);
    for (const Vertex& vertex : {edge.Start(), edge.End()}) {
      for (const Edge& next : vertex.Edges()) {
        if (!visitedEdges.contains(next.Id())) stack.push_back(next);
      }
    }
  }
  // Edges come first and faces after them, even when the search began at a face.
  edges.insert(edges.end(), faces.begin(), faces.end());
  return edges;
}

std::vector<DrawingElement> ConnectedElementsOfAll(std::span<const DrawingElement> elements) {
  IdSet seen;
  std::vector<DrawingElement> result;
  for (const DrawingElement& element : elements) {
    // An element reached earlier had its whole connected set added then, so another walk would
    // find nothing new. Two edges of one box cost a single walk.
    if (seen.contains(element.Id())) continue;
    // Elements that are invalid or of other kinds are dropped here, whereas ConnectedElements
    // would hand them back.
    if (!IsLive(element, EntityKind::Edge) && !IsLive(element, EntityKind::Face)) continue;
    for (const DrawingElement& connected : ConnectedElements(element)) {
      if (seen.insert(connected.Id()).second) result.push_back(connected);
    }
  }
  return result;
}

std::optional<Material> ElementMaterial(const DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  switch (element.Kind()) {
    // Reads the element's own material; nothing is inherited from the containers around it.
    case EntityKind::Face: return AsFace(element).Material();
    case EntityKind::Edge: return AsEdge(element).Material();
    case EntityKind::Group: return Group(element.State(), element.Id()).Material();
    case EntityKind::ComponentInstance:
      return Container(element.State(), element.Id(), EntityKind::ComponentInstance).Material();
    // The remaining kinds are listed instead of using a default label, so a compiler with switch
    // warnings can point out a kind added later.
    case EntityKind::Vertex:
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
    case EntityKind::ComponentDefinition:
    case EntityKind::Material:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::Layer:
    case EntityKind::SectionPlane: break;
  }
  return std::nullopt;
}

std::vector<DrawingElement> ElementsWithSameMaterial(std::span<const DrawingElement> references,
                                                     std::span<const DrawingElement> candidates) {
  IdSet materials;
  for (const DrawingElement& reference : references) {
    if (const std::optional<Material> material = ElementMaterial(reference)) {
      materials.insert(material->Id());
    }
  }
  std::vector<DrawingElement> result;
  // References without any material match nothing, not even candidates that have none either.
  if (materials.empty()) return result;
  for (const DrawingElement& candidate : candidates) {
    const std::optional<Material> material = ElementMaterial(candidate);
    // Materials are compared by id. Candidates keep their order, and repeated ones stay repeated.
    if (material && materials.contains(material->Id())) result.push_back(candidate);
  }
  return result;
}

std::vector<DrawingElement> AdjacentElements(const DrawingElement& element) {
  // The element itself always comes first, and for kinds other than live faces and edges it is the
  // whole result.
  std::vector<DrawingElement> result{element};
  IdSet seen;
  if (IsLive(element, EntityKind::Face)) {
    ForEachLoopEdge(AsFace(element), [&](const Edge& edge) {
      // A face may use the same edge more than once; the set keeps it to one entry.
      if (seen.insert(edge.Id()).second) result.push_back(edge);
    });
  } else if (IsLive(element, EntityKind::Edge)) {
    for (const Face& face : AsEdge(element).Faces()) {
      if (seen.insert(face.Id()).second) result.push_back(face);
    }
  }
  return result;
}

}  // namespace model
