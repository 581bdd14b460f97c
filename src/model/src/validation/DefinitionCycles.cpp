// The definition-cycle search: a depth-first walk from drawing contexts through the
// definitions that their component instances and groups place.
#include <unordered_map>
#include <vector>

#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/validation/ModelValidatorImpl.h"

namespace model::detail {

namespace {

// Reports the first definition that, directly or through others, places itself. ValidateCycles
// starts Visit from the given contexts with one CycleSearch shared by them all, so a context
// finished under one start is passed over under the next. Visit marks a context as on the path
// when it enters it and as finished once its containers run out; meeting an on-path context again
// is the cycle. StepIntoContainer turns a container into the context of its definition and rejects
// broken references, which keeps the state lookups in range.
enum VisitState : std::uint32_t { kNotSeen = 0, kOnPath = 1, kFinished = 2 };

[[nodiscard]] ModelError InvalidDefinitionContext(EntityId definition, std::uint64_t context) {
  return ModelError(ModelError::kInvalidEntity,
                    ModelValidator::EntityLabel(definition) + " has an invalid definition context",
                    {definition}, {context});
}

}  // namespace

/// Visit states and the search path. Nesting comes from model files, so the path is an
/// explicit stack rather than recursion.
struct ModelValidator::CycleSearch {
  // Selects the state store: a whole run indexes denseStates by context, any other run pays only
  // for the contexts it reaches, through hashedStates.
  bool whole = false;
  std::vector<std::uint32_t> denseStates;
  std::unordered_map<std::uint64_t, std::uint32_t> hashedStates;
  /// Whole runs: the definition that owns each context, from the definition list.
  std::vector<EntityId> definitionOf;

  // One context on the path with its two cursors, so that the walk resumes where it stopped when a
  // nested context is done.
  struct Frame {
    std::uint64_t context;
    std::size_t instance = 0;  // next slot in the context's instance list
    std::size_t group = 0;     // next slot in its group list
  };
  std::vector<Frame> path;

