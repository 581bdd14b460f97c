// Material lookups and colours, image types, and the face grouping of one drawing context.
#include "skpfile/SceneOperations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "skpfile/Triangulation.h"

namespace skpfile {

namespace {

using Vec = std::array<double, 3>;

// Texture sizes at or below this count as unset (1.0).
constexpr double kTinyTextureSize = 1e-9;
// A texture matrix with a smaller determinant, or a projective w this small, is ignored.
constexpr double kSingular = 1e-12;
// A face normal whose XY part is shorter than this takes the X axis as its U direction.
constexpr double kVerticalNormal = 0.001;

[[nodiscard]] bool CoordinateLess(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

[[nodiscard]] std::optional<std::int64_t> Signed(const std::optional<std::uint64_t>& id) {
  if (!id) return std::nullopt;
  return static_cast<std::int64_t>(*id);
}

// One side of a face: where its triangles go and how its corners get texture coordinates.
struct FaceSide {
  std::array<double, 9> inverse{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool projective = false;
  double su = 1.0;
  double sv = 1.0;
};

[[nodiscard]] FaceSide SideOf(const std::optional<Matrix9>& matrix,
                              const std::shared_ptr<RawMaterial>& material) {
  FaceSide side;
  if (material && material->texture) {
    if (material->texture->x_scale > kTinyTextureSize) side.su = material->texture->x_scale;
    if (material->texture->y_scale > kTinyTextureSize) side.sv = material->texture->y_scale;
  }
  if (!matrix) return side;
  side.projective = true;
  const Matrix9& m = *matrix;
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!(std::fabs(det) >= kSingular)) return side;  // identity
  side.inverse = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                  (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                  (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                  (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                  (m[0] * m[4] - m[1] * m[3]) / det};
  return side;
}

// U and V directions of the face's plane from its stored normal.
struct PlaneBasis {
  Vec u;
  Vec v;
};

[[nodiscard]] PlaneBasis BasisOf(const Vec& n) {
  const double r = std::sqrt(n[0] * n[0] + n[1] * n[1]);
  if (r >= kVerticalNormal) {
    const Vec u{-n[1] / r, n[0] / r, 0.0};
    return {u, {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]}};
  }
  return {{n[2] >= 0.0 ? 1.0 : -1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
}

// The vertex ids of each loop, repeats of the previous id dropped; empty rings left out.
[[nodiscard]] std::vector<std::vector<std::int64_t>> RingsOf(const GeometryBuilder& g,
                                                             const RawFace& face) {
  std::vector<std::vector<std::int64_t>> rings;
  for (const std::vector<RawEdgeUse>& loop : face.loops) {
    std::vector<std::int64_t> ring;
    for (const RawEdgeUse& use : loop) {
      const auto edge = g.edges.find(use.edge_id);
      if (edge == g.edges.end()) continue;
      const std::optional<std::uint64_t>& vertex =
          use.direction == 1 ? edge->second.start_vertex : edge->second.end_vertex;
      if (!vertex) continue;
      const auto id = static_cast<std::int64_t>(*vertex);
      if (ring.empty() || ring.back() != id) ring.push_back(id);
    }
    if (ring.size() >= 2 && ring.front() == ring.back()) ring.pop_back();
    if (!ring.empty()) rings.push_back(std::move(ring));
  }
  return rings;
}

// Coordinates equal under VertexKey's order hash alike: −0 as 0, every NaN as one.
struct VertexKeyHash {
  static std::uint64_t Bits(double d) {
    if (std::isnan(d)) return 0x7FF8000000000000ull;
    return d == 0.0 ? 0 : std::bit_cast<std::uint64_t>(d);
  }
  // Neighbouring vertex ids stay in neighbouring buckets: faces come in id order and use
  // vertices of nearby ids, so lookups stay within memory touched recently.
  std::size_t operator()(const VertexKey& k) const {
    const std::uint64_t mix = (Bits(k.u) * 0x9E3779B97F4A7C15ull) ^ (Bits(k.v) * 0xC2B2AE3D27D4EB4Full);
    return std::size_t(std::uint64_t(k.id) * 8 + (mix >> 61));
  }
};
struct VertexKeyEqual {
  bool operator()(const VertexKey& a, const VertexKey& b) const { return !(a < b) && !(b < a); }
};

// A group while faces are added: slots are found by hash and the ordered maps are made once
// at the end, so a large group costs no tree search per corner.
struct GroupBuild {
  FaceGroup group;
  std::unordered_map<VertexKey, std::uint64_t, VertexKeyHash, VertexKeyEqual> slots;
  std::vector<VertexKey> keys;  // by slot
  std::vector<Vec> sums;        // by slot

  FaceGroup Finish() && {
    std::vector<std::uint64_t> order(keys.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
    for (const std::uint64_t slot : order) {
      group.slots.emplace_hint(group.slots.end(), keys[slot], slot);
      group.normal_sums.emplace_hint(group.normal_sums.end(), keys[slot], sums[slot]);
    }
    return std::move(group);
  }
};

class FaceGrouper {
 public:
  FaceGrouper(const RawParsed& raw, const GeometryBuilder& g, const TextureFunction& texture,
              const Rgba& defaultColor)
      : raw_(raw), g_(g), texture_(texture), default_(defaultColor) {}

  std::map<MaterialKey, FaceGroup> Run() {
    for (const auto& [id, face] : g_.faces) AddFace(face);
    std::map<MaterialKey, FaceGroup> groups;
    for (auto& [key, build] : builds_) groups.emplace_hint(groups.end(), key, std::move(build).Finish());
    return groups;
  }

 private:
  void AddFace(const RawFace& face) {
    const std::shared_ptr<RawMaterial> front = find_material(raw_, Signed(face.front_material));
    const std::shared_ptr<RawMaterial> back = find_material(raw_, Signed(face.back_material));
    const Rgba frontColor = material_color(front).value_or(default_);
    const Rgba backColor = material_color(back).value_or(default_);
    const std::vector<std::vector<std::int64_t>> rings = RingsOf(g_, face);
    if (rings.empty()) return;
    const std::vector<IdTriangle> triangles = triangulate_face(g_.vertices, rings, face.normal);
    const PlaneBasis basis = BasisOf(face.normal);
    if (frontColor == backColor) {
      Append(builds_[{frontColor, true, texture_(front)}], triangles, face, basis,
             SideOf(face.front_texture_matrix, front), 0);
      return;
    }
    Append(builds_[{frontColor, false, texture_(front)}], triangles, face, basis,
           SideOf(face.front_texture_matrix, front), 0);
    Append(builds_[{backColor, false, texture_(back)}], triangles, face, basis,
           SideOf(face.back_texture_matrix, back), 1);
  }

  void Append(GroupBuild& build, const std::vector<IdTriangle>& triangles, const RawFace& face,
              const PlaneBasis& basis, const FaceSide& side, int sideIndex) {
    FaceGroup& group = build.group;
    const double sign = sideIndex == 0 ? 1.0 : -1.0;
    for (const IdTriangle& t : triangles) {
      const IdTriangle corners = sideIndex == 0 ? t : IdTriangle{t[0], t[2], t[1]};
      for (const std::int64_t id : corners) {
        const Vec& p = g_.vertices.at(id);
        const VertexKey key = KeyOf(id, p, basis, side);
        auto [slot, added] = build.slots.try_emplace(key, build.keys.size());
        if (added) {
          group.positions.insert(group.positions.end(), p.begin(), p.end());
          group.uvs.push_back(static_cast<float>(key.u));
          group.uvs.push_back(static_cast<float>(key.v));
          build.keys.push_back(key);
          build.sums.push_back({});
        }
        Vec& sum = build.sums[slot->second];
        for (int k = 0; k < 3; ++k) sum[k] += sign * face.normal[k];
        group.triangles.push_back(slot->second);
      }
    }
  }

  [[nodiscard]] static VertexKey KeyOf(std::int64_t id, const Vec& p, const PlaneBasis& basis,
                                       const FaceSide& side) {
    double x = p[0] * basis.u[0] + p[1] * basis.u[1] + p[2] * basis.u[2];
    double y = p[0] * basis.v[0] + p[1] * basis.v[1] + p[2] * basis.v[2];
    if (side.projective) {
      const std::array<double, 9>& m = side.inverse;
      const double xp = x * m[0] + y * m[3] + m[6];
      const double yp = x * m[1] + y * m[4] + m[7];
      double w = x * m[2] + y * m[5] + m[8];
      if (std::fabs(w) < kSingular) w = 1.0;
      x = xp / w;
      y = yp / w;
    }
    return {id, x / side.su, y / side.sv};
  }

  const RawParsed& raw_;
  const GeometryBuilder& g_;
  const TextureFunction& texture_;
  Rgba default_;
  std::map<MaterialKey, GroupBuild> builds_;
};

}  // namespace

bool operator<(const VertexKey& a, const VertexKey& b) {
  if (a.id != b.id) return a.id < b.id;
  if (CoordinateLess(a.u, b.u)) return true;
  if (CoordinateLess(b.u, a.u)) return false;
  return CoordinateLess(a.v, b.v);
}

std::shared_ptr<RawMaterial> find_material(const RawParsed& raw, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  const auto name = raw.material_names.find(*id);
  if (name == raw.material_names.end()) return nullptr;
  if (const auto it = raw.materials.find(name->second); it != raw.materials.end()) return it->second;
  if (const auto it = raw.materials_by_folder.find(name->second); it != raw.materials_by_folder.end()) {
    return it->second;
  }
  return nullptr;
}

std::optional<Rgba> material_color(const std::shared_ptr<RawMaterial>& material) {
  if (!material) return std::nullopt;
  const double alpha = std::clamp(material->alpha, 0, 255) / 255.0;
  // A NaN opacity counts as fully transparent rather than reaching the integer conversion.
  const double opacity = material->opacity > 1.0 ? 1.0 : (material->opacity >= 0.0 ? material->opacity : 0.0);
  return Rgba{material->red, material->green, material->blue,
              static_cast<std::int32_t>(std::round(alpha * opacity * 255.0))};
}

Rgba layer_color(const RawParsed& raw, const std::string& layer) {
  const auto it = raw.layer_colors.find(layer);
  if (it == raw.layer_colors.end()) return {136, 136, 136, 255};
  return {it->second[0], it->second[1], it->second[2], 255};
}

std::optional<std::string> image_mime_type(const std::vector<std::uint8_t>& data) {
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() >= 3 && std::equal(std::begin(kJpeg), std::end(kJpeg), data.begin())) {
    return "image/jpeg";
  }
  if (data.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), data.begin())) {
    return "image/png";
  }
  return std::nullopt;
}

std::map<MaterialKey, FaceGroup> group_faces(const RawParsed& raw, const GeometryBuilder& geometry,
                                             const TextureFunction& texture,
                                             const Rgba& default_color) {
  return FaceGrouper(raw, geometry, texture, default_color).Run();
}

}  // namespace skpfile
