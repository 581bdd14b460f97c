// Options and result of inserting one straight edge into a drawing context.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "model/Entity.h"

namespace model {

/// Which faces an edge insertion may make.
struct FaceFill {
  /// Look for new faces at all.
  bool fill = false;
  /// Asked once per candidate face with the edges of its outer boundary; the face is made only
  /// when it answers true. Empty makes every candidate.
  std::function<bool(std::span<const Edge>)> accept;
  /// Existing edges that the segment runs over (and reuses) also seed the face search.
  bool includeExisting = false;
};

/// What a successful edge insertion made.
struct EdgeInsertionResult {
  /// The edges that now cover the segment, new or reused, from the first point to the second.
  std::vector<Edge> edges;
  /// The insertion created more faces than it erased.
  bool madeFaces = false;
};

}  // namespace model
