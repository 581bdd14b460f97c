// The drawing context reader: records made in the order that fixes their entity ids.
#include "document/src/project/ContextReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "model/ParallelRanges.h"

namespace document {

namespace {

using PluginData = flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>;

cgmath::Point3<double> PointOf(const format::Vec3& v) { return {v.x(), v.y(), v.z()}; }
cgmath::Vector3<double> VectorOf(const format::Vec3& v) { return {v.x(), v.y(), v.z()}; }

template <typename Handle>
std::optional<Handle> Optional(const std::vector<Handle>& list, std::int32_t index) {
  if (index < 0) return std::nullopt;
  return list[static_cast<std::size_t>(index)];
}

std::optional<model::UvTransform> PlacementOf(const flatbuffers::Vector<double>* values) {
  if (values == nullptr) return std::nullopt;
  model::UvTransform placement;
  for (std::size_t i = 0; i < 9; ++i) placement.m[i] = values->Get(static_cast<flatbuffers::uoffset_t>(i));
  return placement;
}

/// The file keeps the linear part row by row, the model column by column.
cgmath::Affine3<double> TransformationOf(const flatbuffers::Vector<double>& m) {
  return {{m[0], m[3], m[6]}, {m[1], m[4], m[7]}, {m[2], m[5], m[8]}, {m[9], m[10], m[11]}};
}

/// Puts the element on the layer at `index` unless it is none.
void ReadLayer(model::ModelBuilder& builder, const model::DrawingElement& element, std::int32_t index,
               const ReadLists& lists) {
  if (index < 0) return;
  // Validation has ruled out every refusal.
  (void)builder.SetLayer(element, lists.layers[static_cast<std::size_t>(index)]);
}

/// Records go to the builder in batches of this many, so that the inputs stay small, and large
/// enough that the builder makes a batch on its worker threads.
constexpr std::size_t kBatch = 65536;

/// Storage for the two batches in flight, made once for every kind a context reads, so that
/// its pages are mapped once. A batch's records are made in it by the threads that fill the
/// batch, each record once; nothing writes the storage before.
class BatchStore {
 public:
  explicit BatchStore(std::size_t bytes)
      : units_((bytes + sizeof(Unit) - 1) / sizeof(Unit)),
        slots_{std::make_unique_for_overwrite<Unit[]>(units_), std::make_unique_for_overwrite<Unit[]>(units_)} {}

  /// The storage of `slot` (0 or 1) for up to `count` records of type T.
  template <typename T>
  T* Records(std::size_t slot, std::size_t count) const {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= alignof(Unit));
    if (count * sizeof(T) > units_ * sizeof(Unit)) throw std::length_error("read batch larger than its storage");
    return reinterpret_cast<T*>(slots_[slot].get());
  }

 private:
  using Unit = std::max_align_t;
  std::size_t units_;
  std::array<std::unique_ptr<Unit[]>, 2> slots_;
};

/// Records of one batch, made in a `BatchStore` slot.
template <typename T>
struct StoredBatch {
  const BatchStore* store = nullptr;
  std::size_t slot = 0;
  T* records = nullptr;
  std::size_t count = 0;

  /// Readies the batch for `n` records, to be made with `Make`.
  void Begin(std::size_t n) {
    records = store->Records<T>(slot, n);
    count = n;
  }
  void Make(std::size_t k, const T& record) const { std::construct_at(records + k, record); }
  std::span<const T> Records() const { return {records, count}; }
};

/// Runs `fill(k)` for each k below `n`, on the model's worker threads for a full batch; each
/// call writes only slot k of what it fills.
template <typename Fill>
void FillInRanges(flatbuffers::uoffset_t n, const Fill& fill) {
  model::ParallelRanges(n, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; ++k) fill(static_cast<flatbuffers::uoffset_t>(k));
  });
}

/// Sizes `lists` for `n` lists, list k of `size(k)` items, each list's start summed in order;
/// the items are left for the caller to fill.
template <typename Item, typename Size>
void SizeLists(flatbuffers::uoffset_t n, const Size& size, model::ConcatenatedLists<Item>& lists) {
  lists.starts.resize(std::size_t{n} + 1);
  lists.starts[0] = 0;
  FillInRanges(n, [&](flatbuffers::uoffset_t k) { lists.starts[k + 1] = size(k); });
  std::partial_sum(lists.starts.begin(), lists.starts.end(), lists.starts.begin());
  lists.items.resize(lists.starts.back());
}

