/*
 * Adds the content of one parsed definition to one drawing context of the builder, stopping at the
 * first error. Vertices, edges and faces must be added in that order, because each step looks up
 * file ids in the map of builder handles that the step before returned. Materials, layers and
 * definitions are looked up in tables that ConversionContext shares between calls. The layer table
 * can grow during a call, while the material and definition tables must be complete beforehand.
 * Section planes come last and cannot fail: unusable ones are skipped.
 */
#include "BuildDefinition.h"

#include <cmath>
#include <span>
#include <vector>

#include "Utf8Text.h"
#include "skpfile/Import.h"

namespace skpimport {
namespace {

using VertexMap = std::map<std::int64_t, model::Vertex>;
using EdgeMap = std::map<std::int64_t, model::Edge>;

ImportError Invalid(std::string message) {
  return ImportError{ImportError::Kind::InvalidReference, std::move(message)};
}

// Converts a position from inches to metres; a coordinate of 10 becomes 0.254.
cgmath::Point3<double> Metres(const skpfile::Point3& p) {
  return {p[0] * kMetresPerInch, p[1] * kMetresPerInch, p[2] * kMetresPerInch};
}

// Returns the builder handle of each vertex under its file id, which is how AddEdges finds the
// endpoints.
VertexMap AddVertices(ConversionContext& context, const skpfile::SkpDefinition& definition,
                      const model::Entities& entities) {
  VertexMap vertices;
  for (const auto& [id, vertex] : definition.vertices) {
    vertices.emplace(id, context.builder.AddVertex(entities, Metres(vertex.position)));
  }
  return vertices;
}

// An edge whose start or end id is not in `vertices` ends the import with an error naming the
// edge. The returned map lets AddLoops turn edge ids into handles.
std::expected<EdgeMap, ImportError> AddEdges(ConversionContext& context,
                                             const skpfile::SkpDefinition& definition,
                                             const model::Entities& entities,
                                             const VertexMap& vertices) {
  EdgeMap edges;
  for (const auto& [id, edge] : definition.edges) {
    const auto start = vertices.find(edge.start);
    const auto end = vertices.find(edge.end);
    if (start == vertices.end() || end == vertices.end()) {
      return std::unexpected(Invalid("edge " + std::to_string(id) + " references a missing vertex"));
    }
    edges.emplace(id, context.builder.AddEdge(entities, start->second, end->second, std::nullopt,
                                              {.soft = edge.soft, .smooth = edge.smooth,
                                               .hidden = edge.hidden}));
  }
  return edges;
}

// Builds the loops of one face in file order. Loops and edge uses already added stay in the
// builder when a later entry fails.
std::expected<std::vector<model::Loop>, ImportError> AddLoops(ConversionContext& context,
                                                              const skpfile::SkpFace& face,
                                                              const model::Entities& entities,
                                                              const EdgeMap& edges) {
  std::vector<model::Loop> loops;
  loops.reserve(face.loops.size());
  std::vector<model::EdgeUse> uses;
  for (const std::vector<skpfile::RawEdgeUse>& loop : face.loops) {
    // The buffer is shared by the loops of the face to save allocations; without this clear a loop
    // would also contain the edges of the loops before it.
    uses.clear();
    for (const skpfile::RawEdgeUse& entry : loop) {
      const auto edge = edges.find(entry.edge_id);
      if (edge == edges.end()) {
        return std::unexpected(
            Invalid("face " + std::to_string(face.id) + " references a missing edge"));
      }
      // Direction 1 uses the edge from start to end and -1 reverses it. Another value, such as 0,
      // is reported as a Geometry error, not as an invalid reference.
      if (entry.direction != 1 && entry.direction != -1) {
        return std::unexpected(ImportError{
            ImportError::Kind::Geometry,
            "face " + std::to_string(face.id) + " has an invalid edge orientation"});
      }
      uses.push_back(context.builder.AddEdgeUse(entities, edge->second,
                                                model::ReversedIf(entry.direction == -1)));
    }
    loops.push_back(context.builder.AddLoop(entities, uses));
  }
  return loops;
}

std::optional<model::UvTransform> Mapping(const std::optional<skpfile::Matrix9>& mapping) {
  if (!mapping) return std::nullopt;
  return model::UvTransform{*mapping};
}

// The loops of a face are added before the face itself, since AddFace takes their handles. Both
// material ids are resolved even when only one is used, so a dangling back material fails the
// import although the front one would win.
std::optional<ImportError> AddFaces(ConversionContext& context,
                                    const skpfile::SkpDefinition& definition,
                                    const model::Entities& entities, const EdgeMap& edges) {
  for (const auto& [id, face] : definition.faces) {
    auto loops = AddLoops(context, face, entities, edges);
    if (!loops) return loops.error();
    const auto front = ResolveMaterial(context.materials_by_id, face.front_material, "face front");
    if (!front) return front.error();
    const auto back = ResolveMaterial(context.materials_by_id, face.back_material, "face back");
    if (!back) return back.error();
    // A face gets a single material: the front one if set, otherwise the back one. The mapping is
    // switched together with the material, so a back material never gets the front mapping. With
    // neither material set, the front mapping is still passed on.
    std::optional<model::Material> material = std::nullopt;
    std::optional<model::UvTransform> mapping = Mapping(face.front_mapping);
    if (*front) {
      material = *front;
    } else if (*back) {
      material = *back;
      mapping = Mapping(face.back_mapping);
    }
    const model::Face added = context.builder.AddFace(entities, *loops, material,
                                                      model::HiddenIf(face.hidden), mapping);
    if (auto error = ResolveLayer(context.builder, context.layers_by_name, added, face.layer)) {
      return error;
    }
  }
  return std::nullopt;
}

// Looks up the definition by id first and falls back to the GUID when the id is absent or unknown.
// The result is null when both fail, and otherwise points into the parsed model, which must
// outlive it.
const skpfile::SkpDefinition* FileDefinition(const ConversionContext& context,
                                             const skpfile::SkpInstance& instance) {
  if (instance.definition) {
    const auto found = context.model.definitions.find(*instance.definition);
    if (found != context.model.definitions.end()) return &found->second;
  }
  const auto byGuid = context.definitions_by_guid.find(instance.guid);
  return byGuid == context.definitions_by_guid.end() ? nullptr : byGuid->second;
}

// Values 0 to 8 are the linear part by rows, 9 to 11 the translation in inches.
cgmath::Affine3<double> Transformation(const std::vector<double>& v) {
  // Each of the first three groups gathers one column of the row-ordered linear part, hence the
  // indices 0, 3, 6. Only the translation is a length and gets scaled: v[9] = 100 becomes 2.54.
  // The vector must hold at least 12 values, which AddInstance checks first.
  return {{v[0], v[3], v[6]},
          {v[1], v[4], v[7]},
          {v[2], v[5], v[8]},
          {v[9] * kMetresPerInch, v[10] * kMetresPerInch, v[11] * kMetresPerInch}};
}

// Places a group or component instance, then sets its layer and attributes, both of which need the
// handle of the added element.
std::optional<ImportError> AddInstance(ConversionContext& context,
                                       const skpfile::SkpInstance& instance,
                                       const model::Entities& entities) {
  const std::string name = detail::ValidUtf8(instance.name);
  const skpfile::SkpDefinition* file = FileDefinition(context, instance);
  // Two lookups in a row: instance to parsed definition, then its id to the builder's handle. A
  // null `file` is mapped to end(), so both misses end in the same error below, and `file` can be
  // dereferenced after that check.
  const auto definition =
      file == nullptr ? context.definitions_by_id.end() : context.definitions_by_id.find(file->id);
  if (definition == context.definitions_by_id.end()) {
    return Invalid("instance '" + name + "' references a missing definition");
  }
  const std::size_t count = instance.transform.size();
  // Transformation reads indices 0 to 11 without a bounds check, so this test must come before it.
  // Values from index 12 on are ignored.
  if (count != 13 && count != 16) {
    return ImportError{ImportError::Kind::Transform,
                       "instance '" + name + "' has a transform with " + std::to_string(count) +
                           " values; expected 13 or 16"};
  }
  const auto material =
      ResolveMaterial(context.materials_by_id, instance.material, "component instance");
  if (!material) return material.error();
  const cgmath::Affine3<double> transformation = Transformation(instance.transform);
  const model::Visibility visibility = model::HiddenIf(instance.hidden);
  const model::DrawingElement added =
      file->is_group ? model::DrawingElement(context.builder.AddGroup(
                           entities, name, definition->second, transformation, *material,
                           visibility))
                     : model::DrawingElement(context.builder.AddComponentInstance(
                           entities, name, definition->second, transformation, *material,
                           visibility));
  if (auto error = ResolveLayer(context.builder, context.layers_by_name, added, instance.layer)) {
    return error;
  }
  // AttributesToJson returns nothing for an instance without dictionaries, so no plugin data is
  // stored for it.
  if (const std::optional<std::string> text = AttributesToJson(instance.attributes)) {
    const auto set = context.builder.SetPluginData(added, std::string(kPluginId), *text);
    if (!set) return ImportError::FromModelError(set.error());
  }
  return std::nullopt;
}

void AddSectionPlanes(ConversionContext& context, const skpfile::SkpDefinition& definition,
                      const model::Entities& entities) {
  for (const skpfile::SkpSectionPlane& section : definition.section_planes) {
    const auto [a, b, c, d] = section.plane;
    const cgmath::Vector3<double> n{a, b, c};
    const double length = cgmath::Length(n);
    // A plane with a zero or non-finite normal, or a non-finite offset, is left out without an
    // error. The negated comparison also rejects NaN, and the check keeps the division below from
    // dividing by zero.
    if (!std::isfinite(length) || !(cgmath::LengthSquared(n) > 0.0) || !std::isfinite(d)) continue;
    const cgmath::Vector3<double> unit = n / length;
    // The point of a*x + b*y + c*z + d = 0 nearest the origin lies at -d / length along the unit
    // normal. For the plane (0, 0, 2, -20) the length is 2, so the distance is 10 inches and the
    // point is (0, 0, 0.254).
    const cgmath::Vector3<double> point = unit * (-d / length * kMetresPerInch);
    context.builder.AddSectionPlane(
        entities, cgmath::Plane3<double>{{point.x, point.y, point.z}, unit},
        detail::ValidUtf8(section.name), detail::ValidUtf8(section.symbol),
        model::SectionActivity::Inactive, model::HiddenIf(section.hidden));
  }
}

}  // namespace

// Entities added before an error remain in the builder, so the caller must abandon it, as
// ConvertModel does by returning without finishing.
std::optional<ImportError> BuildDefinition(ConversionContext& context,
                                           const skpfile::SkpDefinition& definition,
                                           const model::Entities& entities) {
  const VertexMap vertices = AddVertices(context, definition, entities);
  const auto edges = AddEdges(context, definition, entities, vertices);
  if (!edges) return edges.error();
  if (auto error = AddFaces(context, definition, entities, *edges)) return error;
  // Instances may name definitions that have not been filled yet; it is enough that
  // definitions_by_id already holds their handles.
  for (const skpfile::SkpInstance& instance : definition.instances) {
    if (auto error = AddInstance(context, instance, entities)) return error;
  }
  AddSectionPlanes(context, definition, entities);
  return std::nullopt;
}

// The result has two levels: an empty expected is a dangling id, while an expected holding an
// empty optional means that no material was set. Callers must test the outer level before
// dereferencing.
std::expected<std::optional<model::Material>, ImportError> ResolveMaterial(
    const std::unordered_map<std::int64_t, model::Material>& materials_by_id,
    std::optional<std::int64_t> id, std::string_view label) {
  if (!id) return std::optional<model::Material>{};
  const auto found = materials_by_id.find(*id);
  if (found == materials_by_id.end()) {
    return std::unexpected(
        Invalid(std::string(label) + " references missing material " + std::to_string(*id)));
  }
  return std::optional<model::Material>{found->second};
}

std::optional<ImportError> ResolveLayer(
    model::ModelBuilder& builder, std::unordered_map<std::string, model::Layer>& layers_by_name,
    const model::DrawingElement& element, const std::string& name) {
  // Returning early leaves the element untouched and keeps these two names from creating a layer
  // of their own.
  if (name.empty() || name == "Layer0") return std::nullopt;
  const std::string valid = detail::ValidUtf8(name);
  auto found = layers_by_name.find(valid);
  if (found == layers_by_name.end()) {
    // The new layer goes into the shared table, so later elements with the same name, in other
    // definitions too, reuse it.
    found = layers_by_name
                .emplace(valid, builder.AddLayer(valid, {0.78f, 0.78f, 0.78f, 1.0f},
                                                 model::Visibility::Visible))
                .first;
  }
  const auto set = builder.SetLayer(element, found->second);
  if (!set) return ImportError::FromModelError(set.error());
  return std::nullopt;
}

}  // namespace skpimport
