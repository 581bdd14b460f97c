/*
 * Turns the texts, dimensions, section planes and guides of a model into overlay items for a
 * frame, and gathers them with the selection highlight, plugin shapes, pickables and tool preview
 * into one snapshot. Labels pass through three kept stages in the cache's shared state: facts on
 * which contexts hold annotations, labels placed in model space, and items recorded for one
 * camera, size and style. Each stage has its own key, so a camera move normally redoes just the
 * last one. NoteLabelChanges collects what edits touched between two placements, and the next
 * placement uses those notes to keep labels the edits left alone. The notes work only as an
 * unbroken chain of revisions from the kept placement; otherwise the labels are placed from
 * nothing.
 */
#include "application/FrameRecording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "application/ContextNavigation.h"
#include "application/PluginToolShapes.h"
#include "application/src/session/FrameRecordingCache.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "scene/AnnotationLabels.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/View.h"

namespace application {
namespace {

constexpr viewport::Rgba kGuideColor{0.35f, 0.35f, 0.35f, 1.0f};
constexpr viewport::Rgba kPickableColor{1.0f, 0.45f, 0.0f, 1.0f};
constexpr viewport::Rgba kHiddenColor{0.55f, 0.55f, 0.55f, 1.0f};
constexpr viewport::Rgba kLabelColor{0.12f, 0.12f, 0.12f, 1.0f};
constexpr viewport::Rgba kActivePlaneColor{1.0f, 0.5f, 0.0f, 1.0f};
constexpr viewport::Rgba kInactivePlaneColor{0.45f, 0.45f, 0.5f, 1.0f};
constexpr viewport::Rgba kBoundaryColor{0.25f, 0.25f, 0.25f, 1.0f};
constexpr float kGuidePointSize = 7.0f;
// Half the side of a marker square: a point at x = 100 covers 95.5 to 104.5.
constexpr float kPickableMarkerHalf = 4.5f;

using ContextFacts = FrameRecordingCache::State::ContextFacts;
using detail::PlacedAnnotation;
using detail::PlacedOccurrence;

/// The context's containers in walk order: instances ascending by id, then groups.
std::vector<model::Container> ContainersOf(const model::Entities& context) {
  // FactsOf keeps its children in this order and the occurrence walk follows them, so a stable
  // order here lets KeptOccurrences find most matches on its first try.
  std::vector<model::Container> containers;
  for (const model::ComponentInstance& instance : context.Instances()) containers.push_back(instance);
  for (const model::Group& group : context.Groups()) containers.push_back(group);
  return containers;
}

// Looks at the context's own elements alone; FactsOf adds what lies below. No view is consulted,
// so the result can be kept for a model state whatever the view shows.
bool HoldsOwnAnnotations(const model::Entities& context) {
  return !context.Texts().empty() || !context.Dimensions().empty() || !context.SectionPlanes().empty() ||
         !context.Guides().empty();
}

/// The facts of `context`, working out those of the contexts below it first. Iterative, so
/// deep nesting cannot exhaust the stack.
const ContextFacts& FactsOf(FrameRecordingCache::State& state, const model::Entities& context) {
  // Facts are kept per context, not per occurrence, so a definition placed many times is worked
  // out once.
  if (const auto found = state.contexts.find(context.Context()); found != state.contexts.end()) return found->second;
  // A context whose facts are still being gathered. It finishes when `next` has passed all its
  // containers, which happens only after the facts of the contexts below are in the map.
  struct Pending {
    model::Entities context;
    std::vector<model::Container> containers;
    std::size_t next = 0;
    ContextFacts facts;
  };
  std::vector<Pending> stack;
  stack.push_back(Pending{context, ContainersOf(context), 0, {}});
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.containers.size()) {
      // Children have already set `holds` where they hold anything, so a context with no
      // annotations of its own still counts when something deeper has some.
      top.facts.holds = top.facts.holds || HoldsOwnAnnotations(top.context);
      const std::uint64_t index = top.context.Context();
      // The facts and the index are taken out first because pop_back destroys the entry that `top`
      // refers to.
      ContextFacts facts = std::move(top.facts);
      stack.pop_back();
      state.contexts.insert_or_assign(index, std::move(facts));
      continue;
    }
    const model::Container& container = top.containers[top.next];
    const model::Entities below = container.Definition().Entities();
    const auto found = state.contexts.find(below.Context());
    if (found == state.contexts.end()) {
      // `top` may dangle once the stack grows.
      std::vector<model::Container> containers = ContainersOf(below);
      // `next` is not advanced here: once the context below is finished, the same container is
      // looked at again and its facts are then found. For A containing B with one text, A waits, B
      // is stored as holding, and A then records B as a child.
      stack.push_back(Pending{below, std::move(containers), 0, {}});
      continue;
    }
    // Containers with no annotations anywhere below are left out of `children`, so the occurrence
    // walk never enters them.
    if (found->second.holds) {
      top.facts.holds = true;
      top.facts.children.push_back(container);
    }
    ++top.next;
  }
  // The requested context is at the bottom of the stack and is stored last, so the lookup finds
  // it.
  return state.contexts.at(context.Context());
}

// Reads the same five values that SetStyle writes. The two must cover the same set, since the
// result is both part of the label key and what RecordAnnotations puts back on the caller's
// recorder.
FrameRecordingCache::State::RecorderStyle StyleOf(const drawing::OverlayRecorder& recorder) {
  return {recorder.Color(), recorder.LineWidth(), recorder.GetLineStyle(), recorder.StyleWord(), recorder.Anchor()};
}

void SetStyle(drawing::OverlayRecorder& recorder, const FrameRecordingCache::State::RecorderStyle& style) {
  recorder.SetColor(style.color);
  recorder.SetLineWidth(style.lineWidth);
  recorder.SetLineStyle(style.lineStyle);
  recorder.SetStyleWord(style.styleWord);
  recorder.SetAnchor(style.anchor);
}

