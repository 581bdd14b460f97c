// The context stamp: whether the model and the edited drawing context are still the ones a
// tool's operation started in.
#pragma once

#include <cstdint>
#include <optional>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "tools/Tool.h"

namespace tools {

/// A value member of a tool. An empty path records nothing: the stamp then only asks that
/// the view's query scene be current.
class ContextStamp {
 public:
  /// Records the context's edit path, its transformation and the model's revision. Needs a
  /// binding; without one nothing changes.
  void Capture(const ToolContext& context);
  /// Records the model's current revision only (after the tool's own commit).
  void UpdateRevision(const ToolContext& context);
  /// Forgets the path; transform and revision keep their values.
  void Reset() { path_.reset(); }
  /// False without a binding or while the view's query scene lags the model; true with no
  /// path recorded; otherwise the same path, exactly the same transformation and the same
  /// revision.
  [[nodiscard]] bool Matches(const ToolContext& context) const;

  [[nodiscard]] const std::optional<model::InstancePath>& Path() const { return path_; }
  [[nodiscard]] const cgmath::Affine3<double>& Transform() const { return transform_; }
  [[nodiscard]] std::uint64_t Revision() const { return revision_; }

 private:
  std::optional<model::InstancePath> path_;
  cgmath::Affine3<double> transform_ = cgmath::Affine3<double>::Identity();
  std::uint64_t revision_ = 0;
};

}  // namespace tools
