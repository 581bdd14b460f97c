// The union of any number of solids, folded pairwise, and its outer shell.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/Occurrences.h"
#include "model/SolidBooleans.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/solids/BooleanCleanup.h"
#include "model/src/solids/SolidOperations.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::MutationWriter;
using detail::SurfacePolygon;
using Point = cgmath::Point3<double>;

/// The volume of the solid's bounding box; 0 without bounds.
double BoxVolume(const DrawingElement& solid) {
  // The product only ranks solids for the merge order in UniteSolids, so a solid without bounds is
  // not an error here: it ranks beside the flat ones, at the end.
  const std::optional<cgmath::BBox3<double>> box = solid.Bounds();
  if (!box) return 0.0;
  const cgmath::Vector3<double> d = box->max - box->min;
  return d.x * d.y * d.z;
}

/// Erases the accumulator of a merge, unless a test asked for a refusal.
std::expected<void, ModelError> EraseAccumulator(Entities context, ModelOperation& operation,
                                                 const DrawingElement& accumulator) {
  // Each refused call uses up one count, so a value of 2 refuses the next two erasures and lets
  // the third through. The refusal comes after the combine has already made its group, which is
  // the point where a merge has something to undo.
  if (std::size_t& refusals = detail::UnionErasureRefusals(); refusals > 0) {
    --refusals;
    return std::unexpected(detail::SolidGeometryError("the accumulator could not be erased", {accumulator.Id()}));
  }
  const DrawingElement old[] = {accumulator};
  return context.EraseElements(operation, old);
}

/// The solids' union in a new group, not yet committed; the solids stay, except the one
/// `merged` names, erased by the first merge. Each merge (the combine and the erasure of the
/// accumulator) is one nested writer, kept only when both succeed. The first merge takes the
/// largest solid itself as its accumulator: the pair's evaluation makes the clean copy a
/// lone solid would get, so none is made apart.
std::expected<Group, ModelError> UniteSolids(detail::ModelState& state, Entities context,
                                             ModelOperation& operation,
                                             std::span<const DrawingElement> solids,
                                             std::optional<EntityId>& merged) {
  // Must come before the call to remaining.front() below, which needs at least one element.
  if (solids.empty()) return std::unexpected(detail::SolidGeometryError("a union needs at least one solid"));
  std::vector<DrawingElement> remaining(solids.begin(), solids.end());
  // Largest box first: volumes 8, 27, 1 are taken as 27, 8, 1. The sort is stable, so solids with
  // equal boxes keep the caller's order and the same input gives the same merge sequence.
  std::stable_sort(remaining.begin(), remaining.end(), [](const DrawingElement& a, const DrawingElement& b) {
    return BoxVolume(a) > BoxVolume(b);
  });
  // A lone solid still goes through the combine and gets a new group. Nothing is erased here, so
  // `merged` stays empty and Unite erases the source with its final sweep.
  if (remaining.size() == 1) {
    auto only = detail::CombineIntoNewGroup(context, operation, remaining, SolidBooleanMode::Union);
    if (!only) return std::unexpected(std::move(only.error()));
    if (!*only) return std::unexpected(detail::SolidGeometryError("the result would be empty"));
    return **only;
  }
  DrawingElement accumulator = remaining.front();
  remaining.erase(remaining.begin());
  // Every path through the inner loop that does not commit sets this first, and that loop runs at
  // least once per round, so it holds a value whenever `done` is still false.
  std::optional<ModelError> lastError;
  while (!remaining.empty()) {
    bool done = false;
    // Takes the first remaining solid that merges, then starts over from the largest one left.
    // With accumulator A and remaining B, C, a failing A+B is passed over; if A+C succeeds, B is
    // tried again against that result. The union fails only when a whole round finds no partner.
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      // One writer per candidate: each `continue` below leaves it uncommitted, so a group already
      // made for a failed pair does not survive into the next try.
      MutationWriter attempt(state);
      const DrawingElement pair[] = {accumulator, remaining[i]};
      auto combined = detail::CombineIntoNewGroup(context, operation, pair, SolidBooleanMode::Union);
      if (!combined) {
        lastError = std::move(combined.error());
        continue;
      }
      if (!*combined) {
        lastError = detail::SolidGeometryError("the result would be empty");
        continue;
      }
      // Erased only after the combine, which still reads the accumulator as its first operand.
      if (auto erased = EraseAccumulator(context, operation, accumulator); !erased) {
        lastError = std::move(erased.error());
        continue;
      }
      attempt.Commit();
      // Only the first accumulator is one of the caller's solids; the later ones are groups made
      // by this loop, and the caller must not hear of them.
      if (!merged) merged = accumulator.Id();
      accumulator = **combined;
      // The erase shifts the indices behind i, which is harmless because the loop is left right
      // after it.
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
      done = true;
      break;
    }
    if (!done) return std::unexpected(std::move(*lastError));
  }
  // At least one merge has replaced the accumulator by now, so its id names a group created here
  // and can be wrapped as one.
  return Group(accumulator.State(), accumulator.Id());
}

