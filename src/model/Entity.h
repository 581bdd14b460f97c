// Entity handles: small values naming a model (weakly) and an entity id; every access
// resolves the id again, so handles survive undo and redo and stop resolving with their model.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Color.h"
#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/ImageTexture.h"
#include "model/ModelError.h"
#include "model/TextStyle.h"
#include "model/TexturePlacement.h"
#include "model/UvTransform.h"

namespace model {

namespace detail {
class ModelState;
}  // namespace detail

class DrawingElement;
class Edge;
class EdgeUse;
class Face;
class ModelOperation;
class ComponentDefinition;
class Curve;
class Layer;
class Loop;
class Material;
class Entities;
struct ExtrusionResult;

class Entity {
 public:
  Entity() = default;
  Entity(std::weak_ptr<detail::ModelState> state, EntityId id, EntityKind kind)
      : state_(std::move(state)), id_(id), kind_(kind) {}

  EntityId Id() const { return id_; }
  /// The kind fixed when the handle was made; the record is not read.
  EntityKind Kind() const { return kind_; }
  /// The id resolves to a record that is not deleted.
  bool IsValid() const;
  /// The record's deleted flag; false when nothing resolves (model gone, id out of range).
  bool IsDeleted() const;
  /// The handle as a drawing element when it resolves and its kind is one.
  std::optional<DrawingElement> AsDrawingElement() const;
  const std::weak_ptr<detail::ModelState>& State() const { return state_; }

  /// Sets (or with no data removes) one plugin's text on a group, component instance,
  /// component definition or material inside the open operation `op`.
  [[nodiscard]] std::expected<void, ModelError> SetPluginData(ModelOperation& op, std::string_view pluginId,
                                                std::optional<std::string> data) const;

  /// Same model state (control block) and same id; the kind is not compared.
  friend bool operator==(const Entity& a, const Entity& b);

 private:
  std::weak_ptr<detail::ModelState> state_;
  EntityId id_;
  EntityKind kind_ = EntityKind::Vertex;
};

/// Kinds 1, 6, 7, 8, 9, 11, 12, 13 and 15.
class DrawingElement : public Entity {
 public:
  DrawingElement() = default;
  DrawingElement(std::weak_ptr<detail::ModelState> state, EntityId id, EntityKind kind)
      : Entity(std::move(state), id, kind) {}

  /// Cached bounds in the element's own context's coordinates (a definition's: its
  /// context's bounds, an edge's: the box of its live ends, never stale); empty when not
  /// resolving or not cached.
  std::optional<cgmath::BBox3<double>> Bounds() const;

  // Visibility, layer and paint. Reads need a handle that resolves with its kind (checked);
  // kinds without the field read as not hidden and on the default layer.
  bool IsHidden() const;
  /// True on the default layer (no layer), else the layer's visible flag.
  bool IsLayerVisible() const;
  /// Not hidden and on a visible layer; containers above the element are not considered.
  bool IsVisible() const;
  std::optional<model::Layer> Layer() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  [[nodiscard]] std::expected<void, ModelError> SetHidden(ModelOperation& op, bool hidden) const;
  /// No layer puts the element on the default layer.
  [[nodiscard]] std::expected<void, ModelError> SetLayer(ModelOperation& op,
                                           const std::optional<model::Layer>& layer) const;
  /// Edges, faces and containers; no material removes the paint.
  [[nodiscard]] std::expected<void, ModelError> SetMaterial(ModelOperation& op,
                                              const std::optional<model::Material>& material) const;
  /// Faces and containers: paints with the first material of exactly that colour, making a
  /// "Paint" material when none has it; no colour removes the paint.
  [[nodiscard]] std::expected<void, ModelError> PaintColor(ModelOperation& op,
                                             const std::optional<model::Color>& color) const;
};

class Vertex : public Entity {
 public:
  Vertex() = default;
  Vertex(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Entity(std::move(state), id, EntityKind::Vertex) {}

  // Typed reads: the handle must resolve as a live vertex (checked; the process stops
  // otherwise). Callers test IsValid first.
  cgmath::Point3<double> Position() const;
  /// The edges at the vertex in its drawing context, in the context index's order; empty
  /// when no live context owns the vertex.
  std::vector<Edge> Edges() const;
  /// The drawing context that owns the vertex; the empty handle when no live context does.
  model::Entities Context() const;
};

class Edge : public DrawingElement {
 public:
  Edge() = default;
  Edge(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::Edge) {}

