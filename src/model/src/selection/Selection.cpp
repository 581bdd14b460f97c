// The selection and its four apply modes, pruning and the one-curve test.
#include "model/Selection.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "model/Entities.h"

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

}  // namespace

Selection::Selection(InstancePath context) {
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

std::expected<bool, ModelError> Selection::Add(const DrawingElement& element) {
  Prune();
  if (!Belongs(element)) return std::unexpected(NotInContext(element));
  if (Contains(element)) return false;
  elements_.push_back(element);
  return true;
}

bool Selection::Remove(const DrawingElement& element) {
  const auto removed = std::erase_if(
      elements_, [&](const DrawingElement& selected) { return selected == element; });
  return removed != 0;
}

std::expected<bool, ModelError> Selection::Toggle(DrawingElement element) {
  if (Remove(element)) return false;
  return Add(element);
}

std::expected<void, ModelError> Selection::SelectOnly(DrawingElement element) {
  if (!Belongs(element)) return std::unexpected(NotInContext(element));
  elements_.assign(1, std::move(element));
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
  elements_ = std::move(result);
  return {};
}

void Selection::Prune() {
  std::erase_if(elements_, [&](const DrawingElement& element) { return !Belongs(element); });
}

std::expected<void, ModelError> Selection::SetContext(InstancePath context) {
  if (!context.IsValid() || context.HasLeaf()) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "selection context must be a valid leafless path"));
  }
  if (!context_ || !(*context_ == context)) elements_.clear();
  context_ = std::move(context);
  return {};
}

bool Selection::Contains(const DrawingElement& element) const {
  return std::ranges::any_of(elements_,
                             [&](const DrawingElement& selected) { return selected == element; });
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
