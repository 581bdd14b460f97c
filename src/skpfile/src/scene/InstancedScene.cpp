// The instanced scene: shared meshes per definition and colour, the node tree with local
// matrices, the scene bounds, and the entry that bounds and runs them.
#include "skpfile/InstancedScene.h"

#include "skpfile/Transform.h"
#include "skpfile/src/ParseErrors.h"
#include "skpfile/src/scene/InstanceFacts.h"
#include "skpfile/src/scene/InstancedBuildContext.h"
#include "skpfile/src/scene/SceneLimits.h"
#include "skpfile/src/scene/SceneTables.h"
#include "skpfile/src/scene/MeshVertices.h"

namespace skpfile {

namespace {

using Matrix4 = std::array<double, 16>;
// Matrices here are column-major: elements 0–3 are the first column and 12–14 the translation.
constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Definition 12 in opaque red (255, 0, 0, 255) gives "12|255,0,0,255"; the root's key starts with
// "ROOT|" and so cannot meet a definition's.
[[nodiscard]] std::string MeshKey(std::optional<std::int64_t> definition, const Rgba& color) {
  std::string key = definition ? std::to_string(*definition) : "ROOT";
  key += "|";
  for (std::size_t i = 0; i < 4; ++i) key += (i ? "," : "") + std::to_string(color[i]);
  return key;
}

// Positions and normals stay in the definition's own frame and corners are not swapped, because
// one mesh serves many placements; the node matrices do the placing.
[[nodiscard]] MeshPrimitive PrimitiveOf(const detail::SlottedGroup& group) {
  MeshPrimitive primitive;
  detail::FillFromGroup(
      primitive, group, false,
      [&](std::uint64_t slot) {
        const double* p = &group.positions[3 * slot];
        return Triple{p[0], p[1], p[2]};
      },
      [](const Triple& unit) { return unit; });
  return primitive;
}

// The instance's own transform in the meshes' frame: conjugated by (x, y, z) → (x, z, −y).
[[nodiscard]] Matrix4 LocalMatrix(const std::vector<double>& transform) {
  const Placement m = normalize_transform(transform);
  Matrix4 out = kIdentity;
  // With fewer than nine values the identity's rotation part stays, and only the translation below
  // is filled in.
  if (m.size() >= 9) {
    // The source is read row by row, and each line of four here is a column. The second column is
    // where the new Y axis goes, which is the source's z: (m2, m5, m8) becomes (m2, m8, −m5). A
    // quarter turn about z (m1 = −1, m3 = 1, m8 = 1) becomes one about Y that sends X to −Z.
    out = {m[0], m[6], -m[3], 0, m[2], m[8], -m[5], 0, -m[1], -m[7], m[4], 0, 0, 0, 0, 1};
  }
  // Missing offsets count as 0. An offset of 10 inches along the source's y ends up as −0.254 in
  // out[14].
  const auto at = [&](std::size_t i) { return m.size() > i ? m[i] : 0.0; };
  out[12] = at(9) * detail::kMetresPerInch;
  out[13] = at(11) * detail::kMetresPerInch;
  out[14] = -at(10) * detail::kMetresPerInch;
  return out;
}

// Gives a·b in column-major order, so `b` acts on a point first; callers pass the parent on the
// left.
[[nodiscard]] Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out{};
  for (std::size_t c = 0; c < 4; ++c) {
    for (std::size_t r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  }
  return out;
}

}  // namespace

// Returns a reference to one process-wide value: assigning through it changes the limit for later
// builds too, until it is set back.
std::uint64_t& detail::InstancedTriangleLimit() {
  static std::uint64_t limit = kMaxSceneTriangles;
  return limit;
}

std::optional<std::uint64_t> InstancedBuildContext::register_texture(
    const std::shared_ptr<RawMaterial>& material) {
  return detail::RegisterTexture(material, texture_index, scene.textures, textures_by_material);
}

// Meshes are shared by definition and default colour, not by layer: placements on two layers of
// the same colour share one mesh, while a differing colour makes a second.
std::optional<std::string> InstancedBuildContext::build_mesh(const GeometryBuilder& geometry,
                                                             const std::string& name,
                                                             std::optional<std::int64_t> definition_id,
                                                             std::optional<Rgba> color,
                                                             const std::string& layer) {
  if (geometry.faces.empty()) return std::nullopt;
  const Rgba defaultColor = color ? *color : layer_color(raw, layer);
  std::string key = MeshKey(definition_id, defaultColor);
  // Returning here also keeps a shared mesh from being counted again in triangle_counter, which
  // measures stored triangles rather than placed ones.
  if (const auto it = mesh_index.find(key); it != mesh_index.end()) {
    return scene.meshes[it->second].id;
  }
  const std::map<MaterialKey, detail::SlottedGroup> groups = detail::group_face_slots(
      raw, geometry, [this](const std::shared_ptr<RawMaterial>& m) { return register_texture(m); },
      defaultColor);
  std::vector<MeshPrimitive> primitives;
  for (const auto& [materialKey, group] : groups) {
    if (group.triangles.empty()) continue;
    // Three slots make one triangle. The count is checked before the group is converted, so an
    // oversized group is refused before its vertex arrays are made.
    triangle_counter = detail::AddCapped(triangle_counter, group.triangles.size() / 3);
    if (triangle_counter > detail::InstancedTriangleLimit()) {
      throw detail::SceneError("The scene would hold more than " +
                                   std::to_string(detail::InstancedTriangleLimit()) + " triangles",
                               definition_id);
    }
    primitives.push_back(PrimitiveOf(group));
    primitives.back().material = detail::MaterialIndex(materialKey, material_index, scene.materials);
  }
  // Only a mesh with at least one primitive gets an id, so the numbers in "mesh_0", "mesh_1" have
  // no gaps.
  if (primitives.empty()) return std::nullopt;
  InstancedMesh mesh{"mesh_" + std::to_string(scene.meshes.size()), definition_id, name, key,
                     std::move(primitives)};
  // Has to come before the push_back, while size() is still the new mesh's index. The mesh took a
  // copy of `key` above, so it can be moved from here.
  mesh_index.emplace(std::move(key), scene.meshes.size());
  scene.meshes.push_back(std::move(mesh));
  return scene.meshes.back().id;
}

// Builds one level of the tree and recurses into each known definition. Colour and layer pass
// down, as does the composed transform, which serves only the nodes' positions.
std::vector<InstancedNode> InstancedBuildContext::build_nodes(
    const GeometryBuilder& geometry, std::optional<std::int64_t> /*definition_id*/,
    const std::vector<double>& transform, const std::string& layer,
    std::optional<Rgba> inherited_color) {
  std::vector<InstancedNode> nodes;
  nodes.reserve(geometry.instances.size());
  for (const RawInstance& instance : geometry.instances) {
    InstancedNode node;
    const std::vector<double> childTransform = compose_transforms(transform, instance.transform);
    node.layer = detail::EffectiveLayer(raw, options, instance, layer);
    const std::optional<Rgba> color = detail::ColorPassedDown(raw, instance, inherited_color);
    const RawDefinition* definition = detail::DefinitionOf(raw, instance);
    detail::DisplayName display = detail::DisplayNameOf(raw, instance, detail::MissingIdName::Zero);
    node.name = std::move(display.name);
    node.generated_name = display.generated;
    node.attributes = detail::AttributesText(instance);
    node.guid = instance.guid;
    // Uses the instance's own transform, not childTransform: the parents' matrices are multiplied
    // in when the tree is walked, so composing here would apply them twice.
    node.local_matrix = LocalMatrix(instance.transform);
    node.position = detail::PositionMillimetres(childTransform);
    node.dynamic_attributes = instance.dynamic_attributes;
    if (instance.definition_id) {
      const auto id = static_cast<std::int64_t>(*instance.definition_id);
      if (expanding.contains(id)) throw detail::SceneError("Recursive component definition", id);
      if (definition) {
        // The id stays in the set while the definition's mesh and children are built, and leaves
        // it afterwards so that a sibling can place the same definition.
        expanding.insert(id);
        node.definition = definition->name;
        // Built before the children, with the colour and layer that hold inside this instance, so
        // the same definition may give different meshes in different places.
        node.mesh = build_mesh(definition->geometry, definition->name, id, color, node.layer);
        node.children = build_nodes(definition->geometry, id, childTransform, node.layer, color);
        expanding.erase(id);
      }
    }
    nodes.push_back(std::move(node));
    if (++node_counter % detail::kProgressEvery == 0) {
      report_progress(options, ParseStage::build_scene, node_counter, node_counter);
    }
  }
  return nodes;
}

// The box is in the mesh's own frame and is computed once per id; an empty answer is cached as
// well.
std::optional<MeshBox> InstancedBuildContext::mesh_bounds(const std::string& mesh_id) {
  if (const auto it = bounds_cache.find(mesh_id); it != bounds_cache.end()) return it->second;
  std::optional<MeshBox> box;
  // mesh_ids is filled only after all meshes are built. An earlier call would find nothing and
  // cache that empty answer.
  if (const auto it = mesh_ids.find(mesh_id); it != mesh_ids.end()) {
    std::array<double, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const MeshPrimitive& primitive : scene.meshes[it->second].primitives) {
      for (std::size_t i = 0; i + 2 < primitive.positions.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], double(primitive.positions[i + k]));
          hi[k] = std::max(hi[k], double(primitive.positions[i + k]));
        }
      }
    }
    // Still infinite means that no vertex was seen, so there is no box.
    if (lo[0] != INFINITY) box = MeshBox{lo, hi};
  }
  bounds_cache.emplace(mesh_id, box);
  return box;
}

