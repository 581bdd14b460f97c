// The reader's checks of a whole project buffer, in the order their messages take.
#include "document/src/project/ProjectCheck.h"

#include <cstring>

#include <fmt/format.h>

#include "document/ProjectValidation.h"
#include "document/src/project/ValidationRules.h"
#include "model/Entity.h"

namespace document::detail {

namespace {

using Result = std::expected<void, std::string>;

// Checks a project buffer step by step and collects the units, camera, scenes and transition read
// on the way. CheckProject drives the helpers, and the size and structure test comes first because
// the later ones follow offsets inside the buffer. A failing helper returns one sentence, and the
// first such sentence ends the run. The root in the result points into the caller's bytes, which
// must therefore outlive it.
Result Fail(const char* message) { return std::unexpected(std::string(message)); }

// The prefix counts the bytes after itself: a buffer of 1000 bytes must start with 996, so both a
// cut-off end and surplus bytes are refused.
Result CheckContainer(std::span<const std::uint8_t> bytes) {
  std::uint32_t prefix = 0;
  // Copied only when the buffer is long enough; a shorter one is refused by its size in the next
  // test, whatever the prefix.
  if (bytes.size() >= kMinProjectBytes) std::memcpy(&prefix, bytes.data(), sizeof prefix);
  if (bytes.size() < kMinProjectBytes || bytes.size() > kMaxProjectBytes ||
      prefix != bytes.size() - 4) {
    return Fail("Invalid project size; the file may be truncated");
  }
  if (!format::VerifyProjectBuffer(bytes)) {
    return Fail("Invalid PLEN project structure or identifier");
  }
  return {};
}

Result CheckMaterials(const format::Project& project) {
  for (const format::Material* material : *project.materials()) {
    if (!IsValidUtf8(material->name())) {
      return Fail("Project contains a material name with invalid UTF-8");
    }
    if (!IsValidColor(*material->color())) return Fail("Project contains invalid material color");
    // A material without an image skips this test, whatever its width and height. With an image,
    // both must be finite and above zero.
    if (const auto* image = material->texture_image()) {
      const double width = material->texture_width();
      const double height = material->texture_height();
      if (image->size() == 0 || image->size() > model::Material::kMaxTextureBytes ||
          !std::isfinite(width) || !(width > 0.0) || !std::isfinite(height) || !(height > 0.0)) {
        return Fail("Project contains invalid material texture");
      }
    }
    if (auto data = ValidatePluginData(material->plugin_data()); !data) return data;
  }
  return {};
}

Result CheckLayers(const format::Project& project) {
  // The layer list is optional and its absence passes.
  if (project.layers() == nullptr) return {};
  for (const format::Layer* layer : *project.layers()) {
    if (!IsValidUtf8(layer->name())) return Fail("Project contains a layer name with invalid UTF-8");
    if (!IsValidColor(*layer->color())) return Fail("Project contains invalid layer color");
  }
  return {};
}

Result CheckDefinitions(const format::Project& project) {
  for (const format::ComponentDefinition* definition : *project.definitions()) {
    if (!IsValidUtf8(definition->name())) {
      return Fail("Project contains a definition name with invalid UTF-8");
    }
    if (auto context = ValidateProjectContext(*definition->context(), project); !context) {
      return context;
    }
    if (auto data = ValidatePluginData(definition->plugin_data()); !data) return data;
  }
  return {};
}

// Plane numbers run through the whole project, not one context: with 2 planes in the root and 3
// and 1 in two definitions the count is 6, so scenes may name 0 to 5.
std::size_t SectionPlaneCount(const format::Project& project) {
  std::size_t count = CountOf(project.root_context()->section_planes());
  for (const format::ComponentDefinition* definition : *project.definitions()) {
    count += CountOf(definition->context()->section_planes());
  }
  return count;
}

std::expected<std::vector<model::Scene>, std::string> CheckScenes(const format::Project& project) {
  std::vector<model::Scene> scenes;
  if (project.scenes() == nullptr) return scenes;
  scenes.reserve(project.scenes()->size());
  const std::size_t layerCount = CountOf(project.layers());
  const std::size_t planeCount = SectionPlaneCount(project);
  for (const format::Scene* record : *project.scenes()) {
    model::Scene scene;
    scene.name = record->name()->str();
    scene.camera = CameraOf(*record->camera());
    // Gathers the verdicts on name, camera, layers and planes, since a failure in any of them
    // gives the same message. At this point the scene holds only its name and camera.
    bool valid = IsValidUtf8(record->name()) && scene.IsValid();
    if (const auto* hidden = record->hidden_layers()) {
      for (const std::int32_t layer : *hidden) {
        // Hidden layers are signed positions in the layer list: with 3 layers, 0 to 2 pass, and -1
        // is stopped before the cast to an unsigned type.
        valid = valid && layer >= 0 && static_cast<std::size_t>(layer) < layerCount;
      }
    }
    if (const format::SceneSettings* settings = record->settings()) {
      if (const auto* planes = settings->active_section_planes()) {
        for (const std::uint32_t plane : *planes) valid = valid && plane < planeCount;
      }
    }
    if (!valid) return std::unexpected(std::string("Project contains an invalid scene"));
    scenes.push_back(std::move(scene));
  }
  return scenes;
}

std::expected<model::SceneTransition, std::string> CheckTransition(const format::Project& project) {
  model::SceneTransition transition;
  const format::SceneTransition* record = project.scene_transition();
  // Without a record the default transition is returned as it is.
  if (record == nullptr) return transition;
  transition.motion = record->kind();
  transition.glide_time = record->glide_time();
  transition.pause_time = record->pause_time();
  // The kind is tested on the record itself as well: 0 and 1 pass here, 2 is refused even if the
  // times are valid.
  if (record->kind() > 1 || !transition.IsValid()) {
    return std::unexpected(std::string("Project contains an invalid scene transition"));
  }
  return transition;
}

}  // namespace

// Only converts, without judging the values: CheckScenes tests the result through the scene,
// CheckProject through IsValidProjectCamera.
model::Camera CameraOf(const format::Camera& camera) {
  const format::Vec3& eye = *camera.eye();
  const format::Vec3& target = *camera.target();
  const format::Vec3& up = *camera.up();
  return model::Camera({eye.x(), eye.y(), eye.z()}, {target.x(), target.y(), target.z()},
                       {up.x(), up.y(), up.z()}, camera.perspective(), camera.field_of_view());
}

std::expected<CheckedProject, std::string> CheckProject(std::span<const std::uint8_t> bytes) {
  if (auto container = CheckContainer(bytes); !container) return std::unexpected(container.error());
  CheckedProject checked;
  checked.root = format::GetSizePrefixedProject(bytes.data());
  const format::Project& project = *checked.root;

  // Read through the root table, so it must follow the structure test; it precedes the content
  // checks so that another version is reported as such.
  if (project.version() != kProjectVersion) {
    return std::unexpected(
        fmt::format("Unsupported project version {}; update Plenora", project.version()));
  }
  checked.units = {project.length_unit(), project.decimals(), project.unit_suffix()};
  if (!checked.units.IsValid()) return std::unexpected(std::string("Project contains invalid unit settings"));

  Result result = CheckMaterials(project);
  // Each step runs only while the result is still good, which keeps the first failure's message
  // from being overwritten.
  if (result) result = CheckLayers(project);
  if (result) result = ValidateProjectContext(*project.root_context(), project);
  if (result) result = CheckDefinitions(project);
  // Follows the context checks because the walk goes through the containers of every definition.
  if (result) result = ValidateComponentNesting(project);
  if (result) result = ValidatePluginData(project.plugin_data());
  if (!result) return std::unexpected(std::move(result.error()));

  // Without a camera record the optional stays empty, so the caller can tell an absent camera from
  // a stored one.
  if (const format::Camera* camera = project.camera()) {
    checked.camera = CameraOf(*camera);
    if (!IsValidProjectCamera(*checked.camera)) {
      return std::unexpected(std::string("Project contains an invalid camera"));
    }
  }
  auto scenes = CheckScenes(project);
  if (!scenes) return std::unexpected(std::move(scenes.error()));
  checked.scenes = std::move(*scenes);
  auto transition = CheckTransition(project);
  if (!transition) return std::unexpected(std::move(transition.error()));
  checked.transition = *transition;
  return checked;
}

}  // namespace document::detail