/// What the labels are laid out for; none while an operation is open, since the revision does
/// not yet tell every change.
std::optional<FrameRecordingCache::State::LabelKey> LabelKeyOf(
    const model::Model& model, const viewport::View& view, const model::UnitSettings& units,
    const FrameRecordingCache::State::RecorderStyle& style) {
  const std::expected<model::InstancePath, model::ModelError> root = model::InstancePath::Root(model);
  // Without a key nothing compares as up to date, so the callers place and record the labels on
  // each call until the operation closes.
  if (!root || root->HasOpenOperation()) return std::nullopt;
  const model::Camera& camera = view.Camera();
  // This part holds what placing depends on. Camera, size and style go in the outer key alone, so
  // that changing them leaves the placement usable.
  FrameRecordingCache::State::PlacementKey placement{model.GetId(),
                                                     model.GetRevision(),
                                                     units,
                                                     view.ShowsHiddenGeometry(),
                                                     view.ShowsHiddenObjects(),
                                                     view.ShowsSectionPlanes(),
                                                     view.ActivePath()};
  return FrameRecordingCache::State::LabelKey{std::move(placement),
                                              camera.GetEye(),
                                              camera.GetTarget(),
                                              camera.GetUp(),
                                              camera.IsPerspective(),
                                              camera.GetFieldOfView(),
                                              view.Size(),
                                              style};
}

/// Forgets the context facts unless they describe this model state.
void ValidateContexts(FrameRecordingCache::State& state, const model::Model& model, bool operationOpen) {
  // All four conditions matter: the facts are indexed by context alone, so facts of another model
  // or revision would otherwise be taken for this one's.
  const bool same = state.contextsValid && !operationOpen && state.modelId == model.GetId() &&
                    state.revision == model.GetRevision();
  if (same) return;
  state.contexts.clear();
  state.modelId = model.GetId();
  state.revision = model.GetRevision();
  // Facts gathered during an open operation are marked invalid at once. They serve the current
  // walk, and the next call clears them even if the revision has not moved.
  state.contextsValid = !operationOpen;
  ++state.contextBuilds;
}

model::ContextOccurrence ChildOccurrence(const model::ContextOccurrence& parent, const model::Container& container,
                                         model::InstancePath path) {
  const model::ComponentDefinition definition = container.Definition();
  // The container's transformation is applied first and the parent's after it, which carries the
  // child's local coordinates into the space the parent's transformation leads to.
  model::ContextOccurrence child{std::move(path),
                                 definition.Entities(),
                                 parent.transformation * container.Transformation(),
                                 definition,
                                 std::nullopt,
                                 std::nullopt,
                                 parent.facing_camera};
  // A camera-facing ancestor is inherited from the parent and not replaced, so in nested
  // camera-facing components the outermost one decides. Groups never start one.
  if (!child.facing_camera && container.Kind() == model::EntityKind::ComponentInstance && definition.FacingCamera()) {
    // The path already includes the child's own step, so the step count stored here is the depth
    // of this instance and not that of its parent.
    child.facing_camera = model::FacingCameraInstance{child.path.Steps().size(), child.transformation};
  }
  return child;
}

// The list must be ascending; in an unsorted one the binary search could miss an id that is
// present.
bool Holds(const std::vector<std::uint64_t>& ascending, std::uint64_t id) {
  return std::ranges::binary_search(ascending, id);
}

// The ids along the path, together with the context index, identify an occurrence across two
// placements.
std::vector<std::uint64_t> StepIds(const model::InstancePath& path) {
  std::vector<std::uint64_t> ids;
  ids.reserve(path.Steps().size());
  for (const model::DrawingElement& step : path.Steps()) ids.push_back(step.Id().GetValue());
  return ids;
}

/// The occurrences of an earlier placement, found in walk order: the one after the last found
/// is tried first, a lookup by context and path after that.
class KeptOccurrences {
 public:
  explicit KeptOccurrences(std::vector<PlacedOccurrence>& kept) : kept_(kept) {}

  PlacedOccurrence* Find(std::uint64_t context, const std::vector<std::uint64_t>& steps) {
    // When the walk has not changed since the earlier placement, each search ends here and the
    // index is never built.
    if (next_ < kept_.size() && kept_[next_].context == context && kept_[next_].steps == steps) {
      return &kept_[next_++];
    }
    if (!built_) {
      // Building late is fine: reuse moves out an occurrence's labels but leaves its context and
      // steps in place, so the keys still read correctly.
      for (std::size_t i = 0; i < kept_.size(); ++i) index_.emplace(Key{kept_[i].context, kept_[i].steps}, i);
      built_ = true;
    }
    const auto found = index_.find(Key{context, steps});
    if (found == index_.end()) return nullptr;
    // The guess resumes behind the match. If the earlier walk was A, B, C, D and B is gone, C is
    // found through the index at position 2, and D then matches directly at position 3.
    next_ = found->second + 1;
    return &kept_[found->second];
  }

 private:
  using Key = std::pair<std::uint64_t, std::vector<std::uint64_t>>;
  std::vector<PlacedOccurrence>& kept_;
  std::size_t next_ = 0;
  bool built_ = false;
  std::map<Key, std::size_t> index_;
};

/// The labels of one occurrence's earlier placement, handed over by element in the order they
/// were placed: the one after the last handed over is tried first, a lookup by id after that.
/// Labels of touched elements are never handed over.
class KeptLabels {
 public:
  // Both arguments are held by reference and must outlive this object. `touched` must be
  // ascending, as Holds searches it.
  KeptLabels(std::vector<PlacedAnnotation>& kept, const std::vector<std::uint64_t>& touched)
      : kept_(kept), touched_(touched) {}

  std::optional<PlacedAnnotation> Take(std::uint64_t element) {
    // A touched element may have new text or a new position, so the caller has to place it afresh.
    if (Holds(touched_, element)) return std::nullopt;
    while (next_ < kept_.size() && (!kept_[next_].label || Holds(touched_, kept_[next_].element))) ++next_;
    // The loop above has passed plane symbols, labels already handed over and touched elements.
    // With 5, 6, 7 kept and 6 touched, a request for 7 after 5 matches here without the index.
    std::size_t at = next_;
    if (at == kept_.size() || kept_[at].element != element) {
      if (!built_) {
        for (std::size_t i = 0; i < kept_.size(); ++i) {
          if (kept_[i].label) index_.emplace(kept_[i].element, i);
        }
        built_ = true;
      }
      const auto found = index_.find(element);
      // The index may be older than some hand-overs. Moving an entry out leaves its label pointer
      // null, so this test stops a label from being given out twice.
      if (found == index_.end() || !kept_[found->second].label) return std::nullopt;
      at = found->second;
    }
    next_ = at + 1;
    std::optional<PlacedAnnotation> taken = std::move(kept_[at]);
    ++taken_;
    return taken;
  }

