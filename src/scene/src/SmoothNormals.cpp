// Smooth normals by a union-find over face corners whose parity bit tells whether two joined
// faces are oriented alike, so a flipped face still shades as part of its surface.
#include "scene/SmoothNormals.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "base/Check.h"
#include "model/LoopNormal.h"

namespace scene {

// Gives each face corner a shading normal by joining the corners that faces share along smooth
// edges and summing their face normals per group. AddFace and AddFlatFace number the faces, and
// AddFace also logs one record per edge use. Solve turns the records into unions, sums the normals
// and empties the log, so the faces must be added before it runs. NormalAt then only looks up a
// corner by face and exact position, and falls back to the face's own normal where no corner was
// made.
bool LoopRunsLikeOuter(const std::vector<model::EdgeUse>& uses, const cgmath::Vector3<double>& faceNormal) {
  std::vector<cgmath::Point3<double>> points;
  points.reserve(uses.size());
  for (const model::EdgeUse& use : uses) points.push_back(use.Start().Position());
  const auto loopNormal = model::NewellNormal(points);
  // A loop that yields no normal gives false, so AddFace treats it like a hole that runs against
  // its outer loop.
  return loopNormal && cgmath::Dot(*loopNormal, faceNormal) > 0.0;
}

namespace {

/// Sums of squared length at or below this are treated as cancelled.
constexpr double kCancelledNormal = 1e-12;

void HashCombine(std::size_t& seed, std::size_t h) {
  seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// -0 and 0 hash alike.
std::size_t HashCoordinate(double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); }

}  // namespace

std::size_t SmoothNormals::CornerKeyHash::operator()(const CornerKey& key) const {
  std::size_t seed = HashCoordinate(key.x);
  HashCombine(seed, HashCoordinate(key.y));
  HashCombine(seed, HashCoordinate(key.z));
  HashCombine(seed, std::hash<std::uint32_t>{}(key.face));
  return seed;
}

void SmoothNormals::AddFace(const model::Face& face, const cgmath::Vector3<double>& normal) {
  const auto f = static_cast<std::uint32_t>(faceNormals_.size());
  faceNormals_.push_back(normal);
  bool outer = true;
  for (const model::Loop& loop : face.Loops()) {
    const std::vector<model::EdgeUse> uses = loop.EdgeUses();
    const bool sameWay = !outer && LoopRunsLikeOuter(uses, normal);
    for (const model::EdgeUse& use : uses) {
      // The outer loop stores the edge's reversed flag as it is. An inner loop that runs the same
      // way as the outer one stores it inverted, as if the hole had been walked the other way
      // round, so that flags from different loops can be compared in Solve.
      records_.push_back({use.Edge().Id().GetValue(), f, static_cast<std::uint8_t>(sameWay != use.IsReversed())});
    }
    outer = false;
  }
  faceIds_.push_back(face.Id().GetValue());
}

// Takes a face index but logs no edge uses, so Solve never joins this face and NormalAt returns
// the given normal. Both face arrays must grow together here and in AddFace, since one index reads
// both.
void SmoothNormals::AddFlatFace(const model::Face& face, const cgmath::Vector3<double>& normal) {
  faceNormals_.push_back(normal);
  faceIds_.push_back(face.Id().GetValue());
}

std::uint32_t SmoothNormals::CornerIndex(const cgmath::Point3<double>& position, std::uint32_t faceIndex) {
  const auto next = static_cast<std::uint32_t>(cornerFaces_.size());
  const auto [at, inserted] = corners_.try_emplace(CornerKey{faceIndex, position.x, position.y, position.z}, next);
  if (!inserted) return at->second;
  cornerFaces_.push_back(faceIndex);
  // A new corner is its own root with parity 0. The three corner arrays grow in step, so the index
  // stored in the map fits each of them.
  cornerParents_.push_back(next);
  cornerParities_.push_back(0);
  return next;
}

SmoothNormals::Root SmoothNormals::Find(std::uint32_t corner) {
  std::uint32_t root = corner;
  std::uint8_t parity = 0;
  while (cornerParents_[root] != root) {
    parity ^= cornerParities_[root];
    root = cornerParents_[root];
  }
  // Point the whole path at the root, each node with its parity relative to the root.
  std::uint32_t node = corner;
  // Starts with the parity of the whole path and drops each node's old parity after passing it.
  // For corner to p to root with parities 1 and 1, the corner gets 0 and p gets 1.
  std::uint8_t toRoot = parity;
  while (cornerParents_[node] != node) {
    const std::uint32_t parent = cornerParents_[node];
    const std::uint8_t own = cornerParities_[node];
    cornerParents_[node] = root;
    cornerParities_[node] = toRoot;
    toRoot ^= own;
    node = parent;
  }
  return {root, parity};
}

void SmoothNormals::Union(std::uint32_t a, std::uint32_t b, std::uint8_t opposite) {
  const Root ra = Find(a);
  const Root rb = Find(b);
  // Corners already in one group keep their parity even if this link contradicts it, as on a
  // one-sided strip, so the earlier join wins.
  if (ra.corner == rb.corner) return;
  cornerParents_[rb.corner] = ra.corner;
  // Chosen so that the parities of a and b to the new root differ by exactly `opposite`. With
  // parities 1 and 0 and opposite 1, the old root gets 0, leaving a at 1 and b at 0.
  cornerParities_[rb.corner] = ra.parity ^ rb.parity ^ opposite;
}

void SmoothNormals::Solve(const model::Entities& context) { Solve(context.Edges()); }

void SmoothNormals::Solve(std::span<const model::Edge> edges) {
  // Must precede the early return below, because FaceIndexOf uses binary search when this map is
  // empty. For a repeated id both ways find the first face added with it.
  if (!std::ranges::is_sorted(faceIds_)) {
    for (std::uint32_t f = 0; f < faceIds_.size(); ++f) idIndex_.try_emplace(faceIds_[f], f);
  }
  std::vector<model::Edge> smooth;
  std::ranges::copy_if(edges, std::back_inserter(smooth), [](const model::Edge& edge) { return edge.IsSmooth(); });
  if (smooth.empty()) {
    // No corner is joined: every vertex keeps its face's flat normal.
    records_ = {};
    return;
  }
  // Sorting puts the uses of one edge side by side for equal_range; being stable, it keeps them in
  // the order the faces were added.
  std::ranges::stable_sort(records_, {}, &EdgeUseRecord::edge);

  for (const model::Edge& edge : smooth) {
    const std::uint64_t id = edge.Id().GetValue();
    const auto run = std::ranges::equal_range(records_, id, {}, &EdgeUseRecord::edge);
    if (run.size() < 2) continue;
    const EdgeUseRecord& first = run.front();
    for (const cgmath::Point3<double>& end : {edge.Start().Position(), edge.End().Position()}) {
      const std::uint32_t c = CornerIndex(end, first.face);
      for (const EdgeUseRecord& r : std::ranges::subrange(run.begin() + 1, run.end())) {
        // Neighbours that are oriented alike run along their shared edge in opposite directions,
        // so equal flags mean that one of them is flipped.
        Union(c, CornerIndex(end, r.face), static_cast<std::uint8_t>(r.against == first.against));
      }
    }
  }
  // The edge uses are needed no more.
  records_ = {};

  std::vector<cgmath::Vector3<double>> sums(cornerFaces_.size(), cgmath::Vector3<double>{});
  for (std::uint32_t i = 0; i < cornerFaces_.size(); ++i) {
    const Root r = Find(i);
    const cgmath::Vector3<double>& n = faceNormals_[cornerFaces_[i]];
    // A flipped face adds its negated normal, so (0, 0, 1) and a flipped (0, 0, -1) sum to (0, 0,
    // 2) instead of cancelling. The second pass turns the result back for the flipped corner,
    // which gets (0, 0, -1).
    sums[r.corner] += r.parity != 0 ? -n : n;
  }
  cornerNormals_.resize(cornerFaces_.size());
  for (std::uint32_t i = 0; i < cornerFaces_.size(); ++i) {
    const Root r = Find(i);
    const cgmath::Vector3<double> m = r.parity != 0 ? -sums[r.corner] : sums[r.corner];
    const double squared = cgmath::LengthSquared(m);
    cornerNormals_[i] = squared > kCancelledNormal ? m / std::sqrt(squared) : faceNormals_[cornerFaces_[i]];
  }
}

std::optional<std::uint32_t> SmoothNormals::FaceIndexOf(const model::Face& face) const {
  const std::uint64_t id = face.Id().GetValue();
  if (!idIndex_.empty()) {
    const auto found = idIndex_.find(id);
    if (found == idIndex_.end()) return std::nullopt;
    return found->second;
  }
  const auto at = std::ranges::lower_bound(faceIds_, id);
  if (at == faceIds_.end() || *at != id) return std::nullopt;
  return static_cast<std::uint32_t>(at - faceIds_.begin());
}

std::expected<cgmath::Vector3<double>, SceneError> SmoothNormals::NormalAt(
    const cgmath::Point3<double>& position, const model::Face& face) const {
  const auto index = FaceIndexOf(face);
  if (!index) return std::unexpected(SceneError{SceneErrorCode::kInvalidInput, "face has no smooth normals"});
  return NormalAt(position, *index);
}

cgmath::Vector3<double> SmoothNormals::NormalAt(const cgmath::Point3<double>& position,
                                                std::uint32_t faceIndex) const {
  CHECK(faceIndex < faceNormals_.size(), "face index {} is not below the {} faces added", faceIndex,
        faceNormals_.size());
  if (!cornerNormals_.empty()) {
    const auto found = corners_.find(CornerKey{faceIndex, position.x, position.y, position.z});
    if (found != corners_.end()) return cornerNormals_[found->second];
  }
  return faceNormals_[faceIndex];
}

}  // namespace scene
