// The flat scene: the node builder, the mesh pass that bakes each context's face groups into
// world space, and the entry that bounds and runs them.
#include "skpfile/Scene.h"
#include "skpfile/Transform.h"
#include "skpfile/src/ParseErrors.h"
#include "skpfile/src/scene/InstanceFacts.h"
#include "skpfile/src/scene/SceneBuildContext.h"
#include "skpfile/src/scene/SceneLimits.h"
#include "skpfile/src/scene/SceneTables.h"
#include "skpfile/src/scene/MeshVertices.h"

namespace skpfile {

// Both tables live in the context, so answers found for one drawing context serve all later
// emit_meshes calls of the build.
std::optional<std::uint64_t> SceneBuildContext::register_texture(
    const std::shared_ptr<RawMaterial>& material) {
  return detail::RegisterTexture(material, texture_index, scene.textures, textures_by_material);
}

// Bakes one drawing context: its faces are grouped by material, and a group with triangles becomes
// one mesh already placed by `transform`. A definition placed twice therefore yields two sets of
// meshes.
void SceneBuildContext::emit_meshes(const GeometryBuilder& geometry, const Rgba& default_color,
                                    const std::string& definition_name,
                                    const std::vector<double>& transform, const std::string& layer,
                                    const std::string& path) {
  const std::map<MaterialKey, detail::SlottedGroup> groups = detail::group_face_slots(
      raw, geometry, [this](const std::shared_ptr<RawMaterial>& m) { return register_texture(m); },
      default_color);
  // Taken from all groups, including those skipped below for having no triangles.
  const bool withColor = groups.size() > 1;
  // A negative determinant, as from scaling x by −1, reverses the winding. Corners (a, b, c) are
  // then stored as (a, c, b) so that faces keep their front side.
  const bool mirrored = transform_determinant(transform) < 0.0;
  for (const auto& [key, group] : groups) {
    // Skipped before mesh_name, so an empty group uses up no mesh number.
    if (group.triangles.empty()) continue;
    SceneMesh mesh;
    mesh.name = mesh_name(mesh_counter++, path, layer, key, withColor);
    scene.mesh_info[mesh.name] = MeshInfo{path_below_root(path), definition_name, layer,
                                          detail::PositionMillimetres(transform), {}, path, {}};
    // The world transform acts on inches in the source axes; FillFromGroup changes axes and unit
    // afterwards. A turned normal shorter than kShortNormal falls back to its direction before the
    // transform.
    detail::FillFromGroup(
        mesh, group, mirrored,
        [&](std::uint64_t slot) {
          const double* p = &group.positions[3 * slot];  // the vertex's position, as grouped
          return transform_point(transform, Triple{p[0], p[1], p[2]});
        },
        [&](const Triple& unit) { return detail::UnitOr(transform_normal(transform, unit), unit); });
    mesh.material = detail::MaterialIndex(key, material_index, scene.materials);
    scene.meshes.push_back(std::move(mesh));
  }
}

// Recurses through build_node. The context's own meshes are emitted first, so scene.meshes lists a
// parent's before those of its children.
std::vector<InstanceNode> SceneBuildContext::build_instance_nodes(
    const GeometryBuilder& geometry, const std::string& definition_name,
    const std::vector<double>& transform, const std::string& layer, const std::string& path,
    std::optional<Rgba> inherited_color) {
  // The layer colour is only this context's fallback. Children get `inherited_color` itself, so
  // without one each falls back to the colour of its own layer.
  const Rgba defaultColor = inherited_color ? *inherited_color : layer_color(raw, layer);
  emit_meshes(geometry, defaultColor, definition_name, transform, layer, path);
  std::vector<InstanceNode> nodes;
  nodes.reserve(geometry.instances.size());
  for (const RawInstance& instance : geometry.instances) {
    nodes.push_back(build_node(instance, transform, layer, path, inherited_color));
    // Counted once the whole subtree is built, so children are counted before their parent.
    if (++node_counter % detail::kProgressEvery == 0) {
      report_progress(options, ParseStage::build_scene, node_counter, node_counter);
    }
  }
  return nodes;
}

InstanceNode SceneBuildContext::build_node(const RawInstance& instance,
                                           const std::vector<double>& transform,
                                           const std::string& layer, const std::string& path,
                                           const std::optional<Rgba>& inherited_color) {
  InstanceNode node;
  node.layer = detail::EffectiveLayer(raw, options, instance, layer);
  const std::optional<Rgba> color = detail::ColorPassedDown(raw, instance, inherited_color);
  const RawDefinition* definition = detail::DefinitionOf(raw, instance);
  if (definition) node.definition = definition->name;
  node.name = detail::DisplayNameOf(raw, instance, detail::MissingIdName::Bare).name;
  const std::string childPath = path + " / " + node.name;
  const std::vector<double> childTransform = compose_transforms(transform, instance.transform);
  if (instance.definition_id) {
    const auto id = static_cast<std::int64_t>(*instance.definition_id);
    // `expanding` holds only the chain from the root to here: a definition may be placed twice
    // side by side, but A inside B inside A throws.
    if (expanding.contains(id)) throw detail::SceneError("Recursive component definition", id);
    if (definition) {
      expanding.insert(id);
      node.children = build_instance_nodes(definition->geometry, definition->name, childTransform,
                                           node.layer, childPath, color);
      expanding.erase(id);
    }
  }
  node.attributes = detail::AttributesText(instance);
  node.position = detail::PositionMillimetres(childTransform);
  node.dynamic_attributes = instance.dynamic_attributes;
  // The path is the key, so of two siblings with the same name under one parent, the later one's
  // entry remains.
  instance_info.insert_or_assign(childPath,
                                 InstanceInfo{node.attributes, node.name, instance.dynamic_attributes});
  return node;
}

std::expected<Scene, SkpParseError> build_scene_raw(RawParsed&& raw, const ParseOptions& options) {
  // The context keeps references into the parse, so this local has to outlive the whole build.
  const RawParsed parsed = std::move(raw);
  return detail::CatchParseErrors([&] {
    // Has to come before the build: the recursion below relies on nesting having been bounded
    // here.
    detail::CheckSceneLimits(parsed, detail::SceneKind::Flat);
    Scene scene;
    SceneBuildContext context{parsed, scene, options};
    try {
      // The empty transform says that nothing encloses the root, and the missing colour lets its
      // faces fall back to the colour of kRootLayer.
      scene.nodes = context.build_instance_nodes(parsed.root.geometry, parsed.root.name, {},
                                                 detail::kRootLayer, kRootPath, std::nullopt);
    } catch (const std::out_of_range&) {
      // Turns the failed vertex look-up into a parse error, which says what is wrong with the
      // model.
      throw detail::SceneError("A face names a vertex that its drawing context lacks");
    }
    // Gathered in the context during the walk and handed over only when it has succeeded.
    scene.instance_info = std::move(context.instance_info);
    return scene;
  });
}

}  // namespace skpfile