  // PlaceLabels subtracts this number to count just the labels it had to place anew.
  std::uint64_t Taken() const { return taken_; }

 private:
  std::vector<PlacedAnnotation>& kept_;
  const std::vector<std::uint64_t>& touched_;
  std::size_t next_ = 0;
  bool built_ = false;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  std::uint64_t taken_ = 0;
};

// An entry without a label is a plane symbol. An occurrence holding one cannot reuse its list as a
// whole, because the symbol follows bounds that may have changed.
bool HoldsPlaneSymbols(const PlacedOccurrence& occurrence) {
  return std::ranges::any_of(occurrence.placed, [](const PlacedAnnotation& annotation) { return !annotation.label; });
}

/// The noted changes when the kept placement, patched by them, serves `placement`: it was made
/// for the same model and view settings at the revision the changes start from, and they end
/// at `placement`'s revision.
const FrameRecordingCache::State::NotedChanges* PatchingChanges(
    const FrameRecordingCache::State& state, const std::optional<FrameRecordingCache::State::PlacementKey>& placement) {
  // Labels that follow the camera cannot be patched: the placement key says nothing about the
  // camera they were placed for.
  if (!placement || !state.placementKey || !state.noted || state.noted->everything || state.placedFollowCamera) {
    return nullptr;
  }
  // Putting the wanted revision into a copy of the kept key lets one comparison cover everything
  // except the revision, such as the model, units and visibility settings.
  FrameRecordingCache::State::PlacementKey patched = *state.placementKey;
  patched.revision = placement->revision;
  // The notes must also reach the wanted revision. Placed at 7 with notes up to 9, a request for
  // revision 9 can be patched, while one for 10 is placed from nothing.
  if (patched != *placement || state.noted->revisionAfter != placement->revision) return nullptr;
  return &*state.noted;
}

/// Places the shown labels for the model state. With `changes`, an occurrence of a context
/// the changes left alone keeps its labels while its transformation holds, and in a changed
/// context the labels of the elements the changes did not touch are kept. Plane symbols are
/// placed again each time: they follow their context's bounds, which edits below it change.
void PlaceLabels(FrameRecordingCache& kept, const model::Model& model, const viewport::View& view,
                 const model::UnitSettings& units, const FrameRecordingCache::State::NotedChanges* changes) {
  FrameRecordingCache::State& state = kept.Kept();
  std::vector<PlacedOccurrence> before;
  // The old list is moved aside so that state.placed can be refilled while labels are still taken
  // from the old one.
  if (changes) before = std::move(state.placed);
  state.placed.clear();
  state.placedFollowCamera = false;
  KeptOccurrences previous(before);
  std::vector<PlacedAnnotation> none;
  const std::vector<std::uint64_t> untouched;
  detail::VisitAnnotatedOccurrences(kept, model, view, [&](const model::ContextOccurrence& occurrence) {
    PlacedOccurrence entry{occurrence.context.Context(), StepIds(occurrence.path), view.OccurrenceTransform(occurrence),
                           {}};
    PlacedOccurrence* old = changes ? previous.Find(entry.context, entry.steps) : nullptr;
    // Labels are placed with the occurrence's transformation applied, so after a move none of them
    // can be reused.
    if (old && old->transformation != entry.transformation) old = nullptr;
    // The cheapest case: the whole list changes hands without looking at a single element.
    if (old && !Holds(changes->contexts, entry.context) && !HoldsPlaneSymbols(*old)) {
      entry.placed = std::move(old->placed);
      if (occurrence.facing_camera && !entry.placed.empty()) state.placedFollowCamera = true;
    } else {
      if (old) entry.placed.reserve(old->placed.size());
      KeptLabels labels(old ? old->placed : none, changes ? changes->entities : untouched);
      const detail::KeptLabel take = [&](std::uint64_t element) { return labels.Take(element); };
      // An empty function is passed when there is nothing to reuse, and that is also what permits
      // placing on several threads.
      if (detail::PlaceOccurrenceAnnotations(entry.placed, occurrence, units, view, old ? take : detail::KeptLabel{})) {
        state.placedFollowCamera = true;
      }
      // Adds just the work done: 100 entries of which 97 were handed over add 3. Plane symbols
      // count as placed.
      state.labelsPlaced += entry.placed.size() - labels.Taken();
    }
    // Occurrences that placed nothing are stored too, so that this list keeps the full walk order
    // for the next search.
    state.placed.push_back(std::move(entry));
  });
  // `changes` may point into state.noted, so the notes can be dropped only after the walk has
  // finished with them. From here on, notes start again at the new placement.
  state.noted.reset();
  ++state.placementBuilds;
}

/// Brings the placed labels up to date for the model state and the view's settings: placed
/// again when they changed (only what the noted changes touched, when they tell).
void RefreshPlacement(FrameRecordingCache& kept, const model::Model& model, const viewport::View& view,
                      const model::UnitSettings& units,
                      const std::optional<FrameRecordingCache::State::PlacementKey>& placement) {
  FrameRecordingCache::State& state = kept.Kept();
  // A missing key never counts as current, and neither do labels that follow the camera, because
  // this key would not show that the camera had moved.
  if (placement && placement == state.placementKey && !state.placedFollowCamera) return;
  // PatchingChanges compares against the key of the old placement, so the new key may be stored
  // only afterwards.
  PlaceLabels(kept, model, view, units, PatchingChanges(state, placement));
  state.placementKey = placement;
}

/// Records the placed labels that may show in a view of `projection`; without one only the
/// plane symbols.
void RecordKeptPlacement(drawing::OverlayRecorder& recorder, const FrameRecordingCache::State& state,
                         const viewport::detail::ViewProjection* projection) {
  // Totals all occurrences first, so that room is reserved once for the whole list.
  std::size_t annotations = 0;
  for (const PlacedOccurrence& occurrence : state.placed) annotations += occurrence.placed.size();
  recorder.Reserve(recorder.Items().size() + detail::kItemsPerAnnotation * annotations);
  for (const PlacedOccurrence& occurrence : state.placed) {
    detail::RecordPlacedAnnotations(recorder, occurrence.placed, projection);
  }
}

