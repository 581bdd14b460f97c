// Instance paths: a walk from the model's root context down through nested groups and
// component instances, optionally ending in one drawing element (the leaf).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class Model;

namespace detail {
class ModelState;
}  // namespace detail

/// A value naming one place in a model's nesting. It holds the model weakly and may outlive
/// edits and the model itself; every query checks it against the model as it is now and
/// none of them fails: an invalid path answers false, empty, the empty context or the
/// identity. A leafless path names a drawing context; one with a leaf names one occurrence
/// of an element. Builders refuse with code 0 errors naming the offending element.
class InstancePath {
 public:
  /// The empty path: no model, no steps, no leaf; invalid, equal only to another empty path.
  InstancePath() = default;

  /// @name Building
  /// @{
  /// The root path: no steps, no leaf. Refuses a model that holds no state.
  [[nodiscard]] static std::expected<InstancePath, ModelError> Root(const Model& model);
  /// From the root down: every element is a step except a last one that is not a group or
  /// component instance, which becomes the leaf. A list ending in a container names the
  /// inside of that container.
  [[nodiscard]] static std::expected<InstancePath, ModelError> Make(
      const Model& model, const std::vector<DrawingElement>& elements);
  /// One step deeper into `container`, which must lie in the current context.
  [[nodiscard]] std::expected<InstancePath, ModelError> Append(const DrawingElement& container) const;
  /// This path ending in `element`, which must lie in the current context; any kind may
  /// be a leaf, containers included.
  [[nodiscard]] std::expected<InstancePath, ModelError> WithLeaf(const DrawingElement& element) const;
  /// @}

  /// @name Queries
  /// @{
  /// Every step lies in the context of the one before (the first in the root context) and
  /// is a live group or component instance of the path's model, and the leaf, if any, is a
  /// live element of the current context.
  bool IsValid() const;
  /// Valid, without steps or leaf.
  bool IsRoot() const;
  bool HasLeaf() const { return leaf_.has_value(); }
  std::optional<DrawingElement> Leaf() const { return leaf_; }
  const std::vector<DrawingElement>& Steps() const { return steps_; }
  /// One level up, always leafless: without the leaf, or else without the last step. Empty
  /// for the root path and for an invalid path.
  std::optional<InstancePath> Parent() const;
  /// The current context (root, or the last step's definition context) of a valid leafless
  /// path; the empty handle otherwise.
  Entities Context() const;
  /// World transformation of the current context: the steps' placements composed from the
  /// root down, so the innermost applies first. Identity for an invalid path.
  cgmath::Affine3<double> Transformation() const;
  /// The model's revision; empty once the model is gone.
  std::optional<std::uint64_t> ModelRevision() const;
  /// The model is alive and has an open model operation.
  bool HasOpenOperation() const;
  /// @}

  /// Same model object, pairwise equal steps and equal leaves (entity-handle equality);
  /// validity plays no part.
  friend bool operator==(const InstancePath& a, const InstancePath& b);

 private:
  InstancePath(std::weak_ptr<detail::ModelState> state, std::vector<DrawingElement> steps,
               std::optional<DrawingElement> leaf)
      : state_(std::move(state)), steps_(std::move(steps)), leaf_(std::move(leaf)) {}

  std::weak_ptr<detail::ModelState> state_;
  std::vector<DrawingElement> steps_;
  std::optional<DrawingElement> leaf_;
};

}  // namespace model
