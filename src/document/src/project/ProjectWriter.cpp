// The project writer: numbering, then the buffer in the order that fixes its bytes; then the
// reader's checks on the finished bytes.
#include "document/ProjectWriter.h"

#include <algorithm>
#include <exception>

#include "document/src/project/ContextWriter.h"
#include "document/src/project/ProjectCheck.h"
#include "document/src/project/ProjectWriterLimits.h"

namespace document {

namespace {

using flatbuffers::Offset;
using Step = std::expected<void, std::string>;

Step Refuse(const char* message) { return std::unexpected(std::string(message)); }

bool IsUtf8(const std::string& text) { return IsValidUtf8(text.data(), text.size()); }

format::Vec3 Vec3Of(const cgmath::Point3<double>& p) { return {p.x, p.y, p.z}; }
format::Vec3 Vec3Of(const cgmath::Vector3<double>& v) { return {v.x, v.y, v.z}; }
format::Color ColorOf(const model::Color& c) { return {c.r, c.g, c.b, c.a}; }

// The eye, target and up are structs, which FlatBuffers copies into the camera table itself, so
// the pointers to these locals need to last just for the call.
Offset<format::Camera> WriteCamera(ProjectEncoder& encoder, const model::Camera& camera) {
  encoder.Reserve(0);
  const format::Vec3 eye = Vec3Of(camera.GetEye());
  const format::Vec3 target = Vec3Of(camera.GetTarget());
  const format::Vec3 up = Vec3Of(camera.GetUp());
  return format::CreateCamera(encoder.builder, &eye, &target, &up, camera.IsPerspective(),
                              camera.GetFieldOfView());
}

/// The numbers of the ids that still have one, ascending.
template <typename Number>
std::vector<Number> NumbersOf(const std::vector<model::EntityId>& ids,
                              const std::map<model::EntityId, std::uint32_t>& numbering) {
  // Ids that the numbering lacks are skipped, so a scene may still list a layer or plane that is
  // gone from the model. Sorting makes the result independent of the order of the ids: ids
  // numbered 4, none and 1 come back as 1, 4. Repeated ids are kept as repeated numbers.
  std::vector<Number> numbers;
  for (const model::EntityId id : ids) {
    if (const auto it = numbering.find(id); it != numbering.end()) {
      numbers.push_back(static_cast<Number>(it->second));
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

template <typename T>
Offset<flatbuffers::Vector<T>> OptionalVector(ProjectEncoder& encoder, const std::vector<T>& values) {
  // A null offset makes the generated Create call leave the field out of its table, so an empty
  // list takes no vector in the buffer and reads back as an absent field.
  return values.empty() ? Offset<flatbuffers::Vector<T>>()
                        : encoder.Vector(std::span<const T>(values));
}

// Builds one project buffer from the leaves up, because FlatBuffers needs strings, vectors and
// child tables finished before the table that refers to them is begun. The stages share the
// numbering, which turns model ids into list positions, and the lists of offsets collected for the
// root table. Both only grow, and the offsets belong to this encoder's buffer, so an instance
// serves a single Write.
class ProjectWriter {
 public:
  ProjectWriter(const model::Model& model, std::size_t maxBytes, bool inPlace, BufferStorage storage,
                SizeForecast* forecast)
      : model_(model), encoder_(maxBytes, inPlace, storage, forecast) {}

  std::expected<EncodedBytes, std::string> Write(const std::optional<model::Camera>& camera) {
    if (camera && !IsValidProjectCamera(*camera)) return std::unexpected("Cannot save an invalid camera");
    // The stages hand over through `step`: after a refusal the later ones are skipped and its
    // sentence is returned below. Materials and layers go first because writing them also numbers
    // them, and the contexts are written with those numbers.
    Step step = WriteMaterials();
    if (step) step = WriteLayers();
    if (step) {
      // Done for the whole model before the first context is written, so that the numbering passed
      // to WriteContext already covers definitions later in the list and section planes of other
      // contexts.
      NumberDefinitionsAndSectionPlanes();
      step = WriteDefinitions();
    }
    if (!step) return std::unexpected(std::move(step.error()));
    auto root = WriteContext(encoder_, model_.RootContext(), numbering_);
    if (!root) return std::unexpected(std::move(root.error()));
    // Without a camera the offset stays null and the root table has no camera field.
    const Offset<format::Camera> cameraRecord =
        camera ? WriteCamera(encoder_, *camera) : Offset<format::Camera>();
    auto pluginData = WriteModelPluginData();
    if (!pluginData) return std::unexpected(std::move(pluginData.error()));
    auto scenes = WriteScenes();
    if (!scenes) return std::unexpected(std::move(scenes.error()));
    const Offset<format::SceneTransition> transition = WriteSceneTransition();

    // These vectors hold offsets to tables already in the buffer, so they can be made only now
    // that the lists are complete. Materials and definitions get a vector even when empty, while
    // an empty layer list is left out. Swapping any of these calls changes the bytes of the file.
    const auto materials = encoder_.Vector(std::span<const Offset<format::Material>>(materials_));
    const auto definitions =
        encoder_.Vector(std::span<const Offset<format::ComponentDefinition>>(definitions_));
    const auto layers = OptionalVector(encoder_, layers_);
    const model::UnitSettings& units = model_.UnitSettings();
    encoder_.Reserve(0);
    const auto project = format::CreateProject(
        encoder_.builder, kProjectVersion, units.length_unit, units.decimals, units.show_suffix,
        materials, definitions, *root, cameraRecord, *pluginData, *scenes, layers, transition);
    // The size prefix puts the buffer's length in front of the root, so a reader of these bytes
    // must use the size-prefixed access functions.
    format::FinishSizePrefixedProjectBuffer(encoder_.builder, project);

    return encoder_.TakeBuffer();
  }

 private:
  Step WriteMaterials() {
    for (const model::Material& material : model_.Materials()) {
      // The size before the push is the position this material will take: 0 for the first, 1 for
      // the second. Number and position stay in step because a pass of the loop either pushes one
      // record or refuses the whole project.
      numbering_.materials.emplace(material.Id(), static_cast<std::uint32_t>(materials_.size()));
      const std::string name = material.Name();
      if (!IsUtf8(name)) return Refuse("Cannot save a material name with invalid UTF-8");
      const std::shared_ptr<const model::ImageTexture> texture = material.Texture();
      // A material without a texture passes. Otherwise the image must have between 1 and
      // kMaxTextureBytes bytes, both ends allowed, and both dimensions must be finite and above
      // zero, which also rules out NaN.
      if (texture && (texture->image.empty() ||
                      texture->image.size() > model::Material::kMaxTextureBytes ||
                      !std::isfinite(texture->width) || !(texture->width > 0.0) ||
                      !std::isfinite(texture->height) || !(texture->height > 0.0))) {
        return Refuse("Cannot save an invalid material texture");
      }
      // Name, image and plugin data are finished before CreateMaterial opens the table, since
      // FlatBuffers does not allow a string or vector to be started inside one.
      const auto nameString = encoder_.String(name);
      const auto image = texture ? encoder_.Vector(std::span<const std::uint8_t>(texture->image))
                                 : Offset<flatbuffers::Vector<std::uint8_t>>();
      const PluginDataOffset data = WritePluginData(encoder_, material.AllPluginData());
      const format::Color color = ColorOf(material.Color());
      // With no texture the image offset is null and both dimensions are written as 1.0.
      materials_.push_back(format::CreateMaterial(encoder_.builder, nameString, &color, image,
                                                  texture ? texture->width : 1.0,
                                                  texture ? texture->height : 1.0, data));
    }
    return {};
  }

  Step WriteLayers() {
    for (const model::Layer& layer : model_.Layers()) {
      numbering_.layers.emplace(layer.Id(), static_cast<std::uint32_t>(layers_.size()));
      const std::string name = layer.Name();
      if (!IsUtf8(name)) return Refuse("Cannot save a layer name with invalid UTF-8");
      const auto nameString = encoder_.String(name);
      const format::Color color = ColorOf(layer.Color());
      // The stored flag is the reverse of the model's: a visible layer is written as false.
      layers_.push_back(format::CreateLayer(encoder_.builder, nameString, &color, !layer.IsVisible()));
    }
    return {};
  }

  /// Definitions by list position; section planes project-wide, those of each definition's
  /// context right after it, then those of the root context.
  void NumberDefinitionsAndSectionPlanes() {
    // The map's size serves as the next number, so the count runs on from context to context. With
    // two planes in the first definition, none in the second and one in the root context, the
    // numbers are 0 and 1, then 2.
    auto numberPlanes = [&](const model::Entities& context) {
      for (const model::SectionPlane& plane : context.SectionPlanes()) {
        const auto number = static_cast<std::uint32_t>(numbering_.sectionPlanes.size());
        numbering_.sectionPlanes.emplace(plane.Id(), number);
      }
    };
    // Kept in a member so that WriteDefinitions walks the very list numbered here; a definition's
    // number must equal its position in the vector written from `definitions_`.
    definitionList_ = model_.Definitions();
    for (const model::ComponentDefinition& definition : definitionList_) {
      const auto number = static_cast<std::uint32_t>(numbering_.definitions.size());
      numbering_.definitions.emplace(definition.Id(), number);
      numberPlanes(definition.Entities());
    }
    numberPlanes(model_.RootContext());
  }

  Step WriteDefinitions() {
    for (const model::ComponentDefinition& definition : definitionList_) {
      const std::string name = definition.Name();
      if (!IsUtf8(name)) return Refuse("Cannot save a definition name with invalid UTF-8");
      const auto nameString = encoder_.String(name);
      // The definition's whole context goes into the buffer between its name and its own table,
      // and a refusal from it ends the save with the same sentence.
      auto context = WriteContext(encoder_, definition.Entities(), numbering_);
      if (!context) return std::unexpected(std::move(context.error()));
      const PluginDataOffset data = WritePluginData(encoder_, definition.AllPluginData());
      definitions_.push_back(format::CreateComponentDefinition(encoder_.builder, nameString,
                                                               *context, data,
                                                               definition.FacingCamera()));
    }
    return {};
  }

  std::expected<PluginDataOffset, std::string> WriteModelPluginData() {
    const auto& data = model_.PluginData();
    // All pairs are checked before any is written, because WritePluginData returns a bare offset
    // and has no way to refuse.
    for (const auto& [key, value] : data) {
      if (!IsUtf8(key) || !IsUtf8(value)) {
        return std::unexpected(std::string("Cannot save plugin data with invalid UTF-8"));
      }
    }
    return WritePluginData(encoder_, {data.begin(), data.end()});
  }

  using SceneList = Offset<flatbuffers::Vector<Offset<format::Scene>>>;

  std::expected<SceneList, std::string> WriteScenes() {
    std::vector<Offset<format::Scene>> scenes;
    for (const model::Scene& scene : model_.Scenes()) {
      if (!IsUtf8(scene.name)) {
        return std::unexpected(std::string("Cannot save a scene name with invalid UTF-8"));
      }
      const auto name = encoder_.String(scene.name);
      const Offset<format::Camera> camera = WriteCamera(encoder_, scene.camera);
      Offset<flatbuffers::Vector<std::int32_t>> hidden;
      // An empty list and no list at all both give a null `hidden`; the has_value() flag stored
      // with the scene is what tells them apart.
      if (scene.hidden_layers) {
        hidden = OptionalVector(encoder_, NumbersOf<std::int32_t>(*scene.hidden_layers, numbering_.layers));
      }
      Offset<format::SceneSettings> settings;
      // Here the presence of the settings table itself is the mark: a scene with sections but no
      // active planes still gets a table, just without the planes vector.
      if (scene.sections) {
        const auto planes = OptionalVector(
            encoder_, NumbersOf<std::uint32_t>(scene.sections->active_planes, numbering_.sectionPlanes));
        encoder_.Reserve(0);
        settings = format::CreateSceneSettings(encoder_.builder, planes,
                                               scene.sections->show_section_planes,
                                               scene.sections->section_flag_2,
                                               scene.sections->section_flag_3);
      }
      encoder_.Reserve(0);
      scenes.push_back(format::CreateScene(encoder_.builder, name, camera,
                                           scene.hidden_layers.has_value(), hidden, settings));
    }
    return scenes.empty() ? SceneList() : encoder_.Vector(std::span<const Offset<format::Scene>>(scenes));
  }

  Offset<format::SceneTransition> WriteSceneTransition() {
    const model::SceneTransition& transition = model_.SceneTransition();
    encoder_.Reserve(0);
    // Only a motion of 1 is kept; any other value, such as 2, is written as 0.
    return format::CreateSceneTransition(encoder_.builder, transition.motion == 1 ? 1 : 0,
                                         transition.glide_time, transition.pause_time);
  }

  // Held by reference, so the model must outlive the writer and stay unchanged while Write runs,
  // or numbers and positions could drift apart.
  const model::Model& model_;
  ProjectEncoder encoder_;
  ProjectNumbering numbering_;
  std::vector<model::ComponentDefinition> definitionList_;
  std::vector<Offset<format::Material>> materials_;
  std::vector<Offset<format::Layer>> layers_;
  std::vector<Offset<format::ComponentDefinition>> definitions_;
};

}  // namespace

// The map yields its entries in key order, so equal data gives the same sequence of entries. The
// value string is written before the key string, an order that is part of the file's bytes. An
// empty map gives a null offset and writes nothing. Text is not checked for UTF-8 here.
PluginDataOffset WritePluginData(ProjectEncoder& encoder,
                                 const std::map<std::string, std::string>& data) {
  if (data.empty()) return {};
  std::vector<Offset<format::PluginDataEntry>> entries;
  entries.reserve(data.size());
  for (const auto& [key, value] : data) {
    const auto valueString = encoder.String(value);
    const auto keyString = encoder.String(key);
    entries.push_back(format::CreatePluginDataEntry(encoder.builder, keyString, valueString));
  }
  return encoder.Vector(std::span<const Offset<format::PluginDataEntry>>(entries));
}

namespace detail {

std::expected<EncodedBytes, std::string> EncodeProject(const model::Model& model,
                                                       const std::optional<model::Camera>& camera,
                                                       std::size_t maxBytes, bool inPlace, BufferStorage storage,
                                                       SizeForecast* forecast) {
  // Refusals come back from Write as values; what the encoder, the builder or an allocation throws
  // is turned into a sentence here. The size handler stands first because handlers are tried in
  // order, and its sentence names 2 GiB even when `maxBytes` is smaller.
  try {
    return ProjectWriter(model, maxBytes, inPlace, storage, forecast).Write(camera);
  } catch (const ProjectTooLarge&) {
    return std::unexpected(std::string("Cannot save a project file of 2 GiB or more"));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Could not encode project: ") + e.what());
  }
}

std::expected<void, std::string> CheckEncodedProject(std::span<const std::uint8_t> bytes) {
  try {
    // A refusal by the checks keeps its own sentence; only an exception gets the encoding prefix.
    if (auto checked = CheckProject(bytes); !checked) return std::unexpected(std::move(checked.error()));
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Could not encode project: ") + e.what());
  }
}

std::expected<std::vector<std::uint8_t>, std::string> WriteProject(const model::Model& model,
                                                                   const std::optional<model::Camera>& camera,
                                                                   std::size_t maxBytes) {
  auto encoded = EncodeProject(model, camera, maxBytes);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  // The check reads the bytes while `encoded` still owns them, so it has to precede TakeVector,
  // which moves them out. A caller therefore never receives bytes that the checks refused.
  if (auto checked = CheckEncodedProject(encoded->Bytes()); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return std::move(*encoded).TakeVector();
}

}  // namespace detail

std::expected<std::vector<std::uint8_t>, std::string> WriteProject(
    const model::Model& model, const std::optional<model::Camera>& camera) {
  return detail::WriteProject(model, camera, kMaxProjectBytes);
}

}  // namespace document