/// Brings the kept labels up to date for the model and view, recorded from `style`: placed
/// again when the model state or the view settings they follow changed, recorded again from
/// the placed labels when only the camera or view size did.
void RefreshLabels(FrameRecordingCache& kept, const model::Model& model, const viewport::View& view,
                   const FrameRecordingCache::State::RecorderStyle& style) {
  FrameRecordingCache::State& state = kept.Kept();
  const model::UnitSettings units = model.UnitSettings();
  std::optional<FrameRecordingCache::State::LabelKey> key = LabelKeyOf(model, view, units, style);
  // The kept key covers every input listed in LabelKeyOf, so an equal key means that both
  // labelItems and labelStyle can be used as they are.
  if (key && key == state.labelKey) return;
  RefreshPlacement(kept, model, view, units, key ? std::optional(key->placement) : std::nullopt);
  drawing::OverlayRecorder fresh;
  // The last list's buffer is filled again once no frame reads it.
  fresh.ReuseStorage(state.labelItems.TakeUnshared());
  SetStyle(fresh, style);
  const auto projection = view.Projection();
  RecordKeptPlacement(fresh, state, projection ? &*projection : nullptr);
  // Recording labels may leave the recorder in another style. The final one is kept so that
  // RecordAnnotations can leave a caller's recorder in the same state when it uses kept items.
  state.labelStyle = StyleOf(fresh);
  state.labelItems = fresh.TakeItems();
  // Stored last, once `key` is no longer needed. If it is empty, the next call records again.
  state.labelKey = std::move(key);
  ++state.labelBuilds;
}

// Gathers the guides of all occurrences first and then adds at most one batch of lines and one of
// points. The guides are collected anew for each frame; only the context facts of the walk come
// from the cache.
void RecordGuides(drawing::OverlayRecorder& recorder, FrameRecordingCache& cache, const model::Model& model,
                  const viewport::View& view) {
  recorder.SetColor(kGuideColor);
  recorder.SetLineWidth(1.0f);
  recorder.SetLineStyle(viewport::LineStyle::Dashed);
  std::vector<cgmath::Point3<double>> points;
  std::vector<drawing::InfiniteLine> lines;
  detail::VisitAnnotatedOccurrences(cache, model, view, [&](const model::ContextOccurrence& occurrence) {
    detail::CollectOccurrenceGuides(occurrence, view, points, lines);
  });
  if (!lines.empty()) recorder.AddInfiniteLines(lines);
  if (!points.empty()) recorder.AddPoints(points, kGuidePointSize);
}

/// The selected pickables in the view's recorder: segments as screen lines, marker points as
/// filled 9-pixel squares.
void RecordSelectedPickables(viewport::View& view, FrameRecordingCache& cache) {
  const std::vector<plugincontract::PluginPickable>& items = view.PluginPickables();
  const std::vector<std::string>& selected = view.SelectedPickables();
  drawing::OverlayRecorder& recorder = view.Overlay();
  recorder.SetColor(kPickableColor);
  recorder.SetLineWidth(3.0f);
  // With nothing selected the loop below does not run, so an outdated index is never read and the
  // comparison can be saved.
  if (!selected.empty()) detail::RefreshPickableIndex(cache, items);
  for (const std::string& id : selected) {
    const std::optional<std::size_t> position = detail::FindPickable(cache, id);
    // A selected id may no longer have a pickable; it is skipped and stays in the selection.
    if (!position) continue;
    const plugincontract::PluginPickable& item = items[*position];
    std::vector<cgmath::Point2<float>> segments;
    // Points are taken in pairs, and a last one without a partner is ignored: of five points, 0-1
    // and 2-3 make segments.
    for (std::size_t k = 0; k + 1 < item.segments.size(); k += 2) {
      cgmath::Point3<double> a = item.segments[k];
      cgmath::Point3<double> b = item.segments[k + 1];
      const std::optional<viewport::ScreenSegment> screen = view.ProjectSegment(a, b);
      // A segment without a screen part is dropped as a pair, which keeps the list even as line
      // drawing needs.
      if (!screen) continue;
      segments.push_back(screen->a);
      segments.push_back(screen->b);
    }
    if (!segments.empty()) recorder.AddScreen(viewport::OverlayPrimitiveKind::Lines, segments);
    std::vector<cgmath::Point2<float>> squares;
    for (const cgmath::Point3<double>& point : item.points) {
      const std::optional<cgmath::Point2<float>> screen = view.ProjectToScreen(point);
      if (!screen) continue;
      const float x = screen->x;
      const float y = screen->y;
      const float h = kPickableMarkerHalf;
      // Six corners make two triangles that share the diagonal from (x - h, y - h) to (x + h, y +
      // h).
      squares.insert(squares.end(), {{x - h, y - h}, {x + h, y - h}, {x + h, y + h},
                                     {x - h, y - h}, {x + h, y + h}, {x - h, y + h}});
    }
    if (!squares.empty()) recorder.AddScreen(viewport::OverlayPrimitiveKind::Triangles, squares);
  }
  // The tool draws into this same recorder next, so the pickables' width and colour must not carry
  // over into its preview.
  recorder.SetLineWidth(1.0f);
  recorder.SetColor({0.0f, 0.0f, 0.0f, 1.0f});
}

/// Placements from this many texts and dimensions up run on worker threads.
constexpr std::size_t kParallelLabelCount = 8'192;
constexpr unsigned kMaxLabelThreads = 8;

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, which means
// no extra threads. A machine with 16 gives 8.
unsigned LabelThreads() { return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxLabelThreads); }

/// Where the labels of one range are kept: one block reserved for the whole range, so that
/// a thread placing many labels makes one large allocation instead of one per label (a
/// thread's first small allocations grow its heap a page at a time, and each growth stops
/// every other thread's page faults). A label kept into a later placement keeps its block.
class LabelBlock {
 public:
  // A block without storage: Keep then gives each label its own allocation. This serves placements
  // that do not run in ranges.
  LabelBlock() = default;
  explicit LabelBlock(std::size_t capacity) : labels_(std::make_shared<std::vector<scene::PlacedAnnotationLabel>>()) {
    labels_->reserve(capacity);
  }

