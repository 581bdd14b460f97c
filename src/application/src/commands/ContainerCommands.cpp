// Explode, make unique, make group and make component.
#include "application/ContainerCommands.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "application/CommandErrors.h"
#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"
#include "document/ProjectFormat.h"
#include "model/Selection.h"

namespace application {
namespace {

// Checks and runs the commands that explode containers, make component instances unique and wrap
// geometry in a new group or component. The checks answer true, false for nothing to do, or an
// error. The bodies open a model operation, edit through it and commit; an error on the way
// returns without a successful commit and carries the command's prefix before the model's message.
// Grouping and component making share MakeContainerStep and differ in the names and the callable
// they hand to it.
bool IsContainer(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

// Only these four ASCII characters count, so a multi-byte UTF-8 space stays part of the name.
bool IsNameBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into `text` and must not outlive it. A text of nothing but blanks comes
// back empty, and "  Door \t" comes back as "Door".
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsNameBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsNameBlank(text.back())) text.remove_suffix(1);
  return text;
}

/// After the commit the new container is the selection; a refusal there does not undo the
/// committed step, so it is logged and the stale rest of the selection pruned.
void SelectCreated(document::EditContext& edit, const model::DrawingElement& created, std::string_view command) {
  if (auto selected = edit.selection.SelectOnly(created); !selected) {
    spdlog::warn("{}: the new container could not be selected: {}", command, selected.error().message);
    edit.selection.Prune();
  }
}

// Brings groups and component instances to one return type, so that MakeContainerStep can treat
// both alike; an error passes through unchanged.
template <typename Container>
std::expected<model::DrawingElement, model::ModelError> AsElement(std::expected<Container, model::ModelError> made) {
  if (!made) return std::unexpected(made.error());
  return model::DrawingElement(*made);
}

// `make` gets the open context and the running operation, and returns the created element or a
// model error. `name` serves both as the operation's name and as the label in the log. The new
// container is selected after the commit, so a selection problem cannot turn a committed step into
// a reported failure.
template <typename Make>
std::expected<void, document::DocumentError> MakeContainerStep(model::Model& model, document::EditContext& edit,
                                                               const std::string& name, std::string_view prefix,
                                                               Make&& make) {
  auto operation = model.BeginOperation(name);
  if (!operation) return std::unexpected(PrefixModelError(prefix, operation.error()));
  auto created = make(edit.path.Context(), *operation);
  if (!created) return std::unexpected(PrefixModelError(prefix, created.error()));
  if (auto committed = operation->Commit(); !committed) {
    return std::unexpected(PrefixModelError(prefix, committed.error()));
  }
  SelectCreated(edit, *created, name);
  return {};
}

}  // namespace

// Stale elements and other kinds are skipped, so the result may be shorter than the input or
// empty; the order is kept.
std::vector<model::ComponentInstance> CollectSelectedInstances(std::span<const model::DrawingElement> elements) {
  std::vector<model::ComponentInstance> instances;
  for (const model::DrawingElement& element : elements) {
    if (element.IsValid() && element.Kind() == model::EntityKind::ComponentInstance) {
      instances.emplace_back(element.State(), element.Id(), model::EntityKind::ComponentInstance);
    }
  }
  return instances;
}

std::expected<bool, document::DocumentError> CanExplode(const document::EditContext& edit) {
  const auto checked = CheckEditSelection(edit);
  // An error and a plain false both pass through as they are; only true goes on to look at what is
  // selected.
  if (!checked || !*checked) return checked;
  return SelectedContainers(edit.selection) != 0;
}

std::expected<bool, document::DocumentError> CanMakeUnique(const document::EditContext& edit) {
  const auto checked = CheckEditSelection(edit);
  if (!checked || !*checked) return checked;
  // Settles a selection without instances here, before a list is built and the model is asked.
  if (edit.selection.CountOf(model::EntityKind::ComponentInstance) == 0) return false;
  return model::CanMakeUnique(CollectSelectedInstances(edit.selection.Elements()));
}

