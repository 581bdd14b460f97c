// The drawing-context validator: one pass per record kind, in the file's order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/ProjectValidation.h"
#include "document/src/project/ContextReader.h"
#include "document/src/project/ValidationRules.h"
#include "model/ParallelRanges.h"
#include "model/PlaneValidity.h"
#include "model/TextStyle.h"

namespace document {

namespace {

using detail::CountOf;
using detail::IsFiniteVec3;
using detail::IsNoneOrIndex;

using Result = std::expected<void, std::string>;

Result Fail(const char* message) { return std::unexpected(std::string(message)); }

/// One bit per record: which edges a curve and which loops a face already claimed.
class ClaimSet {
 public:
  // The count is rounded up to whole words of 32 bits, so 33 records take two words and no records
  // take none.
  explicit ClaimSet(std::size_t count) : words_((count + 31) / 32, 0u) {}
  /// False when the bit was already set.
  bool Claim(std::size_t index) {
    std::uint32_t& word = words_[index / 32];
    const std::uint32_t bit = std::uint32_t{1} << (index % 32);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

 private:
  std::vector<std::uint32_t> words_;
};

// Sizes of the project's shared lists. Records name a material, layer or definition by its
// position there, so these sizes are all the passes need to judge such a reference.
struct ProjectCounts {
  std::size_t materials = 0;
  std::size_t layers = 0;
  std::size_t definitions = 0;
};

struct Point {
  double x, y, z;
};

Point ToPoint(const format::Vec3& v) { return {v.x(), v.y(), v.z()}; }
double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point Cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Distance(const Point& a, const Point& b) { return std::sqrt(Dot(Minus(a, b), Minus(a, b))); }

/// The first record of `records` that `check` refuses, with its refusal; the records are
/// checked in parallel ranges for a long list, and a refusal in a later range waits for the
/// earlier ranges, so the refusal is the one a walk in file order meets first.
template <typename Records, typename Check>
Result FirstRefusal(const Records& records, const Check& check) {
  const std::size_t count = records.size();
  // The lowest refused index so far; `count` stands for no refusal.
  std::atomic<std::size_t> first{count};
  model::ParallelRanges(count, [&](std::uint64_t begin, std::uint64_t end) {
    // A range ends at its own first refusal, or once it reaches an index at or above one already
    // refused, since nothing from there on could be reported.
    for (std::uint64_t i = begin; i < end && i < first.load(std::memory_order_relaxed); ++i) {
      if (check(*records.Get(static_cast<flatbuffers::uoffset_t>(i)))) continue;
      std::size_t seen = first.load(std::memory_order_relaxed);
      // Lowers `first` to `i` unless a smaller index is already there. A failed exchange reloads
      // `seen`, so the comparison is made afresh: with refusals at 70 and 50000, 70 remains
      // whichever thread stores first.
      while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
      }
      return;
    }
  });
  const std::size_t at = first.load();
  if (at == count) return {};
  // The threads share just the index; the message is made here by checking that one record again.
  return check(*records.Get(static_cast<flatbuffers::uoffset_t>(at)));
}

Result CheckVertices(const format::DrawingContext& context) {
  return FirstRefusal(*context.vertices(), [](const format::Vec3& v) -> Result {
    if (!IsFiniteVec3(v)) return Fail("Project contains a nonfinite vertex");
    return {};
  });
}

Result CheckEdges(const format::DrawingContext& context, const ProjectCounts& counts) {
  const std::size_t vertexCount = context.vertices()->size();
  return FirstRefusal(*context.edges(), [&](const format::Edge& edge) -> Result {
    // Both ends must name a vertex, while material and layer may also be none. CheckArc later
    // fetches vertices through these two numbers without testing them, so this pass has to come
    // before the curves.
    if (edge.start() >= vertexCount || edge.end() >= vertexCount || !IsNoneOrIndex(edge.material(), counts.materials) ||
        !IsNoneOrIndex(edge.layer(), counts.layers)) {
      return Fail("Project contains an invalid edge reference");
    }
    return ValidatePluginData(edge.plugin_data());
  });
}

/// The analytic description of an arc curve and how its edges' vertices meet it.
Result CheckArc(const format::Curve& curve, const format::DrawingContext& context) {
  if (!IsFiniteVec3(curve.center()) || !IsFiniteVec3(curve.normal()) ||
      !IsFiniteVec3(curve.x_axis()) || !std::isfinite(curve.radius()) || !(curve.radius() > 0.0) ||
      !std::isfinite(curve.start_angle()) || !std::isfinite(curve.end_angle())) {
    return Fail("Project contains invalid arc geometry");
  }
  const Point center = ToPoint(*curve.center());
  const Point normal = ToPoint(*curve.normal());
  const Point xAxis = ToPoint(*curve.x_axis());
  const double radius = curve.radius();
  const double start = curve.start_angle();
  const double end = curve.end_angle();
  // The squared lengths are compared with 1, which spares a square root. The angles must increase,
  // so an empty sweep is refused. The upper limit lies just above the double nearest to a full
  // turn, so that a circle from 0 to 6.283185307179586 still passes.
  if (std::abs(Dot(normal, normal) - 1.0) > 1e-6 || std::abs(Dot(xAxis, xAxis) - 1.0) > 1e-6 ||
      std::abs(Dot(normal, xAxis)) > 1e-6 || !(start < end) || end - start > 6.283185307179587) {
    return Fail("Project contains an invalid analytic arc frame or angle range");
  }
  // Relative to the radius for large arcs, but with a floor for small ones: radius 200 allows
  // 0.0002, radius 0.5 allows 0.000001.
  const double tolerance = std::max(radius, 1.0) * 1e-6;
  const auto& vertices = *context.vertices();
  const auto& edges = *context.edges();
  auto vertexAt = [&](std::uint32_t index) { return ToPoint(*vertices.Get(index)); };
  for (const std::uint32_t e : *curve.edges()) {
    const format::Edge* edge = edges.Get(e);
    for (const std::uint32_t v : {edge->start(), edge->end()}) {
      const Point offset = Minus(vertexAt(v), center);
      // Two tests are needed, because the right distance from the center only puts a vertex on a
      // sphere. With the center at the origin, radius 2 and normal (0, 0, 1), the point (0, 0, 2)
      // passes the first and fails the second by 2.
      if (std::abs(std::sqrt(Dot(offset, offset)) - radius) > tolerance ||
          std::abs(Dot(offset, normal)) > tolerance) {
        return Fail("Project arc vertices do not match its analytic circle");
      }
    }
  }
  // Completes a right-handed frame, which fixes the direction in which angles grow. Normal (0, 0,
  // 1) and x axis (1, 0, 0) give y axis (0, 1, 0), so at radius 2 a quarter turn lands on (0, 2,
  // 0) from the center.
  const Point yAxis = Cross(normal, xAxis);
  auto pointAt = [&](double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return Point{center.x + radius * (c * xAxis.x + s * yAxis.x),
                 center.y + radius * (c * xAxis.y + s * yAxis.y),
                 center.z + radius * (c * xAxis.z + s * yAxis.z)};
  };
  // The arc begins at the start of its first listed edge and finishes at the end of its last, so
  // the order of the curve's edge list and the direction of those two edges matter. A reordered
  // list can fail here although its vertices all lie on the circle.
  const Point first = vertexAt(edges.Get(curve.edges()->Get(0))->start());
  const Point last = vertexAt(edges.Get(curve.edges()->Get(curve.edges()->size() - 1))->end());
  if (Distance(first, pointAt(start)) > tolerance || Distance(last, pointAt(end)) > tolerance) {
    return Fail("Project arc endpoints do not match its analytic angles");
  }
  // A circle must also close: its two end points coincide and its sweep is a full turn, both
  // within tolerance. An arc that is not marked as a circle skips this.
  if (curve.is_circle() &&
      (Distance(first, last) > tolerance || std::abs(end - start - 6.283185307179586) > 1e-6)) {
    return Fail("Project arc endpoints do not match its analytic angles");
  }
  return {};
}

// Runs on one thread in file order, because whether an edge may be claimed depends on the curves
// before it.
Result CheckCurves(const format::DrawingContext& context) {
  const std::size_t edgeCount = context.edges()->size();
  ClaimSet claimed(edgeCount);
  for (const format::Curve* curve : *context.curves()) {
    if (curve->edges()->size() == 0) return Fail("Project contains an empty curve");
    for (const std::uint32_t e : *curve->edges()) {
      // The range test must come first, since Claim indexes its words directly. An edge listed
      // twice in one curve is refused just like one shared by two curves.
      if (e >= edgeCount || !claimed.Claim(e)) {
        return Fail("Project contains invalid or shared curve membership");
      }
    }
    // Reached once all the curve's edge numbers have passed, which CheckArc relies on when it
    // fetches the edges.
    if (curve->is_arc()) {
      if (auto arc = CheckArc(*curve, context); !arc) return arc;
    }
  }
  return {};
}

Result CheckLoops(const format::DrawingContext& context) {
  const std::size_t edgeCount = context.edges()->size();
  return FirstRefusal(*context.loops(), [&](const format::Loop& loop) -> Result {
    if (loop.edge_uses()->size() == 0) return Fail("Project contains an empty loop");
    for (const format::EdgeUse* use : *loop.edge_uses()) {
      // Edges are not claimed here, unlike in curves: several loops may use the same edge, as two
      // faces that meet along it do.
      if (use->edge() >= edgeCount) return Fail("Project contains an invalid loop edge");
    }
    return {};
  });
}

// An absent placement is valid; one that is present needs exactly nine finite numbers.
bool IsValidPlacement(const flatbuffers::Vector<double>* placement) {
  if (placement == nullptr) return true;
  if (placement->size() != 9) return false;
  for (const double v : *placement) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

/// A face's own fields, without its claims on loops.
Result CheckFaceFields(const format::Face& face, const ProjectCounts& counts) {
  if (face.loops()->size() == 0 || !IsNoneOrIndex(face.material(), counts.materials) ||
      !IsNoneOrIndex(face.back_material(), counts.materials) || !IsNoneOrIndex(face.layer(), counts.layers)) {
    return Fail("Project contains invalid face data");
  }
  if (auto data = ValidatePluginData(face.plugin_data()); !data) return data;
  if (!IsValidPlacement(face.texture_placement()) || !IsValidPlacement(face.back_texture_placement())) {
    return Fail("Project contains invalid texture coordinates");
  }
  return {};
}

/// The faces in file order, each refusal as the first face that has it meets it.
Result CheckFacesInOrder(const format::DrawingContext& context, const ProjectCounts& counts) {
  const std::size_t loopCount = context.loops()->size();
  ClaimSet claimed(loopCount);
  std::size_t references = 0;
  for (const format::Face* face : *context.faces()) {
    if (auto fields = CheckFaceFields(*face, counts); !fields) return fields;
    for (const std::uint32_t l : *face->loops()) {
      if (l >= loopCount || !claimed.Claim(l)) {
        return Fail("Project contains invalid or shared face loops");
      }
      ++references;
    }
  }
  // Each counted reference claimed a different loop in range, so equal totals mean that no loop is
  // left over. With five loops and faces claiming 0, 1, 3 and 4, the count is 4 and loop 2 has no
  // owner.
  if (references != loopCount) return Fail("Project contains unowned loops");
  return {};
}

/// Whether every face passes and claims loops no other face claims, and the faces own every
/// loop: the faces checked in parallel ranges, each loop's claim an atomic bit.
bool FacesPass(const format::DrawingContext& context, const ProjectCounts& counts) {
  const auto& faces = *context.faces();
  const std::size_t loopCount = context.loops()->size();
  std::vector<std::atomic<std::uint32_t>> claims((loopCount + 31) / 32);
  std::atomic<bool> refused{false};
  std::atomic<std::uint64_t> references{0};
  model::ParallelRanges(faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
    // Counted locally and added once per range, so that the threads do not contend for the total
    // at every loop. A range that stops early leaves its count out, which does not matter as
    // `refused` is set by then.
    std::uint64_t claimed = 0;
    for (std::uint64_t i = begin; i < end; ++i) {
      const format::Face& face = *faces.Get(static_cast<flatbuffers::uoffset_t>(i));
      bool passed = CheckFaceFields(face, counts).has_value();
      for (const std::uint32_t l : *face.loops()) {
        if (!passed) break;
        const std::uint32_t bit = std::uint32_t{1} << (l % 32);
        // `fetch_or` returns the word as it was before, so when two threads claim the same loop
        // exactly one of them finds the bit clear. The range test stands first to keep the word
        // index within `claims`.
        passed = l < loopCount && (claims[l / 32].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
        ++claimed;
      }
      // Also stops when another range has refused, since the answer is settled.
      if (!passed || refused.load(std::memory_order_relaxed)) {
        refused.store(true, std::memory_order_relaxed);
        return;
      }
    }
    references.fetch_add(claimed, std::memory_order_relaxed);
  });
  return !refused.load() && references.load() == loopCount;
}

/// The faces checked in parallel; when they do not pass, once more in file order for the
/// refusal that order meets first.
Result CheckFaces(const format::DrawingContext& context, const ProjectCounts& counts) {
  if (FacesPass(context, counts)) return {};
  return CheckFacesInOrder(context, counts);
}

Result CheckContainers(const format::DrawingContext& context, const ProjectCounts& counts) {
  for (const format::Container* container : *context.containers()) {
    const auto& m = *container->transformation();
    // The size is tested before any entry is read, and the loop does not start when it is wrong.
    // The determinant below relies on this having passed.
    bool finite = m.size() == 12;
    for (std::size_t i = 0; finite && i < 12; ++i) finite = std::isfinite(m[i]);
    // The definition is required, so it gets a plain range test, whereas material and layer may be
    // none.
    if (container->definition() >= counts.definitions ||
        !IsNoneOrIndex(container->material(), counts.materials) ||
        !IsNoneOrIndex(container->layer(), counts.layers) || !finite) {
      return Fail("Project contains an invalid container reference or transform");
    }
    if (!detail::IsValidUtf8(container->name())) {
      return Fail("Project contains a container name with invalid UTF-8");
    }
    if (auto data = ValidatePluginData(container->plugin_data()); !data) return data;
    // The first nine entries are the linear part, row by row; the last three are the translation
    // and do not affect whether the transform can be inverted. Scales of 2, 3 and 4 give 24.
    const double determinant = m[0] * (m[4] * m[8] - m[5] * m[7]) -
                               m[1] * (m[3] * m[8] - m[5] * m[6]) +
                               m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Finite entries can still overflow when multiplied, hence the finite test. The absolute value
    // lets mirrored containers through: a determinant of -1 passes, while scaling by 0.000001 on
    // all three axes gives about 1e-18 and is refused.
    if (!std::isfinite(determinant) || !(std::abs(determinant) > 1e-15)) {
      return Fail("Project contains a singular container transform");
    }
  }
  return {};
}

Result CheckGuides(const format::DrawingContext& context, const ProjectCounts& counts) {
  // An absent list counts as an empty one.
  if (context.guides() == nullptr) return {};
  for (const format::Guide* guide : *context.guides()) {
    if (!IsFiniteVec3(guide->position()) || !IsFiniteVec3(guide->direction()) ||
        !IsNoneOrIndex(guide->layer(), counts.layers)) {
      return Fail("Project contains invalid guide geometry");
    }
  }
  return {};
}

Result CheckTexts(const format::DrawingContext& context, const ProjectCounts& counts) {
  // The writer leaves this field out when a context has no texts, so absence is normal here, as it
  // is for dimensions and section planes.
  if (context.texts() == nullptr) return {};
  for (const format::Text* text : *context.texts()) {
    const format::Vec2* screen = text->screen_position();
    // The screen position is optional, but the content must not be empty. The style is judged as
    // ReadTextStyle builds it, with its defaults for absent fields, so what is checked is the
    // style the reader would set.
    const bool valid =
        text->content()->size() > 0 && detail::IsValidUtf8(text->content()) &&
        IsFiniteVec3(text->point()) && IsFiniteVec3(text->leader()) &&
        (screen == nullptr || (std::isfinite(screen->x()) && std::isfinite(screen->y()))) &&
        IsNoneOrIndex(text->layer(), counts.layers) && detail::IsValidUtf8(text->font()) &&
        ReadTextStyle(*text).IsValid();
    if (!valid) return Fail("Project contains invalid text");
  }
  return {};
}

Result CheckDimensions(const format::DrawingContext& context, const ProjectCounts& counts) {
  if (context.dimensions() == nullptr) return {};
  for (const format::LinearDimension* dimension : *context.dimensions()) {
    // The label is checked for its encoding but, unlike a text's content, not for its length.
    if (!IsFiniteVec3(dimension->start()) || !IsFiniteVec3(dimension->end()) ||
        !IsFiniteVec3(dimension->offset()) || !detail::IsValidUtf8(dimension->text()) ||
        !IsNoneOrIndex(dimension->layer(), counts.layers)) {
      return Fail("Project contains invalid dimension geometry");
    }
  }
  return {};
}

Result CheckSectionPlanes(const format::DrawingContext& context, const ProjectCounts& counts) {
  if (context.section_planes() == nullptr) return {};
  // At most one plane of a context may be active. The flag starts afresh with each call, so
  // another context may have an active plane of its own.
  bool activeSeen = false;
  for (const format::SectionPlane* plane : *context.section_planes()) {
    bool valid = IsFiniteVec3(plane->point()) && IsFiniteVec3(plane->normal());
    // The coordinates are read only once both vectors have passed.
    if (valid) {
      const format::Vec3& p = *plane->point();
      const format::Vec3& n = *plane->normal();
      valid = model::IsValidPlane({{p.x(), p.y(), p.z()}, {n.x(), n.y(), n.z()}});
    }
    // With active flags no, yes, no, yes, the fourth plane is the one refused.
    valid = valid && detail::IsValidUtf8(plane->name()) && detail::IsValidUtf8(plane->symbol()) &&
            IsNoneOrIndex(plane->layer(), counts.layers) && !(plane->active() && activeSeen);
    if (!valid) return Fail("Project contains an invalid section plane");
    activeSeen = activeSeen || plane->active();
  }
  return {};
}

}  // namespace

// Runs the passes one after another and returns the first refusal, so their order decides which
// message a file with several faults gets. The order also carries preconditions: curves fetch
// vertices through edges that must have been checked. ReadContexts expects a record that has
// passed here.
std::expected<void, std::string> ValidateProjectContext(const format::DrawingContext& context,
                                                        const format::Project& project) {
  const ProjectCounts counts{project.materials()->size(), CountOf(project.layers()),
                             project.definitions()->size()};
  if (auto result = CheckVertices(context); !result) return result;
  if (auto result = CheckEdges(context, counts); !result) return result;
  if (auto result = CheckCurves(context); !result) return result;
  if (auto result = CheckLoops(context); !result) return result;
  if (auto result = CheckFaces(context, counts); !result) return result;
  if (auto result = CheckContainers(context, counts); !result) return result;
  if (auto result = CheckGuides(context, counts); !result) return result;
  if (auto result = CheckTexts(context, counts); !result) return result;
  if (auto result = CheckDimensions(context, counts); !result) return result;
  return CheckSectionPlanes(context, counts);
}

}  // namespace document