  std::shared_ptr<const scene::PlacedAnnotationLabel> Keep(scene::PlacedAnnotationLabel&& label) {
    // Past the reserved capacity the block would move its labels.
    if (!labels_ || labels_->size() == labels_->capacity()) {
      return std::make_shared<const scene::PlacedAnnotationLabel>(std::move(label));
    }
    labels_->push_back(std::move(label));
    // The returned pointer refers to the one label but shares ownership of the whole block, so the
    // block lives as long as any label in it is still held.
    return {labels_, &labels_->back()};
  }

 private:
  std::shared_ptr<std::vector<scene::PlacedAnnotationLabel>> labels_;
};

/// Appends to `placed`, in order, what `placeRange` places for [0, count) split into
/// `threads` contiguous ranges placed at once: the first on the calling thread, each other on
/// a thread of its own (on the caller when that thread cannot start). The first exception a
/// range throws is rethrown once every thread has been joined.
template <class PlaceRange>
void PlaceInRanges(std::vector<PlacedAnnotation>& placed, std::size_t count, unsigned threads,
                   const PlaceRange& placeRange) {
  // Each range writes to its own slot, so the threads need no lock. `threads` must be at least 1,
  // because it is a divisor and the worker count is one less.
  std::vector<std::vector<PlacedAnnotation>> parts(threads);
  std::vector<std::exception_ptr> errors(threads);
  const auto run = [&](unsigned k) {
    // Both ends use the same formula, so the ranges meet without gaps. Ten labels on three threads
    // give 0-3, 3-6 and 6-10, with the end excluded.
    const std::size_t begin = count * k / threads;
    const std::size_t end = count * (k + 1) / threads;
    try {
      parts[k].reserve(end - begin);
      LabelBlock block(end - begin);
      placeRange(parts[k], block, begin, end);
    } catch (...) {
      // An exception that left a thread's function would terminate the program, so it is kept here
      // for the calling thread.
      errors[k] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  // With the room reserved, adding a worker cannot fail by growing the vector, which would destroy
  // threads that are still running and end the program.
  workers.reserve(threads - 1);
  for (unsigned k = 1; k < threads; ++k) {
    try {
      workers.emplace_back(run, k);
    } catch (const std::system_error&) {
      run(k);
    }
  }
  run(0);
  // The workers use `parts`, `errors` and `run` by reference, so they must have finished before
  // those are read or destroyed.
  for (std::thread& worker : workers) worker.join();
  // Checked in range order, so the lowest failing range decides and not the earliest failure in
  // time. `placed` is still unchanged if this throws.
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  std::size_t total = placed.size();
  for (const std::vector<PlacedAnnotation>& part : parts) total += part.size();
  placed.reserve(total);
  // Joining the parts in range order gives the same sequence as placing on one thread. Entries are
  // moved because a plane symbol has a single owner.
  for (std::vector<PlacedAnnotation>& part : parts) std::ranges::move(part, std::back_inserter(placed));
}

}  // namespace

FrameRecordingCache::FrameRecordingCache() : state_(std::make_unique<State>()) {}
// Defined here, where State is a complete type, as deleting it through the owning pointer
// requires.
FrameRecordingCache::~FrameRecordingCache() = default;
// The source is left without a state; it needs Reset or an assignment before it can serve again.
FrameRecordingCache::FrameRecordingCache(FrameRecordingCache&&) noexcept = default;
FrameRecordingCache& FrameRecordingCache::operator=(FrameRecordingCache&&) noexcept = default;

// Drops the facts, placements, notes, recorded items, pickable index and counters together, so no
// stage can outlive another it was built from.
void FrameRecordingCache::Reset() { state_ = std::make_unique<State>(); }

namespace detail {

// Walks depth first, with a parent visited before its children, on an explicit stack. Returns how
// many occurrences were visited, the root included, or 0 when the model gives no root path.
std::uint64_t VisitAnnotatedOccurrences(FrameRecordingCache& cache, const model::Model& model,
                                        const viewport::View& view,
                                        const std::function<void(const model::ContextOccurrence&)>& visit) {
  std::expected<model::InstancePath, model::ModelError> root = model::InstancePath::Root(model);
  if (!root) return 0;
  FrameRecordingCache::State& state = cache.Kept();
  // Must come before the first FactsOf call, which trusts whatever facts it finds.
  ValidateContexts(state, model, root->HasOpenOperation());

  model::ContextOccurrence first{*root,        root->Context(), root->Transformation(), std::nullopt,
                                 std::nullopt, std::nullopt,    std::nullopt};
  std::uint64_t visited = 1;
  // The root is visited whether or not it holds annotations and without a visibility check. The
  // visit comes before the occurrence is moved onto the stack.
  visit(first);
  struct Frame {
    model::ContextOccurrence occurrence;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(first), 0});
  while (!stack.empty()) {
    const std::vector<model::Container>& children = FactsOf(state, stack.back().occurrence.context).children;
    if (stack.back().next == children.size()) {
      stack.pop_back();
      continue;
    }
    // The container is copied and the position advanced before anything is pushed, because pushing
    // may move the frames.
    const model::Container container = children[stack.back().next++];
    const model::ContextOccurrence& parent = stack.back().occurrence;
    std::expected<model::InstancePath, model::ModelError> path = parent.path.Append(container);
    // A path that cannot be extended ends the whole walk, and the count so far is returned.
    if (!path) return visited;
    // Below a path the view does not show nothing is shown.
    if (!view.IsPathVisible(*path)) continue;
    model::ContextOccurrence child = ChildOccurrence(parent, container, *std::move(path));
    ++visited;
    visit(child);
    // `parent` refers into the stack and must not be used after this push, which may relocate it.
    stack.push_back(Frame{std::move(child), 0});
  }
  return visited;
}

void CollectOccurrenceGuides(const model::ContextOccurrence& occurrence, const viewport::View& view,
                             std::vector<cgmath::Point3<double>>& points, std::vector<drawing::InfiniteLine>& lines) {
  // The walk tests the paths below the root but not the root itself, so the test is made here as
  // well.
  if (!view.IsPathVisible(occurrence.path)) return;
  const std::vector<model::Guide> guides = occurrence.context.Guides();
  if (guides.empty()) return;
  const cgmath::Affine3<double> transformation = view.OccurrenceTransform(occurrence);
  for (const model::Guide& guide : guides) {
    if (!viewport::detail::IsElementShown(view, guide)) continue;
    if (guide.IsPoint()) {
      points.push_back(transformation * guide.Position());
    } else {
      lines.push_back({transformation * guide.Position(), transformation * guide.Direction()});
    }
  }
}

// Appends texts, then dimensions, then plane symbols. Returns true when something was appended
// under a camera-facing instance, which tells the caller that the result holds for the current
// camera only.
bool PlaceOccurrenceAnnotations(std::vector<PlacedAnnotation>& placed, const model::ContextOccurrence& occurrence,
                                const model::UnitSettings& units, const viewport::View& view, const KeptLabel& kept) {
  if (!view.IsPathVisible(occurrence.path)) return false;
  const std::size_t before = placed.size();
  const model::Entities& context = occurrence.context;
  const cgmath::Affine3<double> transformation = view.OccurrenceTransform(occurrence);
  // Typed handles are read as they are: a handle made per label would count references on
  // the model's shared state from every thread at once.
  const auto place = [&](std::vector<PlacedAnnotation>& into, LabelBlock& block, const auto& element) {
    // Asked before the kept labels, so an element that is no longer shown does not return through
    // reuse.
    if (!viewport::detail::IsElementShown(view, element)) return;
    const std::uint64_t id = element.Id().GetValue();
    if (kept) {
      // A miss is not an error: the element is then placed as if nothing had been kept.
      if (std::optional<PlacedAnnotation> label = kept(id)) {
        into.push_back(*std::move(label));
        return;
      }
    }
    std::optional<scene::PlacedAnnotationLabel> label;
    // Decided at compile time for each element type; dimensions also need the units.
    if constexpr (std::is_same_v<std::decay_t<decltype(element)>, model::Text>) {
      label = scene::PlaceAnnotationLabel(element, transformation);
    } else {
      label = scene::PlaceAnnotationLabel(element, transformation, units);
    }
    if (!label) return;
    // Being hidden overrides the label's own colour, which in turn overrides the default.
    const viewport::Rgba color = element.IsHidden() ? kHiddenColor : label->label.color.value_or(kLabelColor);
    into.push_back(
        PlacedAnnotation{block.Keep(*std::move(label)), nullptr, color, id});
  };
  const std::vector<model::Text> texts = context.Texts();
  const std::vector<model::LinearDimension> dimensions = context.Dimensions();
  const std::size_t count = texts.size() + dimensions.size();
  const auto placeRange = [&](std::vector<PlacedAnnotation>& into, LabelBlock& block, std::size_t begin,
                              std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // Texts and dimensions share one index so that a range may span both. With 3 texts and 2
      // dimensions, index 3 is the first dimension.
      if (i < texts.size()) {
        place(into, block, texts[i]);
      } else {
        place(into, block, dimensions[i - texts.size()]);
      }
    }
  };
  // Kept labels are taken one by one from a shared list, so only a placement from nothing
  // runs on several threads.
  const unsigned threads = !kept && count >= kParallelLabelCount ? LabelThreads() : 1U;
  if (threads <= 1) {
    placed.reserve(before + count);
    LabelBlock each;
    placeRange(placed, each, 0, count);
  } else {
    PlaceInRanges(placed, count, threads, placeRange);
  }

  if (view.ShowsSectionPlanes()) {
    const std::vector<model::SectionPlane> planes = context.SectionPlanes();
    // The bounds are asked for only when there is a plane to outline.
    const std::optional<cgmath::BBox3<double>> bounds = planes.empty() ? std::nullopt : context.Bounds();
    for (const model::SectionPlane& plane : planes) {
      if (!viewport::detail::IsElementShown(view, plane)) continue;
      const viewport::Rgba color = plane.IsHidden()   ? kHiddenColor
                                   : plane.IsActive() ? kActivePlaneColor
                                                      : kInactivePlaneColor;
      // The null label is what marks this entry as a plane symbol for KeptLabels,
      // HoldsPlaneSymbols and RecordPlacedAnnotations.
      placed.push_back(PlacedAnnotation{nullptr,
                                        std::make_unique<const scene::SectionPlaneOutline>(
                                            scene::BuildAnnotationGeometry(plane.Plane(), bounds, transformation)),
                                        color, plane.Id().GetValue()});
    }
  }
  return occurrence.facing_camera.has_value() && placed.size() > before;
}

