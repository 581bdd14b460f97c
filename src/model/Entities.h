// The handle of one drawing context: the model's root context (index 0) or the context of
// one component definition. It holds its model weakly and reads the context's lists.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/EdgeInsertion.h"
#include "model/Entity.h"
#include "model/MeshInput.h"
#include "model/ModelError.h"
#include "model/TextStyle.h"
#include "model/TransformOptions.h"

namespace model {

namespace detail {
class ModelState;
}  // namespace detail

struct FaceOccurrence;
class EntitySnapshot;

/// Which edges IntersectFaces returns: those it drew, or every edge along the crossings.
enum class IntersectionEdges : std::uint8_t { New, All };

/// Whether a paste keeps its vertices apart from the context's own vertices where they land,
/// or joins each to a vertex of the context within the distance tolerance.
enum class PastedVertices : std::uint8_t { Apart, JoinLanded };

class Entities {
 public:
  /// The empty handle (no model, index 0) stands for no context.
  Entities() = default;
  Entities(std::weak_ptr<detail::ModelState> state, std::uint64_t context)
      : state_(std::move(state)), context_(context) {}

  std::uint64_t Context() const { return context_; }
  const std::weak_ptr<detail::ModelState>& State() const { return state_; }

  /// The model exists, the index is in range and the context is live.
  bool IsValid() const;
  /// The element belongs directly to this context (false for anything that does not resolve
  /// and for component definitions).
  bool Contains(const DrawingElement& element) const;

  // Lists in ascending id order, skipping ids that no longer resolve; empty when the model
  // is gone or the index is out of range.
  /// Edges, faces, instances and groups; empty also for a retired context.
  std::vector<DrawingElement> Elements() const;
  std::vector<Vertex> Vertices() const;
  std::vector<Guide> Guides() const;
  std::vector<Text> Texts() const;
  std::vector<LinearDimension> Dimensions() const;
  std::vector<SectionPlane> SectionPlanes() const;
  std::vector<Edge> Edges() const;
  /// The context's edges whose bounding boxes overlap `box` (touching counts), from the
  /// spatial grid, in ascending id order like Edges().
  std::vector<Edge> EdgesInBox(const cgmath::BBox3<double>& box) const;
  std::vector<Loop> Loops() const;
  std::vector<Face> Faces() const;
  std::vector<ComponentInstance> Instances() const;
  std::vector<Group> Groups() const;

  /// The lowest-id section plane whose active flag is set.
  std::optional<SectionPlane> ActiveSectionPlane() const;
  /// The context's bounds as the last derived-bounds update left them; computes nothing.
  /// Empty when the model is gone, the index is out of range, the context is retired or the
  /// kept box is empty.
  std::optional<cgmath::BBox3<double>> Bounds() const;
  /// Instances and groups together, ascending by id.
  ElementIterator Containers() const;

  // --- Edge insertion and faces (AddEdge.cpp, MakeFaces.cpp) --------------------------------
  /// Where an insertion met existing geometry; each insertion appends to `vertices`.
  struct CrossingLog {
    std::vector<Vertex> vertices;
    bool startsNew = false;  // the first piece of the segment needed a new edge
    bool endsNew = false;    // the last piece of the segment needed a new edge
  };

  /// Inserts one straight edge from `start` to `end` under `operation`: crossed edges and
  /// faces are split, coincident vertices and edges reused, closed planar loops filled as
  /// `fill` allows, and curves broken where the segment crosses them.
  [[nodiscard]] std::expected<EdgeInsertionResult, ModelError> AddEdge(ModelOperation& operation,
                                                         const cgmath::Point3<double>& start,
                                                         const cgmath::Point3<double>& end,
                                                         std::optional<Material> material,
                                                         const FaceFill& fill);
  /// The new faces `edge` can bound (none of them already in the model), made by inserting it again.
  [[nodiscard]] std::expected<std::vector<Face>, ModelError> FindFaces(ModelOperation& operation,
                                                         const Edge& edge);
  /// Every new face the given edges alone can bound (none already in the model), each once, in
  /// the order found.
  [[nodiscard]] std::expected<std::vector<Face>, ModelError> MakeFaces(ModelOperation& operation,
                                                         std::span<const Edge> edges);

  // --- Intersecting faces (IntersectFaces.cpp) -------------------------------------------------
  /// Draws edges wherever a face of `faces` crosses a face of `others` (or, when both spans are
  /// the same, wherever faces of the set cross each other), seen through each occurrence's
  /// transformation into this context. The edges split the faces they cross and fill the loops
  /// they close; overlapping coplanar faces get each other's outline inside them, after loose
  /// coplanar pieces of this context are welded. Returns the edges along the intersections,
  /// ascending by id: only the new ones, or with `IntersectionEdges::All` the existing ones
  /// along them as well. Refused before any change: code 4 for an operation that is not this
  /// model's open one, code 0 for an invalid context or face, code 2 for a face with an
  /// unusable transformation. A failed insertion leaves the model as it was.
  [[nodiscard]] std::expected<std::vector<Edge>, ModelError> IntersectFaces(
      ModelOperation& operation, std::span<const FaceOccurrence> faces, std::span<const FaceOccurrence> others,
      IntersectionEdges returned = IntersectionEdges::New);


