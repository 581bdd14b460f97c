// The inference lock keys, the input point's report and the small geometry helpers.
#include "tools/ToolHelpers.h"

#include <algorithm>
#include <cmath>

namespace tools {

// Returns 0 for a key that has no part in locking, 1 for Shift and 2 for an arrow. Shift gives 1
// even when no lock was set.
std::uint32_t HandleInferenceLockKey(bool& shiftLock, viewport::View& view, ToolKey key,
                                     const viewport::InputPoint& current) {
  if (key == ToolKey::Shift) {
    // An existing lock is left alone, so a repeated Shift press changes nothing and an arrow lock
    // does not become Shift's.
    if (!view.IsInferenceLocked() && current.IsValid()) {
      view.LockInferenceFromInputPoint(current);
      // Read back from the view, so shiftLock is set only if the lock really took hold.
      shiftLock = view.IsInferenceLocked();
    }
    return 1;
  }
  const viewport::InferenceLock requested = ArrowKeyAxisLock(key);
  if (requested == viewport::InferenceLock::None) return 0;
  // The arrow takes over the lock, and releasing Shift afterwards must not clear it.
  shiftLock = false;
  // The same arrow toggles: Left sets the green axis, and Left again removes it.
  view.SetInferenceLock(view.InferenceLockKind() == requested ? viewport::InferenceLock::None : requested);
  return 2;
}

// Clears the lock only when Shift set it, and returns true only then.
bool HandleInferenceLockKeyUp(bool& shiftLock, viewport::View& view, ToolKey key) {
  if (key != ToolKey::Shift || !shiftLock) return false;
  shiftLock = false;
  view.ClearInferenceLock();
  return true;
}

viewport::InferenceLock ArrowKeyAxisLock(ToolKey key) {
  switch (key) {
    case ToolKey::Left:
      return viewport::InferenceLock::GreenAxis;
    case ToolKey::Right:
      return viewport::InferenceLock::RedAxis;
    case ToolKey::Up:
      return viewport::InferenceLock::BlueAxis;
    default:
      return viewport::InferenceLock::None;
  }
}

// Red is 0, green 1 and blue 2, matching the axes of ArrowKeyAxisLock; other keys give -1, which
// must not be used as an index.
int ArrowKeyAxisIndex(ToolKey key) {
  switch (key) {
    case ToolKey::Left:
      return 1;
    case ToolKey::Right:
      return 0;
    case ToolKey::Up:
      return 2;
    default:
      return -1;
  }
}

std::string_view AxisLockLabel(viewport::InferenceLock lock) {
  switch (lock) {
    case viewport::InferenceLock::RedAxis:
      return "Red lock";
    case viewport::InferenceLock::GreenAxis:
      return "Green lock";
    case viewport::InferenceLock::BlueAxis:
      return "Blue lock";
    case viewport::InferenceLock::Face:
      return "Face lock";
    case viewport::InferenceLock::Perpendicular:
      return "Perpendicular lock";
    default:
      return {};
  }
}

std::optional<InputPointReport> ReportOf(const viewport::InputPoint& point) {
  if (!point.IsValid()) return std::nullopt;
  InputPointReport report;
  for (viewport::InferenceKind kind : point.InferenceKinds()) report.kinds.push_back(static_cast<std::uint32_t>(kind));
  report.position = point.Position();
  return report;
}

// The answer counts as handled even for an invalid point; only its report is then absent.
ToolAnswer ResultWithInputPoint(const viewport::InputPoint& point) {
  ToolAnswer answer(std::in_place);
  answer->handled = true;
  answer->inputPoint = ReportOf(point);
  return answer;
}

cgmath::Point3<double> RoundPoint(const cgmath::Point3<double>& p) {
  const auto round = [](double c) {
    const double r = std::round(c * 1e9) / 1e9;
    // Removes floating-point noise without moving real values: 0.30000000000000004 becomes 0.3,
    // but 1.0000000004 is 4e-10 from its rounded value and stays as it is.
    return std::abs(r - c) <= 1e-12 ? r : c;
  };
  return {round(p.x), round(p.y), round(p.z)};
}

bool InputPointHasKind(const viewport::InputPoint& point) {
  using viewport::InferenceKind;
  constexpr InferenceKind kKinds[] = {
      InferenceKind::Origin,     InferenceKind::ComponentOrigin, InferenceKind::Endpoint, InferenceKind::Intersection,
      InferenceKind::Midpoint,   InferenceKind::ArcMidpoint,     InferenceKind::OnEdge,   InferenceKind::Center,
      InferenceKind::GuidePoint, InferenceKind::OnLine,          InferenceKind::Custom,
  };
  const std::vector<InferenceKind> kinds = point.InferenceKinds();
  // One listed kind is enough, and a point with no kinds gives false.
  return std::any_of(kinds.begin(), kinds.end(), [&](InferenceKind kind) {
    return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
  });
}

bool IsDrag(cgmath::Point2<float> press, cgmath::Point2<float> release) {
  const double dx = static_cast<double>(release.x) - static_cast<double>(press.x);
  const double dy = static_cast<double>(release.y) - static_cast<double>(press.y);
  // Compares squared distance with 4 squared, strictly: a move of (4, 0) gives 16 and is still a
  // click, while (3, 3) gives 18 and is a drag.
  return dx * dx + dy * dy > 16.0;
}

}  // namespace tools