// A cautious test: it returns false only when every anchor projects and their common screen box,
// widened by the label's reach, lies outside the view. Any doubt gives true, as drawing too much
// costs only time while skipping would lose a label.
bool MayShowLabel(const scene::PlacedAnnotationLabel& placed, const viewport::detail::ViewProjection& projection) {
  const scene::AnnotationLabel& label = placed.label;
  // Pixels the box, its text and the symbols reach from their anchors, with room for line
  // widths and arrowheads.
  constexpr float kMargin = 24.0f;
  // The farthest the box extends from its anchor on either axis. Offset (10, -20) with size (100,
  // 16) gives 110, and with the margin 134, so an anchor at x = -140 is too far left for the box
  // to show.
  float reach = std::max({std::abs(label.boxOffset.x), std::abs(label.boxOffset.x + label.boxSize.x),
                          std::abs(label.boxOffset.y), std::abs(label.boxOffset.y + label.boxSize.y)});
  for (const scene::AnnotationLabelSymbol& symbol : label.symbols) {
    for (const cgmath::Point2<float>& q : symbol.triangles) reach = std::max({reach, std::abs(q.x), std::abs(q.y)});
  }
  reach += kMargin;
  // Written as a negated comparison so that a NaN reach, for which every comparison is false, also
  // counts as doubtful.
  if (!(reach < std::numeric_limits<float>::max())) return true;
  bool any = false;
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  bool unsure = false;
  const auto add = [&](const cgmath::Point3<double>& point) {
    const viewport::detail::ProjectedPoint projected = viewport::detail::ProjectPoint(projection, point);
    const cgmath::Point2<float> q = projected.screen;
    // Such a point gives no usable position and could make the box too small, so the final answer
    // becomes true instead.
    if (!projected.visible || !std::isfinite(q.x) || !std::isfinite(q.y)) {
      unsure = true;
      return;
    }
    // The first point sets all four sides; starting from the zeros would wrongly pull the view's
    // corner into the box.
    left = any ? std::min(left, q.x) : q.x;
    right = any ? std::max(right, q.x) : q.x;
    top = any ? std::min(top, q.y) : q.y;
    bottom = any ? std::max(bottom, q.y) : q.y;
    any = true;
  };
  // A screen anchor shows in every view.
  if (!label.anchor.anchored) return true;
  const auto width = static_cast<float>(projection.size.width);
  const auto height = static_cast<float>(projection.size.height);
  add(label.anchor.point);
  // Most labels of a view lie in it: their box shows.
  if (any && right + reach >= 0.0f && left - reach <= width && bottom + reach >= 0.0f && top - reach <= height) {
    return true;
  }
  for (const scene::AnnotationLabelSymbol& symbol : label.symbols) {
    if (!symbol.anchor.anchored) return true;
    add(symbol.anchor.point);
  }
  // The segments' points widen the same box, so a line whose ends lie on both sides of the view
  // still counts. From x = -500 to 1300 in a view 800 wide, the box overlaps.
  for (const cgmath::Point3<double>& point : placed.segments) add(point);
  if (placed.arrowheads) {
    add(placed.lineStart);
    add(placed.lineEnd);
  }
  if (unsure || !any) return true;
  return right + reach >= 0.0f && left - reach <= width && bottom + reach >= 0.0f && top - reach <= height;
}

