// Vertex normals of the faces of one drawing context: a face's vertex at an end of a smooth
// edge shares one averaged normal with the faces joined to it across smooth edges; every
// other vertex keeps its face's flat normal. Add every face, solve once, then ask.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "scene/SceneError.h"

namespace scene {

/// Whether an inner loop runs the same way as its face's outer loop: its Newell normal on the
/// side of `faceNormal`. Files and imports keep holes as stored, so an edge use's reversed flag
/// alone does not tell which side of the edge the face lies on.
[[nodiscard]] bool LoopRunsLikeOuter(const std::vector<model::EdgeUse>& uses, const cgmath::Vector3<double>& faceNormal);

class SmoothNormals {
 public:
  /// Registers the next face (its index is the number added before it) with its unit
  /// normal, as BuildFaceRenderVertices gave it.
  void AddFace(const model::Face& face, const cgmath::Vector3<double>& normal);
  /// AddFace for a context without smooth edges: the face is registered without its edge
  /// uses, as none of them can join it to another face.
  void AddFlatFace(const model::Face& face, const cgmath::Vector3<double>& normal);
  /// Joins the corners of the added faces across the smooth edges of `context` and averages
  /// their normals. Once, after the last AddFace.
  void Solve(const model::Entities& context);
  /// Solve with the edges of the context, as Entities::Edges gives them.
  void Solve(std::span<const model::Edge> edges);

  /// The normal of `face` at `position`; code 0 "face has no smooth normals" for a face that
  /// was never added.
  [[nodiscard]] std::expected<cgmath::Vector3<double>, SceneError> NormalAt(
      const cgmath::Point3<double>& position, const model::Face& face) const;
  /// The normal of face `faceIndex` (below the number of added faces, checked) at `position`.
  [[nodiscard]] cgmath::Vector3<double> NormalAt(const cgmath::Point3<double>& position,
                                                 std::uint32_t faceIndex) const;

  /// The corner of (face, position), made when new.
  std::uint32_t CornerIndex(const cgmath::Point3<double>& position, std::uint32_t faceIndex);

  [[nodiscard]] std::uint32_t NumFaces() const { return static_cast<std::uint32_t>(faceNormals_.size()); }

 private:
  struct EdgeUseRecord {
    std::uint64_t edge = 0;
    std::uint32_t face = 0;
    /// The use runs against its face's boundary direction.
    std::uint8_t against = 0;
  };
  /// A face's vertex; coordinates compare exactly (0 equals −0, NaN matches nothing).
  struct CornerKey {
    std::uint32_t face = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const CornerKey&, const CornerKey&) = default;
  };
  struct CornerKeyHash {
    std::size_t operator()(const CornerKey& key) const;
  };
  struct Root {
    std::uint32_t corner = 0;
    std::uint8_t parity = 0;
  };

  Root Find(std::uint32_t corner);
  void Union(std::uint32_t a, std::uint32_t b, std::uint8_t opposite);
  std::optional<std::uint32_t> FaceIndexOf(const model::Face& face) const;

  std::vector<cgmath::Vector3<double>> faceNormals_;
  std::vector<std::uint64_t> faceIds_;
  /// Filled by Solve only when faces were not added in ascending id order.
  std::unordered_map<std::uint64_t, std::uint32_t> idIndex_;
  std::vector<EdgeUseRecord> records_;
  std::unordered_map<CornerKey, std::uint32_t, CornerKeyHash> corners_;
  std::vector<std::uint32_t> cornerFaces_;
  std::vector<std::uint32_t> cornerParents_;
  /// 1: the corner's face is oriented against its parent's.
  std::vector<std::uint8_t> cornerParities_;
  std::vector<cgmath::Vector3<double>> cornerNormals_;
};

}  // namespace scene
