// Vertex position and instance transform walks.
#include "skpfile/src/scans/PositionScans.h"

#include <algorithm>
#include <stdexcept>

#include "skpfile/Transform.h"
#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/records/TreeIndex.h"

namespace skpfile {

namespace {

// Collects vertex positions and accumulated instance transforms from a record tree, both keyed by
// the hex text of the unwrapped id. The vertex walk stores each position it finds, while the
// instance walk hands the combined transform of each instance down to the records inside it.
// VertexPositions appends cheaply and puts off sorting and removing duplicates until the first
// lookup or size query.
void VisitVertices(const detail::TreeIndex& index, const TlvNode& node,
                   VertexPositions& positions) {
  if (detail::IsTag(node.tag, "C409")) {
    const TlvNode* id = index.First(node, "DC05");
    const TlvNode* pos = index.First(node, "C509");
    if (id != nullptr && pos != nullptr && pos->payload.size() == 24) {
      positions.set(to_hex(unwrap_id_bytes(id->payload)),
                    {read_f64(pos->payload, 0), read_f64(pos->payload, 8),
                     read_f64(pos->payload, 16)});
    }
  }
  for (const TlvNode& child : node.children) VisitVertices(index, child, positions);
}

void VisitInstances(const detail::TreeIndex& index, const TlvNode& node,
                    const std::vector<double>& outer, InstanceTransforms& transforms) {
  // Records that are not instances pass the outer transform on unchanged, so nesting depth in
  // between does not matter.
  if (!detail::IsTag(node.tag, "6419")) {
    for (const TlvNode& child : node.children) VisitInstances(index, child, outer, transforms);
    return;
  }
  const TlvNode* holder = index.First(node, "D007");
  // The id is looked for inside the "D007" record only; searching the whole node could return an
  // id belonging to something else.
  const TlvNode* key = holder != nullptr ? index.First(*holder, "DC05") : nullptr;
  std::vector<double> combined;
  const TlvNode* own = index.First(node, "6619");
  // 104 bytes are exactly 13 doubles of 8 bytes; with any other size the instance just inherits
  // the outer transform.
  if (own != nullptr && own->payload.size() == 104) {
    std::vector<double> values(13);
    for (std::size_t i = 0; i < 13; ++i) values[i] = read_f64(own->payload, i * 8);
    combined = compose_transforms(outer, values);
  } else {
    combined = outer;
  }
  // An instance with no transform of its own or around it stores an empty vector, which the
  // dimension scan treats as no transform.
  if (key != nullptr) transforms[to_hex(unwrap_id_bytes(key->payload))] = combined;
  for (const TlvNode& child : node.children) VisitInstances(index, child, combined, transforms);
}

}  // namespace

// The given values may be unordered or repeat an id, so only a list of none or one counts as
// sorted.
VertexPositions::VertexPositions(std::initializer_list<std::pair<std::string, Position>> values)
    : values_(values), sorted_(values_.size() < 2) {}

void VertexPositions::set(std::string id, const Position& position) {
  // Ids must arrive in strictly ascending order to keep the flag. An equal id clears it too, so
  // that Sort gets to remove the duplicate. The test comes before `id` is moved from.
  if (sorted_ && !values_.empty() && values_.back().first >= id) sorted_ = false;
  values_.emplace_back(std::move(id), position);
}

// Sorted by id with one value per id, the last one given.
void VertexPositions::Sort() const {
  if (sorted_) return;
  // Stability matters: equal ids keep their insertion order, so the last of a run is the last one
  // set. (a,1), (b,2), (a,3) sorts to a1, a3, b2; a1 is skipped, a3 moves to place 0 and b2 to
  // place 1, leaving two.
  std::ranges::stable_sort(values_, {}, &std::pair<std::string, Position>::first);
  // Of each run of equal ids the last value moves to the run's place.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i + 1 < values_.size() && values_[i + 1].first == values_[i].first) continue;
    // Skips moving an element onto itself, which could lose its string.
    if (kept != i) values_[kept] = std::move(values_[i]);
    ++kept;
  }
  values_.resize(kept);
  sorted_ = true;
}

// The returned pointer refers into the vector, so a later `set` can invalidate it. The lookup is
// const but may sort the stored values first.
const VertexPositions::Position* VertexPositions::find(std::string_view id) const {
  Sort();
  const auto it = std::ranges::lower_bound(values_, id, {}, [](const auto& value) {
    return std::string_view(value.first);
  });
  return it != values_.end() && it->first == id ? &it->second : nullptr;
}

const VertexPositions::Position& VertexPositions::at(std::string_view id) const {
  const Position* position = find(id);
  if (position == nullptr) throw std::out_of_range("no position for vertex " + std::string(id));
  return *position;
}

std::size_t VertexPositions::size() const {
  // Sorting first makes repeated ids count once.
  Sort();
  return values_.size();
}

void scan_vertex_positions(const detail::TreeIndex& index, const TlvNode& root,
                           VertexPositions& positions) {
  VisitVertices(index, root, positions);
}

void scan_instance_transforms(const detail::TreeIndex& index, const TlvNode& root,
                              InstanceTransforms& transforms) {
  // The empty outer transform means that nothing encloses the root.
  VisitInstances(index, root, {}, transforms);
}

void scan_vertex_positions(const TlvNode& root, VertexPositions& positions) {
  scan_vertex_positions(detail::TreeIndex(std::span<const TlvNode>(&root, 1)), root, positions);
}

void scan_instance_transforms(const TlvNode& root, InstanceTransforms& transforms) {
  scan_instance_transforms(detail::TreeIndex(std::span<const TlvNode>(&root, 1)), root,
                           transforms);
}

}  // namespace skpfile