  // Typed reads of a live edge (checked).
  Vertex Start() const;
  Vertex End() const;
  /// The faces whose loops use the edge, each once in edge-use order; none when no live
  /// context owns the edge.
  std::vector<model::Face> Faces() const;
  bool IsSoft() const;
  bool IsSmooth() const;
  /// The stored material id as a handle; the material is not resolved.
  std::optional<model::Material> Material() const;
  /// Distance between the ends carried through `transform`.
  double Length(const cgmath::Affine3<double>& transform) const;
  /// The curve or arc curve the edge belongs to, when that still resolves.
  std::optional<model::Curve> Curve() const;
  std::optional<std::string> PluginData(std::string_view pluginId) const;
  std::map<std::string, std::string> AllPluginData() const;

  // Display flags, inside the open operation `op`.
  [[nodiscard]] std::expected<void, ModelError> SetSoft(ModelOperation& op, bool soft) const;
  [[nodiscard]] std::expected<void, ModelError> SetSmooth(ModelOperation& op, bool smooth) const;
};

/// Kind 2, or 3 through ArcCurve.
class Curve : public Entity {
 public:
  Curve() = default;
  Curve(std::weak_ptr<detail::ModelState> state, EntityId id, EntityKind kind)
      : Entity(std::move(state), id, kind) {}

  /// The edges in curve order, for a live curve or arc curve; empty when nothing resolves.
  std::vector<Edge> Edges() const;
  /// Sum of the edge lengths after `transformation`, in curve order.
  double Length(const cgmath::Affine3<double>& transformation) const;
};

class ArcCurve : public Curve {
 public:
  ArcCurve() = default;
  ArcCurve(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Curve(std::move(state), id, EntityKind::ArcCurve) {}

  // Typed reads of a live arc curve (checked). Angles in radians from the x axis about
  // the normal.
  cgmath::Point3<double> Center() const;
  double Radius() const;
  cgmath::Vector3<double> Normal() const;
  cgmath::Vector3<double> XAxis() const;
  double StartAngle() const;
  double EndAngle() const;
  bool IsCircle() const;
};

class Loop : public Entity {
 public:
  Loop() = default;
  Loop(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Entity(std::move(state), id, EntityKind::Loop) {}

  /// One handle per edge use, in loop order (checked read).
  std::vector<EdgeUse> EdgeUses() const;
  model::Face Face() const;
};

class EdgeUse : public Entity {
 public:
  EdgeUse() = default;
  EdgeUse(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Entity(std::move(state), id, EntityKind::EdgeUse) {}

  // Typed reads of a live edge use (checked).
  model::Edge Edge() const;
  /// The use runs from the edge's end vertex to its start vertex.
  bool IsReversed() const;
  /// Where the loop enters the edge: its end vertex when reversed, else its start.
  Vertex Start() const;
  /// Where the loop leaves the edge.
  Vertex End() const;
};

class Face : public DrawingElement {
 public:
  Face() = default;
  Face(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::Face) {}

  /// Opaque white: the colour of a face without material.
  static constexpr model::Color kDefaultColor{1.0f, 1.0f, 1.0f, 1.0f};