void RecordPlacedAnnotations(drawing::OverlayRecorder& recorder, std::span<const PlacedAnnotation> placed,
                             const viewport::detail::ViewProjection* projection) {
  recorder.Reserve(recorder.Items().size() + kItemsPerAnnotation * placed.size());
  for (const PlacedAnnotation& annotation : placed) {
    // Plane symbols are recorded even without a projection and are not tested against the view;
    // labels need one for both the test and the drawing.
    if (!annotation.label) {
      scene::DrawSectionPlanePreview(recorder, *annotation.plane, annotation.color);
    } else if (projection != nullptr && MayShowLabel(*annotation.label, *projection)) {
      scene::DrawPlacedLabel(recorder, *annotation.label, annotation.color, *projection);
    }
  }
}

// Places and records in one go for a single occurrence, keeping nothing. No kept labels are
// offered, so a large context may be placed on several threads.
void RecordOccurrenceAnnotations(drawing::OverlayRecorder& recorder, const model::ContextOccurrence& occurrence,
                                 const model::UnitSettings& units, const viewport::View& view,
                                 const viewport::detail::ViewProjection* projection) {
  std::vector<PlacedAnnotation> placed;
  PlaceOccurrenceAnnotations(placed, occurrence, units, view);
  RecordPlacedAnnotations(recorder, placed, projection);
}

void RefreshPickableIndex(FrameRecordingCache& cache, std::span<const plugincontract::PluginPickable> items) {
  FrameRecordingCache::State& state = cache.Kept();
  // Compares ids and their order alone. An item whose geometry changed keeps its position, so the
  // index still serves and the caller reads the new geometry from its own list.
  bool same = state.pickableIds.size() == items.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) same = state.pickableIds[i] == items[i].id;
  if (same) return;
  state.firstPickable.clear();
  state.pickableIds.clear();
  state.pickableIds.reserve(items.size());
  for (const plugincontract::PluginPickable& item : items) state.pickableIds.push_back(item.id);
  state.firstPickable.reserve(items.size());
  // emplace leaves an existing key alone, so a repeated id keeps its first position: a, b, a gives
  // a = 0 and b = 1.
  for (std::size_t i = 0; i < state.pickableIds.size(); ++i) state.firstPickable.emplace(state.pickableIds[i], i);
  ++state.pickableBuilds;
}

// The position refers to the list last given to RefreshPickableIndex, which must therefore have
// been called with the list the caller indexes.
std::optional<std::size_t> FindPickable(const FrameRecordingCache& cache, std::string_view id) {
  const FrameRecordingCache::State& state = cache.Kept();
  const auto found = state.firstPickable.find(id);
  if (found == state.firstPickable.end()) return std::nullopt;
  return found->second;
}

}  // namespace detail

drawing::FrameSnapshot RecordViewportFrame(tools::Tools& tools, const tools::ToolContext& context,
                                           viewport::SelectionOverlay* selectionOverlay,
                                           std::span<const plugincontract::PluginToolShape> pluginShapes,
                                           FrameRecordingCache* cache) {
  // Without a caller's cache the stages still run through a temporary one, so the result is built
  // the same way but nothing is kept for the next frame.
  FrameRecordingCache local;
  FrameRecordingCache& kept = cache != nullptr ? *cache : local;
  viewport::View& view = context.view.get();
  // 1. The selection's highlight.
  drawing::OverlayRecorder frameAnnotations;
  // Without a binding there is no model, and the highlight, guides and labels stay empty while the
  // overlay steps still run.
  if (context.binding) {
    viewport::SelectionOverlay empty;
    viewport::RecordFrameAnnotations(selectionOverlay != nullptr ? *selectionOverlay : empty, frameAnnotations,
                                     context.binding->selection.get(), &view,
                                     context.binding->model.get().UnitSettings());
  }
  // 2.
  view.ResetOverlay();
  // 3-4. Guides and labels.
  drawing::OverlayRecorder guides;
  viewport::SharedList<viewport::OverlayItem> labels;
  if (context.binding) {
    const model::Model& model = context.binding->model.get();
    RecordGuides(guides, kept, model, view);
    // The kept labels are handed over shared, not copied.
    RefreshLabels(kept, model, view, StyleOf(drawing::OverlayRecorder{}));
    labels = kept.Kept().labelItems;
  }
  // 5. Plugins' shapes.
  RecordPluginToolShapes(view, pluginShapes);
  // 6-7. Selected pickables, then the tool's preview.
  RecordSelectedPickables(view, kept);
  if (tools::Tool* tool = tools.CurrentTool()) tool->Draw(context);
  // 8.
  drawing::FrameSnapshot snapshot = view.Snapshot();
  // The snapshot is taken after the shapes, pickables and tool preview were drawn into the view's
  // overlay. The items set here come from recorders of their own.
  snapshot.frame_annotation_items = frameAnnotations.Items();
  snapshot.guide_items = guides.Items();
  snapshot.label_items = std::move(labels);
  // Guides are recorded above without asking this setting here; the flag travels with them in the
  // snapshot.
  snapshot.show_guides = view.ShowsGuides();
  return snapshot;
}