// What the containers release joins the elements that were not containers, and together they
// become the new selection. If one group releases three edges and a loose face was selected with
// it, four elements end up in `content`.
std::expected<void, document::DocumentError> ExplodeSelection(model::Model& model, document::EditContext& edit,
                                                              std::span<const model::DrawingElement> elements) {
  constexpr std::string_view kPrefix = "Could not explode: ";
  std::vector<model::DrawingElement> containers;
  std::vector<model::DrawingElement> content;
  // Both branches are lvalues of the same type, so the conditional yields the chosen vector itself
  // and push_back does not act on a copy.
  for (const model::DrawingElement& element : elements) (IsContainer(element) ? containers : content).push_back(element);
  auto operation = model.BeginOperation("Explode");
  if (!operation) return std::unexpected(PrefixModelError(kPrefix, operation.error()));
  auto released = edit.path.Context().Explode(*operation, containers);
  if (!released) return std::unexpected(PrefixModelError(kPrefix, released.error()));
  content.insert(content.end(), released->begin(), released->end());
  // Built on the side and before the commit, so that a refused element returns with the step
  // uncommitted and `edit.selection` as it was.
  model::Selection selection(edit.path);
  if (auto applied = selection.Apply(content, model::SelectionMode::Replace); !applied) {
    return std::unexpected(PrefixModelError(kPrefix, applied.error()));
  }
  if (auto committed = operation->Commit(); !committed) {
    return std::unexpected(PrefixModelError(kPrefix, committed.error()));
  }
  // Nothing after the commit can fail, so model and selection change together.
  edit.selection = std::move(selection);
  return {};
}

// The edit context is const here: the selection is read to find the instances, and it is not
// replaced afterwards as it is after an explode.
std::expected<void, document::DocumentError> MakeSelectionUnique(model::Model& model,
                                                                 const document::EditContext& edit) {
  constexpr std::string_view kPrefix = "Could not make unique: ";
  auto operation = model.BeginOperation("Make Unique");
  if (!operation) return std::unexpected(PrefixModelError(kPrefix, operation.error()));
  const std::vector<model::ComponentInstance> instances = CollectSelectedInstances(edit.selection.Elements());
  if (auto made = model::MakeUnique(*operation, instances); !made) {
    return std::unexpected(PrefixModelError(kPrefix, made.error()));
  }
  if (auto committed = operation->Commit(); !committed) {
    return std::unexpected(PrefixModelError(kPrefix, committed.error()));
  }
  return {};
}

// Names are compared exactly, so "Door" and "door" count as two different names.
bool DefinitionNameExists(const model::Model& model, std::string_view name) {
  return std::ranges::any_of(model.Definitions(),
                             [&](const model::ComponentDefinition& definition) { return definition.Name() == name; });
}

// The first check that fails decides the message. Trimming comes before the checks on the text, so
// " Door " collides with an existing "Door" and a name of blanks counts as empty. Callers must go
// on with the returned string and not with what was typed, since only the trimmed form was
// checked.
std::expected<std::string, document::DocumentError> ValidateComponentName(const model::Model& model,
                                                                           const document::EditContext& edit,
                                                                           std::string_view typed) {
  if (!SelectionInEditPath(edit)) return detail::Refuse("Select geometry to make a component");
  const std::string_view name = TrimBlanks(typed);
  if (name.empty()) return detail::Refuse("Enter a component name");
  if (!document::IsValidUtf8(name.data(), name.size())) return detail::Refuse("Component names must be valid UTF-8 text");
  if (DefinitionNameExists(model, name)) return detail::Refuse("A component with that name already exists");
  return std::string(name);
}

std::expected<void, document::DocumentError> GroupSelection(model::Model& model, document::EditContext& edit,
                                                            std::span<const model::DrawingElement> elements) {
  return MakeContainerStep(model, edit, "Make Group", "Could not make group: ",
                           [&](model::Entities context, model::ModelOperation& operation) {
                             return AsElement(context.MakeGroup(operation, elements));
                           });
}

std::expected<void, document::DocumentError> ComponentFromSelection(model::Model& model, document::EditContext& edit,
                                                                    std::span<const model::DrawingElement> elements,
                                                                    std::string name) {
  return MakeContainerStep(model, edit, "Make Component", "Could not make component: ",
                           [&](model::Entities context, model::ModelOperation& operation) {
                             // `name` is moved out here, so this callable is good for one call;
                             // MakeContainerStep calls it at most once.
                             return AsElement(context.AddComponent(operation, elements, std::move(name)));
                           });
}

}  // namespace application
