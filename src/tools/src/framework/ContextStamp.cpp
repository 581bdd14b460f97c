/*
 * Remembers the edit path, its transformation and the model revision of a tool context, then tells
 * whether a later context still agrees with them; without a binding, nothing is captured or
 * updated and nothing matches.
 */
#include "tools/ContextStamp.h"

#include "viewport/View.h"

namespace tools {

void ContextStamp::Capture(const ToolContext& context) {
  if (!context.binding) return;
  const model::InstancePath& path = context.binding->editPath.get();
  path_ = path;
  transform_ = path.Transformation();
  revision_ = context.binding->model.get().GetRevision();
}

void ContextStamp::UpdateRevision(const ToolContext& context) {
  if (context.binding) revision_ = context.binding->model.get().GetRevision();
}

bool ContextStamp::Matches(const ToolContext& context) const {
  if (!context.binding) return false;
  const std::uint64_t revision = context.binding->model.get().GetRevision();
  // The view's query scene must have caught up with the model, even when no path was captured.
  if (context.view.get().QuerySceneRevision() != revision) return false;
  if (!path_) return true;
  const model::InstancePath& active = context.binding->editPath.get();
  if (!(*path_ == active)) return false;
  if (!(active.Transformation() == transform_)) return false;
  return revision == revision_;
}

}  // namespace tools