/// Appends `first + k` for each k whose mark is set, in order.
void AppendMarked(flatbuffers::uoffset_t first, std::span<const std::uint8_t> marks,
                  std::vector<flatbuffers::uoffset_t>& marked) {
  for (std::size_t k = 0; k < marks.size(); ++k) {
    if (marks[k] != 0) marked.push_back(first + static_cast<flatbuffers::uoffset_t>(k));
  }
}

/// Gives each batch of `count` records to `add` in order, each filled first by `fill(batch,
/// begin, end)` into `batches[0]` and `batches[1]` in turn. The first batch is filled here;
/// while `add` takes batch k, batch k + 1 is filled from the crew's thread (both on the
/// model's worker threads), or here after `add` when the crew has none. A fill that throws
/// there is run again here.
template <typename Batch, typename Fill, typename Add>
void InBatches(ReadCrew& crew, flatbuffers::uoffset_t count, std::array<Batch, 2> batches, const Fill& fill,
               const Add& add) {
  struct Job {
    const Fill* fill = nullptr;
    Batch* batch = nullptr;
    flatbuffers::uoffset_t begin = 0;
    flatbuffers::uoffset_t end = 0;
    bool failed = false;
    static void Run(void* context, std::size_t) {
      Job& job = *static_cast<Job*>(context);
      try {
        (*job.fill)(*job.batch, job.begin, job.end);
      } catch (...) {
        job.failed = true;
      }
    }
  };
  // Declared before the guard below: what a job names outlives it.
  std::array<Job, 2> jobs;
  std::array<ReadCrew::Ticket, 2> tickets{};
  std::array<bool, 2> given{};
  // Every job given is waited for, also when `add` throws.
  struct Waits {
    ReadCrew& crew;
    const std::array<ReadCrew::Ticket, 2>& tickets;
    std::array<bool, 2>& given;
    ~Waits() {
      for (std::size_t slot = 0; slot < 2; ++slot) {
        if (given[slot]) crew.Wait(tickets[slot]);
      }
    }
  } waits{crew, tickets, given};
  const auto endOf = [&](std::uint64_t begin) {
    return static_cast<flatbuffers::uoffset_t>(std::min<std::uint64_t>(count, begin + kBatch));
  };
  std::size_t slot = 0;
  for (std::uint64_t begin = 0; begin < count; begin += kBatch, slot ^= 1) {
    const auto first = static_cast<flatbuffers::uoffset_t>(begin);
    if (given[slot]) {
      crew.Wait(tickets[slot]);
      given[slot] = false;
      if (jobs[slot].failed) fill(batches[slot], first, endOf(begin));
    } else {
      fill(batches[slot], first, endOf(begin));
    }
    if (const std::uint64_t next = begin + kBatch; next < count) {
      Job& job = jobs[slot ^ 1];
      job = {&fill, &batches[slot ^ 1], static_cast<flatbuffers::uoffset_t>(next), endOf(next), false};
      given[slot ^ 1] = crew.Give(&Job::Run, &job, 0, tickets[slot ^ 1]);
    }
    add(batches[slot], first, endOf(begin));
  }
}

model::EntityId Nth(model::EntityId first, std::uint64_t n) { return model::EntityId(first.GetValue() + n); }

model::Edge EdgeAt(const model::Entities& context, model::EntityId firstEdge, std::uint32_t index) {
  return model::Edge(context.State(), Nth(firstEdge, index));
}

std::optional<model::EntityId> MaterialId(const ReadLists& lists, std::int32_t index) {
  if (index < 0) return std::nullopt;
  return lists.materials[static_cast<std::size_t>(index)].Id();
}

/// The id of the first vertex; the others follow it in file order.
model::EntityId ReadVertices(model::ModelBuilder& builder, const model::Entities& context,
                             const flatbuffers::Vector<const format::Vec3*>& records, const BatchStore& store,
                             ReadCrew& crew) {
  const model::EntityId first = builder.AddVertices(context, {});
  using Positions = StoredBatch<cgmath::Point3<double>>;
  const auto fill = [&](Positions& positions, flatbuffers::uoffset_t begin, flatbuffers::uoffset_t end) {
    positions.Begin(end - begin);
    FillInRanges(end - begin, [&](flatbuffers::uoffset_t k) { positions.Make(k, PointOf(*records.Get(begin + k))); });
  };
  InBatches<Positions>(crew, records.size(), {Positions{&store, 0}, Positions{&store, 1}}, fill,
                       [&](const Positions& positions, flatbuffers::uoffset_t, flatbuffers::uoffset_t) {
                         builder.AddVertices(context, positions.Records());
                       });
  return first;
}

