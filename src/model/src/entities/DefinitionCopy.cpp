// Private copies of a component definition for some of its instances.
#include "model/src/entities/DefinitionCopy.h"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "model/ChangeCategories.h"
#include "model/src/state/Check.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/entities/ContextCopy.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {

namespace {

// Compares the char itself rather than calling std::isdigit, which is undefined for the negative
// values a non-ASCII byte can have.
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The last '#' decides: "A#1#2" gives "A#1", while "A#1b" stays whole. The result views the
// characters of `name` and must not outlive them.
std::string_view BaseName(std::string_view name) {
  const std::size_t hash = name.rfind('#');
  // A final '#' needs its own test, because all_of is true for an empty suffix and would cut
  // "Chair#" to "Chair".
  if (hash == std::string_view::npos || hash + 1 == name.size()) return name;
  const std::string_view suffix = name.substr(hash + 1);
  if (!std::all_of(suffix.begin(), suffix.end(), IsAsciiDigit)) return name;
  return name.substr(0, hash);
}

ConstRecordPtr LiveRecord(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record == nullptr || record->IsDeleted() ? nullptr : record;
}

// Definitions that share a name leave one entry, which is enough for the lookups in
// UniqueDefinitionName.
std::set<std::string, std::less<>> DefinitionNames(const ModelState& state) {
  std::set<std::string, std::less<>> names;
  for (EntityId id : state.definitions) {
    ConstRecordPtr record = LiveRecord(state, id);
    if (record == nullptr || record->Kind() != EntityKind::ComponentDefinition) continue;
    names.insert(record->As<DefinitionData>().name);
  }
  return names;
}

}  // namespace

std::string UniqueDefinitionName(std::string_view name,
                                 const std::set<std::string, std::less<>>& taken) {
  const std::string_view base = BaseName(name);
  std::uint64_t counter = 2;
  // With "Chair#7" and `taken` holding "Chair#2", this tries "Chair#2" and then returns "Chair#3";
  // the old number 7 plays no part.
  std::string candidate = fmt::format("{}#{}", base, counter);
  while (taken.contains(candidate)) candidate = fmt::format("{}#{}", base, ++counter);
  return candidate;
}

void CopyDefinitionForInstances(ModelState& state, std::uint64_t serial, EntityId definition,
                                std::span<const EntityId> instances, bool rename) {
  // Held by value, so the fields copied below do not depend on the record while the writer works.
  const DefinitionData source =
      ReadPayload<DefinitionData>(state, definition, EntityKind::ComponentDefinition);
  // All instances are checked before the writer exists, so a bad id is met before anything is
  // created.
  for (EntityId instance : instances) {
    ConstRecordPtr record = LiveRecord(state, instance);
    CheckEntityResolves(
        record != nullptr && (record->Kind() == EntityKind::ComponentInstance || record->Kind() == EntityKind::Group),
        instance);
  }

  MutationWriter writer(state);
  const std::uint64_t context = writer.CreateContext();
  (void)render::detail::BuildLookupTables(state, writer, source.context, context);

  DefinitionData copy;
  // The names are collected before the copy joins the definitions list, so it cannot clash with
  // itself.
  copy.name = rename ? UniqueDefinitionName(source.name, DefinitionNames(state)) : source.name;
  copy.context = context;
  copy.faces_camera = source.faces_camera;
  copy.plugin_data = source.plugin_data;
  const EntityId copyId = writer.CreateEntity(EntityKind::ComponentDefinition, std::move(copy));
  writer.SetMember(0, ContextList::Definitions, copyId, true);

  for (EntityId instance : instances) {
    // Groups and component instances share this payload type, so one write serves both. An id
    // listed twice just gets the same definition again.
    writer.Modify(instance).As<ContainerData>().definition = copyId;
  }
  writer.Commit();

  // Owners are marked once the new links are committed; an instance with no owner context is
  // passed over.
  for (EntityId instance : instances) {
    if (const std::optional<std::uint64_t> owner = state.FindOwnerContext(instance)) {
      state.MarkChanged(serial, *owner, kContainerChange | kTransformChange);
    }
  }
  state.MarkChanged(serial, context, kGeometryChange | kTransformChange);
}

}  // namespace model::detail
