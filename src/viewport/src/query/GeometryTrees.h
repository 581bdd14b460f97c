// The box trees of one geometry block, the edge trees and the face trees built side by side
// on a second thread for a large drawing context.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/detail/BoxTree.h"

namespace viewport::detail {

/// Both counts must reach this for the trees to be built on two threads.
inline constexpr std::size_t kParallelTreeBoxes = 0x10000;
/// The most threads the plan counts, the calling thread included.
inline constexpr unsigned kMaxTreeThreads = 16;

/// Starts a thread that runs `work`; may throw what `std::thread` throws when it cannot.
using TreeThreadStarter = std::function<std::thread(std::function<void()>)>;

struct GeometryTrees {
  model::detail::BoxTree edgeTree;
  model::detail::BoxTree faceTree;
};

/// Runs `edgeWork` and `faceWork`, the edge and face trees of one block. When `large` and
/// with more than one hardware thread, a thread started by `start` runs `edgeWork` while the
/// calling thread runs `faceWork`, and is joined before the call returns. A thread that
/// cannot be started (an exception from `start` or a thread that is not joinable) leaves its
/// work to the calling thread. An exception of either is thrown after the join.
void BuildSideBySide(const std::function<void()>& edgeWork, const std::function<void()>& faceWork, bool large,
                     unsigned hardwareThreads, const TreeThreadStarter& start);

/// BuildSideBySide with the machine's hardware threads and `std::thread`.
void BuildSideBySide(const std::function<void()>& edgeWork, const std::function<void()>& faceWork, bool large);

/// The edge tree and the face tree over the given boxes (primitive number = position), side
/// by side as BuildSideBySide runs them when each kind has at least kParallelTreeBoxes.
[[nodiscard]] GeometryTrees BuildGeometryTrees(std::vector<cgmath::BBox3<double>> edgeBoxes,
                                               std::vector<cgmath::BBox3<double>> faceBoxes, unsigned hardwareThreads,
                                               const TreeThreadStarter& start);

}  // namespace viewport::detail
