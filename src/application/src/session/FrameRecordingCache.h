// The frame recording's kept state and the pieces of its walk, shared with its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "application/FrameRecording.h"
#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/Occurrences.h"
#include "model/InstancePath.h"
#include "model/UnitSettings.h"
#include "render/CameraProjection.h"
#include "render/SharedList.h"
#include "render/ViewOverlay.h"
#include "scene/AnnotationLabels.h"
#include "scene/SectionPlaneOutline.h"
#include "plugincontract/PluginContract.h"
#include "viewport/View.h"

namespace application {
namespace detail {

/// A shown text or dimension label, or a section plane symbol, placed in the world with its
/// colour.
struct PlacedAnnotation {
  /// Held apart, so that a placement that keeps most labels moves only their handles. A
  /// label placed among many may share its storage with the others of its range.
  std::shared_ptr<const scene::PlacedAnnotationLabel> label;
  /// Without a label: the section plane's outline (held apart too, so that the many labels
  /// beside it stay small).
  std::unique_ptr<const scene::SectionPlaneOutline> plane;
  viewport::Rgba color{0, 0, 0, 1};
  /// The id of the text, dimension or section plane shown.
  std::uint64_t element = 0;
};

/// The annotations placed for one visited occurrence, with what they were placed for.
struct PlacedOccurrence {
  std::uint64_t context = 0;
  /// The ids of the path's steps, root first.
  std::vector<std::uint64_t> steps;
  /// The occurrence's transformation as the view shows it.
  cgmath::Affine3<double> transformation;
  std::vector<PlacedAnnotation> placed;
};

}  // namespace detail

struct FrameRecordingCache::State {
  /// A drawing context and what lies below it.
  struct ContextFacts {
    /// The context or a context below it holds a text, dimension, section plane or guide.
    bool holds = false;
    /// The context's instances (ascending id) then groups whose definitions hold one.
    std::vector<model::Container> children;
  };

  /// The model and revision `contexts` describe; trusted only while no operation is open.
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  bool contextsValid = false;
  /// By context index.
  std::unordered_map<std::uint64_t, ContextFacts> contexts;
  /// Times `contexts` was filled afresh.
  std::uint64_t contextBuilds = 0;

  /// An overlay recorder's drawing style.
  struct RecorderStyle {
    viewport::Rgba color{0, 0, 0, 1};
    float lineWidth = 1.0f;
    viewport::LineStyle lineStyle = viewport::LineStyle::Solid;
    std::uint32_t styleWord = 0;
    viewport::OverlayAnchor anchor;

    friend bool operator==(const RecorderStyle&, const RecorderStyle&) = default;
  };

  /// What placed labels stay valid for: the model state and the view settings that decide
  /// which labels show and how they are placed.
  struct PlacementKey {
    std::uint64_t modelId = 0;
    std::uint64_t revision = 0;
    model::UnitSettings units;
    bool hiddenGeometry = false;
    bool hiddenObjects = false;
    bool sectionPlanes = false;
    std::optional<model::InstancePath> activePath;

    friend bool operator==(const PlacementKey&, const PlacementKey&) = default;
  };
  /// What the kept labels were recorded for: what they were placed for, the camera, the
  /// view's size and the recorder's style before recording.
  struct LabelKey {
    PlacementKey placement;
    cgmath::Point3<double> eye{};
    cgmath::Point3<double> target{};
    cgmath::Vector3<double> up{};
    bool perspective = true;
    double fieldOfView = 0.0;
    viewport::PixelSize size;
    RecorderStyle style;

    friend bool operator==(const LabelKey&, const LabelKey&) = default;
  };
  /// The labels (and plane symbols) last recorded, kept while their key holds; none while an
  /// operation is open. Shared with the frames that show them.
  std::optional<LabelKey> labelKey;
  viewport::SharedList<viewport::OverlayItem> labelItems;
  /// The recorder's style after recording them.
  RecorderStyle labelStyle;
  /// Times the label items were recorded afresh.
  std::uint64_t labelBuilds = 0;

  /// The shown labels and section plane symbols placed for a model state, by occurrence in
  /// the walk's order; a camera move draws them again without laying their texts out. None
  /// while an operation is open.
  std::optional<PlacementKey> placementKey;
  std::vector<detail::PlacedOccurrence> placed;
  /// Some of `placed` lie in components that face the camera, so they move with it.
  bool placedFollowCamera = false;
  /// Times the labels were placed, afresh or in part.
  std::uint64_t placementBuilds = 0;
  /// Labels and plane symbols placed, all told; those kept from before are not counted.
  std::uint64_t labelsPlaced = 0;