/// A batch of edges, and which of them have plugin data or a layer.
struct EdgeBatch {
  StoredBatch<model::EdgeInput> edges;
  std::vector<std::uint8_t> marks;
};

/// The id of the first edge; the others follow it in file order. Plugin data and layers are
/// set once the edges are made.
model::EntityId ReadEdges(model::ModelBuilder& builder, const model::Entities& context,
                          const flatbuffers::Vector<flatbuffers::Offset<format::Edge>>& records,
                          model::EntityId firstVertex, ReadLists& lists, const BatchStore& store, ReadCrew& crew) {
  const model::EntityId first = builder.AddEdges(context, {});
  // The records with plugin data or a layer, noted on the one walk over them.
  std::vector<flatbuffers::uoffset_t> marked;
  const auto fill = [&](EdgeBatch& batch, flatbuffers::uoffset_t begin, flatbuffers::uoffset_t end) {
    batch.edges.Begin(end - begin);
    batch.marks.resize(end - begin);
    FillInRanges(end - begin, [&](flatbuffers::uoffset_t k) {
      const format::Edge* e = records.Get(begin + k);
      batch.edges.Make(k, {Nth(firstVertex, e->start()), Nth(firstVertex, e->end()), MaterialId(lists, e->material()),
                           model::EdgeFlags{e->soft(), e->smooth(), e->hidden()}});
      batch.marks[k] = e->plugin_data() != nullptr || e->layer() >= 0 ? 1 : 0;
    });
  };
  InBatches<EdgeBatch>(crew, records.size(), {EdgeBatch{{&store, 0}, {}}, EdgeBatch{{&store, 1}, {}}}, fill,
                       [&](const EdgeBatch& batch, flatbuffers::uoffset_t begin, flatbuffers::uoffset_t) {
                         AppendMarked(begin, batch.marks, marked);
                         builder.AddEdges(context, batch.edges.Records());
                       });
  for (const flatbuffers::uoffset_t i : marked) {
    const format::Edge* e = records.Get(i);
    const model::Edge edge = EdgeAt(context, first, i);
    lists.unnamedPluginData += ReadElementPluginData(builder, edge, e->plugin_data());
    ReadLayer(builder, edge, e->layer(), lists);
  }
  return first;
}

/// The loops' ids in file order.
std::vector<model::EntityId> ReadLoops(model::ModelBuilder& builder, const model::Entities& context,
                                       const flatbuffers::Vector<flatbuffers::Offset<format::Loop>>& records,
                                       model::EntityId firstEdge, ReadCrew& crew) {
  std::vector<model::EntityId> ids;
  ids.reserve(records.size());
  using Uses = model::ConcatenatedLists<model::EdgeUseInput>;
  const auto fill = [&](Uses& batch, flatbuffers::uoffset_t begin, flatbuffers::uoffset_t end) {
    SizeLists(
        end - begin, [&](flatbuffers::uoffset_t k) { return records.Get(begin + k)->edge_uses()->size(); }, batch);
    FillInRanges(end - begin, [&](flatbuffers::uoffset_t k) {
      model::EdgeUseInput* at = batch.items.data() + batch.starts[k];
      for (const format::EdgeUse* use : *records.Get(begin + k)->edge_uses()) {
        *at++ = {Nth(firstEdge, use->edge()), model::ReversedIf(use->reversed())};
      }
    });
  };
  InBatches<Uses>(crew, records.size(), {}, fill,
                  [&](const Uses& batch, flatbuffers::uoffset_t, flatbuffers::uoffset_t) {
                    const std::vector<model::EntityId> made = builder.AddLoops(context, batch);
                    ids.insert(ids.end(), made.begin(), made.end());
                  });
  return ids;
}

model::FaceInput FaceInputOf(const format::Face& f, const ReadLists& lists) {
  model::FaceInput face;
  face.visibility = model::HiddenIf(f.hidden());
  if (f.material() != -1) {
    face.material = MaterialId(lists, f.material());
    face.texture_placement = PlacementOf(f.texture_placement());
  } else if (f.back_material() != -1) {
    face.material = MaterialId(lists, f.back_material());
    face.texture_placement = PlacementOf(f.back_texture_placement());
  } else {
    face.texture_placement = PlacementOf(f.texture_placement());
  }
  return face;
}