// Places the eight box corners rather than every vertex. The result encloses the mesh but can be
// larger than its exact bounds under a rotation.
void InstancedBuildContext::add_mesh_box(const std::string& mesh_id, const Matrix4& w) {
  const std::optional<MeshBox> box = mesh_bounds(mesh_id);
  if (!box) return;
  for (unsigned corner = 0; corner < 8; ++corner) {
    // Each bit of `corner` picks the high or low end of one axis: 5 is binary 101, so high x, low
    // y, high z.
    const double x = (corner & 1) ? box->second[0] : box->first[0];
    const double y = (corner & 2) ? box->second[1] : box->first[1];
    const double z = (corner & 4) ? box->second[2] : box->first[2];
    for (std::size_t k = 0; k < 3; ++k) {
      const double v = w[k] * x + w[4 + k] * y + w[8 + k] * z + w[12 + k];
      bounds_min[k] = std::min(bounds_min[k], v);
      bounds_max[k] = std::max(bounds_max[k], v);
    }
  }
}

void InstancedBuildContext::accumulate_bounds(const InstancedNode& node, const Matrix4& parent) {
  // world = parent · local, so a vertex passes through the innermost placement first.
  const Matrix4 world = Multiply(parent, node.local_matrix);
  if (node.mesh) add_mesh_box(*node.mesh, world);
  for (const InstancedNode& child : node.children) accumulate_bounds(child, world);
}