  // Typed reads of a live face (checked).
  /// The outer loop first, then the holes.
  std::vector<Loop> Loops() const;
  Loop OuterLoop() const;
  /// Unit normal of the outer loop (front side, counter-clockwise seen from it); empty for
  /// a degenerate outer loop.
  std::optional<cgmath::Vector3<double>> Normal() const;
  /// Outer area less the holes after `transform`; never negative.
  double Area(const cgmath::Affine3<double>& transform) const;
  /// The stored material id as a handle; the material is not resolved.
  std::optional<model::Material> Material() const;
  std::optional<UvTransform> TexturePlacement() const;
  /// The placement that keeps the texture where it is once front and back are swapped.
  std::optional<UvTransform> ResolveTexturePlacement() const;
  /// Width and height in metres of one repeat of the material's texture, else (1, 1).
  cgmath::Point2<double> TextureSize() const;
  /// The texture position of a point of the face's plane, in repeats of the image.
  cgmath::Point2<double> TextureCoordinates(const cgmath::Point3<double>& point) const;
  /// The material's colour, or kDefaultColor.
  model::Color DisplayColor() const;
  std::optional<std::string> PluginData(std::string_view pluginId) const;
  std::map<std::string, std::string> AllPluginData() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  /// Swaps front and back, keeping a textured face's image in place.
  [[nodiscard]] std::expected<void, ModelError> Reverse(ModelOperation& op) const;
  /// Finite and invertible (|det| >= 1e-15); no placement is the default projection.
  [[nodiscard]] std::expected<void, ModelError> SetTexturePlacement(ModelOperation& op,
                                                      const std::optional<UvTransform>& placement) const;
  /// Pins give texture coordinates in repeats of the image; one to four are accepted.
  [[nodiscard]] std::expected<void, ModelError> PositionTexture(ModelOperation& op,
                                                  std::span<const TexturePin> pins) const;
  /// Pushes or pulls the face by `distance` (along its normal) in one call: prepares, plans
  /// and publishes. `toWorld` maps the face's drawing context to world coordinates. Code 4
  /// without the active operation, code 1 "extrusion distance must be finite", else the
  /// refusals of preparing, planning and publishing; a refusal writes nothing.
  [[nodiscard]] std::expected<ExtrusionResult, ModelError> Extrude(
      ModelOperation& op, double distance, const cgmath::Affine3<double>& toWorld) const;
};

/// A published push/pull: the moved face (the face itself when nothing changed; none when it
/// became no face of its own), and whether it landed on faces or vanished.
struct ExtrusionResult {
  std::optional<Face> face;
  bool capMerged = false;
};

class ComponentDefinition : public DrawingElement {
 public:
  ComponentDefinition() = default;
  ComponentDefinition(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::ComponentDefinition) {}

  // Typed reads of a live definition (checked).
  /// Empty for a group's definition.
  std::string Name() const;
  std::map<std::string, std::string> AllPluginData() const;
  /// The definition's own drawing context.
  model::Entities Entities() const;
  /// Whether its instances turn toward the camera.
  bool FacingCamera() const;
  /// The data stored under exactly `pluginId`.
  std::optional<std::string> PluginData(std::string_view pluginId) const;

  // Edits inside the open operation `op` (DefinitionEdits.cpp); a refused edit writes nothing,
  // one that changes nothing opens no writer.
  /// Any name, also empty.
  [[nodiscard]] std::expected<void, ModelError> SetName(ModelOperation& op, std::string name) const;
  [[nodiscard]] std::expected<void, ModelError> SetFacingCamera(ModelOperation& op, bool facing) const;
  /// Makes `axes` (given in the present coordinates, a finite right-handed rigid frame) the
  /// definition's origin and axes; every instance keeps showing its geometry where it was.
  [[nodiscard]] std::expected<void, ModelError> ChangeAxes(ModelOperation& op,
                                                           const cgmath::Affine3<double>& axes) const;
};

/// Base of component instances and groups.
class Container : public DrawingElement {
 public:
  Container() = default;
  Container(std::weak_ptr<detail::ModelState> state, EntityId id, EntityKind kind)
      : DrawingElement(std::move(state), id, kind) {}

  // Typed reads of a live container of the handle's own kind (checked).
  std::string Name() const;
  std::optional<std::string> PluginData(std::string_view pluginId) const;
  std::map<std::string, std::string> AllPluginData() const;
  ComponentDefinition Definition() const;
  /// Placement in the parent context.
  cgmath::Affine3<double> Transformation() const;
  std::optional<model::Material> Material() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  [[nodiscard]] std::expected<void, ModelError> SetName(ModelOperation& op, std::string name) const;
  /// Finite with |det| > 1e-15.
  [[nodiscard]] std::expected<void, ModelError> SetTransformation(ModelOperation& op,
                                                    const cgmath::Affine3<double>& transformation) const;
  /// Composes `transformation` after the current placement, in the parent context.
  [[nodiscard]] std::expected<void, ModelError> Transform(ModelOperation& op,
                                            const cgmath::Affine3<double>& transformation) const;
};

class ComponentInstance : public Container {
 public:
  ComponentInstance() = default;
  /// `kind` is always EntityKind::ComponentInstance.
  ComponentInstance(std::weak_ptr<detail::ModelState> state, EntityId id, EntityKind kind)
      : Container(std::move(state), id, kind) {}