  // --- Transforming and copying (TransformEntities.cpp, CopyEntities.cpp) --------------------
  /// Moves vertices, edges, faces, containers, guides and annotations of this context by
  /// `transformation`, splitting faces it warps, carrying textures of wholly moved faces,
  /// turning wholly moved faces under a mirror and letting attached annotations follow.
  /// All or nothing.
  [[nodiscard]] std::expected<void, ModelError> TransformEntities(
      ModelOperation& operation, std::span<const DrawingElement> elements,
      const cgmath::Affine3<double>& transformation);
  /// The worker behind transforming, copying and pasting.
  [[nodiscard]] std::expected<void, ModelError> ApplyTransform(
      ModelOperation& operation, std::span<const DrawingElement> elements,
      const cgmath::Affine3<double>& transformation, AttachedAnnotations attached);
  /// One set of copies of the elements (faces with their boundaries) per transformation,
  /// merged with the context; the copies of each set in turn, given elements first.
  [[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> CopyWithTransform(
      ModelOperation& operation, std::span<const DrawingElement> elements,
      std::span<const cgmath::Affine3<double>> transformations);
  [[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> CopyEntities(
      ModelOperation& operation, std::span<const DrawingElement> elements,
      const cgmath::Affine3<double>& transformation);

  // --- Moving vertices and merging edges (MoveVertices.cpp, CollinearMerge.cpp) -------------
  /// Each vertex by its own offset; faces the move bends are split into planar faces.
  [[nodiscard]] std::expected<void, ModelError> MoveVertices(
      ModelOperation& operation, std::span<const Vertex> vertices,
      std::span<const cgmath::Vector3<double>> offsets);
  /// Removes the given vertices (all of the context's when none is given) where two
  /// collinear edges alike in every property meet; the number removed.
  [[nodiscard]] std::expected<std::uint64_t, ModelError> MergeCollinearEdges(
      ModelOperation& operation, std::span<const Vertex> vertices);

  // --- Erasure (Erasure.cpp) -----------------------------------------------------------------
  /// One entity of any erasable kind; an edge goes through EraseEdges.
  [[nodiscard]] std::expected<void, ModelError> Erase(ModelOperation& operation,
                                                      const Entity& entity);
  /// The edges with their whole curves; faces heal, collinear edges left at the freed
  /// vertices merge and vertices left without edges go. All or nothing.
  [[nodiscard]] std::expected<void, ModelError> EraseEdges(ModelOperation& operation,
                                                           std::span<const Edge> edges);
  /// Faces, containers, guides and annotations directly, edges through EraseEdges.
  [[nodiscard]] std::expected<void, ModelError> EraseElements(
      ModelOperation& operation, std::span<const DrawingElement> elements);

  // --- Containers (ContainerCreation.cpp) ----------------------------------------------------
  /// The elements move into a new group's definition; edges and vertices that staying
  /// geometry still needs are copied, and curves the selection cuts are split.
  [[nodiscard]] std::expected<Group, ModelError> MakeGroup(
      ModelOperation& operation, std::span<const DrawingElement> elements);
  /// As MakeGroup, with a component instance of a definition named `name`.
  [[nodiscard]] std::expected<ComponentInstance, ModelError> AddComponent(
      ModelOperation& operation, std::span<const DrawingElement> elements, std::string name);
  /// The worker of both; `kind` is ComponentInstance or Group.
  [[nodiscard]] std::expected<DrawingElement, ModelError> MakeContainer(
      ModelOperation& operation, std::span<const DrawingElement> elements, EntityKind kind,
      std::string name);
  /// An empty group with an empty definition.
  [[nodiscard]] std::expected<Group, ModelError> AddGroup(ModelOperation& operation);
  /// An instance of `definition` placed by `transformation`.
  [[nodiscard]] std::expected<ComponentInstance, ModelError> AddInstance(
      ModelOperation& operation, const ComponentDefinition& definition,
      const cgmath::Affine3<double>& transformation);

  // --- Clipboard and explode (Paste.cpp, Explode.cpp) ----------------------------------------
  /// Writes the snapshot into this context, in its own or another model, placed by
  /// `transform`: new entities for what it reaches, component instances keeping a live
  /// definition where there is one, materials and layers matched or copied. Returns the
  /// selected elements first, then the other pasted elements of the captured context. Code 4
  /// "Paste requires the active destination operation", code 2 "Paste requires a finite
  /// invertible transform"; cycles, transform and validator refusals pass on. All or nothing.
  /// With `JoinLanded`, a pasted vertex that lands on a vertex of this context is merged into
  /// it (MergeVertices); where that merge is refused the two stay apart. Elements the joins
  /// erased (an edge repeating one of the context's) are left out of the result.
  [[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> PasteEntities(
      ModelOperation& operation, const EntitySnapshot& snapshot, const cgmath::Affine3<double>& transform,
      PastedVertices vertices = PastedVertices::Apart);
  /// Replaces groups and instances of this context by copies of their contents under their
  /// transformation, handing on their paint, hidden flag and layer; definitions stay.
  [[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> Explode(
      ModelOperation& operation, std::span<const DrawingElement> containers);

  // --- Edge edits, curves, meshes and annotations (EdgeExtrusion.cpp, DivideWeld.cpp) ------
  /// Sweeps the edges along `vector`: moved copies, side edges at their vertices and the
  /// four-sided faces between; returns every face new in this context. All or nothing.
  [[nodiscard]] std::expected<std::vector<Face>, ModelError> ExtrudeEdges(
      ModelOperation& operation, std::span<const Edge> edges, cgmath::Vector3<double> vector);
  /// Cuts `edge` into `segments` equal edges; returns them from its start. All or nothing.
  [[nodiscard]] std::expected<std::vector<Edge>, ModelError> DivideEdge(ModelOperation& operation,
                                                                        const Edge& edge,
                                                                        int segments);
  /// Joins edges forming one chain without branches into one new curve in chain order; the
  /// curves they leave keep their unbroken runs.
  [[nodiscard]] std::expected<Curve, ModelError> WeldEdges(ModelOperation& operation,
                                                           std::span<const Edge> edges);
  /// Draws the polyline through `points` as curves (CurveInsertion.cpp); a closed stroke on
  /// one circle becomes a full-circle arc when `detectCircle` is set. All or nothing.
  [[nodiscard]] std::expected<EdgeInsertionResult, ModelError> AddCurve(
      ModelOperation& operation, std::span<const cgmath::Point3<double>> points,
      bool detectCircle, const FaceFill& faceFill);
  /// Joins `merged` into `kept` (MergeVertices.cpp), which stays where it is: edges rewired or
  /// joined, faces kept under their ids; refused whole when a face would pinch, bend,
  /// degenerate, cross itself, get bad holes or coincide with another.
  [[nodiscard]] std::expected<void, ModelError> MergeVertices(ModelOperation& operation,
                                                              const Vertex& kept,
                                                              const Vertex& merged);
  /// Adds the polygons as new faces over new vertices and edges shared between them
  /// (AddMesh.cpp); a polygon that is not planar becomes a fan of triangles with soft, smooth
  /// diagonals. Every refusal comes before anything is written.
  [[nodiscard]] std::expected<std::vector<Face>, ModelError> AddMesh(
      ModelOperation& operation, std::span<const cgmath::Point3<double>> points,
      std::span<const MeshPolygon> polygons, const MeshOptions& options);
  /// Annotations (AnnotationCreation.cpp). Every refusal, also of a context that is no longer
  /// valid, is code 4 with the member's own message; nothing is written then.
  /// A section plane, never active, its normal scaled to unit length.
  [[nodiscard]] std::expected<SectionPlane, ModelError> AddSectionPlane(
      ModelOperation& operation, const cgmath::Point3<double>& point,
      const cgmath::Vector3<double>& normal, std::string name, std::string symbol);
  /// A guide line, or a guide point for a zero direction (kept unnormalised).
  [[nodiscard]] std::expected<Guide, ModelError> AddGuide(ModelOperation& operation,
                                                          const cgmath::Point3<double>& position,
                                                          const cgmath::Vector3<double>& direction);
  [[nodiscard]] std::expected<Text, ModelError> AddText(ModelOperation& operation, std::string text,
                                                        const cgmath::Point3<double>& point,
                                                        const cgmath::Vector3<double>& leader,
                                                        const TextStyle& style);
  [[nodiscard]] std::expected<Text, ModelError> AddScreenText(
      ModelOperation& operation, std::string text, const cgmath::Point2<double>& screenPosition,
      const TextStyle& style);
  /// The offset is stored without its component along end − start.
  [[nodiscard]] std::expected<LinearDimension, ModelError> AddLinearDimension(
      ModelOperation& operation, const cgmath::Point3<double>& start,
      const cgmath::Point3<double>& end, const cgmath::Vector3<double>& offset, std::string text);

 private:
  [[nodiscard]] std::expected<EdgeInsertionResult, ModelError> InsertEdgeKeepingCurves(
      ModelOperation& operation, const cgmath::Point3<double>& start,
      const cgmath::Point3<double>& end, std::optional<Material> material, const FaceFill& fill,
      CrossingLog& log);

  [[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> CopyWithAnnotations(
      ModelOperation& operation, std::span<const DrawingElement> elements,
      std::span<const cgmath::Affine3<double>> transformations);

  std::weak_ptr<detail::ModelState> state_;
  std::uint64_t context_ = 0;
};

}  // namespace model
