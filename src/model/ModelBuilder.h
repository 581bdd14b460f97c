// The model builder: assembles a whole model from nothing, outside any model operation, for
// loaders, importers, new documents and scripts, and hands it over validated.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Color.h"
#include "model/ContextReads.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/FaceMends.h"
#include "model/ImageTexture.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "model/Scene.h"
#include "model/TextStyle.h"
#include "model/UnitSettings.h"
#include "model/Units.h"
#include "model/UvTransform.h"

namespace model {

/// Expected sizes of one drawing context. Counts only reserve capacity (0 reserves nothing,
/// a reservation never shrinks a list); lists still grow past them.
struct ContextReservation {
  std::uint64_t vertices = 0;
  std::uint64_t edges = 0;
  std::uint64_t curves = 0;  // plain and arc curves
  std::uint64_t edge_uses = 0;
  std::uint64_t loops = 0;
  std::uint64_t faces = 0;
  std::uint64_t instances = 0;
  std::uint64_t groups = 0;
};

/// Whether an entity or a layer is shown.
enum class Visibility { Visible, Hidden };
/// Whether a section plane cuts its context.
enum class SectionActivity { Inactive, Active };
/// Which way an edge use runs along its edge.
enum class UseDirection { Forward, Reversed };

// For loaders that read these as stored flags.
constexpr Visibility HiddenIf(bool hidden) {
  return hidden ? Visibility::Hidden : Visibility::Visible;
}
constexpr SectionActivity ActiveIf(bool active) {
  return active ? SectionActivity::Active : SectionActivity::Inactive;
}
constexpr UseDirection ReversedIf(bool reversed) {
  return reversed ? UseDirection::Reversed : UseDirection::Forward;
}

struct EdgeFlags {
  bool soft = false;
  bool smooth = false;
  bool hidden = false;
};

/// One edge of `ModelBuilder::AddEdges`: the ids of vertices and of a material of the same
/// builder.
struct EdgeInput {
  EntityId start;
  EntityId end;
  std::optional<EntityId> material;
  EdgeFlags flags;
};

/// One edge use of `ModelBuilder::AddLoops`: the id of an edge of the same builder.
struct EdgeUseInput {
  EntityId edge;
  UseDirection direction = UseDirection::Forward;
};

/// One face of `ModelBuilder::AddFaces`, besides its loops: the id of a material of the same
/// builder.
struct FaceInput {
  std::optional<EntityId> material;
  Visibility visibility = Visibility::Visible;
  std::optional<UvTransform> texture_placement;
};

/// Entity ids are given in call order, one sequence for every kind, starting at 0. Every
/// reference is a handle an earlier call of the same builder returned.
///
/// Two kinds of problem: a setting or argument wrong in itself is refused at once (the call
/// returns the error and changes nothing); a handle or context of another model is recorded
/// (the first one only), building goes on, and Finish or NormalizeFaces report it.
///
/// Not copyable. After a successful Finish only destruction is allowed; any other call stops
/// the process.
class ModelBuilder {
 public:
  /// Ids the builder reserves room for when the caller does not say what its input can hold.
  static constexpr std::uint64_t kDefaultReservationCapacity = std::uint64_t{1} << 20;

  /// A fresh model state with the default settings and `lengthUnit`. The counts reserve the
  /// entity table's pages and record storage (its memory backed now, so that filling it
  /// takes no page faults) and the definition, material and root-context lists.
  ///
  /// `inputCapacity` is the most entities the caller's input can describe (a file reader:
  /// its byte size over the smallest encoded entity). All reservations of this builder,
  /// including those of later AddDefinition calls, together reserve at most that many ids,
  /// so counts read from a damaged or forged file cannot exhaust memory.
  ModelBuilder(LengthUnit lengthUnit, std::uint64_t definitionCount, std::uint64_t materialCount,
               std::uint64_t otherEntityCount, const ContextReservation& root,
               std::uint64_t inputCapacity = kDefaultReservationCapacity);
  /// Without a successful Finish, destroys everything built; its handles stop resolving.
  ~ModelBuilder();
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;

  // --- Building and finishing --------------------------------------------------------------
  /// Drawing context 0.
  [[nodiscard]] Entities RootContext() const;
  /// The recorded error if any; otherwise normalises the holes of every face and returns how
  /// many faces changed.
  [[nodiscard]] std::expected<std::uint64_t, ModelError> NormalizeFaces();
  /// The recorded error, or the first problem of the model's structure (everything Finish
  /// validates but whether faces lie in one plane) other than the hole faults a commit mends,
  /// which are mended first as a commit mends them (the faces deleted count as covered);
  /// otherwise mends every face whose corners lie off one plane by at most 1e-7, snapping
  /// stray vertices onto the plane or splitting the face, then deletes each face that another
  /// face in its plane, on the same side of an edge they share, covers whole; returns what was
  /// mended. A face farther out, or an overlap where neither face covers the other, is refused
  /// and nothing changes.
  [[nodiscard]] std::expected<FaceMends, ModelError> MendFaces();
  /// The recorded error, or the validator's first problem (the builder then keeps its state
  /// and may be finished again); otherwise the model, and the builder holds nothing more.
  [[nodiscard]] std::expected<Model, ModelError> Finish();

  // --- Model-wide settings (refused at once, code 4) ---------------------------------------
  [[nodiscard]] std::expected<void, ModelError> SetUnitSettings(const UnitSettings& settings);
  [[nodiscard]] std::expected<void, ModelError> SetSceneTransition(
      const SceneTransition& transition);
  /// Replaces the scene list as a whole; one invalid scene refuses the list.
  [[nodiscard]] std::expected<void, ModelError> SetScenes(std::vector<Scene> scenes);
  [[nodiscard]] std::expected<void, ModelError> SetModelPluginData(std::string pluginId,
                                                                   std::string data);