/// A batch of faces, their loops, and which of them have plugin data or a layer.
struct FaceBatch {
  StoredBatch<model::FaceInput> faces;
  model::ConcatenatedLists<model::EntityId> loops;
  std::vector<std::uint8_t> marks;
};

/// Plugin data and layers are set once the faces are made.
void ReadFaces(model::ModelBuilder& builder, const model::Entities& context,
               const flatbuffers::Vector<flatbuffers::Offset<format::Face>>& records,
               std::span<const model::EntityId> loops, ReadLists& lists, const BatchStore& store, ReadCrew& crew) {
  const model::EntityId first = builder.AddFaces(context, {}, {});
  // As for the edges.
  std::vector<flatbuffers::uoffset_t> marked;
  const auto fill = [&](FaceBatch& batch, flatbuffers::uoffset_t begin, flatbuffers::uoffset_t end) {
    batch.faces.Begin(end - begin);
    batch.marks.resize(end - begin);
    SizeLists(
        end - begin, [&](flatbuffers::uoffset_t k) { return records.Get(begin + k)->loops()->size(); }, batch.loops);
    FillInRanges(end - begin, [&](flatbuffers::uoffset_t k) {
      const format::Face* f = records.Get(begin + k);
      model::EntityId* at = batch.loops.items.data() + batch.loops.starts[k];
      for (const std::uint32_t l : *f->loops()) *at++ = loops[l];
      batch.faces.Make(k, FaceInputOf(*f, lists));
      batch.marks[k] = f->plugin_data() != nullptr || f->layer() >= 0 ? 1 : 0;
    });
  };
  InBatches<FaceBatch>(crew, records.size(), {FaceBatch{{&store, 0}, {}, {}}, FaceBatch{{&store, 1}, {}, {}}}, fill,
                       [&](const FaceBatch& batch, flatbuffers::uoffset_t begin, flatbuffers::uoffset_t) {
                         AppendMarked(begin, batch.marks, marked);
                         builder.AddFaces(context, batch.faces.Records(), batch.loops);
                       });
  for (const flatbuffers::uoffset_t i : marked) {
    const format::Face* f = records.Get(i);
    const model::Face face(context.State(), Nth(first, i));
    lists.unnamedPluginData += ReadElementPluginData(builder, face, f->plugin_data());
    ReadLayer(builder, face, f->layer(), lists);
  }
}

}  // namespace

bool ReadsAhead(const format::DrawingContext& record) {
  return std::max({record.vertices()->size(), record.edges()->size(), record.loops()->size(), record.faces()->size()}) >
         kBatch;
}

model::ContextReservation ContextCounts(const format::DrawingContext& record) {
  model::ContextReservation counts;
  counts.vertices = record.vertices()->size();
  counts.edges = record.edges()->size();
  counts.curves = record.curves()->size();
  counts.loops = record.loops()->size();
  const auto& loops = *record.loops();
  std::atomic<std::uint64_t> uses{0};
  model::ParallelRanges(loops.size(), [&](std::uint64_t begin, std::uint64_t end) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = begin; i < end; ++i)
      sum += loops.Get(static_cast<flatbuffers::uoffset_t>(i))->edge_uses()->size();
    uses.fetch_add(sum, std::memory_order_relaxed);
  });
  counts.edge_uses = uses.load(std::memory_order_relaxed);
  counts.faces = record.faces()->size();
  for (const format::Container* container : *record.containers()) {
    ++(container->is_group() ? counts.groups : counts.instances);
  }
  return counts;
}

std::uint64_t ReadElementPluginData(model::ModelBuilder& builder, const model::Entity& element,
                                    const PluginData* entries) {
  if (entries == nullptr) return 0;
  std::uint64_t unnamed = 0;
  for (const format::PluginDataEntry* entry : *entries) {
    if (entry->key()->size() == 0) {
      ++unnamed;
      continue;
    }
    // Validation has ruled out every other refusal.
    (void)builder.SetPluginData(element, entry->key()->str(), entry->value()->str());
  }
  return unnamed;
}

model::TextStyle ReadTextStyle(const format::Text& text) {
  model::TextStyle style;
  style.font = text.font() == nullptr ? std::string() : text.font()->str();
  style.size = text.size();
  if (const format::Color* color = text.color()) {
    style.color = {color->r(), color->g(), color->b(), color->a()};
  } else {
    style.color = {0.12f, 0.12f, 0.12f, 1.0f};
  }
  return style;
}

