// The selection and its four apply modes, pruning and the one-curve test.
#include "model/Selection.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

#include "model/Entities.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {
namespace {

[[nodiscard]] ModelError NotInContext(const DrawingElement& element) {
  std::vector<EntityId> ids;
  if (element.Id().IsValid()) ids.push_back(element.Id());
  return ModelError(ModelError::kInvalidEntity,
                    "selected element does not belong to the active context", std::move(ids));
}

/// The curve of a live edge, if it has one.
std::optional<Curve> CurveOfEdge(const DrawingElement& element) {
  if (!element.IsValid() || element.Kind() != EntityKind::Edge) return std::nullopt;
  return Edge(element.State(), element.Id()).Curve();
}

/// Revisions come from one counter for all selections, so that a selection put in another's
/// place never shows a revision its predecessor showed with other elements.
std::uint64_t NextRevision() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Selection::Selection(InstancePath context) : revision_(NextRevision()) {
  if (!context.HasLeaf()) {
    context_ = std::move(context);
  } else if (std::optional<InstancePath> parent = context.Parent()) {
    context_ = std::move(*parent);
  }
}

bool Selection::Belongs(const DrawingElement& element) const {
  if (!context_ || !context_->IsValid() || context_->HasLeaf()) return false;
  return context_->Context().Contains(element);
}

std::optional<std::uint64_t> Selection::SettledGeneration() const {
  if (!context_) return std::nullopt;
  const detail::ModelState* state = detail::ResolveState(context_->Context().State());
  if (state == nullptr || !state->history->writers.empty()) return std::nullopt;
  return state->model_generation;
}

// Whatever can take an element out of the context (erasing it or a step of the path, moving
// it, undo and redo) is a write, which raises the model's generation when its writer ends.
void Selection::PruneIfModelChanged() {
  if (belonging_at_ && belonging_at_ == SettledGeneration()) return;
  Prune();
}

void Selection::Reindex() {
  ids_.clear();
  ids_.reserve(elements_.size());
  for (const DrawingElement& element : elements_) ids_.insert(element.Id().GetValue());
}

void Selection::Assign(std::vector<DrawingElement> elements) {
  if (elements == elements_) return;
  elements_ = std::move(elements);
  Reindex();
  revision_ = NextRevision();
}

std::expected<bool, ModelError> Selection::Add(const DrawingElement& element) {
  PruneIfModelChanged();
  if (!Belongs(element)) return std::unexpected(NotInContext(element));
  if (Contains(element)) return false;
  elements_.push_back(element);
  ids_.insert(element.Id().GetValue());
  revision_ = NextRevision();
  return true;
}

bool Selection::Remove(const DrawingElement& element) {
  if (!Contains(element)) return false;
  std::erase_if(elements_, [&](const DrawingElement& selected) { return selected == element; });
  ids_.erase(element.Id().GetValue());
  revision_ = NextRevision();
  return true;
}

std::expected<bool, ModelError> Selection::Toggle(DrawingElement element) {
  if (Remove(element)) return false;
  return Add(element);
}

std::expected<void, ModelError> Selection::SelectOnly(DrawingElement element) {
  if (!Belongs(element)) return std::unexpected(NotInContext(element));
  Assign(std::vector<DrawingElement>(1, std::move(element)));
  belonging_at_ = SettledGeneration();
  return {};
}

std::expected<void, ModelError> Selection::Apply(const std::vector<DrawingElement>& elements,
                                                 SelectionMode mode) {
  std::unordered_set<std::uint64_t> given;
  given.reserve(elements.size());
  for (const DrawingElement& element : elements) {
    if (!Belongs(element)) return std::unexpected(NotInContext(element));
    given.insert(element.Id().GetValue());
  }

  std::vector<DrawingElement> result;
  result.reserve(elements_.size() + elements.size());
  std::unordered_set<std::uint64_t> kept;
  if (mode != SelectionMode::Replace) {
    const bool dropGiven = mode == SelectionMode::Remove || mode == SelectionMode::Toggle;
    for (const DrawingElement& element : elements_) {
      if (!Belongs(element)) continue;
      const std::uint64_t id = element.Id().GetValue();
      kept.insert(id);
      if (dropGiven && given.contains(id)) continue;
      result.push_back(element);
    }
  }
  if (mode != SelectionMode::Remove) {
    for (const DrawingElement& element : elements) {
      const std::uint64_t id = element.Id().GetValue();
      if (given.erase(id) == 0) continue;  // met earlier in the given list
      if (kept.contains(id)) continue;     // selected before and still belongs
      result.push_back(element);
    }
  }
  Assign(std::move(result));
  belonging_at_ = SettledGeneration();
  return {};
}

void Selection::Prune() {
  const auto removed =
      std::erase_if(elements_, [&](const DrawingElement& element) { return !Belongs(element); });
  if (removed != 0) {
    Reindex();
    revision_ = NextRevision();
  }
  belonging_at_ = SettledGeneration();
}

std::expected<void, ModelError> Selection::SetContext(InstancePath context) {
  if (!context.IsValid() || context.HasLeaf()) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "selection context must be a valid leafless path"));
  }
  if (!context_ || !(*context_ == context)) Clear();
  context_ = std::move(context);
  belonging_at_.reset();
  return {};
}

void Selection::Clear() {
  if (elements_.empty()) return;
  elements_.clear();
  ids_.clear();
  revision_ = NextRevision();
}

// Every element is of the context's model, so an id found is an equal handle when the model
// is the same.
bool Selection::Contains(const DrawingElement& element) const {
  return ids_.contains(element.Id().GetValue()) &&
         detail::SameModel(elements_.front().State(), element.State());
}

std::optional<Curve> Selection::SelectedCurve() const {
  if (elements_.empty()) return std::nullopt;
  const std::optional<Curve> candidate = CurveOfEdge(elements_.front());
  if (!candidate) return std::nullopt;
  if (candidate->Edges().size() != elements_.size()) return std::nullopt;
  for (const DrawingElement& element : elements_) {
    const std::optional<Curve> curve = CurveOfEdge(element);
    if (!curve || !(*curve == *candidate)) return std::nullopt;
  }
  return candidate;
}

}  // namespace model