  /// What the changes noted since the placement touched: from the placed revision to
  /// `revisionAfter`, the entities written (ascending) and the contexts changed (ascending).
  /// `everything` when the next placement cannot keep any label.
  struct NotedChanges {
    std::uint64_t revisionAfter = 0;
    bool everything = false;
    std::vector<std::uint64_t> entities;
    std::vector<std::uint64_t> contexts;
  };
  std::optional<NotedChanges> noted;

  /// The pickable ids `firstPickable` was built from, in the view's order.
  std::vector<std::string> pickableIds;
  /// Each id's first position in that list; the keys view `pickableIds`.
  std::unordered_map<std::string_view, std::size_t> firstPickable;
  /// Times `firstPickable` was rebuilt.
  std::uint64_t pickableBuilds = 0;
};

namespace detail {

/// Calls `visit` for the model's root occurrence and then, in the order of
/// model::VisitContextOccurrences, for the occurrences below it, leaving out subtrees whose
/// contexts hold no text, dimension, section plane or guide and subtrees the view does not
/// show. A failure to make the root path or a path below stops the walk quietly. Returns the
/// number of occurrences visited.
std::uint64_t VisitAnnotatedOccurrences(FrameRecordingCache& cache, const model::Model& model,
                                        const viewport::View& view,
                                        const std::function<void(const model::ContextOccurrence&)>& visit);

/// The guide points and guide lines (world position and direction) of one occurrence that
/// the view shows; nothing for an occurrence whose path it does not show.
void CollectOccurrenceGuides(const model::ContextOccurrence& occurrence, const viewport::View& view,
                             std::vector<cgmath::Point3<double>>& points, std::vector<drawing::InfiniteLine>& lines);

/// A label placed before for the text or dimension of the given id, handed over when it still
/// holds; none to place it again.
using KeptLabel = std::function<std::optional<PlacedAnnotation>(std::uint64_t element)>;

/// Appends the shown labels and, while the view shows section planes, the shown plane symbols
/// of one occurrence that the view shows, placed for `view`'s camera; a label `kept` hands
/// over is taken instead of being placed again. Returns whether the occurrence moves with the
/// camera (it lies in a component facing it) and placed any.
bool PlaceOccurrenceAnnotations(std::vector<PlacedAnnotation>& placed, const model::ContextOccurrence& occurrence,
                                const model::UnitSettings& units, const viewport::View& view,
                                const KeptLabel& kept = {});

/// The most items one placed label records (lines, two symbols, box, glyphs); a plane symbol
/// records one.
inline constexpr std::size_t kItemsPerAnnotation = 5;

/// Whether the placed label may show in a view of `projection`: false only when every world
/// point it draws lies in front of the eye and projects, grown by the pixels its box and
/// symbols reach from their anchors, wholly outside the view.
bool MayShowLabel(const scene::PlacedAnnotationLabel& placed, const viewport::detail::ViewProjection& projection);

/// Records the placed labels that may show in a view of `projection` and the plane symbols,
/// in order. Without a
/// projection (a view with no size) labels are left out.
void RecordPlacedAnnotations(drawing::OverlayRecorder& recorder, std::span<const PlacedAnnotation> placed,
                             const viewport::detail::ViewProjection* projection);

/// The labels and, while the view shows section planes, the plane symbols of one occurrence
/// that the view shows. `projection` is none when the view has no size (labels are then
/// left out).
void RecordOccurrenceAnnotations(drawing::OverlayRecorder& recorder, const model::ContextOccurrence& occurrence,
                                 const model::UnitSettings& units, const viewport::View& view,
                                 const viewport::detail::ViewProjection* projection);

/// Rebuilds the pickable index when the ids of `items` differ from those it was built from.
void RefreshPickableIndex(FrameRecordingCache& cache, std::span<const plugincontract::PluginPickable> items);

/// The position of the first item whose id equals `id` byte for byte, by the index.
std::optional<std::size_t> FindPickable(const FrameRecordingCache& cache, std::string_view id);

}  // namespace detail
}  // namespace application
