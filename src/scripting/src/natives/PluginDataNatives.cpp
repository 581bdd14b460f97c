// A plugin's own values in the model: one JSON text on the model and one on each face, edge,
// group, component instance, definition and material, kept under the plugin's id, and the
// imported attribute texts kept under "@skp", which any caller may read.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Entity.h"
#include "model/Model.h"
#include "scripting/src/natives/PluginCalls.h"
#include "scripting/src/natives/Readers.h"

namespace scripting {
namespace {

/// The most bytes one value may hold.
constexpr std::uint64_t kMaxValueBytes = 1048576;
/// The most bytes of entity values one plugin may keep in one model.
constexpr std::uint64_t kMaxEntityDataBytes = 268435456;
constexpr std::string_view kImportedKey = "@skp";

const std::string& PluginIdOf(const PluginNativeContext& plugin) {
  if (plugin.record == nullptr) throw MakeReferenceError("The plugin is no longer available");
  return plugin.record->status.manifest.id;
}

ScriptException NoHolder() {
  return MakeTypeError("Only faces, edges, groups, component instances, definitions and materials hold plugin data");
}

/// The entity's value under `key`, by the first of the holder kinds it is.
std::optional<std::string> ValueOf(const model::Entity& entity, std::string_view key) {
  using model::EntityKind;
  switch (entity.Kind()) {
    case EntityKind::Group:
      return model::Group(entity.State(), entity.Id()).PluginData(key);
    case EntityKind::ComponentInstance:
      return model::Container(entity.State(), entity.Id(), entity.Kind()).PluginData(key);
    case EntityKind::ComponentDefinition:
      return model::ComponentDefinition(entity.State(), entity.Id()).PluginData(key);
    case EntityKind::Material:
      return model::Material(entity.State(), entity.Id()).PluginData(key);
    case EntityKind::Face:
      return model::Face(entity.State(), entity.Id()).PluginData(key);
    case EntityKind::Edge:
      return model::Edge(entity.State(), entity.Id()).PluginData(key);
    default:
      throw NoHolder();
  }
}

std::expected<void, model::ModelError> WriteValue(const model::Entity& entity, model::ModelOperation& operation,
                                                  std::string_view key, std::optional<std::string> value) {
  using model::EntityKind;
  switch (entity.Kind()) {
    case EntityKind::Group:
    case EntityKind::ComponentInstance:
    case EntityKind::ComponentDefinition:
    case EntityKind::Material:
      return entity.SetPluginData(operation, key, std::move(value));
    case EntityKind::Face:
    case EntityKind::Edge:
      return model::SetElementPluginData(model::DrawingElement(entity.State(), entity.Id(), entity.Kind()), operation,
                                         key, std::move(value));
    default:
      throw NoHolder();
  }
}

JSValue TextOrNull(const Call& call, const std::optional<std::string>& text) {
  return text ? call.MakeString(*text) : JS_NULL;
}

/// The plugin's entity-data bytes in the model: the model's count less its document data.
std::uint64_t EntityDataBytes(const model::Model& model, std::string_view pluginId) {
  const std::uint64_t counted = model.PluginDataSize(pluginId);
  // Looked up in place: the document's value may be a MiB, and this runs at every set.
  const auto& documentData = model.PluginData();
  const auto document = documentData.find(pluginId);
  const std::uint64_t documentBytes = document == documentData.end() ? 0 : document->second.size();
  return counted - std::min(counted, documentBytes);
}

}  // namespace

namespace natives {

JSValue GetDocumentData(Call& call) {
  const std::string& pluginId = PluginIdOf(CallingPlugin(call, "read document data"));
  return TextOrNull(call, call.ModelOf().FindPluginData(pluginId));
}

JSValue SetDocumentData(Call& call) {
  const std::string& pluginId = PluginIdOf(CallingPlugin(call, "change document data"));
  std::string text = call.ArgString(0);
  if (text.size() > kMaxValueBytes) {
    throw MakeRangeError(fmt::format("Document data can't exceed {} bytes of JSON", kMaxValueBytes));
  }
  (void)call.Document();
  call.RequireWritable();
  call.RequireOperation();
  std::optional<std::string> value;
  if (!text.empty()) value = std::move(text);
  ModelResult(call.ModelOf().SetPluginData(OperationOf(call), pluginId, std::move(value)));
  return JS_UNDEFINED;
}

JSValue GetEntityData(Call& call) {
  const std::string& pluginId = PluginIdOf(CallingPlugin(call, "read entity data"));
  return TextOrNull(call, ValueOf(call.ArgEntity(0), pluginId));
}

JSValue SetEntityData(Call& call) {
  const std::string& pluginId = PluginIdOf(CallingPlugin(call, "change entity data"));
  std::string text = call.ArgString(1);
  if (text.size() > kMaxValueBytes) {
    throw MakeRangeError(fmt::format("Entity data can't exceed {} bytes of JSON", kMaxValueBytes));
  }
  const model::Model& model = call.ModelOf();
  const std::optional<std::string> current = ValueOf(call.ArgEntity(0), pluginId);
  const std::uint64_t currentBytes = current ? current->size() : 0;
  if (text.size() > currentBytes) {
    const std::uint64_t used = EntityDataBytes(model, pluginId);
    const std::uint64_t others = used - std::min(used, currentBytes);
    if (others > kMaxEntityDataBytes || text.size() > kMaxEntityDataBytes - others) {
      throw MakeRangeError(
          fmt::format("A plugin's entity data may hold at most {} MiB in one model", kMaxEntityDataBytes / 1048576));
    }
  }
  call.RequireWritable();
  call.RequireOperation();
  std::optional<std::string> value;
  if (!text.empty()) value = std::move(text);
  ModelResult(WriteValue(call.ArgEntity(0), OperationOf(call), pluginId, std::move(value)));
  return JS_UNDEFINED;
}

JSValue GetSkpModelAttributes(Call& call) { return TextOrNull(call, call.ModelOf().FindPluginData(kImportedKey)); }

JSValue GetSkpAttributes(Call& call) { return TextOrNull(call, ValueOf(call.ArgEntity(0), kImportedKey)); }

}  // namespace natives
}  // namespace scripting