void ReadContexts(model::ModelBuilder& builder, const model::Entities& context, const format::DrawingContext& record,
                  ReadLists& lists, ReadCrew& crew) {
  const auto batchBytes = [](std::size_t count, std::size_t size) { return std::min(count, kBatch) * size; };
  const BatchStore store(std::max({batchBytes(record.vertices()->size(), sizeof(cgmath::Point3<double>)),
                                   batchBytes(record.edges()->size(), sizeof(model::EdgeInput)),
                                   batchBytes(record.faces()->size(), sizeof(model::FaceInput))}));
  const model::EntityId firstVertex = ReadVertices(builder, context, *record.vertices(), store, crew);
  const model::EntityId firstEdge = ReadEdges(builder, context, *record.edges(), firstVertex, lists, store, crew);

  std::vector<model::Edge> curveEdges;
  for (const format::Curve* c : *record.curves()) {
    curveEdges.clear();
    for (const std::uint32_t e : *c->edges()) curveEdges.push_back(EdgeAt(context, firstEdge, e));
    if (c->is_arc()) {
      // Validation has seen center, normal and x axis present.
      builder.AddArcCurve(context, curveEdges, PointOf(*c->center()), c->radius(), VectorOf(*c->normal()),
                          VectorOf(*c->x_axis()), c->start_angle(), c->end_angle(), c->is_circle());
    } else {
      builder.AddCurve(context, curveEdges);
    }
  }

  const std::vector<model::EntityId> loops = ReadLoops(builder, context, *record.loops(), firstEdge, crew);
  ReadFaces(builder, context, *record.faces(), loops, lists, store, crew);

  if (const auto* guides = record.guides()) {
    for (const format::Guide* g : *guides) {
      const model::Guide guide =
          builder.AddGuide(context, PointOf(*g->position()), VectorOf(*g->direction()), model::HiddenIf(g->hidden()));
      ReadLayer(builder, guide, g->layer(), lists);
    }
  }

  if (const auto* texts = record.texts()) {
    for (const format::Text* t : *texts) {
      std::optional<cgmath::Point2<double>> screen;
      if (const format::Vec2* s = t->screen_position()) screen = cgmath::Point2<double>{s->x(), s->y()};
      const model::Text text =
          builder.AddText(context, t->content()->str(), PointOf(*t->point()), VectorOf(*t->leader()), screen,
                          model::HiddenIf(t->hidden()), ReadTextStyle(*t));
      ReadLayer(builder, text, t->layer(), lists);
    }
  }

  if (const auto* dimensions = record.dimensions()) {
    for (const format::LinearDimension* d : *dimensions) {
      const model::LinearDimension dimension = builder.AddLinearDimension(
          context, PointOf(*d->start()), PointOf(*d->end()), VectorOf(*d->offset()),
          d->text() == nullptr ? std::string() : d->text()->str(), model::HiddenIf(d->hidden()));
      ReadLayer(builder, dimension, d->layer(), lists);
    }
  }

  if (const auto* planes = record.section_planes()) {
    for (const format::SectionPlane* p : *planes) {
      const model::SectionPlane plane =
          builder.AddSectionPlane(context, {PointOf(*p->point()), VectorOf(*p->normal())},
                                  p->name() == nullptr ? std::string() : p->name()->str(),
                                  p->symbol() == nullptr ? std::string() : p->symbol()->str(),
                                  model::ActiveIf(p->active()), model::HiddenIf(p->hidden()));
      ReadLayer(builder, plane, p->layer(), lists);
      lists.sectionPlanes.push_back(plane);
    }
  }

  for (const format::Container* c : *record.containers()) {
    const model::ComponentDefinition& definition = lists.definitions[c->definition()];
    const cgmath::Affine3<double> transformation = TransformationOf(*c->transformation());
    const std::optional<model::Material> material = Optional(lists.materials, c->material());
    model::DrawingElement element;
    if (c->is_group()) {
      element = builder.AddGroup(context, c->name()->str(), definition, transformation, material,
                                 model::HiddenIf(c->hidden()));
    } else {
      element = builder.AddComponentInstance(context, c->name()->str(), definition, transformation, material,
                                             model::HiddenIf(c->hidden()));
    }
    lists.unnamedPluginData += ReadElementPluginData(builder, element, c->plugin_data());
    ReadLayer(builder, element, c->layer(), lists);
  }
}

}  // namespace document
