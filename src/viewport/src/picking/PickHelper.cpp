// The pick helper's construction and the accessors of its hits.
#include "viewport/PickHelper.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "viewport/View.h"
#include "viewport/src/picking/PickHelperState.h"

namespace viewport {

// Gives access to the hits of a pick by index and maps a hit to the entity of the edited context
// that contains it. The accessors read the hit list in the helper's state and return no value for
// an index past its end. A helper made by a view keeps a plain pointer to it, so the view must
// outlive the helper.
PickHelper::PickHelper(const View* view, model::InstancePath activePath)
    : state_(std::make_unique<State>(State{view, std::move(activePath), {}})) {}
// Defined here, where State is a complete type, as the owning pointer needs that to delete it.
PickHelper::~PickHelper() = default;
PickHelper::PickHelper(PickHelper&&) noexcept = default;
PickHelper& PickHelper::operator=(PickHelper&&) noexcept = default;

std::uint64_t PickHelper::HitCount() const { return state_->hits.size(); }

// The hits are stored best first; an empty list gives no value.
std::optional<model::InstancePath> PickHelper::BestHit() const { return HitAt(0); }

std::optional<model::InstancePath> PickHelper::HitAt(std::uint64_t index) const {
  if (index >= state_->hits.size()) return std::nullopt;
  return state_->hits[index].path;
}

std::optional<model::DrawingElement> PickHelper::HitElement(std::uint64_t index) const {
  if (index >= state_->hits.size()) return std::nullopt;
  return state_->hits[index].path.Leaf();
}

std::optional<double> PickHelper::HitDepth(std::uint64_t index) const {
  if (index >= state_->hits.size()) return std::nullopt;
  return state_->hits[index].depth;
}

std::optional<model::InstancePath> PickHelper::SnapToEntity(const model::InstancePath& hit) const {
  const model::InstancePath& active = state_->activePath;
  const std::vector<model::DrawingElement>& steps = hit.Steps();
  const std::size_t depth = active.Steps().size();
  // The size test comes first so that `std::equal` cannot run past the hit's steps.
  if (steps.size() < depth || !std::equal(active.Steps().begin(), active.Steps().end(), steps.begin())) {
    return std::nullopt;
  }
  // Takes the step just below the active context: with two active steps and a hit of four,
  // `steps[2]`. A hit directly in the context has no such step, so its leaf is used.
  const std::optional<model::DrawingElement> entity = steps.size() > depth ? steps[depth] : hit.Leaf();
  if (!entity) return std::nullopt;
  auto snapped = active.WithLeaf(*entity);
  if (!snapped) return std::nullopt;
  return std::move(*snapped);
}

PickHelper View::MakePickHelper(model::InstancePath context) const { return PickHelper(this, std::move(context)); }

}  // namespace viewport
