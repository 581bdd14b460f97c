// Material lookups and colours, image types, and the face grouping of one drawing context.
#include "skpfile/SceneOperations.h"

#include <algorithm>
#include <cmath>

#include "skpfile/Triangulation.h"
#include "skpfile/src/scene/SlottedGroup.h"
#include "skpfile/src/scene/VertexSlots.h"

namespace skpfile {

namespace {

using Vec = std::array<double, 3>;

// Texture sizes at or below this count as unset (1.0).
constexpr double kTinyTextureSize = 1e-9;
// A texture matrix with a smaller determinant, or a projective w this small, is ignored.
constexpr double kSingular = 1e-12;
// A face normal whose XY part is shorter than this takes the X axis as its U direction.
constexpr double kVerticalNormal = 0.001;

// Orders NaN after every number and equal to itself. With a plain less-than, NaN would compare
// equivalent to all numbers at once, which breaks the strict weak ordering that std::map and
// std::sort require.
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
  // Nine elements applied to a row vector: KeyOf computes x' as x * m[0] + y * m[3] + m[6], and
  // the third column gives w. The identity default leaves coordinates as they are.
  std::array<double, 9> inverse{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool projective = false;
  double su = 1.0;
  double sv = 1.0;
};

// Gathers what KeyOf needs for one side. Without a matrix only the texture sizes apply; without a
// texture, or with a tiny or NaN size, the divisor stays 1.0.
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
  // The comparison is negated so that a NaN determinant also returns here. The side is then still
  // projective, but with the identity KeyOf gets w = 1 and unchanged coordinates.
  if (!(std::fabs(det) >= kSingular)) return side;  // identity
  // The inverse is the adjugate divided by the determinant, in the same element order as the
  // input.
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

// U is the horizontal direction at right angles to the normal, and V is the cross product n × U.
// For a wall with normal (0, -1, 0), r is 1, U is (1, 0, 0) and V is (0, 0, 1), so V points up.
[[nodiscard]] PlaneBasis BasisOf(const Vec& n) {
  const double r = std::sqrt(n[0] * n[0] + n[1] * n[1]);
  if (r >= kVerticalNormal) {
    const Vec u{-n[1] / r, n[0] / r, 0.0};
    return {u, {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]}};
  }
  // Dividing by r would be unstable for a nearly vertical normal. U changes sign for a downward
  // normal so that U × V still points to the normal's side: (-1, 0, 0) × (0, 1, 0) is (0, 0, -1).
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
      // Each use contributes the vertex where it begins along the loop: the edge's start when
      // direction is 1, its end otherwise.
      const std::optional<std::uint64_t>& vertex =
          use.direction == 1 ? edge->second.start_vertex : edge->second.end_vertex;
      if (!vertex) continue;
      const auto id = static_cast<std::int64_t>(*vertex);
      if (ring.empty() || ring.back() != id) ring.push_back(id);
    }
    // Drops the closing repeat, so 1, 2, 3, 1 becomes 1, 2, 3. The size test keeps a ring of a
    // single vertex from being emptied.
    if (ring.size() >= 2 && ring.front() == ring.back()) ring.pop_back();
    if (!ring.empty()) rings.push_back(std::move(ring));
  }
  return rings;
}

// A group while faces are added: its slots live in the context's slot chains, and its ordered
// maps are made once at the end.
struct GroupBuild {
  std::uint64_t index = 0;  // the group's number in the slot chains
  detail::SlottedGroup group;
  std::vector<Vec> sums;    // by slot
};

// Works in two phases. AddFace and Append first collect positions, coordinates, triangles and
// normal sums per material key while chains_ records which slot belongs to which corner; FillSlots
// then turns the chains into key-ordered slot lists. Run moves the groups out of builds_, so an
// instance serves for one run.
class FaceGrouper {
 public:
  FaceGrouper(const RawParsed& raw, const GeometryBuilder& g, const TextureFunction& texture,
              const Rgba& defaultColor)
      : raw_(raw), g_(g), texture_(texture), default_(defaultColor), numbers_(g.vertices),
        chains_(numbers_.Count()) {}

  std::map<MaterialKey, detail::SlottedGroup> Run() {
    for (const auto& [id, face] : g_.faces) AddFace(face);
    // Must follow the last AddFace, because it copies the normal sums, which grow with each face.
    FillSlots();
    std::map<MaterialKey, detail::SlottedGroup> groups;
    for (auto& [key, build] : builds_) groups.emplace_hint(groups.end(), key, std::move(build.group));
    return groups;
  }

