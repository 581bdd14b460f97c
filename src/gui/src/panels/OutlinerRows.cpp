/*
 * Turns the nested groups and component instances of a model into a flat list of rows, parents
 * before their children, holding just the branches that are open. Update compares the new state
 * with what it remembered and calls Rebuild on a difference. Rebuild walks down from the hierarchy
 * root and links each row to its parent by index, the links PathOf later climbs. The open branches
 * live in a set of keys that outlasts the rows, so a rebuild keeps them open.
 */
#include <fmt/format.h>

#include <unordered_map>

#include "gui/Outliner.h"
#include "tools/InstanceDisplay.h"

namespace gui {
namespace {

// Folds a value into a running key and scatters the bits. The two arguments are not
// interchangeable, because the key is also shifted into the sum, and unsigned arithmetic wraps, so
// overflow is well defined.
std::uint64_t Mix(std::uint64_t key, std::uint64_t value) {
  std::uint64_t z = key ^ (value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Goes through the definition, so two instances of one component lead to the same entities. Rows
// below them can therefore not be told apart by element alone.
model::Entities InnerContext(const model::DrawingElement& container) {
  return model::Container(container.State(), container.Id(), container.Kind()).Definition().Entities();
}

bool HasContainers(const model::Entities& context) { return !context.Containers().AtEnd(); }

/// One open context on the build stack.
struct Level {
  // Runs parallel to `names`: the same index gives a child and its display name.
  std::vector<model::DrawingElement> children;
  std::vector<std::string> names;
  std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> counts;  ///< total, seen
  // Index of the child to emit next; the level is finished once it equals the number of children.
  std::size_t next = 0;
  std::uint32_t parentRow = OutlinerRow::kNoParent;
  std::uint32_t depth = 0;
  // Key of the row this level lies under, or RootKey for the outermost level. The children's keys
  // are derived from it.
  std::uint64_t key = 0;
  bool ancestorHidden = false;
  bool onEditPath = false;       ///< this context's steps are the edit path's first `depth`
  bool onSelectionPath = false;  ///< likewise for the selection's context
};

// Counts the names of all children before a row is made, so that the first of three equal names
// can already say "1 of 3".
Level OpenLevel(const model::Entities& context) {
  Level level;
  for (model::ElementIterator it = context.Containers(); !it.AtEnd(); ++it) {
    level.children.push_back(it.Current());
    level.names.push_back(tools::InstanceDisplayName(level.children.back()));
    ++level.counts[level.names.back()].first;
  }
  return level;
}

// A second "Left" among three, placed from definition "Door", gives "Door", the separator and "2
// of 3". A name that is unique in its context gets no count, and a group never gets a definition
// name.
std::string Detail(const model::DrawingElement& child, std::uint32_t occurrence, std::uint32_t total) {
  std::string detail;
  if (child.Kind() == model::EntityKind::ComponentInstance) {
    const model::Container instance(child.State(), child.Id(), child.Kind());
    std::string own = instance.Name();
    std::string definition = instance.Definition().Name();
    if (!own.empty() && !definition.empty() && own != definition) detail = std::move(definition);
  }
  if (total >= 2) detail += fmt::format("{}{} of {}", detail.empty() ? "" : "  \xC2\xB7  ", occurrence, total);
  return detail;
}

bool StepIs(const std::vector<model::DrawingElement>& steps, std::size_t depth, const model::DrawingElement& child) {
  return depth < steps.size() && steps[depth] == child;
}

}  // namespace

// Climbs parent by parent. An invalid path, or a parent that cannot be had on the way, gives a
// default path rather than one that stops halfway.
model::InstancePath HierarchyRoot(const model::InstancePath& editPath) {
  if (!editPath.IsValid()) return {};
  model::InstancePath path = editPath;
  while (!path.IsRoot()) {
    std::optional<model::InstancePath> parent = path.Parent();
    if (!parent) return {};
    path = std::move(*parent);
  }
  return path;
}

// The object's own flag picks the group of texts, then an ancestor takes precedence over the
// layer: hidden by both, the text names just the ancestor.
std::string_view EyeTooltip(bool hidden, bool ancestorHidden, bool layerVisible) {
  if (hidden) {
    if (ancestorHidden) return "Unhide object; an ancestor still hides it";
    return layerVisible ? "Show object" : "Unhide object; its layer still hides it";
  }
  if (ancestorHidden) return "Hidden by ancestor; click to hide this object too";
  return layerVisible ? "Hide object" : "Hidden by its layer; click to hide this object too";
}

std::string RowTooltip(const OutlinerRow& row) {
  if (!row.component) return fmt::format("{}\nGroup", row.label);
  const model::Container instance(row.element.State(), row.element.Id(), row.element.Kind());
  const std::string own = instance.Name();
  const std::string definition = instance.Definition().Name();
  if (!own.empty() && !definition.empty() && own != definition) {
    return fmt::format("{}\nInstance of component {}", row.label, definition);
  }
  return fmt::format("{}\nComponent instance", row.label);
}

std::uint64_t OutlinerRows::RootKey(std::uint64_t modelId) { return Mix(0x5EED, modelId); }

// Chains the keys from the root down, so an entity inside two instances of one component has two
// keys and each place opens and closes on its own.
std::uint64_t OutlinerRows::RowKey(std::uint64_t parent, std::uint64_t entityId) { return Mix(parent, entityId); }

void OutlinerRows::SetOpen(std::uint64_t key, bool open) {
  // Both calls report whether the set really changed, so opening an open row again causes no
  // rebuild.
  const bool changed = open ? open_.insert(key).second : open_.erase(key) > 0;
  openChanged_ = openChanged_ || changed;
}

bool OutlinerRows::Update(const application::PresentationState& state) {
  const model::Selection* selection = state.activeContext.selection.get();
  const std::uint64_t selectionRevision = selection != nullptr ? selection->Revision() : 0;
  const std::optional<std::uint64_t> revision = state.activeContext.path.ModelRevision();
  // Each of these three tests includes the one before: another model also counts as another
  // context and another selection.
  const bool sameModel = built_ && modelId_ == state.modelId;
  const bool sameContext = sameModel && editPath_ == state.activeContext.path;
  const bool sameSelection = sameContext && selection_ == selection && selectionRevision_ == selectionRevision;
  // Cleared before the early return, so a row to reveal is offered after one Update and not again
  // on the next.
  revealRow_.reset();
  if (sameSelection && revision_ == revision && !openChanged_) return false;
  // A new model revision or a toggled row rebuilds without revealing; otherwise a branch the user
  // has just closed on the edit path would spring open again.
  const bool reveal = !sameSelection;
  built_ = true;
  modelId_ = state.modelId;
  revision_ = revision;
  editPath_ = state.activeContext.path;
  selection_ = selection;
  selectionRevision_ = selectionRevision;
  if (!sameContext) root_ = HierarchyRoot(editPath_);
  openChanged_ = false;
  Rebuild(state, reveal);
  return true;
}

void OutlinerRows::Rebuild(const application::PresentationState& state, bool reveal) {
  rows_.clear();
  hasObjects_ = false;
  if (!root_.IsValid()) return;
  const model::Entities rootContext = root_.Context();
  hasObjects_ = HasContainers(rootContext);
  if (!hasObjects_) return;
  const std::vector<model::DrawingElement>& editSteps = editPath_.Steps();
  const model::Selection* selection = state.activeContext.selection.get();
  // Gives the reference below an empty list to bind to when the selection has no context.
  static const std::vector<model::DrawingElement> kNoSteps;
  const bool selectionHasContext = selection != nullptr && selection->Context().has_value();
  const std::vector<model::DrawingElement>& selectionSteps =
      selectionHasContext ? selection->Context()->Steps() : kNoSteps;
  // The reveal target: the edit context with its first selected container, else itself.
  std::optional<model::DrawingElement> revealChild;
  if (reveal && selection != nullptr && editPath_.IsValid()) {
    const model::Entities editContext = editPath_.Context();
    for (const model::DrawingElement& element : selection->Elements()) {
      const bool container =
          element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
      if (container && element.IsValid() && editContext.Contains(element)) {
        revealChild = element;
        break;
      }
    }
  }

  // An explicit stack in place of recursion: the top level emits its next child, and an opened
  // child is pushed so that its rows follow directly.
  std::vector<Level> stack;
  stack.push_back(OpenLevel(rootContext));
  stack.back().key = RootKey(state.modelId);
  stack.back().onEditPath = editPath_.IsValid();
  stack.back().onSelectionPath = selectionHasContext;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.children.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t index = level.next++;
    const model::DrawingElement& child = level.children[index];
    auto& [total, seen] = level.counts[level.names[index]];
    ++seen;
    OutlinerRow row;
    row.element = child;
    row.parent = level.parentRow;
    row.depth = level.depth;
    row.key = RowKey(level.key, child.Id().GetValue());
    row.detail = Detail(child, seen, total);
    row.component = child.Kind() == model::EntityKind::ComponentInstance;
    const model::Entities inner = InnerContext(child);
    row.leaf = !HasContainers(inner);
    row.hidden = child.IsHidden();
    row.ancestorHidden = level.ancestorHidden;
    row.layerVisible = child.IsLayerVisible();
    // The level's flag is needed as well as the step. With edit path A, B, the B inside A matches
    // at depth 1, but the same B inside another instance of that component does not.
    const bool onEditPath = level.onEditPath && StepIs(editSteps, level.depth, child);
    row.editing = onEditPath && level.depth + 1 == editSteps.size();
    // Holds only in the selection's own context, where the depth equals its number of steps. The
    // flag comes first and is false without a selection, which guards the pointer.
    row.selected = level.onSelectionPath && level.depth == selectionSteps.size() && selection->Contains(child);
    row.label = row.editing ? level.names[index] + " [editing]" : level.names[index];
    // On a change of context or selection the tree opens down to the edit context.
    if (reveal && onEditPath && !row.leaf) open_.insert(row.key);
    row.open = !row.leaf && open_.contains(row.key);
    const std::uint32_t rowIndex = static_cast<std::uint32_t>(rows_.size());
    // With a selected container the target is its row in the edit context, else the row being
    // edited. At the root with no such container there is no target.
    const bool isTarget =
        reveal &&
        (revealChild ? (level.onEditPath && level.depth == editSteps.size() && child == *revealChild) : row.editing);
    if (isTarget) revealRow_ = rowIndex;
    const bool descend = row.open;
    // Passes down IsVisible rather than the hidden flag the row shows, and stays true for
    // everything deeper once set.
    const bool ancestorHidden = level.ancestorHidden || !child.IsVisible();
    const bool onSelectionPath = level.onSelectionPath && StepIs(selectionSteps, level.depth, child);
    const std::uint32_t depth = level.depth + 1;
    const std::uint64_t key = row.key;
    rows_.push_back(std::move(row));
    if (!descend) continue;
    Level inside = OpenLevel(inner);  // invalidates `level`
    inside.parentRow = rowIndex;
    inside.depth = depth;
    inside.key = key;
    inside.ancestorHidden = ancestorHidden;
    inside.onEditPath = onEditPath;
    inside.onSelectionPath = onSelectionPath;
    stack.push_back(std::move(inside));
  }
}

// Collects the steps from the row outwards, then appends them in reverse. Row 5 under row 2
// gathers 5, 2 and yields root, 2, 5. A refused step gives a default path.
model::InstancePath OutlinerRows::PathOf(std::size_t row) const {
  std::vector<model::DrawingElement> steps;
  for (std::uint32_t at = static_cast<std::uint32_t>(row); at != OutlinerRow::kNoParent; at = rows_[at].parent) {
    steps.push_back(rows_[at].element);
  }
  model::InstancePath path = root_;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    auto deeper = path.Append(*it);
    if (!deeper) return {};
    path = std::move(*deeper);
  }
  return path;
}

}  // namespace gui