  /// Gives this instance a private copy of its definition when others share it.
  [[nodiscard]] std::expected<void, ModelError> MakeUnique(ModelOperation& op) const;
};

class Group : public Container {
 public:
  Group() = default;
  Group(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Container(std::move(state), id, EntityKind::Group) {}

  // Typed reads of a live group (checked).
  std::string Name() const;
  std::optional<std::string> PluginData(std::string_view pluginId) const;
  std::map<std::string, std::string> AllPluginData() const;
  /// The group's own definition, whose name is empty.
  ComponentDefinition Definition() const;
  cgmath::Affine3<double> Transformation() const;
  std::optional<model::Material> Material() const;

  /// Gives the group its own copy of a definition it shares, keeping the name.
  [[nodiscard]] std::expected<void, ModelError> MakeUnique(ModelOperation& op) const;
};

class Material : public Entity {
 public:
  Material() = default;
  Material(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Entity(std::move(state), id, EntityKind::Material) {}

  /// Most bytes an image texture may hold when set through SetTexture (32 MiB).
  static constexpr std::size_t kMaxTextureBytes = 33'554'432;

  // Typed reads of a live material (checked).
  std::string Name() const;
  model::Color Color() const;
  bool HasTexture() const;
  /// The stored image, shared and immutable; empty for none.
  std::shared_ptr<const ImageTexture> Texture() const;
  /// A deep copy of the image bytes and sizes.
  std::optional<ImageTexture> TextureCopy() const;
  std::optional<std::string> PluginData(std::string_view pluginId) const;
  std::map<std::string, std::string> AllPluginData() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  [[nodiscard]] std::expected<void, ModelError> SetName(ModelOperation& op, std::string name) const;
  /// Each component finite and within 0 to 1.
  [[nodiscard]] std::expected<void, ModelError> SetColor(ModelOperation& op, const model::Color& color) const;
  /// 1 byte to kMaxTextureBytes and finite positive sizes; no texture removes it.
  [[nodiscard]] std::expected<void, ModelError> SetTexture(ModelOperation& op,
                                             std::optional<ImageTexture> texture) const;
};

class Guide : public DrawingElement {
 public:
  Guide() = default;
  Guide(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::Guide) {}

  // Typed reads of a live guide (checked).
  cgmath::Point3<double> Position() const;
  /// Zero for a guide point.
  cgmath::Vector3<double> Direction() const;
  /// The direction's squared length is exactly 0 (it may underflow to 0).
  bool IsPoint() const;
};

class Text : public DrawingElement {
 public:
  Text() = default;
  Text(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::Text) {}

  // Typed reads of a live text (checked).
  std::string Content() const;
  /// Where the label is pinned; the origin for screen text.
  cgmath::Point3<double> Point() const;
  /// From the pinned point to the label.
  cgmath::Vector3<double> Leader() const;
  /// Fractions of the view's width and height from its top-left corner; screen text only.
  std::optional<cgmath::Point2<double>> ScreenPosition() const;
  bool IsScreenText() const;
  TextStyle Style() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  /// Refuses empty content.
  [[nodiscard]] std::expected<void, ModelError> SetContent(ModelOperation& op, std::string content) const;
  /// Refuses a size outside 4 to 400 pixels or a colour that is not opaque and normalised.
  [[nodiscard]] std::expected<void, ModelError> SetStyle(ModelOperation& op, const TextStyle& style) const;
  /// Screen text only; both coordinates finite.
  [[nodiscard]] std::expected<void, ModelError> SetScreenPosition(ModelOperation& op,
                                                    cgmath::Point2<double> position) const;
};

class LinearDimension : public DrawingElement {
 public:
  LinearDimension() = default;
  LinearDimension(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::LinearDimension) {}