// Adds one change set to the notes since the last placement. To stay useful it has to receive each
// change set in order, since a gap makes the next placement start from nothing.
void NoteLabelChanges(FrameRecordingCache& cache, const model::Model& model, const model::ModelChangeSet& changes) {
  FrameRecordingCache::State& state = cache.Kept();
  // Without a kept placement of this model there is nothing to patch, so older notes are dropped
  // too.
  if (!state.placementKey || state.placementKey->modelId != model.GetId() || !changes.IsFor(model)) {
    state.noted.reset();
    return;
  }
  if (!state.noted) {
    // Placed after the change already.
    if (changes.RevisionAfter() == state.placementKey->revision) return;
    // The notes begin at the revision of the kept placement, so the first change set has to start
    // exactly there.
    state.noted = FrameRecordingCache::State::NotedChanges{state.placementKey->revision, false, {}, {}};
  }
  FrameRecordingCache::State::NotedChanges& noted = *state.noted;
  const std::optional<std::vector<std::uint64_t>>& touched = changes.TouchedEntities();
  // Notes that reach revision 6 cannot take a change set from 7 to 8, since what happened between
  // is unknown. Once `everything` is set, it stays until the next placement clears the notes.
  if (noted.revisionAfter != changes.RevisionBefore() || changes.RequiresFullRebuild() || !touched) {
    noted.everything = true;
  }
  noted.revisionAfter = changes.RevisionAfter();
  // Past about a quarter of the labels placing them all costs no more than the patch.
  std::size_t labels = 0;
  for (const PlacedOccurrence& occurrence : state.placed) labels += occurrence.placed.size();
  // With 400 labels the limit is 164 ids; the 64 lets small models be patched as well.
  // `everything` is tested first because `touched` may be empty, and the sum may count an id
  // twice, which only errs towards placing all.
  if (!noted.everything && noted.entities.size() + touched->size() > labels / 4 + 64) noted.everything = true;
  // A layer shown or hidden shows or hides elements the change did not write.
  for (std::size_t k = 0; !noted.everything && k < touched->size(); ++k) {
    const std::optional<model::Entity> entity = model.FindEntity(model::EntityId((*touched)[k]));
    // An id that no longer finds an entity does not force a full placement by itself.
    noted.everything = entity && entity->Kind() == model::EntityKind::Layer;
  }
  if (noted.everything) {
    // The lists are no longer needed, as PatchingChanges refuses these notes. The revision above
    // still advanced, so the chain stays consistent.
    noted.entities.clear();
    noted.contexts.clear();
    return;
  }
  std::vector<std::uint64_t> entities;
  entities.reserve(noted.entities.size() + touched->size());
  // Both lists must be ascending for the union, and the result stays ascending for the binary
  // searches in KeptLabels.
  std::ranges::set_union(noted.entities, *touched, std::back_inserter(entities));
  noted.entities = std::move(entities);
  for (const model::Entities& context : changes.Contexts()) noted.contexts.push_back(context.Context());
  // Holds needs the contexts in order, and several change sets may name the same one.
  std::ranges::sort(noted.contexts);
  noted.contexts.erase(std::ranges::unique(noted.contexts).begin(), noted.contexts.end());
}

void RecordAnnotations(drawing::OverlayRecorder& recorder, const model::Model& model, const viewport::View& view,
                       FrameRecordingCache* cache) {
  FrameRecordingCache local;
  FrameRecordingCache& kept = cache != nullptr ? *cache : local;
  // The recorder's current style is part of the key, so alternating between recorders with
  // different styles makes the labels be recorded again each time, though not placed again.
  RefreshLabels(kept, model, view, StyleOf(recorder));
  const FrameRecordingCache::State& state = kept.Kept();
  recorder.AddItems(state.labelItems.Vector());
  // Copied items do not change the recorder's style, so it is set to what recording the labels
  // directly would have left.
  SetStyle(recorder, state.labelStyle);
}

// Shares the kept placement but projects for the given size. The recorded items are returned and
// not stored, so the cache keeps the list made for the view's own size.
viewport::SharedList<viewport::OverlayItem> RecordLabelsForSize(const model::Model& model, const viewport::View& view,
                                                                viewport::PixelSize size, FrameRecordingCache* cache) {
  FrameRecordingCache local;
  FrameRecordingCache& kept = cache != nullptr ? *cache : local;
  const model::UnitSettings units = model.UnitSettings();
  // Only the placement part is used. Building the whole key applies the same rule for open
  // operations as elsewhere.
  const std::optional<FrameRecordingCache::State::LabelKey> key =
      LabelKeyOf(model, view, units, StyleOf(drawing::OverlayRecorder{}));
  RefreshPlacement(kept, model, view, units, key ? std::optional(key->placement) : std::nullopt);
  const auto projection = viewport::detail::MakeViewProjection(view.Camera(), {size.width, size.height});
  drawing::OverlayRecorder recorder;
  RecordKeptPlacement(recorder, kept.Kept(), projection ? &*projection : nullptr);
  return recorder.TakeItems();
}

void RecordEditContext(drawing::FrameSnapshot& snapshot, const model::InstancePath& editPath,
                       const ContextNavigation& navigation) {
  snapshot.edit_path_transformation = editPath.Transformation();
  // A snapshot that is filled again must not keep the steps of an earlier path.
  snapshot.edit_path_ids.clear();
  for (const model::DrawingElement& step : editPath.Steps()) snapshot.edit_path_ids.push_back(step.Id().GetValue());
  drawing::OverlayRecorder boundary;
  boundary.SetColor(kBoundaryColor);
  boundary.SetLineWidth(1.0f);
  boundary.SetLineStyle(viewport::LineStyle::Dashed);
  const std::vector<cgmath::Point3<double>> lines = navigation.BoundaryLines();
  if (!lines.empty()) boundary.AddLines(std::span<const cgmath::Point3<double>>(lines));
  // Assigned even when there are no boundary lines, so that earlier ones are replaced by an empty
  // list.
  snapshot.boundary_items = boundary.Items();
}

}  // namespace application
