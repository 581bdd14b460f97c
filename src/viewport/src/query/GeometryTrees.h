// The two box trees of one geometry block, built side by side on a second thread for a large
// drawing context.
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

/// The edge tree and the face tree over the given boxes (primitive number = position). With
/// at least kParallelTreeBoxes of each and more than one hardware thread, a thread started by
/// `start` builds the edge tree while the calling thread builds the face tree, and is joined
/// before the call returns. A thread that cannot be started (an exception from `start` or a
/// thread that is not joinable) leaves its tree to the calling thread: the trees are the same.
[[nodiscard]] GeometryTrees BuildGeometryTrees(std::vector<cgmath::BBox3<double>> edgeBoxes,
                                               std::vector<cgmath::BBox3<double>> faceBoxes,
                                               unsigned hardwareThreads, const TreeThreadStarter& start);

/// BuildGeometryTrees with the machine's hardware threads and `std::thread`.
[[nodiscard]] GeometryTrees BuildGeometryTrees(std::vector<cgmath::BBox3<double>> edgeBoxes,
                                               std::vector<cgmath::BBox3<double>> faceBoxes);

}  // namespace viewport::detail