  // Typed reads of a live linear dimension (checked). The offset runs from the measured
  // points to the dimension line.
  cgmath::Point3<double> Start() const;
  cgmath::Point3<double> End() const;
  cgmath::Vector3<double> Offset() const;
  /// The label override: empty shows the measured length; "<>" stands for it.
  std::string Text() const;

  /// Any string, the empty one included; inside the open operation `op`.
  [[nodiscard]] std::expected<void, ModelError> SetText(ModelOperation& op, std::string text) const;
};

class Layer : public Entity {
 public:
  Layer() = default;
  Layer(std::weak_ptr<detail::ModelState> state, EntityId id)
      : Entity(std::move(state), id, EntityKind::Layer) {}

  // Typed reads of a live layer (checked).
  std::string Name() const;
  model::Color Color() const;
  bool IsVisible() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  /// Any name; names need not be unique.
  [[nodiscard]] std::expected<void, ModelError> SetName(ModelOperation& op, std::string name) const;
  /// Each component finite and within 0 to 1.
  [[nodiscard]] std::expected<void, ModelError> SetColor(ModelOperation& op, const model::Color& color) const;
  /// Hiding or showing marks every context that holds an element on the layer.
  [[nodiscard]] std::expected<void, ModelError> SetVisible(ModelOperation& op, bool visible) const;
};

class SectionPlane : public DrawingElement {
 public:
  SectionPlane() = default;
  SectionPlane(std::weak_ptr<detail::ModelState> state, EntityId id)
      : DrawingElement(std::move(state), id, EntityKind::SectionPlane) {}

  // Typed reads of a live section plane (checked). The normal points toward the geometry
  // the plane keeps.
  cgmath::Plane3<double> Plane() const;
  std::string Name() const;
  /// The short label shown on the plane.
  std::string Symbol() const;

  // Edits inside the open operation `op`; a refused edit writes nothing.
  [[nodiscard]] std::expected<void, ModelError> SetName(ModelOperation& op, std::string name) const;
  [[nodiscard]] std::expected<void, ModelError> SetSymbol(ModelOperation& op, std::string symbol) const;
  /// Negates the normal (sign bits flipped); the point stays.
  [[nodiscard]] std::expected<void, ModelError> Reverse(ModelOperation& op) const;
  /// Activating deactivates the other planes of the plane's context.
  [[nodiscard]] std::expected<void, ModelError> SetActive(ModelOperation& op, bool active) const;

  /// The active flag; the plane must resolve as a live section plane (checked).
  bool IsActive() const;
};

/// Sets (or with no value removes) one plugin's text on a face or edge inside the open
/// operation `op`.
[[nodiscard]] std::expected<void, ModelError> SetElementPluginData(const DrawingElement& element,
                                                     ModelOperation& op,
                                                     std::string_view pluginId,
                                                     std::optional<std::string> value);

/// Gives the listed instances private copies of the definitions they share with instances
/// not listed (one copy per definition, named "{name}#{n}"). Nothing is written on refusal.
[[nodiscard]] std::expected<void, ModelError> MakeUnique(ModelOperation& op,
                                           std::span<const ComponentInstance> instances);
/// Whether MakeUnique on `instances` would copy some definition.
bool CanMakeUnique(std::span<const ComponentInstance> instances);

/// The element as a component instance when it resolves and is one; empty for every other
/// kind, groups included.
[[nodiscard]] std::optional<ComponentInstance> TryAsComponentInstance(const DrawingElement& element);

/// Walks a context's component instances and groups merged by ascending id, skipping ids
/// that no longer resolve.
class ElementIterator {
 public:
  ElementIterator(std::weak_ptr<detail::ModelState> state, std::uint64_t context);

  bool AtEnd() const;
  DrawingElement Current() const;
  ElementIterator& operator++();

 private:
  void SkipUnresolved();
  EntityId IdAt() const;
  /// Moves the cursor of the list that `id`, the current id, came from past it.
  void StepPast(EntityId id);

  std::weak_ptr<detail::ModelState> state_;
  std::uint64_t context_ = 0;
  std::size_t instance_ = 0;  // slots of the context's instance and group lists
  std::size_t group_ = 0;
};

}  // namespace model
