// The pick helper's construction and the accessors of its hits.
#include "viewport/PickHelper.h"

#include "viewport/View.h"
#include "viewport/src/picking/PickHelperState.h"

namespace viewport {

PickHelper::PickHelper(const View* view, model::InstancePath activePath)
    : state_(std::make_unique<State>(State{view, std::move(activePath), {}})) {}
PickHelper::~PickHelper() = default;
PickHelper::PickHelper(PickHelper&&) noexcept = default;
PickHelper& PickHelper::operator=(PickHelper&&) noexcept = default;

std::uint64_t PickHelper::HitCount() const { return state_->hits.size(); }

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

PickHelper View::MakePickHelper(model::InstancePath context) const { return PickHelper(this, std::move(context)); }

}  // namespace viewport