 private:
  // The index follows the order of creation, not key order, and stays fixed when later keys sort
  // in front. The chains store it, and the returned reference stays valid because std::map doesn't
  // move its nodes.
  GroupBuild& Build(const MaterialKey& key) {
    const auto [it, added] = builds_.try_emplace(key);
    if (added) it->second.index = builds_.size() - 1;
    return it->second;
  }

  // Every group's slots in key order: vertices in id order, and at each vertex its slots by
  // group and texture coordinates.
  void FillSlots() {
    std::vector<GroupBuild*> byIndex(builds_.size());
    // Inverts creation numbers to builds, since walking the map gives key order instead.
    for (auto& [key, build] : builds_) byIndex[build.index] = &build;
    std::vector<const detail::SlotChains::Entry*> here;
    for (std::uint64_t n = 0; n < numbers_.Count(); ++n) {
      here.clear();
      chains_.ForEachAt(n, [&](const detail::SlotChains::Entry& e) { here.push_back(&e); });
      std::sort(here.begin(), here.end(), [](const auto* a, const auto* b) {
        if (a->group != b->group) return a->group < b->group;
        // Both keys carry id 0, so the comparison falls to u and v with their NaN rule. As
        // vertices are visited in id order, each group receives its slots in full VertexKey order,
        // which group_faces relies on for its insertion hints.
        return VertexKey{0, a->u, a->v} < VertexKey{0, b->u, b->v};
      });
      for (const detail::SlotChains::Entry* e : here) {
        GroupBuild& build = *byIndex[e->group];
        build.group.slots.push_back({{numbers_.Id(n), e->u, e->v}, e->slot, build.sums[e->slot]});
      }
    }
  }

  void AddFace(const RawFace& face) {
    const std::shared_ptr<RawMaterial> front = find_material(raw_, Signed(face.front_material));
    const std::shared_ptr<RawMaterial> back = find_material(raw_, Signed(face.back_material));
    const Rgba frontColor = material_color(front).value_or(default_);
    const Rgba backColor = material_color(back).value_or(default_);
    const std::vector<std::vector<std::int64_t>> rings = RingsOf(g_, face);
    if (rings.empty()) return;
    const std::vector<IdTriangle> triangles = triangulate_face(g_.vertices, rings, face.normal);
    const PlaneBasis basis = BasisOf(face.normal);
    // Equal colours on both sides make one double-sided group, built from the front's texture and
    // matrix alone. Otherwise the same triangles go into two single-sided groups, one for each
    // side.
    if (frontColor == backColor) {
      Append(Build({frontColor, true, texture_(front)}), triangles, face, basis,
             SideOf(face.front_texture_matrix, front), 0);
      return;
    }
    Append(Build({frontColor, false, texture_(front)}), triangles, face, basis,
           SideOf(face.front_texture_matrix, front), 0);
    Append(Build({backColor, false, texture_(back)}), triangles, face, basis,
           SideOf(face.back_texture_matrix, back), 1);
  }

  void Append(GroupBuild& build, const std::vector<IdTriangle>& triangles, const RawFace& face,
              const PlaneBasis& basis, const FaceSide& side, int sideIndex) {
    detail::SlottedGroup& group = build.group;
    const double sign = sideIndex == 0 ? 1.0 : -1.0;
    for (const IdTriangle& t : triangles) {
      // Swapping the last two corners reverses the winding, so the back's triangles face the other
      // way; sign turns their normals to match.
      const IdTriangle corners = sideIndex == 0 ? t : IdTriangle{t[0], t[2], t[1]};
      for (const std::int64_t id : corners) {
        const std::uint64_t vertex = numbers_.Of(id);
        const Vec& p = numbers_.Position(vertex);
        const VertexKey key = KeyOf(id, p, basis, side);
        // The new slot number is the current length of sums, and the callback runs only when the
        // chain has no match. The block below must therefore grow positions by three, uvs by two
        // and sums by one for each added slot, or slot numbers stop matching the arrays.
        const auto [slot, added] = chains_.FindOrAdd(vertex, build.index, key.u, key.v,
                                                     [&] { return build.sums.size(); });
        if (added) {
          group.positions.insert(group.positions.end(), p.begin(), p.end());
          // The arrays hold floats while the chain compares doubles, so corners whose coordinates
          // differ only beyond float precision still get separate slots.
          group.uvs.push_back(static_cast<float>(key.u));
          group.uvs.push_back(static_cast<float>(key.v));
          build.sums.push_back({});
        }
        Vec& sum = build.sums[slot];
        // The normal is added once per triangle corner, not once per face: where two triangles of
        // a face share a slot, that face counts twice in the sum. The sum isn't normalised here.
        for (int k = 0; k < 3; ++k) sum[k] += sign * face.normal[k];
        group.triangles.push_back(slot);
      }
    }
  }

