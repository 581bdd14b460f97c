// Gathering face occurrences for Intersect Faces and running the intersection.
#include "application/IntersectCommands.h"

#include <algorithm>
#include <set>

#include "application/CommandErrors.h"
#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"
#include "application/src/commands/CommitSelecting.h"
#include "model/FaceOccurrence.h"
#include "model/InstancePath.h"
#include "model/Occurrences.h"
#include "model/TransformationCheck.h"

namespace application {
namespace {

// Gathers two lists of face occurrences in the edited context's coordinates and intersects them
// within one model operation. The first list comes from the selected elements. The second starts
// as a copy of it and grows with the scope, first by the context's other visible elements and
// then, for the whole model, by what lies outside the edited context. One collector fills both
// lists, so its source numbers run on from one to the other. Checks and gathering come before the
// operation begins, so their failures leave the model untouched.
constexpr const char* kPrefix = "Could not intersect faces: ";

bool IsContainer(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

// One hidden step hides everything below it. A path without steps counts as visible, because
// all_of is true for an empty range.
bool PathVisible(const model::InstancePath& path) {
  return std::ranges::all_of(path.Steps(), [](const model::DrawingElement& step) { return step.IsVisible(); });
}

/// Faces brought into the edit context's coordinates, numbered by where they came from.
class FaceCollector {
 public:
  FaceCollector(const model::InstancePath& editPath, const cgmath::Affine3<double>& toEditContext)
      : editPath_(editPath), toEditContext_(toEditContext) {}

  void AddFace(const model::Face& face, std::vector<model::FaceOccurrence>& out) const {
    // A loose face already lies in the edited context, so it gets the identity placement. All
    // loose faces share source 0, which no container receives because the counter starts at 1.
    if (face.IsVisible()) out.push_back({face, cgmath::Affine3<double>{}, 0});
  }

  std::expected<void, model::ModelError> AddContainer(const model::DrawingElement& container,
                                                      std::vector<model::FaceOccurrence>& out) {
    // The container is appended to the edit path so that the visit yields placements measured from
    // the model root, which AddOccurrence then converts. A path that cannot be extended ends the
    // gathering with its error.
    auto inside = editPath_.Append(container);
    if (!inside) return std::unexpected(inside.error());
    // One number covers the container and everything nested in it. If two groups are the first
    // things selected, their faces carry 1 and 2, and a group inside the first also carries 1.
    const std::uint64_t source = nextSource_++;
    return model::VisitContextOccurrences(*inside, [&](const model::ContextOccurrence& occurrence) {
      if (PathVisible(occurrence.path)) AddOccurrence(occurrence, source, out);
    });
  }

  std::expected<void, model::ModelError> AddOutside(const model::Model& model, std::vector<model::FaceOccurrence>& out) {
    auto root = model::InstancePath::Root(model);
    if (!root) return std::unexpected(root.error());
    const std::vector<model::DrawingElement>& inner = editPath_.Steps();
    return model::VisitContextOccurrences(*root, [&](const model::ContextOccurrence& occurrence) {
      const std::vector<model::DrawingElement>& steps = occurrence.path.Steps();
      // Compares the start of the occurrence's path with the edit path. When editing inside A, the
      // paths A and A/B are skipped and C is kept. At the model root the edit path is empty, every
      // occurrence matches and nothing is added. The size test keeps std::equal from reading past
      // a shorter path.
      const bool insideEdit = steps.size() >= inner.size() && std::equal(inner.begin(), inner.end(), steps.begin());
      if (insideEdit) return;
      if (!steps.empty() && !PathVisible(occurrence.path)) return;
      // Outside the edited context each occurrence gets a number of its own, so a group and a
      // group nested in it count as different sources here, unlike in AddContainer.
      AddOccurrence(occurrence, nextSource_++, out);
    });
  }

  void AddOccurrence(const model::ContextOccurrence& occurrence, std::uint64_t source,
                     std::vector<model::FaceOccurrence>& out) const {
    // The occurrence's own placement applies first and the inverse of the edit context's placement
    // second. If the edited group is moved 10 along x and the occurrence sits at 15, the faces
    // land at 5 in the edited context.
    const cgmath::Affine3<double> placement = toEditContext_ * occurrence.transformation;
    for (const model::Face& face : occurrence.context.Faces()) {
      if (face.IsVisible()) out.push_back({face, placement, source});
    }
  }

 private:
  // Held by reference, so the edit path must outlive the collector and stay unchanged while faces
  // are gathered.
  const model::InstancePath& editPath_;
  cgmath::Affine3<double> toEditContext_;
  // The counter is never reset, so a container added to the second list cannot share a number with
  // one from the first.
  std::uint64_t nextSource_ = 1;
};

/// Adds a face or a container's faces; other kinds add nothing.
std::expected<void, model::ModelError> AddElement(FaceCollector& collector, const model::DrawingElement& element,
                                                  std::vector<model::FaceOccurrence>& out) {
  if (element.Kind() == model::EntityKind::Face) {
    // An element that no longer exists is passed over without an error, and no face is built from
    // its state and id.
    if (element.IsValid()) collector.AddFace(model::Face(element.State(), element.Id()), out);
    return {};
  }
  if (IsContainer(element)) return collector.AddContainer(element, out);
  return {};
}

}  // namespace

IntersectScope IntersectScopeFrom(std::uint32_t scope) {
  // Only 0 and 1 are cast; a larger number, such as 7, becomes Context instead of an enum value
  // outside the declared ones.
  return scope <= 1 ? static_cast<IntersectScope>(scope) : IntersectScope::Context;
}

std::expected<bool, document::DocumentError> CanIntersectFaces(const document::EditContext& edit) {
  // A refusal and a plain false both go back unchanged, so callers can tell an error from having
  // nothing to intersect.
  auto checked = CheckEditSelection(edit);
  if (!checked || !*checked) return checked;
  // A single face or a single container is enough, since the scope may bring in further faces to
  // cut against.
  return edit.selection.CountOf(model::EntityKind::Face) != 0 || SelectedContainers(edit.selection) != 0;
}

std::expected<void, document::DocumentError> IntersectSelectedFaces(model::Model& model, document::EditContext& edit,
                                                                   const std::vector<model::DrawingElement>& selected,
                                                                   IntersectScope scope) {
  const model::InstancePath& path = edit.path;
  model::Entities context = path.Context();
  const cgmath::Affine3<double> toWorld = path.Transformation();
  const cgmath::Affine3<double> toEditContext = toWorld.Inverse();
  // The faces can only be moved into the edited context through a usable inverse. A placement that
  // flattens one axis to zero, for example, has none, and its infinite or undefined values would
  // spread into each placement computed from it.
  if (!model::IsValidTransformation(toWorld) || !cgmath::IsFinite(toEditContext)) {
    return detail::Refuse(std::string(kPrefix) + "the edited context's placement cannot be inverted");
  }
  FaceCollector collector(path, toEditContext);
  std::vector<model::FaceOccurrence> first;
  std::set<std::uint64_t> selectedIds;
  for (const model::DrawingElement& element : selected) {
    // The id is stored for every selected element, even for kinds that add no faces, so that the
    // pass over the context below can recognise them all.
    selectedIds.insert(element.Id().GetValue());
    if (auto added = AddElement(collector, element, first); !added) {
      return std::unexpected(PrefixModelError(kPrefix, added.error()));
    }
  }
  // Starting from a copy means the selected faces are tested against each other in every scope.
  // With the Selection scope the two lists stay equal.
  std::vector<model::FaceOccurrence> second = first;
  if (scope != IntersectScope::Selection) {
    for (const model::DrawingElement& element : context.Elements()) {
      // Selected elements are already in the second list through the copy, and adding them again
      // would duplicate their faces, with a new source number in the case of a container. Hidden
      // elements are left out as well.
      if (selectedIds.contains(element.Id().GetValue()) || !element.IsVisible()) continue;
      if (auto added = AddElement(collector, element, second); !added) {
        return std::unexpected(PrefixModelError(kPrefix, added.error()));
      }
    }
  }
  if (scope == IntersectScope::Model) {
    if (auto added = collector.AddOutside(model, second); !added) {
      return std::unexpected(PrefixModelError(kPrefix, added.error()));
    }
  }
  auto operation = model.BeginOperation("Intersect Faces");
  if (!operation) return std::unexpected(PrefixModelError(kPrefix, operation.error()));
  auto edges = context.IntersectFaces(*operation, first, second);
  if (!edges) return std::unexpected(PrefixModelError(kPrefix, edges.error()));
  // When nothing crosses, the operation is aborted rather than committed, so the user gets no undo
  // step without effect. The call still succeeds, and the selection is not touched here.
  if (!operation->HasChanges()) {
    operation->Abort();
    return {};
  }
  return detail::CommitSelecting(*operation, edit, {edges->begin(), edges->end()},
                                 [](const model::ModelError& error) { return PrefixModelError(kPrefix, error); });
}

}  // namespace application
