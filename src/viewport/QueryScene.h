// The query scene: a model flattened once per revision into world-space context occurrences
// with shared geometry blocks and box trees, which picking and inference search.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/UnitSettings.h"
#include "model/detail/BoxTree.h"
#include "render/ViewOverlay.h"
#include "render/ViewportError.h"

namespace model {
class Model;
class ModelChangeSet;
}  // namespace model

namespace viewport::detail {

/// The first camera-facing component instance on an occurrence's path.
struct FacingFrame {
  /// From the root up to and including that instance.
  cgmath::Affine3<double> frame;
  /// Path steps up to and including that instance.
  std::uint64_t steps = 0;
};

/// The layer of a record whose element is on none (no entity has this id).
inline constexpr std::uint64_t kNoLayer = ~std::uint64_t{0};

/// One edge of a geometry block, in the context's local coordinates.
struct QueryEdge {
  model::Edge edge;
  /// The edge's layer id (kNoLayer for none) and hidden flag at build time; beside the
  /// handle, so that a pass over every record reads one place of each.
  std::uint64_t layer = kNoLayer;
  std::uint8_t hidden = 0;
  /// The ids of the edge's start and end vertices (handles are made where a pick resolves).
  model::EntityId start;
  model::EntityId end;
  cgmath::Point3<double> startPosition{};
  cgmath::Point3<double> endPosition{};
};

/// One face with at least one loop: outer loop first, then the holes, local coordinates.
struct QueryFace {
  model::Face face;
  /// As for the edge.
  std::uint64_t layer = kNoLayer;
  std::uint8_t hidden = 0;
  /// Some loop has three points or more.
  std::uint8_t hasArea = 0;
  std::vector<std::vector<cgmath::Point3<double>>> loops;
};

/// The exact world box of an element through its occurrence's transform; the empty box for a
/// face without loops.
[[nodiscard]] cgmath::BBox3<double> WorldBounds(const cgmath::Affine3<double>& transform, const QueryEdge& edge);
[[nodiscard]] cgmath::BBox3<double> WorldBounds(const cgmath::Affine3<double>& transform, const QueryFace& face);

/// Records of a geometry block are held in pages of about this many, which consecutive
/// blocks share: an edit rebuilds the pages holding what it touched.
inline constexpr std::size_t kGeometryPageRecords = 1024;

/// A block's records of one kind, ascending by id, in shared pages that are never empty and
/// never changed after they are built.
template <typename Record>
class PagedRecords {
 public:
  using Page = std::vector<Record>;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = const Record&;
    using pointer = const Record*;

    Iterator() = default;
    Iterator(const PagedRecords* records, std::size_t page) : records_(records), page_(page) {}
    reference operator*() const { return (*records_->pages_[page_])[at_]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      if (++at_ == records_->pages_[page_]->size()) {
        ++page_;
        at_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.page_ == b.page_ && a.at_ == b.at_; }

   private:
    const PagedRecords* records_ = nullptr;
    std::size_t page_ = 0;
    std::size_t at_ = 0;
  };

  /// Takes the pages over; none may be empty.
  void Assign(std::vector<std::shared_ptr<const Page>> pages) {
    pages_ = std::move(pages);
    starts_.assign(1, 0);
    starts_.reserve(pages_.size() + 1);
    for (const auto& page : pages_) starts_.push_back(starts_.back() + page->size());
  }

  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(starts_.back()); }
  [[nodiscard]] bool empty() const { return pages_.empty(); }
  [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
  [[nodiscard]] Iterator end() const { return Iterator(this, pages_.size()); }
  /// Record `i`, below size().
  [[nodiscard]] const Record& operator[](std::size_t i) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), std::uint64_t{i});
    const std::size_t page = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return (*pages_[page])[i - starts_[page]];
  }

  [[nodiscard]] std::size_t PageCount() const { return pages_.size(); }
  [[nodiscard]] const std::shared_ptr<const Page>& SharedPage(std::size_t page) const { return pages_[page]; }
  [[nodiscard]] std::uint64_t PageStart(std::size_t page) const { return starts_[page]; }

 private:
  std::vector<std::shared_ptr<const Page>> pages_;
  /// One more than the pages: where each starts, then the total.
  std::vector<std::uint64_t> starts_{0};
};