  // Projects the position onto the plane's axes, applies the inverse matrix if there is one, then
  // divides by the texture size. Without a matrix, x = 24 and su = 12 give u = 2.
  [[nodiscard]] static VertexKey KeyOf(std::int64_t id, const Vec& p, const PlaneBasis& basis,
                                       const FaceSide& side) {
    double x = p[0] * basis.u[0] + p[1] * basis.u[1] + p[2] * basis.u[2];
    double y = p[0] * basis.v[0] + p[1] * basis.v[1] + p[2] * basis.v[2];
    if (side.projective) {
      const std::array<double, 9>& m = side.inverse;
      const double xp = x * m[0] + y * m[3] + m[6];
      const double yp = x * m[1] + y * m[4] + m[7];
      double w = x * m[2] + y * m[5] + m[8];
      // A w close to zero would send the coordinates towards infinity, so the division is then
      // left without effect.
      if (std::fabs(w) < kSingular) w = 1.0;
      x = xp / w;
      y = yp / w;
    }
    return {id, x / side.su, y / side.sv};
  }

  // This and the next two members are references, so the parse, the geometry and the texture
  // function must outlive the grouper.
  const RawParsed& raw_;
  const GeometryBuilder& g_;
  const TextureFunction& texture_;
  Rgba default_;
  // Must stay declared before chains_, whose initialiser calls numbers_.Count(); members are
  // initialised in order of declaration.
  detail::VertexNumbers numbers_;
  detail::SlotChains chains_;
  std::map<MaterialKey, GroupBuild> builds_;
};

}  // namespace

// Treats -0 and 0 as equal and all NaNs as one, the same rule as SameCoordinate in the slot
// chains. The two must agree, or a group could hold two slots under one key.
bool operator<(const VertexKey& a, const VertexKey& b) {
  if (a.id != b.id) return a.id < b.id;
  if (CoordinateLess(a.u, b.u)) return true;
  if (CoordinateLess(b.u, a.u)) return false;
  return CoordinateLess(a.v, b.v);
}

// Resolves in two steps, from id to name and from name to material. The table by folder is asked
// only when the name isn't in materials; null means that a step found nothing.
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
  // The material's alpha and opacity multiply: alpha 128 with opacity 0.5 gives 64. Both factors
  // are limited to 0 to 1 first, so the result stays within 0 to 255.
  return Rgba{material->red, material->green, material->blue,
              static_cast<std::int32_t>(std::round(alpha * opacity * 255.0))};
}

// A layer without a recorded colour is mid grey. The result is opaque in both cases.
Rgba layer_color(const RawParsed& raw, const std::string& layer) {
  const auto it = raw.layer_colors.find(layer);
  if (it == raw.layer_colors.end()) return {136, 136, 136, 255};
  return {it->second[0], it->second[1], it->second[2], 255};
}

std::optional<std::string> image_mime_type(const std::vector<std::uint8_t>& data) {
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The size is checked first because std::equal reads as many bytes from data as the signature
  // has.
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
  std::map<MaterialKey, FaceGroup> groups;
  // The range-for keeps the returned map alive for the whole loop, so its arrays can be moved out
  // rather than copied.
  for (auto& [key, slotted] : detail::group_face_slots(raw, geometry, texture, default_color)) {
    FaceGroup& group = groups[key];
    group.positions = std::move(slotted.positions);
    group.uvs = std::move(slotted.uvs);
    group.triangles = std::move(slotted.triangles);
    for (const detail::SlottedGroup::Slot& s : slotted.slots) {
      // Slots arrive in key order, so the end is the right hint for both maps and each insertion
      // avoids a search.
      group.slots.emplace_hint(group.slots.end(), s.key, s.slot);
      group.normal_sums.emplace_hint(group.normal_sums.end(), s.key, s.normal_sum);
    }
  }
  return groups;
}

std::map<MaterialKey, detail::SlottedGroup> detail::group_face_slots(
    const RawParsed& raw, const GeometryBuilder& geometry, const TextureFunction& texture,
    const Rgba& default_color) {
  return FaceGrouper(raw, geometry, texture, default_color).Run();
}

}  // namespace skpfile