/// One shell of the union: its box over every loop vertex and its polygons.
struct ShellExtent {
  cgmath::BBox3<double> box;
  std::vector<SurfacePolygon> polygons;
};

/// The faces of `result` that lie in a shell nested inside another shell.
std::vector<DrawingElement> InnerShellFaces(const Entities& result) {
  const std::vector<Face> faces = result.Faces();
  const std::vector<std::uint64_t> labels = detail::LabelShells(faces);
  // LabelShells numbers shells from 0 without gaps, so the highest label plus one is their count.
  // The empty case is split off because max_element would return the end iterator.
  const std::uint64_t count = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
  std::vector<ShellExtent> shells(count);
  // One probe point per face, at the face's own index, for the nesting test further down.
  std::vector<Point> firstVertex(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    std::vector<std::vector<Point>> loops = FaceLoopPoints(faces[i], cgmath::Affine3<double>::Identity());
    ShellExtent& shell = shells[labels[i]];
    if (!loops.empty() && !loops.front().empty()) firstVertex[i] = loops.front().front();
    for (const auto& loop : loops) {
      for (const Point& p : loop) shell.box.Extend(p);
    }
    // A face without a normal still widens its shell's box but takes no part in the ray test.
    if (const std::optional<cgmath::Vector3<double>> normal = faces[i].Normal()) {
      shell.polygons.push_back({std::move(loops), *normal});
    }
  }
  std::vector<DrawingElement> inner;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const ShellExtent& own = shells[labels[i]];
    for (std::uint64_t j = 0; j < count; ++j) {
      if (j == labels[i]) continue;
      const cgmath::BBox3<double>& outer = shells[j].box;
      // A nested shell's box lies within the outer one's, so this cheap check spares most ray
      // tests. For a cube from 0 to 10 with a cavity from 2 to 4, the cavity passes against the
      // cube, but the cube fails against the cavity.
      if (!outer.Contains(own.box.min) || !outer.Contains(own.box.max)) continue;
      // One enclosing shell is enough, whatever the depth: a separate body floating inside a
      // cavity is listed as inner too, unlike in SolidVolume, which counts the parity.
      if (detail::PointInsideShell(shells[j].polygons, firstVertex[i])) {
        inner.push_back(faces[i]);
        break;
      }
    }
  }
  return inner;
}

// Everything leaves cavities in the result; OuterShell removes the faces of every shell nested in
// another.
enum class UnionKeeps { Everything, OuterShell };

// Runs the whole tool under one outer writer. The merges commit into it as nested steps, and each
// early return leaves it uncommitted, so the sources and the result change together or not at all.
std::expected<Group, ModelError> Unite(const Entities& context, ModelOperation& operation,
                                       std::span<const DrawingElement> solids, UnionKeeps keeps) {
  auto state = detail::CheckSolidOperation(context, operation);
  if (!state) return std::unexpected(std::move(state.error()));
  MutationWriter writer(**state);
  std::optional<EntityId> merged;
  auto group = UniteSolids(**state, context, operation, solids, merged);
  if (!group) return std::unexpected(std::move(group.error()));
  if (keeps == UnionKeeps::OuterShell) {
    Entities result = group->Definition().Entities();
    // The full list is gathered before anything is erased, since the nesting test needs all shells
    // intact.
    const std::vector<DrawingElement> inner = InnerShellFaces(result);
    // The order matters: faces go first, then the edges they leave loose, then the vertices those
    // edges leave behind.
    if (!inner.empty()) {
      if (auto erased = result.EraseElements(operation, inner); !erased) {
        return std::unexpected(std::move(erased.error()));
      }
      if (auto loose = detail::EraseLooseEdges(**state, operation, result); !loose) {
        return std::unexpected(std::move(loose.error()));
      }
      detail::DeleteOrphanVertices(**state, operation.Serial(), result.Context(), writer, result);
    }
  }
  std::vector<DrawingElement> left(solids.begin(), solids.end());
  // The first merge has already erased this solid, so it must not be erased twice. An empty
  // `merged` equals no id, and then every source stays in the list.
  std::erase_if(left, [&](const DrawingElement& solid) { return solid.Id() == merged; });
  if (auto erased = Entities(context).EraseElements(operation, left); !erased) {
    return std::unexpected(std::move(erased.error()));
  }
  writer.Commit();
  return *group;
}

}  // namespace

// One counter for the whole process, returned by reference so that a test can set it;
// EraseAccumulator counts it down.
std::size_t& detail::UnionErasureRefusals() {
  static std::size_t refusals = 0;
  return refusals;
}

std::expected<Group, ModelError> SolidUnion(const Entities& context, ModelOperation& operation,
                                            std::span<const DrawingElement> solids) {
  return detail::GuardLookups(
      "solid tools", [&] { return Unite(context, operation, solids, UnionKeeps::Everything); });
}

std::expected<Group, ModelError> SolidOuterShell(const Entities& context, ModelOperation& operation,
                                                 std::span<const DrawingElement> solids) {
  return detail::GuardLookups(
      "solid tools", [&] { return Unite(context, operation, solids, UnionKeeps::OuterShell); });
}

}  // namespace model