/// The box tree of one page of records (primitive number = position in the page).
struct TreePage {
  model::detail::BoxTree tree;
  /// Union of the tree's boxes.
  cgmath::BBox3<double> bounds;
};

/// A box tree over a block's records in two levels: one tree per page, and one over the
/// pages' bounds. Answers with positions over all pages, ascending, as one tree would.
class PagedTree {
 public:
  /// Takes the pages over, one per page of the records they index.
  void Assign(std::vector<std::shared_ptr<const TreePage>> pages);

  [[nodiscard]] bool empty() const { return pages_.empty(); }
  /// The boxes of all pages.
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(starts_.back()); }
  [[nodiscard]] std::size_t PageCount() const { return pages_.size(); }
  [[nodiscard]] const std::shared_ptr<const TreePage>& SharedPage(std::size_t page) const { return pages_[page]; }

  /// Positions, ascending, whose boxes pass `meets` (BoxTree::Matching over every page).
  template <typename Meets>
  [[nodiscard]] std::vector<std::uint64_t> Matching(const Meets& meets) const {
    std::vector<std::uint64_t> found;
    std::vector<std::uint64_t> stack;
    Matching(meets, found, stack);
    return found;
  }

  /// Matching into `found`, with `stack` as the descent's storage (both cleared first).
  template <typename Meets>
  void Matching(const Meets& meets, std::vector<std::uint64_t>& found, std::vector<std::uint64_t>& stack) const {
    Matching(meets, meets, found, stack);
  }

  /// Matching with the pages' and the nodes' boxes asked of `nodeMeets` and the records'
  /// boxes of `meets` (BoxTree::Matching with two tests).
  template <typename NodeMeets, typename Meets>
  void Matching(const NodeMeets& nodeMeets, const Meets& meets, std::vector<std::uint64_t>& found,
                std::vector<std::uint64_t>& stack) const {
    found.clear();
    std::vector<std::uint64_t> pages;
    std::vector<std::uint64_t> local;
    upper_.Matching(nodeMeets, pages, stack);
    for (const std::uint64_t page : pages) {
      pages_[page]->tree.Matching(nodeMeets, meets, local, stack);
      for (const std::uint64_t k : local) found.push_back(starts_[page] + k);
    }
  }

  /// Whether `accept(position)` holds for some position whose box passes `meets`, stopping
  /// at the first (BoxTree::AnyMatching, page by page).
  template <typename Meets, typename Accept>
  bool AnyMatching(const Meets& meets, const Accept& accept, std::vector<std::uint64_t>& stack) const {
    std::vector<std::uint64_t> inner;
    return upper_.AnyMatching(
        meets,
        [&](std::uint64_t page) {
          return pages_[page]->tree.AnyMatching(
              meets, [&](std::uint64_t k) { return accept(starts_[page] + k); }, inner);
        },
        stack);
  }

  /// AnyMatching with the pages and each page's nodes asked in the order `rightFirst` picks
  /// (BoxTree::AnyMatchingInOrder); the answer does not depend on the order.
  template <typename Meets, typename RightFirst, typename Accept>
  bool AnyMatchingInOrder(const Meets& meets, const RightFirst& rightFirst, const Accept& accept,
                          std::vector<std::uint64_t>& stack) const {
    std::vector<std::uint64_t> inner;
    return upper_.AnyMatchingInOrder(
        meets, rightFirst,
        [&](std::uint64_t page) {
          return pages_[page]->tree.AnyMatchingInOrder(
              meets, rightFirst, [&](std::uint64_t k) { return accept(starts_[page] + k); }, inner);
        },
        stack);
  }

 private:
  std::vector<std::shared_ptr<const TreePage>> pages_;
  std::vector<std::uint64_t> starts_{0};
  /// Primitive number = page number.
  model::detail::BoxTree upper_;
};