  // --- Plugin data of faces, edges, containers, definitions and materials ------------------
  // An empty plugin id or a kind that holds no plugin data is refused; a foreign entity is
  // recorded and the call succeeds without writing. The entry replaces an earlier one.
  [[nodiscard]] std::expected<void, ModelError> SetPluginData(const Entity& entity,
                                                              std::string pluginId,
                                                              std::string data);
  [[nodiscard]] std::expected<void, ModelError> SetDefinitionPluginData(
      const ComponentDefinition& definition, std::string pluginId, std::string data);
  [[nodiscard]] std::expected<void, ModelError> SetMaterialPluginData(const Material& material,
                                                                      std::string pluginId,
                                                                      std::string data);

  // --- Materials, layers and definitions ----------------------------------------------------
  /// A colour component outside 0 to 1 (or not finite) is recorded: Finish refuses the model,
  /// since no project file could hold it.
  Material AddMaterial(std::string name, const Color& color, std::optional<ImageTexture> texture);
  Layer AddLayer(std::string name, const Color& color, Visibility visibility);
  /// Code 0 when the element or the layer is foreign (also recorded); code 4 when the
  /// element's kind carries no layer.
  [[nodiscard]] std::expected<void, ModelError> SetLayer(const DrawingElement& element,
                                                         const Layer& layer);
  /// A new drawing context and its definition; fill it through `Entities()` of the result.
  ComponentDefinition AddDefinition(std::string name, const ContextReservation& reservation);
  void SetFacingCamera(const ComponentDefinition& definition, bool facingCamera);

  // --- Contents of a drawing context ---------------------------------------------------------
  // The record is always made; a context of another model, or one beyond the state's
  // contexts, is recorded and the entity is listed nowhere. Nothing geometric is tested
  // here: Finish validates the whole model once.
  Vertex AddVertex(const Entities& context, const cgmath::Point3<double>& position);
  /// A zero direction makes a guide point.
  Guide AddGuide(const Entities& context, const cgmath::Point3<double>& position,
                 const cgmath::Vector3<double>& direction, Visibility visibility);
  Text AddText(const Entities& context, std::string text, const cgmath::Point3<double>& point,
               const cgmath::Vector3<double>& leader,
               std::optional<cgmath::Point2<double>> screenPosition, Visibility visibility,
               TextStyle style);
  /// The offset is stored without its component along end − start.
  LinearDimension AddLinearDimension(const Entities& context, const cgmath::Point3<double>& start,
                                     const cgmath::Point3<double>& end,
                                     const cgmath::Vector3<double>& offset, std::string text,
                                     Visibility visibility);
  SectionPlane AddSectionPlane(const Entities& context, const cgmath::Plane3<double>& plane,
                               std::string name, std::string symbol, SectionActivity activity,
                               Visibility visibility);
  Edge AddEdge(const Entities& context, const Vertex& start, const Vertex& end,
               const std::optional<Material>& material, EdgeFlags flags);
  EdgeUse AddEdgeUse(const Entities& context, const Edge& edge, UseDirection direction);
  /// Sets the loop of each of its edge uses.
  Loop AddLoop(const Entities& context, std::span<const EdgeUse> edgeUses);
  /// Outer loop first. Sets the face of each loop and of the loops' edge uses.
  Face AddFace(const Entities& context, std::span<const Loop> loops,
               const std::optional<Material>& material, Visibility visibility,
               const std::optional<UvTransform>& texturePlacement);
  ComponentInstance AddComponentInstance(const Entities& context, std::string name,
                                         const ComponentDefinition& definition,
                                         const cgmath::Affine3<double>& transformation,
                                         const std::optional<Material>& material, Visibility visibility);
  Group AddGroup(const Entities& context, std::string name, const ComponentDefinition& definition,
                 const cgmath::Affine3<double>& transformation,
                 const std::optional<Material>& material, Visibility visibility);
  /// Each edge moves to the new curve (an earlier curve keeps its own edge list).
  Curve AddCurve(const Entities& context, std::span<const Edge> edges);
  /// Angles in radians; `xAxis` is the direction of angle 0.
  ArcCurve AddArcCurve(const Entities& context, std::span<const Edge> edges,
                       const cgmath::Point3<double>& center, double radius,
                       const cgmath::Vector3<double>& normal, const cgmath::Vector3<double>& xAxis,
                       double startAngle, double endAngle, bool fullCircle);

  // --- Batches by id ---------------------------------------------------------------------------
  // The records, ids and lists the single calls above make, in the same order, for callers
  // that add many (loaders): no handle per entity. Ids passed in must be ones this builder
  // gave; one beyond them is recorded as a foreign handle is, and one of the wrong kind is
  // left to Finish, whose validation refuses it. The ids of a batch of vertices, edges or
  // faces follow each other from the one returned.
  EntityId AddVertices(const Entities& context, std::span<const cgmath::Point3<double>> positions);
  EntityId AddEdges(const Entities& context, std::span<const EdgeInput> edges);
  /// For each loop in turn, its edge uses and then the loop, as AddEdgeUse and AddLoop make
  /// them; the loops' ids, in order.
  std::vector<EntityId> AddLoops(const Entities& context,
                                 const ConcatenatedLists<EdgeUseInput>& loops);
  /// Face i has the loops `loops.List(i)`, outer loop first (one list per face, checked).
  EntityId AddFaces(const Entities& context, std::span<const FaceInput> faces,
                    const ConcatenatedLists<EntityId>& loops);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace model
