// The project reader: the checks of the whole buffer, then the build through the model
// builder in the order that fixes entity ids.
#include "document/ProjectReader.h"

#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "document/src/project/ContextReader.h"
#include "document/src/project/ProjectCheck.h"
#include "document/src/project/ReleasingRead.h"
#include "model/ModelBuilder.h"

namespace document {

namespace {

using PluginData = flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>;
using Step = std::expected<void, std::string>;

/// The builder's refusal as the reader's message (its text, no prefix).
Step Passed(std::expected<void, model::ModelError> result) {
  if (!result) return std::unexpected(std::move(result.error().message));
  return {};
}

/// Every entity takes at least 4 bytes of a file (an offset in a vector), so no valid file
/// describes more than this many; counts read from the file reserve no more.
std::uint64_t InputCapacity(std::size_t bytes) { return bytes / 4 + 1; }

// A missing list counts as success. The first entry that `set` refuses ends the walk with its
// message, while the entries before it stay set.
Step SetPluginData(const PluginData* entries, auto&& set) {
  if (entries == nullptr) return {};
  for (const format::PluginDataEntry* entry : *entries) {
    if (auto done = Passed(set(entry->key()->str(), entry->value()->str())); !done) return done;
  }
  return {};
}

// Appends one handle per record in file order, so position i in lists.materials is the file's
// material i.
Step ReadMaterials(model::ModelBuilder& builder, const format::Project& project,
                   ReadLists& lists) {
  lists.materials.reserve(project.materials()->size());
  for (const format::Material* m : *project.materials()) {
    // Stays empty when the record has no image; its texture width and height are then not read.
    std::optional<model::ImageTexture> texture;
    if (const auto* image = m->texture_image()) {
      texture = model::ImageTexture{{image->begin(), image->end()}, m->texture_width(),
                                    m->texture_height()};
    }
    const format::Color& c = *m->color();
    const model::Material material =
        builder.AddMaterial(m->name()->str(), {c.r(), c.g(), c.b(), c.a()}, std::move(texture));
    lists.materials.push_back(material);
    auto set = [&](std::string key, std::string value) {
      return builder.SetMaterialPluginData(material, std::move(key), std::move(value));
    };
    if (auto done = SetPluginData(m->plugin_data(), set); !done) return done;
  }
  return {};
}

// Layers are optional in a file; without them lists.layers stays empty. Otherwise its positions
// follow the file, which ReadSceneLayers relies on to turn indices into ids.
void ReadLayers(model::ModelBuilder& builder, const format::Project& project, ReadLists& lists) {
  if (project.layers() == nullptr) return;
  lists.layers.reserve(project.layers()->size());
  for (const format::Layer* l : *project.layers()) {
    const format::Color& c = *l->color();
    lists.layers.push_back(builder.AddLayer(l->name()->str(), {c.r(), c.g(), c.b(), c.a()},
                                            model::HiddenIf(l->hidden())));
  }
}

/// The scenes' layer lists: the ids of the layers each one hides.
void ReadSceneLayers(const format::Project& project, const ReadLists& lists,
                     std::vector<model::Scene>& scenes) {
  if (project.scenes() == nullptr) return;
  for (flatbuffers::uoffset_t i = 0; i < project.scenes()->size(); ++i) {
    const format::Scene* record = project.scenes()->Get(i);
    if (!record->has_layers()) continue;
    // The list is created before the indices are looked at, so a scene that has layers but hides
    // none gets an empty list, while one without has_layers gets no list at all.
    std::vector<model::EntityId>& hidden = scenes[i].hidden_layers.emplace();
    if (const auto* indices = record->hidden_layers()) {
      for (const std::int32_t index : *indices) {
        // Precondition: the index is a position in lists.layers, so ReadLayers must have run.
        hidden.push_back(lists.layers[static_cast<std::size_t>(index)].Id());
      }
    }
  }
}

// Adds every definition with its context's counts but none of the contents. Build fills the
// contexts afterwards, when lists.definitions already holds a handle for each definition, even
// those later in the file.
Step ReadDefinitions(model::ModelBuilder& builder, const format::Project& project,
                     ReadLists& lists) {
  lists.definitions.reserve(project.definitions()->size());
  for (const format::ComponentDefinition* d : *project.definitions()) {
    const model::ComponentDefinition definition =
        builder.AddDefinition(d->name()->str(), ContextCounts(*d->context()));
    lists.definitions.push_back(definition);
    builder.SetFacingCamera(definition, d->facing_camera());
    auto set = [&](std::string key, std::string value) {
      return builder.SetDefinitionPluginData(definition, std::move(key), std::move(value));
    };
    if (auto done = SetPluginData(d->plugin_data(), set); !done) return done;
  }
  return {};
}

// Needs lists.sectionPlanes, so it can run only after the contexts are read. Scene i of the file
// writes to scenes[i], so both lists must have the same order and length.
void ReadSceneSections(const format::Project& project, const ReadLists& lists,
                       std::vector<model::Scene>& scenes) {
  if (project.scenes() == nullptr) return;
  for (flatbuffers::uoffset_t i = 0; i < project.scenes()->size(); ++i) {
    const format::SceneSettings* settings = project.scenes()->Get(i)->settings();
    if (settings == nullptr) continue;
    // Only a scene with a settings record gets sections; the others keep the optional as it was.
    model::SceneSections& sections = scenes[i].sections.emplace();
    sections.show_section_planes = settings->show_section_planes();
    sections.section_flag_2 = settings->section_flag_2();
    sections.section_flag_3 = settings->section_flag_3();
    if (const auto* planes = settings->active_section_planes()) {
      for (const std::uint32_t plane : *planes) {
        sections.active_planes.push_back(lists.sectionPlanes[plane].Id());
      }
    }
  }
}

// Fills the builder from the checked records, lets go of the file, then finishes the model. The
// order matters: layers before the scenes' hidden layers, definitions before contexts, contexts
// before the scenes' section planes, and every read of the file before `release`.
std::expected<ProjectContents, std::string> Build(std::span<const std::uint8_t> bytes,
                                                  detail::CheckedProject checked, const std::function<void()>& release) {
  const format::Project& project = *checked.root;
  model::ModelBuilder builder(static_cast<model::LengthUnit>(checked.units.length_unit),
                              project.definitions()->size(), project.materials()->size(), 0,
                              ContextCounts(*project.root_context()), InputCapacity(bytes.size()));
  // From here to the materials, each step runs only if the one before it succeeded, so `step`
  // keeps the first refusal.
  Step step = Passed(builder.SetUnitSettings(checked.units));
  if (step) step = Passed(builder.SetSceneTransition(checked.transition));
  if (step) {
    step = SetPluginData(project.plugin_data(), [&](std::string key, std::string value) {
      return builder.SetModelPluginData(std::move(key), std::move(value));
    });
  }
  ReadLists lists;
  if (step) step = ReadMaterials(builder, project, lists);
  if (!step) return std::unexpected(std::move(step.error()));
  ReadLayers(builder, project, lists);
  ReadSceneLayers(project, lists, checked.scenes);
  if (auto done = ReadDefinitions(builder, project, lists); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // One thread reads ahead in long lists; it ends before the model is validated.
  std::optional<ReadCrew> crew(std::in_place);
  // One context with long lists, in the root or in any definition, is enough to start the thread;
  // otherwise the crew is passed along unstarted.
  bool longLists = ReadsAhead(*project.root_context());
  for (const format::ComponentDefinition* d : *project.definitions()) longLists = longLists || ReadsAhead(*d->context());
  if (longLists) crew->Start(1);
  // Definitions are filled in file order and the root context last. Changing this order would
  // change the entity ids.
  for (flatbuffers::uoffset_t i = 0; i < project.definitions()->size(); ++i) {
    ReadContexts(builder, lists.definitions[i].Entities(), *project.definitions()->Get(i)->context(),
                 lists, *crew);
  }
  ReadContexts(builder, builder.RootContext(), *project.root_context(), lists, *crew);
  // Ends the crew here, well before `release`, so that no thread is still reading ahead in the
  // file when its bytes may go.
  crew.reset();
  ReadSceneSections(project, lists, checked.scenes);
  // Hands the scenes over by move, so both their hidden layers and their sections must be filled
  // in by now.
  if (auto done = Passed(builder.SetScenes(std::move(checked.scenes))); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // Nothing below reads the file.
  const std::optional<model::Camera> camera = checked.camera;
  // `project` refers into the file's bytes and must not be used from here on; the camera was
  // copied out first because this clears `checked`.
  checked = {};
  release();
  auto model = builder.Finish();
  // A model refused only for faces a rounding bent out of their plane, or faces covered by
  // another in their plane, opens with those faces mended; any other fault refuses it with
  // the first problem found.
  model::FaceMends mended;
  if (!model) {
    // Mending is tried only after a refusal, and Finish runs again only if at least one face was
    // mended. Otherwise the first error stands; if the second Finish fails, its error is the one
    // reported.
    if (const auto mend = builder.MendFaces(); mend && mend->Total() > 0) {
      mended = *mend;
      model = builder.Finish();
    }
  }
  if (!model) return std::unexpected("Invalid project geometry: " + model.error().message);
  // When nothing was mended, `mended` is still its default value and the last flag is false.
  ProjectContents contents{std::move(*model), camera, model::FaceMendNotices(mended), mended.Total() > 0};
  // Entries left out do not fail the read; they only add a notice, and a count of zero adds none.
  if (lists.unnamedPluginData == 1) {
    contents.notices.push_back("Left out 1 plugin data entry of an edge, face or container that names no plugin");
  } else if (lists.unnamedPluginData > 1) {
    contents.notices.push_back("Left out " + std::to_string(lists.unnamedPluginData) +
                               " plugin data entries of edges, faces or containers that name no plugin");
  }
  return contents;
}

}  // namespace

std::expected<ProjectContents, std::string> ReadProject(std::span<const std::uint8_t> bytes) {
  // The empty callback means nothing is done to the caller's bytes once they have been read.
  return detail::ReadProjectReleasing(bytes, [] {});
}

std::expected<ProjectContents, std::string> detail::ReadProjectReleasing(std::span<const std::uint8_t> bytes,
                                                                         const std::function<void()>& release) {
  try {
    // Offsets keep their alignment from the file's first byte, so that byte must lie on 8
    // bytes in memory; a buffer that does not is read from an aligned copy.
    std::vector<std::uint64_t> aligned;
    // A buffer over the size limit is not copied, which avoids a second allocation of that size;
    // it goes to CheckProject as it is.
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 != 0 && bytes.size() <= kMaxProjectBytes) {
      // Rounds up to whole 8-byte words: 13 bytes take 2 words, or 16 bytes. The span below keeps
      // the true size of 13, so the padding is never part of the project.
      aligned.resize((bytes.size() + 7) / 8);
      std::memcpy(aligned.data(), bytes.data(), bytes.size());
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(aligned.data()), bytes.size());
    }
    auto checked = detail::CheckProject(bytes);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // Build calls this back once its last read of the file is done, and not at all if it refuses
    // the project earlier.
    return Build(bytes, std::move(*checked), [&] {
      aligned = {};
      release();
    });
  } catch (const std::exception& e) {
    // Standard exceptions thrown while checking or building, such as a failed allocation, reach
    // the caller as an ordinary error message.
    return std::unexpected(std::string("Could not decode project: ") + e.what());
  }
}

}  // namespace document