/// One drawing context's edges and faces with their box trees. Shared by every occurrence
/// of the context and between consecutive scenes; never changed after it is built. Its
/// pages are shared with the blocks built from it after an edit.
struct QueryGeometry {
  model::Entities context;
  /// In the order the context lists them (ascending id).
  PagedRecords<QueryEdge> edges;
  /// The context's faces that have a loop, in the order the context lists them.
  PagedRecords<QueryFace> faces;
  /// Primitive number = position in `edges`; its pages are those of `edges`.
  PagedTree edgeTree;
  /// Primitive number = position in `faces`.
  PagedTree faceTree;
  /// Unions of the edge and face boxes; empty boxes when there are none.
  cgmath::BBox3<double> edgeBounds;
  cgmath::BBox3<double> faceBounds;
};

/// One context occurrence: a drawing context reached through a chain of containers.
struct QueryOccurrence {
  /// Leafless, from the root to the occurrence's context.
  model::InstancePath path;
  /// Effective world transform: modelTransform, turned toward the camera below a
  /// camera-facing instance that is not being edited.
  cgmath::Affine3<double> transform;
  std::shared_ptr<const QueryGeometry> geometry;
  /// Element numbers of the geometry's first edge and first face within the occurrence's
  /// chunk; the scene's numbers add the chunk's first numbers (OccurrenceList).
  std::uint64_t firstEdge = 0;
  std::uint64_t firstFace = 0;
  std::optional<FacingFrame> facing;
  /// The path's transformation at build time.
  cgmath::Affine3<double> modelTransform;
  /// The active section planes that govern the occurrence, world space (point, unit normal).
  std::vector<cgmath::Plane3<double>> clipPlanes;
};

/// A guide line or guide point of one occurrence, in world space.
struct QueryGuide {
  model::Guide guide;
  /// The occurrence's path with the guide as leaf.
  model::InstancePath path;
  cgmath::Point3<double> position{};
  /// Not normalised; zero for a guide point.
  cgmath::Vector3<double> direction{};
  cgmath::Affine3<double> transform;
  std::optional<FacingFrame> facing;
  cgmath::Affine3<double> modelTransform;
};

/// A text or a dimension of one occurrence (the handle's kind tells which).
struct QueryAnnotation {
  model::DrawingElement element;
  /// With the element as leaf.
  model::InstancePath path;
  cgmath::Affine3<double> transform;
  std::optional<FacingFrame> facing;
  cgmath::Affine3<double> modelTransform;
};

/// A section plane of one occurrence.
struct QuerySectionPlane {
  model::SectionPlane sectionPlane;
  /// With the plane as leaf.
  model::InstancePath path;
  /// The occurrence's transform at build time.
  cgmath::Affine3<double> transform;
  /// The occurrence's context bounds, local coordinates.
  std::optional<cgmath::BBox3<double>> contextBounds;
};

/// One chunk's index over the world boxes of its occurrences with elements of one kind.
struct ChunkIndex {
  /// One box per such occurrence: the block's bounds carried into world space.
  model::detail::BoxTree tree;
  /// For each primitive of the tree, the position of its occurrence in the chunk.
  std::vector<std::uint64_t> occurrenceNumbers;
  /// Union of the tree's boxes; empty when the chunk has no element of the kind.
  cgmath::BBox3<double> bounds;
};

/// Consecutive occurrences in traversal order: the root's own, or all those below a run of
/// the root's containers, with their items and indexes. Consecutive scenes share a chunk
/// while nothing it was built from changes; a shared chunk is never written to.
struct OccurrenceChunk {
  std::vector<QueryOccurrence> occurrences;
  std::uint64_t edgeCount = 0;
  std::uint64_t faceCount = 0;
  /// 0 edges, 1 faces.
  std::array<ChunkIndex, 2> indexes;
  std::vector<QueryGuide> guides;
  std::vector<QueryAnnotation> annotations;
  std::vector<QuerySectionPlane> sectionPlanes;
  /// The contexts of its occurrences, ascending, each once.
  std::vector<std::uint64_t> contexts;
  /// Some occurrence lies below a camera-facing instance.
  std::uint8_t hasFacingCamera = 0;
  /// Some occurrence has clip planes.
  std::uint8_t clipped = 0;
};