std::expected<InstancedScene, SkpParseError> build_instanced_scene_raw(RawParsed&& raw,
                                                                       const ParseOptions& options) {
  const RawParsed parsed = std::move(raw);
  return detail::CatchParseErrors([&] {
    // For this kind, triangles are not totalled here, since shared meshes are stored once;
    // build_mesh counts them instead. Nesting and nodes are bounded before the recursion starts.
    detail::CheckSceneLimits(parsed, detail::SceneKind::Instanced);
    InstancedScene scene;
    InstancedBuildContext context{parsed, options, scene};
    try {
      // The root's mesh comes first and belongs to no node, which is why its box is added
      // separately below.
      scene.root_mesh = context.build_mesh(parsed.root.geometry, parsed.root.name, std::nullopt,
                                           std::nullopt, detail::kRootLayer);
      scene.nodes = context.build_nodes(parsed.root.geometry, std::nullopt, {}, detail::kRootLayer,
                                        std::nullopt);
    } catch (const std::out_of_range&) {
      throw detail::SceneError("A face names a vertex that its drawing context lacks");
    }
    // Runs after the last mesh is added and before the first add_mesh_box, which finds meshes
    // through this map.
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) context.mesh_ids.emplace(scene.meshes[i].id, i);
    if (scene.root_mesh) context.add_mesh_box(*scene.root_mesh, kIdentity);
    for (const InstancedNode& node : scene.nodes) context.accumulate_bounds(node, kIdentity);
    // The bounds start at +infinity and −infinity, so this fails when no box was added and
    // scene.bounds is left unset.
    if (context.bounds_min[0] <= context.bounds_max[0]) {
      scene.bounds = SceneBounds{context.bounds_min, context.bounds_max};
    }
    return scene;
  });
}

}  // namespace skpfile
