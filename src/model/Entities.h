// The handle of one drawing context: the model's root context (index 0) or the context of
// one component definition. It holds its model weakly and reads the context's lists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/Entity.h"

namespace model {

namespace detail {
class ModelState;
}  // namespace detail

class Entities {
 public:
  /// The empty handle (no model, index 0) stands for no context.
  Entities() = default;
  Entities(std::weak_ptr<detail::ModelState> state, std::uint64_t context)
      : state_(std::move(state)), context_(context) {}

  std::uint64_t Context() const { return context_; }
  const std::weak_ptr<detail::ModelState>& State() const { return state_; }

  /// The model exists, the index is in range and the context is live.
  bool IsValid() const;
  /// The element belongs directly to this context (false for anything that does not resolve
  /// and for component definitions).
  bool Contains(const DrawingElement& element) const;

  // Lists in ascending id order, skipping ids that no longer resolve; empty when the model
  // is gone or the index is out of range.
  /// Edges, faces, instances and groups; empty also for a retired context.
  std::vector<DrawingElement> Elements() const;
  std::vector<Vertex> Vertices() const;
  std::vector<Guide> Guides() const;
  std::vector<Text> Texts() const;
  std::vector<LinearDimension> Dimensions() const;
  std::vector<SectionPlane> SectionPlanes() const;
  std::vector<Edge> Edges() const;
  std::vector<Loop> Loops() const;
  std::vector<Face> Faces() const;
  std::vector<ComponentInstance> Instances() const;
  std::vector<Group> Groups() const;

  /// The lowest-id section plane whose active flag is set.
  std::optional<SectionPlane> ActiveSectionPlane() const;
  /// The context's bounds as the last derived-bounds update left them; computes nothing.
  /// Empty when the model is gone, the index is out of range, the context is retired or the
  /// kept box is empty.
  std::optional<cgmath::BBox3<double>> Bounds() const;
  /// Instances and groups together, ascending by id.
  ElementIterator Containers() const;

 private:
  std::weak_ptr<detail::ModelState> state_;
  std::uint64_t context_ = 0;
};

}  // namespace model