/// What passes over every chunk read of one, kept beside the chunk list so that such a pass
/// reads little memory per chunk; made from the chunk when it is built, copied where it is shared.
struct ChunkSummary {
  /// The chunk's index bounds: 0 edges, 1 faces.
  std::array<cgmath::BBox3<double>, 2> bounds;
  std::uint64_t occurrenceCount = 0;
  std::uint64_t edgeCount = 0;
  std::uint64_t faceCount = 0;
  /// The lowest and the highest of the chunk's contexts.
  std::uint64_t lowestContext = 0;
  std::uint64_t highestContext = 0;
  /// Some occurrence has elements of the kind: 0 edges, 1 faces.
  std::array<std::uint8_t, 2> indexed{};
  std::uint8_t hasFacingCamera = 0;
  std::uint8_t clipped = 0;
  /// The chunk holds guides, annotations or section planes.
  std::uint8_t hasItems = 0;

  [[nodiscard]] static ChunkSummary Of(const OccurrenceChunk& chunk);
};

/// A scene's occurrences in traversal order, held in chunks. An element number is the first
/// number of its chunk plus the number within the chunk, so numbers run from 0 without gaps.
class OccurrenceList {
 public:
  /// Where a chunk starts in the scene's occurrence, edge and face numbers.
  struct Start {
    std::uint64_t occurrence = 0;
    std::uint64_t edge = 0;
    std::uint64_t face = 0;
  };

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QueryOccurrence;
    using difference_type = std::ptrdiff_t;
    using reference = const QueryOccurrence&;
    using pointer = const QueryOccurrence*;

    Iterator() = default;
    Iterator(const OccurrenceList* list, std::size_t chunk) : list_(list), chunk_(chunk) {}
    reference operator*() const { return list_->chunks_[chunk_]->occurrences[at_]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      if (++at_ == list_->chunks_[chunk_]->occurrences.size()) {
        ++chunk_;
        at_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.chunk_ == b.chunk_ && a.at_ == b.at_; }

   private:
    const OccurrenceList* list_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t at_ = 0;
  };

  /// Appends a chunk that holds at least one occurrence.
  void Append(std::shared_ptr<OccurrenceChunk> chunk);
  /// Appends chunk `chunk` of `other` with its summary, reading nothing of the chunk itself.
  void Share(const OccurrenceList& other, std::size_t chunk);

  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(total_.occurrence); }
  [[nodiscard]] bool empty() const { return chunks_.empty(); }
  [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
  [[nodiscard]] Iterator end() const { return Iterator(this, chunks_.size()); }
  /// Occurrence `i` (below size(), checked).
  [[nodiscard]] const QueryOccurrence& operator[](std::size_t i) const;
  [[nodiscard]] const QueryOccurrence& front() const { return chunks_.front()->occurrences.front(); }

  [[nodiscard]] std::size_t ChunkCount() const { return chunks_.size(); }
  [[nodiscard]] const OccurrenceChunk& Chunk(std::size_t chunk) const { return *chunks_[chunk]; }
  /// For a build that shares the chunk.
  [[nodiscard]] const std::shared_ptr<OccurrenceChunk>& SharedChunk(std::size_t chunk) const { return chunks_[chunk]; }
  /// A chunk below a camera-facing instance, for writing its transforms (checked): builds
  /// never share those.
  [[nodiscard]] OccurrenceChunk& FacingChunk(std::size_t chunk);
  [[nodiscard]] const Start& ChunkStart(std::size_t chunk) const { return starts_[chunk]; }
  [[nodiscard]] const ChunkSummary& Summary(std::size_t chunk) const { return summaries_[chunk]; }
  /// The numbers one past the last occurrence, edge and face.
  [[nodiscard]] const Start& Total() const { return total_; }
  /// The chunk holding edge (kind 0) or face (kind 1) number `element`, which must be below
  /// the total (checked).
  [[nodiscard]] std::size_t ChunkOfElement(std::uint8_t kind, std::uint64_t element) const;
  /// The scene numbers of occurrence `i`'s first edge and first face.
  [[nodiscard]] std::uint64_t FirstEdge(std::size_t i) const;
  [[nodiscard]] std::uint64_t FirstFace(std::size_t i) const;

 private:
  [[nodiscard]] std::size_t ChunkOfOccurrence(std::size_t i) const;

  void Add(std::shared_ptr<OccurrenceChunk> chunk, const ChunkSummary& summary);

  std::vector<std::shared_ptr<OccurrenceChunk>> chunks_;
  std::vector<ChunkSummary> summaries_;
  std::vector<Start> starts_;
  Start total_;
};

