// Entity snapshots, the clipboard payload: a selection of one drawing context copied with
// everything it depends on, previewed under a transform and pasted by Entities::PasteEntities.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class Model;

/// A value sharing immutable captured data; a snapshot outlives the model it was taken from.
class EntitySnapshot {
 public:
  /// The captured records, slot index and paste caches (model/src/edits/EntitySnapshotData.h).
  struct Data;

  /// The preview points [begin, end) of the outermost faces-camera instance on a path, with
  /// that instance's world transform.
  struct FacingRun {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    cgmath::Affine3<double> transform;
  };

  explicit EntitySnapshot(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  /// Copies edges, faces, containers, guides and annotations of `context` with their
  /// geometry, definitions (recursively), materials and layers. Reads only. Code 0 for an
  /// invalid context or empty selection ("Copy requires a nonempty valid selection"), another
  /// kind ("Unsupported clipboard element") or an element outside the context ("Copy
  /// selection is outside the active context").
  [[nodiscard]] static std::expected<EntitySnapshot, ModelError> Capture(
      Entities context, std::span<const DrawingElement> elements);

  /// Line segments (point pairs) showing where a paste into `destination`'s model under
  /// `transform` would land; `runs`, when given, receives the faces-camera runs.
  std::vector<cgmath::Point3<double>> Preview(Entities destination,
                                              const cgmath::Affine3<double>& transform,
                                              std::vector<FacingRun>* runs) const;
  /// Whether the preview into `destination` shows at least one point.
  bool HasPreview(Entities destination) const;
  /// The contexts the last paste into `model` created, each with the captured definition
  /// context it copies (captured index, new index).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> LookupForModel(const Model& model) const;

  const Data& GetData() const { return *data_; }
  /// The shared data itself, for a holder that must see the pastes made from any copy.
  [[nodiscard]] std::shared_ptr<const Data> SharedData() const { return data_; }

 private:
  std::vector<cgmath::Point3<double>> GetPreview(Entities destination,
                                                 const cgmath::Affine3<double>& transform,
                                                 std::size_t maxPoints,
                                                 std::vector<FacingRun>* runs) const;

  std::shared_ptr<const Data> data_;
};

}  // namespace model
