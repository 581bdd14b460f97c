// The box trees of a geometry block: the thread plan, the worker and its fallback, and the
// two-level tree over a block's pages.
#include "viewport/src/query/GeometryTrees.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "viewport/QueryScene.h"

namespace viewport::detail {

void BuildSideBySide(const std::function<void()>& edgeWork, const std::function<void()>& faceWork, bool large,
                     unsigned hardwareThreads, const TreeThreadStarter& start) {
  const unsigned threads = large ? std::min(std::max(hardwareThreads, 1U), kMaxTreeThreads) : 1U;
  // Two tasks in chunks of (threads + 1) / threads: one worker takes the edge trees when
  // there is more than one thread, else the calling thread builds both.
  std::thread worker;
  std::exception_ptr workerError;
  if (threads > 1) {
    try {
      worker = start([&edgeWork, &workerError] {
        try {
          edgeWork();
        } catch (...) {
          workerError = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      worker = std::thread();  // not started: the edge trees are built below
    }
  }
  const bool edgeTreesOnWorker = worker.joinable();
  std::exception_ptr callerError;
  try {
    if (!edgeTreesOnWorker) edgeWork();
    faceWork();
  } catch (...) {
    callerError = std::current_exception();
  }
  if (edgeTreesOnWorker) worker.join();
  if (callerError) std::rethrow_exception(callerError);
  if (workerError) std::rethrow_exception(workerError);
}

void BuildSideBySide(const std::function<void()>& edgeWork, const std::function<void()>& faceWork, bool large) {
  // Asking costs a system call; small blocks never use a second thread.
  const unsigned hardwareThreads = large ? std::thread::hardware_concurrency() : 1U;
  static const TreeThreadStarter kStartThread = [](std::function<void()> work) { return std::thread(std::move(work)); };
  BuildSideBySide(edgeWork, faceWork, large, hardwareThreads, kStartThread);
}

GeometryTrees BuildGeometryTrees(std::vector<cgmath::BBox3<double>> edgeBoxes,
                                 std::vector<cgmath::BBox3<double>> faceBoxes, unsigned hardwareThreads,
                                 const TreeThreadStarter& start) {
  GeometryTrees trees;
  const bool large = edgeBoxes.size() >= kParallelTreeBoxes && faceBoxes.size() >= kParallelTreeBoxes;
  BuildSideBySide([&] { trees.edgeTree.BuildInCurveOrder(std::move(edgeBoxes)); },
                  [&] { trees.faceTree.BuildInCurveOrder(std::move(faceBoxes)); }, large, hardwareThreads, start);
  return trees;
}

void PagedTree::Assign(std::vector<std::shared_ptr<const TreePage>> pages) {
  pages_ = std::move(pages);
  starts_.assign(1, 0);
  starts_.reserve(pages_.size() + 1);
  std::vector<cgmath::BBox3<double>> bounds;
  bounds.reserve(pages_.size());
  for (const auto& page : pages_) {
    starts_.push_back(starts_.back() + page->tree.boxes.size());
    bounds.push_back(page->bounds);
  }
  upper_.BuildInCurveOrder(std::move(bounds));
}

}  // namespace viewport::detail