/// The upper level of an element index: one box per chunk with an element of the kind.
struct ChunkLevel {
  /// Each listed chunk's index bounds.
  model::detail::BoxTree tree;
  /// For each primitive of the tree, the position of its chunk in the occurrence list.
  std::vector<std::uint64_t> chunkNumbers;
};

/// An index over world boxes, one for edges and one for faces, in two levels: chunks, then
/// the occurrences of each chunk (ChunkIndex).
struct ElementIndex {
  /// The scene's occurrence list.
  const OccurrenceList* occurrences = nullptr;
  /// 0 edges, 1 faces.
  std::uint8_t kind = 0;
  /// Never null; consecutive scenes whose chunk boxes are the same share it.
  std::shared_ptr<const ChunkLevel> chunks = std::make_shared<const ChunkLevel>();
};

/// Calls `visit(occurrence, first)` for each occurrence whose box, and whose chunk's box,
/// `select` picks, in ascending occurrence order; `first` is the scene number of the
/// occurrence's first element of the index's kind. `select(tree, found)` fills `found` with
/// tree positions, ascending.
template <typename Select, typename Visit>
void ForEachIndexedOccurrence(const ElementIndex& index, const Select& select, const Visit& visit) {
  if (index.occurrences == nullptr) return;
  const OccurrenceList& list = *index.occurrences;
  const ChunkLevel& level = *index.chunks;
  std::vector<std::uint64_t> chunks;
  std::vector<std::uint64_t> found;
  select(level.tree, chunks);
  for (const std::uint64_t primitive : chunks) {
    const std::size_t number = static_cast<std::size_t>(level.chunkNumbers[primitive]);
    const OccurrenceChunk& chunk = list.Chunk(number);
    const ChunkIndex& local = chunk.indexes[index.kind];
    const std::uint64_t base = index.kind == 0 ? list.ChunkStart(number).edge : list.ChunkStart(number).face;
    select(local.tree, found);
    for (const std::uint64_t item : found) {
      const QueryOccurrence& occurrence = chunk.occurrences[local.occurrenceNumbers[item]];
      visit(occurrence, base + (index.kind == 0 ? occurrence.firstEdge : occurrence.firstFace));
    }
  }
}

/// The camera for which the camera-facing transforms were last computed.
struct CameraCache {
  /// Eye, target, up.
  std::array<double, 9> frame{};
  std::uint8_t projection = 0;
  double fieldOfView = 0.0;
  std::uint8_t valid = 0;
};

/// What of an annotation's label no camera changes, as laid out with `transform`: its box
/// around the anchor and its world lines.
struct LabelShape {
  cgmath::Affine3<double> transform;
  OverlayAnchor anchor;
  cgmath::Point2<float> boxOffset{};
  cgmath::Point2<float> boxSize{};
  std::vector<cgmath::Point3<double>> segments;
  /// 0: the annotation has no label.
  std::uint8_t laidOut = 0;
};