  // A context not met before reads as kNotSeen. The reference stays good while other contexts are
  // added, since unordered_map does not move its elements on a rehash.
  std::uint32_t& StateOf(std::uint64_t context) {
    if (whole) return denseStates[context];
    return hashedStates.try_emplace(context, kNotSeen).first->second;
  }
};

std::optional<ModelError> ModelValidator::ValidateCycles(std::span<const std::uint64_t> contexts,
                                                         ValidationScope scope) const {
  const std::uint64_t contextCount = state_.ContextCount();
  CycleSearch search;
  search.whole = scope == ValidationScope::WholeModel;
  if (search.whole) {
    search.denseStates.assign(contextCount, kNotSeen);
    search.definitionOf.assign(contextCount, EntityId::Invalid());
    // Each live definition is checked here, including those that nothing places and that the walk
    // would not meet through a container.
    for (EntityId id : state_.definitions) {
      ConstRecordPtr record = state_.entity_table.Find(id);
      if (record != nullptr && record->IsDeleted()) continue;
      if (record == nullptr || record->Kind() != EntityKind::ComponentDefinition) {
        return ModelError(ModelError::kInvalidEntity, "model contains an invalid component definition",
                          {id}, {});
      }
      const std::uint64_t d = record->As<DefinitionData>().context;
      if (d == 0 || d >= contextCount) return InvalidDefinitionContext(id, d);
      search.definitionOf[d] = id;
    }
  }
  for (std::uint64_t c : contexts) {
    if (c >= contextCount) {
      return ModelError(ModelError::kInvalidEntity, "invalid drawing context", {}, {c});
    }
    // No definition may own context 0, so no placement leads back to it and it cannot be part of a
    // cycle.
    if (search.whole && c == 0) continue;
    if (auto error = Visit(search, c, EntityId::Invalid())) return error;
  }
  return std::nullopt;
}

std::optional<ModelError> ModelValidator::Visit(CycleSearch& search, std::uint64_t start,
                                                EntityId enteredThrough) const {
  // Entering a context: finished ones pass, one on the path closes a cycle.
  const auto enter = [&](std::uint64_t context, EntityId definition) -> std::optional<ModelError> {
    std::uint32_t& visit = search.StateOf(context);
    if (visit == kFinished) return std::nullopt;
    // With context 1 placing 2 and 2 placing 1, the walk from 1 marks both on the path and finds 1
    // again here. Two contexts that both place 3 are no cycle: 3 is finished by the second time.
    if (visit == kOnPath) {
      EntityId named = definition;
      if (search.whole && search.definitionOf[context].IsValid()) {
        named = search.definitionOf[context];
      }
      return ModelError(ModelError::kDefinitionCycle,
                        "component definition cycle reaches " + EntityLabel(named), {named},
                        {context});
    }
    visit = kOnPath;
    search.path.push_back({context});
    return std::nullopt;
  };

  if (auto error = enter(start, enteredThrough)) return error;
  while (!search.path.empty()) {
    CycleSearch::Frame& frame = search.path.back();
    const DrawingContextData& contents = state_.contexts[frame.context];
    EntityId container;
    EntityKind kind = EntityKind::ComponentInstance;
    frame.instance = contents.instances.LiveSlotFrom(frame.instance);
    frame.group = contents.groups.LiveSlotFrom(frame.group);
    if (frame.instance < contents.instances.SlotCount()) {
      // The cursor moves on before the walk descends; otherwise the return to this frame would
      // take the same container again.
      container = contents.instances.AtSlot(frame.instance++);
    } else if (frame.group < contents.groups.SlotCount()) {
      container = contents.groups.AtSlot(frame.group++);
      kind = EntityKind::Group;
    } else {
      // The state is written before the pop, because `frame` refers to the element being removed.
      search.StateOf(frame.context) = kFinished;
      search.path.pop_back();
      continue;
    }
    // `frame` may dangle once `enter` grows the path.
    auto placement = StepIntoContainer(frame.context, container, kind);
    if (!placement) return placement.error();
    // An empty placement is a deleted container, which places nothing.
    if (!*placement) continue;
    if (auto error = enter((*placement)->context, (*placement)->definition)) return error;
  }
  return std::nullopt;
}

std::expected<std::optional<ModelValidator::Placement>, ModelError>
ModelValidator::StepIntoContainer(std::uint64_t c, EntityId id, EntityKind kind) const {
  // Find is used instead of Live to tell a deleted container, which is skipped, from a missing
  // one, which is an error.
  ConstRecordPtr record = state_.entity_table.Find(id);
  if (record != nullptr && record->IsDeleted()) return std::nullopt;
  if (record == nullptr || record->Kind() != kind) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                      "drawing context contains an invalid " + EntityLabel(id),
                                      {id}, {c}));
  }
  const EntityId definition = record->As<ContainerData>().definition;
  ConstRecordPtr definitionRecord = Live(definition);
  if (definitionRecord == nullptr || definitionRecord->Kind() != EntityKind::ComponentDefinition) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity,
                   EntityLabel(id) + " references an invalid component definition",
                   {id, definition}, {c}));
  }
  const std::uint64_t d = definitionRecord->As<DefinitionData>().context;
  if (d == 0 || d >= state_.ContextCount()) {
    return std::unexpected(InvalidDefinitionContext(definition, d));
  }
  return Placement{definition, d};
}

[[nodiscard]] std::optional<ModelError> ValidateDefinitionCycles(const ModelState& state,
                                                   std::span<const std::uint64_t> contexts) {
  // The search tests no holes, so the hole mode has no effect here. The Contexts scope leaves the
  // definition list unchecked and walks context 0 too if it is given.
  return ModelValidator(state, HoleCheck::Complete).ValidateCycles(contexts, ValidationScope::Contexts);
}

}  // namespace model::detail
