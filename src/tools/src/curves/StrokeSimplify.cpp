// Reducing a freehand stroke: one candidate per interval between kept samples, in a heap by
// distance and then index, so each insertion rescans only the interval it splits.
#include <algorithm>
#include <queue>
#include <vector>

#include "tools/FreehandTool.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

/// Squared distance from `p` to the segment a–b (to a for a degenerate segment).
double SquaredSegmentDistance(const P3& p, const P3& a, const P3& b) {
  const cgmath::Vector3<double> ab = b - a;
  const double lengthSquared = cgmath::LengthSquared(ab);
  if (lengthSquared <= 1e-18) return cgmath::LengthSquared(p - a);
  const double t = std::clamp(cgmath::Dot(p - a, ab) / lengthSquared, 0.0, 1.0);
  return cgmath::LengthSquared(p - (a + ab * t));
}

struct Candidate {
  double distance;
  std::size_t index;
  std::size_t a, b;  ///< the interval it splits
};

/// The heap's top is the farthest candidate, the lowest index among equally far ones.
struct FartherFirst {
  bool operator()(const Candidate& x, const Candidate& y) const {
    if (x.distance != y.distance) return x.distance < y.distance;
    return x.index > y.index;
  }
};

}  // namespace

std::vector<std::size_t> StrokeIndices(std::span<const P3> samples, std::span<const std::uint64_t> kept,
                                       std::uint64_t segments) {
  const std::size_t n = samples.size();
  std::vector<std::size_t> indices;
  if (n < 2 || segments == 0) return indices;
  if (segments >= n - 1) {
    indices.resize(n);
    for (std::size_t i = 0; i < n; ++i) indices[i] = i;
    return indices;
  }
  std::vector<char> inSet(n, 0);
  inSet[0] = inSet[n - 1] = 1;
  for (const std::uint64_t k : kept) {
    if (k < n) inSet[k] = 1;
  }
  std::vector<std::size_t> initial;
  for (std::size_t i = 0; i < n; ++i) {
    if (inSet[i]) initial.push_back(i);
  }
  std::size_t members = initial.size();

  std::priority_queue<Candidate, std::vector<Candidate>, FartherFirst> heap;
  const auto consider = [&](std::size_t a, std::size_t b) {
    if (b <= a + 1) return;
    Candidate best{-1.0, 0, a, b};
    for (std::size_t j = a + 1; j < b; ++j) {
      const double d = SquaredSegmentDistance(samples[j], samples[a], samples[b]);
      if (d > best.distance) {
        best.distance = d;
        best.index = j;
      }
    }
    heap.push(best);
  };
  for (std::size_t i = 1; i < initial.size(); ++i) consider(initial[i - 1], initial[i]);
  while (members < segments + 1 && !heap.empty()) {
    const Candidate top = heap.top();
    heap.pop();
    inSet[top.index] = 1;
    ++members;
    consider(top.a, top.index);
    consider(top.index, top.b);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (inSet[i]) indices.push_back(i);
  }
  return indices;
}

std::vector<P3> SimplifyStroke(std::span<const P3> samples, std::span<const std::uint64_t> kept,
                               std::uint64_t segments) {
  if (samples.size() >= 2 && segments > 0 && segments >= samples.size() - 1) {
    return {samples.begin(), samples.end()};
  }
  std::vector<P3> points;
  for (const std::size_t i : StrokeIndices(samples, kept, segments)) {
    if (!points.empty() && cgmath::Length(samples[i] - points.back()) <= 1e-9) continue;
    points.push_back(samples[i]);
  }
  return points;
}

}  // namespace tools