/// The screen bounds of the annotations' labels and lines (their box and the lines whose two
/// ends project) for one camera, view size and active path, binned in a grid of square cells
/// over the view and a margin, so that a point pick lays out only the labels near the point.
struct LabelPickIndex {
  /// What the bounds were computed for; `camera` is not valid until the index is built.
  CameraCache camera;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<model::DrawingElement> facingPathSteps;
  /// The grid: `columns` by `rows` cells of `cell` pixels from `origin`; cell c holds the
  /// annotation numbers items[starts[c] .. starts[c + 1]).
  cgmath::Point2<float> origin{};
  float cell = 0.0f;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> items;
  /// Annotations tested at every pick: bounds that are not finite or cover too many cells.
  std::vector<std::uint32_t> always;
  /// Times the index was built.
  std::uint64_t builds = 0;
};

/// A model flattened for one revision. Element numbers (an occurrence's first number in the
/// scene plus the record's position in its geometry) run from 0 without gaps.
struct QueryScene {
  /// The model's root path; identifies the model.
  model::InstancePath rootPath;
  std::uint64_t revision = 0;
  std::uint64_t modelId = 0;
  model::UnitSettings units;
  /// The ids of the model's hidden layers, ascending.
  std::vector<std::uint64_t> hiddenLayers;
  /// In traversal order.
  OccurrenceList occurrences;
  std::uint64_t edgeCount = 0;
  std::uint64_t faceCount = 0;
  ElementIndex edgeIndex;
  ElementIndex faceIndex;
  /// The chunks' items in chunk order.
  std::vector<QueryGuide> guides;
  std::vector<QueryAnnotation> annotations;
  std::vector<QuerySectionPlane> sectionPlanes;
  /// Two points per segment.
  std::vector<cgmath::Point3<double>> sectionCutSegments;
  /// 1: lookups hand out clip planes and the cut segments count. Copied from the view's
  /// section-cuts flag on every validation.
  std::uint8_t clipToSections = 1;
  std::uint8_t hasFacingCamera = 0;
  CameraCache cameraCache;
  /// The view's active-path steps for which the facing transforms were computed.
  std::vector<model::DrawingElement> facingPathSteps;
  /// Built by the first point pick for a camera and view size.
  LabelPickIndex labelIndex;
  /// By annotation number; laid out by the first index build, again for an annotation whose
  /// transform changed since.
  std::vector<LabelShape> labelShapes;

  explicit QueryScene(model::InstancePath root) : rootPath(std::move(root)) {}
  // The indexes point at `occurrences`: a scene lives behind its unique pointer.
  QueryScene(const QueryScene&) = delete;
  QueryScene& operator=(const QueryScene&) = delete;
};

/// Whether an edge or face record shows: its layer is not hidden, and it is not hidden
/// unless hidden geometry shows. The same answer as the view's check on the element itself
/// while the scene is current, without reading the model.
template <typename Record>
[[nodiscard]] bool IsRecordShown(const QueryScene& scene, const Record& record, bool showsHiddenGeometry) {
  if (record.hidden != 0 && !showsHiddenGeometry) return false;
  return record.layer == kNoLayer || !std::ranges::binary_search(scene.hiddenLayers, record.layer);
}

/// Builds the scene of `model`. With a previous scene and its change set whose revisions
/// chain, the geometry blocks of contexts whose geometry, materials and visibility did not
/// change are shared (the records keep hidden flags and layers), those of the others are
/// brought up to date page by page when the change set names the entities it wrote, and so
/// are the chunks of the root's containers below which no context changed while the root's
/// containers stand (no container change in the root); otherwise everything is built anew.
/// Code 0 when the model has no root path, code 2 when the occurrence traversal fails.
[[nodiscard]] std::expected<std::unique_ptr<QueryScene>, ViewportError> BuildQueryScene(
    const model::Model& model, const QueryScene* previous, const model::ModelChangeSet* changes);

}  // namespace viewport::detail
