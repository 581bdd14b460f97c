// The drawing context writer: one pass per record kind, each reading its next batches of records
// while it writes the current one (the vertex positions, which only the vertex list takes, read
// beside all of them), then the ten vectors in slot order. Runs of records whose tables have a
// learned shape go straight into room made once per run, with the bytes the builder would write.
#include "document/src/project/ContextWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/src/project/ReadCrew.h"
#include "model/ContextReads.h"
#include "model/Entity.h"

namespace document {

namespace {

using flatbuffers::Offset;
using Numbers = std::map<model::EntityId, std::uint32_t>;

format::Vec3 Vec3Of(const cgmath::Point3<double>& p) { return {p.x, p.y, p.z}; }
format::Vec3 Vec3Of(const cgmath::Vector3<double>& v) { return {v.x, v.y, v.z}; }

/// A reference that may be none: -1, or the referenced record's number.
template <typename Handle>
std::int32_t IndexOf(const std::optional<Handle>& handle, const Numbers& numbers) {
  return handle ? static_cast<std::int32_t>(numbers.at(handle->Id())) : -1;
}

/// The same for a stored id that may be none.
std::int32_t IndexOf(bool has, model::EntityId id, const Numbers& numbers) {
  return has ? static_cast<std::int32_t>(numbers.at(id)) : -1;
}

/// The bits of an index field, as the table writer takes them.
std::uint32_t Bits(std::int32_t index) { return static_cast<std::uint32_t>(index); }

bool IsUtf8(const std::string& text) { return IsValidUtf8(text.data(), text.size()); }

/// The file keeps the linear part row by row, the model column by column.
std::array<double, 12> RowsOf(const cgmath::Affine3<double>& t) {
  const std::array<double, 12> a = t.ToArray();
  return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8], a[9], a[10], a[11]};
}

template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> Tables(
    ProjectEncoder& encoder, const std::vector<flatbuffers::Offset<T>>& offsets) {
  return encoder.Vector(std::span<const flatbuffers::Offset<T>>(offsets));
}

/// The lists of one context as they are written.
struct ContextRecords {
  std::vector<format::Vec3> vertices;
  std::vector<Offset<format::Edge>> edges;
  std::vector<Offset<format::Curve>> curves;
  std::vector<Offset<format::Loop>> loops;
  std::vector<Offset<format::Face>> faces;
  std::vector<Offset<format::Container>> containers;
  std::vector<Offset<format::Guide>> guides;
  std::vector<Offset<format::Text>> texts;
  std::vector<Offset<format::LinearDimension>> dimensions;
  std::vector<Offset<format::SectionPlane>> sectionPlanes;
};

/// The set bits of `bits`, inline: one instruction where the build targets a processor with
/// it, else a few shifts and masks rather than the library's call.
constexpr std::uint32_t CountBits(std::uint64_t bits) {
#if defined(__POPCNT__)
  return static_cast<std::uint32_t>(std::popcount(bits));
#else
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::uint32_t>((bits * 0x0101010101010101ull) >> 56);
#endif
}
static_assert(CountBits(0) == 0 && CountBits(~std::uint64_t{0}) == 64 && CountBits(0x8000000000000001ull) == 2);

/// The numbers of one context's own vertices, edges or loops: each one's position in its
/// list, which comes in ascending id order. Where the list fills at least one id in 64 of its
/// range, looked up in a rank table over that range: a bit per id that is in the list and,
/// per 64 ids, how many of the list come before them. Else by a search of the list that
/// starts from the last number found, since a context's records mostly name their neighbours:
/// each thread that looks numbers up keeps its own last position (a Cursor), so lookups may
/// run on several threads at once.
class OwnNumbers {
 public:
  /// `list` must outlive the numbers.
  void Assign(std::span<const model::EntityId> list) {
    ids_ = list;
    blocks_.clear();
    writer_ = Cursor{};
    if (ids_.empty()) return;
    front_ = ids_.front().GetValue();
    const std::uint64_t range = ids_.back().GetValue() - front_ + 1;
    if (range / kBlockIds > ids_.size()) return;
    blocks_.assign(range / kBlockIds + 1, Block{});
    for (const model::EntityId id : ids_) {
      const std::uint64_t slot = id.GetValue() - front_;
      blocks_[slot / kBlockIds].present |= std::uint64_t{1} << (slot % kBlockIds);
    }
    std::uint32_t before = 0;
    for (Block& block : blocks_) {
      block.before = before;
      before += static_cast<std::uint32_t>(CountBits(block.present));
    }
  }

  /// Stands for an id of another context; no number of a list reaches it.
  static constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();

  /// Where the search of one thread starts: the last position it found.
  struct Cursor {
    std::size_t last = 0;
  };

  /// The number of `id`, or kMissing for an id of another context; `cursor` is the calling
  /// thread's.
  std::uint32_t NumberOf(model::EntityId id, Cursor& cursor) const {
    if (!blocks_.empty()) {
      const std::uint64_t value = id.GetValue();
      if (value < front_) return kMissing;
      const std::uint64_t slot = value - front_;
      if (slot / kBlockIds >= blocks_.size()) return kMissing;
      const Block& block = blocks_[slot / kBlockIds];
      const std::uint64_t bit = std::uint64_t{1} << (slot % kBlockIds);
      if ((block.present & bit) == 0) return kMissing;
      return block.before + static_cast<std::uint32_t>(CountBits(block.present & (bit - 1)));
    } else if (const std::size_t at = Find(id, cursor.last); at < ids_.size() && ids_[at] == id) {
      cursor.last = at;
      return static_cast<std::uint32_t>(at);
    }
    return kMissing;
  }

  /// Throws std::out_of_range for an id of another context, with the message the writer's
  /// refusal has always carried. Searches from the writing thread's own cursor.
  std::uint32_t At(model::EntityId id) { return Required(NumberOf(id, writer_)); }

  /// `number`, which NumberOf gave; throws as At does for kMissing.
  static std::uint32_t Required(std::uint32_t number) {
    if (number == kMissing) throw std::out_of_range("map::at");
    return number;
  }

 private:
  /// The first position whose id is not below `id`: a search outward from `last` in steps
  /// that double, then a bisection of the range it closed in.
  std::size_t Find(model::EntityId id, std::size_t last) const {
    const std::size_t n = ids_.size();
    if (n == 0) return 0;
    const std::size_t from = std::min(last, n - 1);
    // The answer lies in [lo, hi).
    std::size_t lo = 0;
    std::size_t hi = n;
    if (ids_[from] < id) {
      lo = from + 1;
      for (std::size_t step = 1;; step *= 2) {
        const std::size_t probe = lo + step - 1;
        if (probe >= n) break;
        if (!(ids_[probe] < id)) {
          hi = probe + 1;
          break;
        }
        lo = probe + 1;
      }
    } else {
      std::size_t top = from;  // not below `id`
      for (std::size_t step = 1;; step *= 2) {
        if (top < step) break;
        const std::size_t probe = top - step;
        if (ids_[probe] < id) {
          lo = probe + 1;
          break;
        }
        top = probe;
      }
      hi = top + 1;
    }
    const auto begin = ids_.begin();
    return static_cast<std::size_t>(std::lower_bound(begin + static_cast<std::ptrdiff_t>(lo),
                                                     begin + static_cast<std::ptrdiff_t>(hi), id) -
                                    begin);
  }

  /// The ids of `kBlockIds` in a row from the front: which are in the list, and how many of
  /// the list come before the first of them.
  struct Block {
    std::uint64_t present = 0;
    std::uint32_t before = 0;
  };
  static constexpr std::uint64_t kBlockIds = 64;

  std::span<const model::EntityId> ids_;
  std::uint64_t front_ = 0;
  std::vector<Block> blocks_;
  /// The cursor of At.
  Cursor writer_;
};

/// An edge as the writes of plain edges take it: the numbers of its ends (OwnNumbers::kMissing
/// for a vertex of another context) and its flags.
struct PlainEdge {
  static constexpr std::uint8_t kSoft = 1;
  static constexpr std::uint8_t kSmooth = 2;
  static constexpr std::uint8_t kHidden = 4;
  static constexpr std::uint8_t kCurve = 8;
  /// A material, a layer or plugin data: written through the table writer one by one.
  static constexpr std::uint8_t kOther = 16;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t flags = 0;
};

/// Numbers of the context's own vertices, edges and loops.
struct ContextNumbering {
  OwnNumbers vertices;
  OwnNumbers edges;
  OwnNumbers loops;
};

class ContextWriter {
 public:
  ContextWriter(ProjectEncoder& encoder, const ProjectNumbering& numbering)
      : encoder_(encoder), builder_(encoder.builder), numbering_(numbering) {}

  std::expected<Offset<format::DrawingContext>, std::string> Write(const model::Entities& context) {
    context_ = context;
    reads_ = model::ContextReads::Of(context);
    if (reads_) ReadIds();
    // The reading threads start before the buffer grows, since starting a thread waits while
    // the buffer's pages are being backed: one per slot and one for the next pass's first
    // batch, or only that one where every pass is one batch.
    const std::size_t longest = std::max({edgeIds_.size(), loopIds_.size(), faceIds_.size()});
    if (longest >= kReadAheadFrom) crew_.Start(longest > kBatch ? kSlots + 1 : 1);
    StartVertices();
    // About what a context of four-sided loops takes, its lists of records included, so that
    // the buffer grows once and little of it is left over.
    encoder_.Expect(24 * vertexIds_.size() + 20 * edgeIds_.size() + 52 * loopIds_.size() +
                    28 * faceIds_.size());
    WriteEdges();
    WriteCurves();
    WriteLoops();
    WriteFaces();
    WriteGuides(context);
    if (auto done = WriteTexts(context); !done) return std::unexpected(done.error());
    if (auto done = WriteDimensions(context); !done) return std::unexpected(done.error());
    if (auto done = WriteSectionPlanes(context); !done) return std::unexpected(done.error());
    WriteContainers(context);
    FinishVertices();
    const Offset<format::DrawingContext> written = Finish();
    KeepLargeLists();
    return written;
  }

 private:
  /// Hands the memory of a large context's lists and batches to the encoder, which gives it
  /// back with the finished bytes' memory: giving back tens of megabytes takes milliseconds
  /// on the thread that does it. Every read has ended by now.
  void KeepLargeLists() {
    if (std::max({vertexIds_.size(), edgeIds_.size(), loopIds_.size(), faceIds_.size()}) < kBatch) return;
    auto leftovers = std::make_shared<Leftovers>(Leftovers{
        std::move(vertexIds_), std::move(edgeIds_), std::move(loopIds_), std::move(faceIds_),
        std::move(curveEdges_), std::move(own_), std::move(records_), std::move(slots_)});
    encoder_.Keep(std::move(leftovers));
  }

  /// The context's id lists, one after another: each read spreads over the model's worker
  /// threads itself, which reads side by side would only share. Where the vertices are many,
  /// the reading threads start meanwhile and take the memory of the batches they will read
  /// into (WarmSlot), before the buffer grows and its pages are backed.
  void ReadIds() {
    vertexIds_ = reads_->VertexIds();
    auto warm = [this](std::size_t slot) { WarmSlot(slot); };
    // Waits for the slots given to the crew, also when a read below throws.
    struct Warming {
      ReadCrew& crew;
      std::array<ReadCrew::Ticket, kSlots> tickets{};
      std::size_t given = 0;
      ~Warming() {
        for (std::size_t slot = 0; slot < given; ++slot) crew.Wait(tickets[slot]);
      }
    } warming{crew_};
    if (vertexIds_.size() > kBatch) {
      crew_.Start(kSlots + 1);
      while (warming.given < kSlots &&
             crew_.Give(&RunJob<decltype(warm)>, &warm, warming.given, warming.tickets[warming.given])) {
        ++warming.given;
      }
    }
    edgeIds_ = reads_->EdgeIds();
    StartFirstEdges();
    loopIds_ = reads_->LoopIds();
    faceIds_ = reads_->FaceIds();
    NumberAndReserve();
  }

  /// Gives the crew the numbering of the vertices and then the read of the first batch of
  /// edges, which needs those numbers, on the thread beside the slots' warming, so that the
  /// edges pass starts without waiting for either (WriteEdges waits); else numbers the
  /// vertices here.
  void StartFirstEdges() {
    ReadCrew::Ticket ticket = 0;
    if (edgeIds_.size() >= kReadAheadFrom && crew_.Give(&ReadFirstEdges, this, 0, ticket)) {
      firstEdgesTicket_ = ticket;
      return;
    }
    own_.vertices.Assign(vertexIds_);
  }
  /// The crew's job of StartFirstEdges.
  static void ReadFirstEdges(void* context, std::size_t) {
    ContextWriter& writer = *static_cast<ContextWriter*>(context);
    try {
      writer.own_.vertices.Assign(writer.vertexIds_);
      ReadFirst(writer.edgeIds_.size(), writer.firstEdges_, [&](auto&&... a) { writer.ReadEdgeBatch(a...); });
    } catch (...) {
      writer.firstEdgesError_ = std::current_exception();
    }
  }

  /// Numbers `ids` into `numbers`: on the crew, beside the rest of the preparation, where it
  /// takes the job (WaitForNumbers waits), else here.
  struct NumberJob {
    OwnNumbers* numbers = nullptr;
    std::span<const model::EntityId> ids;
    std::exception_ptr error;
    std::optional<ReadCrew::Ticket> ticket;
  };
  void Number(NumberJob& job, OwnNumbers& numbers, std::span<const model::EntityId> ids) {
    job.numbers = &numbers;
    job.ids = ids;
    ReadCrew::Ticket ticket = 0;
    if (ids.size() >= kReadAheadFrom && crew_.Give(&RunNumberJob, &job, 0, ticket)) {
      job.ticket = ticket;
      return;
    }
    numbers.Assign(ids);
  }
  static void RunNumberJob(void* context, std::size_t) {
    NumberJob& job = *static_cast<NumberJob*>(context);
    try {
      job.numbers->Assign(job.ids);
    } catch (...) {
      job.error = std::current_exception();
    }
  }
  /// Waits for the numbering of the edges and loops; throws what it threw.
  void WaitForNumbers() {
    for (NumberJob& job : numberJobs_) {
      if (job.ticket) crew_.Wait(*std::exchange(job.ticket, std::nullopt));
    }
    for (NumberJob& job : numberJobs_) {
      if (job.error) std::rethrow_exception(std::exchange(job.error, nullptr));
    }
  }

  /// Numbers the edges and loops and makes room for the lists of records while the slots
  /// warm, before the buffer grows, since taking memory waits while the buffer's pages are
  /// being backed.
  void NumberAndReserve() {
    Number(numberJobs_[0], own_.edges, edgeIds_);
    Number(numberJobs_[1], own_.loops, loopIds_);
    records_.vertices.reserve(vertexIds_.size());
    records_.edges.reserve(edgeIds_.size());
    records_.loops.reserve(loopIds_.size());
    records_.faces.reserve(faceIds_.size());
  }

  /// Sizes the batches of `slot` for a full batch of each kind (four uses to a loop, one loop
  /// to a face), writing each entry once so that the system backs the pages now; a batch
  /// then refills them in place. Nothing where memory runs short: the reads take it then.
  void WarmSlot(std::size_t slot) noexcept {
    try {
      Edges& edges = slots_.edges[slot];
      edges.fields.resize(kBatch);
      edges.ends.resize(kBatch);
      edges.plain.resize(kBatch);
      Loops& loops = slots_.loops[slot];
      loops.read.starts.resize(kBatch + 1);
      loops.read.items.resize(4 * kBatch);
      loops.uses.resize(4 * kBatch);
      Faces& faces = slots_.faces[slot];
      faces.loops.starts.resize(kBatch + 1);
      faces.loops.items.resize(kBatch);
      faces.fields.resize(kBatch);
      faces.loopNumbers.resize(kBatch);
      faces.plain.resize(kBatch);
    } catch (const std::bad_alloc&) {
    }
  }

  /// Nothing for an empty string: the field stays absent.
  Offset<flatbuffers::String> OptionalString(const std::string& text) {
    return text.empty() ? Offset<flatbuffers::String>() : encoder_.String(text);
  }

  std::int32_t LayerOf(const model::DrawingElement& element) const {
    return IndexOf(element.Layer(), numbering_.layers);
  }

  /// Records of one batch: below the count from which the model's reads start worker threads
  /// of their own, so that each batch is read on one thread and the pass spreads its reads
  /// over the threads below instead, away from the writing thread.
  static constexpr std::size_t kBatch = 32768;
  /// Batches read ahead of the one being written, each on a thread of its own.
  static constexpr std::size_t kReadDepth = 4;
  /// A batch in each of these is read or written at any one time.
  static constexpr std::size_t kSlots = kReadDepth + 1;
  /// Passes of fewer records read their first batch themselves rather than start a thread.
  static constexpr std::size_t kReadAheadFrom = 4096;

  /// A job of the crew: the callable `context` points to, given `argument`.
  template <typename Job>
  static void RunJob(void* context, std::size_t argument) {
    (*static_cast<Job*>(context))(argument);
  }

  /// Where the read of a batch stands: being read by the crew, read, or still to be read.
  enum class ReadState { Due, Reading, Ready };

  /// Waits, when it ends, for the reads that the crew still has of one pass.
  template <std::size_t Slots>
  struct ReadsOutstanding {
    ReadCrew& crew;
    const std::array<ReadState, Slots>& states;
    const std::array<ReadCrew::Ticket, Slots>& tickets;
    const std::optional<ReadCrew::Ticket>& ahead;
    ~ReadsOutstanding() {
      for (std::size_t slot = 0; slot < Slots; ++slot) {
        if (states[slot] == ReadState::Reading) crew.Wait(tickets[slot]);
      }
      if (ahead) crew.Wait(*ahead);
    }
  };

  /// `read(begin, end, batch)`, then `write(begin, end, batch)`, over [0, count) in batches.
  /// While one batch is written, up to kReadDepth threads of the crew read the batches after
  /// it, each into a batch of its own, and from the pass's start a further one runs
  /// `ahead()`, which reads the first batch of the next pass (when `aheadCount`, that pass's
  /// records, is large enough), so that the next pass need not wait for it. The first batch
  /// is taken from `first` when the pass before read it there. `read` and `ahead` must only
  /// read the model, the id lists and numbers the writes do not use, and a batch's `read`
  /// only write that batch. The writes run in order on this thread, so the bytes do not depend
  /// on how the reads were spread; a batch that the crew did not take is read here when it is
  /// due.
  template <typename Batch, typename Read, typename Write, typename Ahead>
  void InBatches(std::size_t count, std::optional<Batch>& first, Read read, Write write, Ahead ahead,
                 std::size_t aheadCount) {
    if (count == 0) return;
    const std::size_t batchCount = (count + kBatch - 1) / kBatch;
    const auto beginOf = [](std::size_t k) { return k * kBatch; };
    const auto endOf = [&](std::size_t k) { return std::min(count, (k + 1) * kBatch); };
    // Batch k is in slot k % kSlots: read there by the crew (Reading), taken from `first`
    // (Ready), or still to be read when it is due (Due).
    std::array<Batch, kSlots>& batches = SlotsOf<Batch>();
    std::array<ReadState, kSlots> states{};
    std::array<std::exception_ptr, kSlots> errors;
    std::exception_ptr aheadError;
    std::array<ReadCrew::Ticket, kSlots> tickets{};
    std::optional<ReadCrew::Ticket> aheadTicket;
    // The crew's jobs: batch k into its slot, and the first batch of the next pass.
    auto readBatch = [&](std::size_t k) {
      const std::size_t slot = k % kSlots;
      try {
        read(beginOf(k), endOf(k), batches[slot]);
      } catch (...) {
        errors[slot] = std::current_exception();
      }
    };
    auto readAhead = [&](std::size_t) {
      try {
        ahead();
      } catch (...) {
        aheadError = std::current_exception();
      }
    };
    // After what the reads fill, so that they are waited for first, also when a write throws.
    const ReadsOutstanding<kSlots> outstanding{crew_, states, tickets, aheadTicket};

    std::size_t launched = 0;  // batches below this one are read, being read or due
    if (first) {
      batches[0] = std::move(*first);
      first.reset();
      states[0] = ReadState::Ready;
      launched = 1;
    }
    const auto launch = [&](std::size_t k) {
      const std::size_t slot = k % kSlots;
      states[slot] = ReadState::Due;
      const bool given = crew_.Give(&RunJob<decltype(readBatch)>, &readBatch, k, tickets[slot]);
      // Not given: the batch is read here when it is due.
      if (given) states[slot] = ReadState::Reading;
    };
    bool aheadStarted = false;
    for (std::size_t k = 0; k < batchCount; ++k) {
      // Reads start only where there is a later batch to overlap with.
      if (batchCount > 1) {
        for (; launched < batchCount && launched <= k + kReadDepth; ++launched) launch(launched);
      }
      if (!aheadStarted && aheadCount >= kReadAheadFrom) {
        aheadStarted = true;
        ReadCrew::Ticket ticket = 0;
        const bool given = crew_.Give(&RunJob<decltype(readAhead)>, &readAhead, 0, ticket);
        // Not given: the next pass reads its own first batch.
        if (given) aheadTicket = ticket;
      }
      const std::size_t slot = k % kSlots;
      if (k >= launched) {
        states[slot] = ReadState::Due;
        launched = k + 1;
      }
      if (states[slot] == ReadState::Reading) {
        crew_.Wait(tickets[slot]);
        states[slot] = ReadState::Ready;
        if (errors[slot]) std::rethrow_exception(std::exchange(errors[slot], nullptr));
      } else if (states[slot] == ReadState::Due) {
        read(beginOf(k), endOf(k), batches[slot]);
      }
      write(beginOf(k), endOf(k), batches[slot]);
      states[slot] = ReadState::Due;
    }
    if (aheadTicket) crew_.Wait(*std::exchange(aheadTicket, std::nullopt));
    if (aheadError) std::rethrow_exception(aheadError);
  }

  /// The batches that a pass over records of `Batch` reads into.
  template <typename Batch>
  std::array<Batch, kSlots>& SlotsOf() {
    if constexpr (std::is_same_v<Batch, Edges>) {
      return slots_.edges;
    } else if constexpr (std::is_same_v<Batch, Loops>) {
      return slots_.loops;
    } else {
      return slots_.faces;
    }
  }

  /// The first batch of a pass over `count` records, read into `first`; nothing for none.
  template <typename Batch, typename Read>
  static void ReadFirst(std::size_t count, std::optional<Batch>& first, Read read) {
    if (count == 0) return;
    Batch batch;
    read(0, std::min(count, kBatch), batch);
    first = std::move(batch);
  }

  /// The ids [begin, end) of `ids`.
  static std::span<const model::EntityId> Slice(const std::vector<model::EntityId>& ids,
                                                std::size_t begin, std::size_t end) {
    return std::span<const model::EntityId>(ids).subspan(begin, end - begin);
  }

  using Positions = std::vector<cgmath::Point3<double>>;
  /// Edges as read, with the numbers of their ends (kMissing for a vertex of another context).
  struct Edges {
    std::vector<model::EdgeFields> fields;
    std::vector<std::array<std::uint32_t, 2>> ends;
    /// Each edge in short, for the writes of plain edges.
    std::vector<PlainEdge> plain;
  };
  /// Loops as read, with their uses as written: edge numbers (kMissing for an edge of another
  /// context) and directions.
  struct Loops {
    model::ConcatenatedLists<model::EdgeUseFields> read;
    std::vector<format::EdgeUse> uses;
  };
  struct Faces {
    model::ConcatenatedLists<model::EntityId> loops;
    std::vector<model::FaceFields> fields;
    /// The numbers of the loops, in the places of `loops.items` (OwnNumbers::kMissing for a
    /// loop of another context), and whether each face is plain: hidden or not, nothing else
    /// beside its loops.
    std::vector<std::uint32_t> loopNumbers;
    std::vector<std::uint8_t> plain;
  };

  // The reads of one batch of each kind: the records of the ids [begin, end) of its list,
  // for edges and loops with the numbers they name, looked up on the reading thread with a
  // cursor of its own. The writes do not use the vertices' numbers while edges are read, nor
  // the edges' while loops are.
  void ReadEdgeBatch(std::size_t begin, std::size_t end, Edges& edges) {
    edges.fields.resize(end - begin);
    reads_->ReadEdges(Slice(edgeIds_, begin, end), edges.fields);
    edges.ends.resize(edges.fields.size());
    OwnNumbers::Cursor cursor;
    edges.plain.resize(edges.fields.size());
    for (std::size_t i = 0; i < edges.fields.size(); ++i) {
      const model::EdgeFields& edge = edges.fields[i];
      edges.ends[i] = {own_.vertices.NumberOf(edge.start, cursor), own_.vertices.NumberOf(edge.end, cursor)};
      const bool other = edge.has_material || edge.has_layer || edge.has_plugin_data;
      edges.plain[i] = {edges.ends[i][0], edges.ends[i][1],
                        static_cast<std::uint8_t>((edge.soft ? PlainEdge::kSoft : 0) |
                                                  (edge.smooth ? PlainEdge::kSmooth : 0) |
                                                  (edge.hidden ? PlainEdge::kHidden : 0) |
                                                  (edge.has_curve ? PlainEdge::kCurve : 0) |
                                                  (other ? PlainEdge::kOther : 0))};
    }
  }
  void ReadLoopBatch(std::size_t begin, std::size_t end, Loops& loops) {
    reads_->ReadLoopUses(Slice(loopIds_, begin, end), loops.read);
    loops.uses.clear();
    loops.uses.reserve(loops.read.items.size());
    OwnNumbers::Cursor cursor;
    for (const model::EdgeUseFields& use : loops.read.items) {
      loops.uses.emplace_back(own_.edges.NumberOf(use.edge, cursor), use.reversed);
    }
  }
  void ReadFaceBatch(std::size_t begin, std::size_t end, Faces& faces) {
    const std::span<const model::EntityId> ids = Slice(faceIds_, begin, end);
    reads_->ReadFaceLoops(ids, faces.loops);
    faces.fields.resize(ids.size());
    reads_->ReadFaces(ids, faces.fields);
    faces.loopNumbers.resize(faces.loops.items.size());
    OwnNumbers::Cursor cursor;
    for (std::size_t k = 0; k < faces.loops.items.size(); ++k) {
      faces.loopNumbers[k] = own_.loops.NumberOf(faces.loops.items[k], cursor);
    }
    faces.plain.resize(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const model::FaceFields& face = faces.fields[i];
      const bool other = face.has_material || face.has_layer || face.has_texture_placement || face.has_plugin_data;
      faces.plain[i] = other ? kOtherFace : face.hidden ? kHiddenFace : kPlainFace;
    }
  }

  /// What Faces::plain says of a face.
  static constexpr std::uint8_t kPlainFace = 0;
  static constexpr std::uint8_t kHiddenFace = 1;
  static constexpr std::uint8_t kOtherFace = 2;

  /// Reads the vertices' positions into the vertex list, which the buffer takes only in
  /// Finish: for a large context on a thread of its own while the edges, loops and faces are
  /// written (FinishVertices waits for it), else here.
  void StartVertices() {
    if (vertexIds_.size() >= kReadAheadFrom) {
      try {
        vertexReader_ = std::jthread([this] {
          try {
            ReadVertices();
          } catch (...) {
            vertexError_ = std::current_exception();
          }
        });
        return;
      } catch (const std::system_error&) {
        // No second thread: the positions are read here.
      }
    }
    ReadVertices();
  }

  /// The positions in batches, so that little besides the list itself is held at once.
  void ReadVertices() {
    Positions positions;
    for (std::size_t begin = 0; begin < vertexIds_.size(); begin += kBatch) {
      const std::size_t end = std::min(vertexIds_.size(), begin + kBatch);
      positions.resize(end - begin);
      reads_->ReadVertexPositions(Slice(vertexIds_, begin, end), positions);
      for (const cgmath::Point3<double>& position : positions) records_.vertices.push_back(Vec3Of(position));
    }
  }

  /// Waits for the positions StartVertices set reading; throws what their read threw.
  void FinishVertices() {
    vertexReader_ = std::jthread();
    if (vertexError_) std::rethrow_exception(std::exchange(vertexError_, nullptr));
  }

  void WriteEdges() {
    if (firstEdgesTicket_) crew_.Wait(*std::exchange(firstEdgesTicket_, std::nullopt));
    WaitForNumbers();
    if (firstEdgesError_) std::rethrow_exception(std::exchange(firstEdgesError_, nullptr));
    const auto read = [&](auto&&... a) { ReadEdgeBatch(a...); };
    const auto ahead = [&] { ReadFirst(loopIds_.size(), firstLoops_, [&](auto&&... a) { ReadLoopBatch(a...); }); };
    InBatches<Edges>(edgeIds_.size(), firstEdges_, read, [&](std::size_t begin, std::size_t end, const Edges& edges) {
      for (std::size_t i = begin; i < end;) {
        i = WritePlainEdges(i, end, begin, edges);
        if (i < end) {
          WriteEdge(i, edges.fields[i - begin], edges.ends[i - begin]);
          ++i;
        }
      }
    }, ahead, loopIds_.size());
  }

  /// The values of edge `edge`'s table, its plugin data `data`; throws as the writer's
  /// lookups do for an end or a material of another context.
  TableWriter<8>::Values EdgeValues(const model::EdgeFields& edge, const std::array<std::uint32_t, 2>& ends,
                                    flatbuffers::uoffset_t data) const {
    const std::uint32_t start = OwnNumbers::Required(ends[0]);
    const std::uint32_t finish = OwnNumbers::Required(ends[1]);
    const std::int32_t material = IndexOf(edge.has_material, edge.material, numbering_.materials);
    const std::int32_t layer = IndexOf(edge.has_layer, edge.layer, numbering_.layers);
    return {start, finish, Bits(material), edge.soft, edge.smooth, edge.hidden, data, Bits(layer)};
  }

  /// Edge `i` through the table writer, its plugin data first.
  void WriteEdge(std::size_t i, const model::EdgeFields& edge, const std::array<std::uint32_t, 2>& ends) {
    if (edge.has_curve) curveEdges_.push_back(i);
    encoder_.Reserve(0);
    const PluginDataOffset data =
        edge.has_plugin_data ? WritePluginData(encoder_, model::Edge(context_.State(), edgeIds_[i]).AllPluginData())
                             : PluginDataOffset();
    const TableWriter<8>::Values values = EdgeValues(edge, ends, data.o);
    records_.edges.emplace_back(encoder_.tables.edges.Write(builder_, values, [&] {
      return format::CreateEdge(builder_, values[0], values[1], static_cast<std::int32_t>(values[2]), edge.soft,
                                edge.smooth, edge.hidden, data, static_cast<std::int32_t>(values[7]))
          .o;
    }));
  }

  /// Writes the tables of the edges from `i` on, up to `end` (the batch `edges` starts at
  /// `begin`), while each is plain (no material, layer or plugin data) and has a shape the
  /// table writer has learned: straight into room made once, byte for byte as the table
  /// writer would one by one. The first edge not written.
  std::size_t WritePlainEdges(std::size_t i, std::size_t end, std::size_t begin, const Edges& edges) {
    const TableWriter<8>& tables = encoder_.tables.edges;
    const flatbuffers::uoffset_t first = builder_.GetSize();
    encoder_.Room(kMaxPlainEdgeBytes * (end - i));
    // The room lies below the buffer's front: tables go there downward, and the builder
    // takes them as its own once the run ends.
    std::uint8_t* const front = builder_.GetCurrentBufferPointer();
    flatbuffers::uoffset_t size = first;
    for (; i < end; ++i) {
      const PlainEdge& edge = edges.plain[i - begin];
      if ((edge.flags & PlainEdge::kOther) != 0) break;
      encoder_.ReserveAt(size, 0);
      const std::uint32_t start = OwnNumbers::Required(edge.start);
      const std::uint32_t finish = OwnNumbers::Required(edge.end);
      // The fields a plain edge sets (ContextTables' order): its ends where they are not the
      // first vertex, and its flags, which are the same in every table of one shape.
      const unsigned mask = (start != 0 ? 1u : 0u) | (finish != 0 ? 2u : 0u) | (edge.flags & kPlainEdgeFlags) << 3;
      const std::int32_t shape = tables.LearnedMask(mask, size);
      if (shape < 0) break;
      const std::uint16_t bytes = tables.SizeOf(shape);
      if (bytes > kMaxPlainEdgeBytes) break;
      if ((edge.flags & PlainEdge::kCurve) != 0) curveEdges_.push_back(i);
      size += bytes;
      tables.PutLeading<2>(front - (size - first), size, shape, {start, finish});
      records_.edges.emplace_back(size);
    }
    if (size != first) builder_.Space(size - first);
    return i;
  }

  /// The flags of PlainEdge in the order of the edge table's soft, smooth and hidden fields.
  static constexpr std::uint8_t kPlainEdgeFlags = PlainEdge::kSoft | PlainEdge::kSmooth | PlainEdge::kHidden;
  static_assert(PlainEdge::kSoft == 1 && PlainEdge::kSmooth == 2 && PlainEdge::kHidden == 4);

  /// The most bytes a plain edge's table takes: its vtable offset, two numbers, three flags
  /// and padding.
  static constexpr std::size_t kMaxPlainEdgeBytes = 32;

  /// One record per curve, at the place of its first edge in the edge list; the curve's
  /// edges in its own order, which the arc checks rely on.
  void WriteCurves() {
    std::set<model::EntityId> written;
    std::vector<std::uint32_t> numbers;
    for (const std::size_t i : curveEdges_) {
      const std::optional<model::Curve> curve = model::Edge(context_.State(), edgeIds_[i]).Curve();
      if (!curve || !written.insert(curve->Id()).second) continue;
      numbers.clear();
      for (const model::Edge& member : curve->Edges()) numbers.push_back(own_.edges.At(member.Id()));
      const auto edgeList = encoder_.Vector(std::span<const std::uint32_t>(numbers));
      if (curve->Kind() != model::EntityKind::ArcCurve) {
        records_.curves.push_back(format::CreateCurve(builder_, edgeList));
        continue;
      }
      const model::ArcCurve arc(curve->State(), curve->Id());
      const format::Vec3 center = Vec3Of(arc.Center());
      const format::Vec3 normal = Vec3Of(arc.Normal());
      const format::Vec3 xAxis = Vec3Of(arc.XAxis());
      records_.curves.push_back(format::CreateCurve(builder_, edgeList, true, &center,
                                                    arc.Radius(), &normal, &xAxis,
                                                    arc.StartAngle(), arc.EndAngle(),
                                                    arc.IsCircle()));
    }
  }

  void WriteLoops() {
    const auto read = [&](auto&&... a) { ReadLoopBatch(a...); };
    const auto ahead = [&] { ReadFirst(faceIds_.size(), firstFaces_, [&](auto&&... a) { ReadFaceBatch(a...); }); };
    InBatches<Loops>(loopIds_.size(), firstLoops_, read, [&](std::size_t, std::size_t, const Loops& loops) {
      const std::span<const format::EdgeUse> all(loops.uses);
      for (std::size_t i = 0; i < loops.read.Count(); ++i) {
        i = WriteLoopRun(i, loops);
        if (i == loops.read.Count()) break;
        const std::span<const format::EdgeUse> uses =
            all.subspan(loops.read.starts[i], loops.read.starts[i + 1] - loops.read.starts[i]);
        for (const format::EdgeUse& use : uses) OwnNumbers::Required(use.edge());
        const auto list = encoder_.Structs(uses);
        records_.loops.emplace_back(encoder_.tables.loops.Write(
            builder_, TableWriter<1>::Values{list.o}, [&] { return format::CreateLoop(builder_, list).o; }));
      }
    }, ahead, faceIds_.size());
  }

  /// Writes the use lists and tables of the loops of the batch `loops` from `i` on, while
  /// each table has a shape the table writer has learned: straight into room made once, byte
  /// for byte as the encoder's list of structs and the table writer would one by one. The
  /// first loop not written.
  std::size_t WriteLoopRun(std::size_t i, const Loops& loops) {
    const TableWriter<1>& tables = encoder_.tables.loops;
    const std::size_t count = loops.read.Count();
    if (i >= count) return i;
    const flatbuffers::uoffset_t first = builder_.GetSize();
    const std::size_t items = loops.uses.size() - loops.read.starts[i];
    encoder_.Room((kMaxLoopTableBytes + 8) * (count - i) + sizeof(format::EdgeUse) * items);
    std::uint8_t* const front = builder_.GetCurrentBufferPointer();
    flatbuffers::uoffset_t size = first;
    for (; i < count; ++i) {
      const std::span<const format::EdgeUse> uses = std::span<const format::EdgeUse>(loops.uses).subspan(
          loops.read.starts[i], loops.read.starts[i + 1] - loops.read.starts[i]);
      for (const format::EdgeUse& use : uses) OwnNumbers::Required(use.edge());
      const std::size_t bytes = uses.size_bytes();
      encoder_.ReserveAt(size, bytes + 8);
      // The list as ProjectBufferBuilder::PutVector4 writes it: its count, the uses, padding.
      const std::size_t padding = flatbuffers::PaddingBytes(size + bytes, 4);
      const auto list = static_cast<flatbuffers::uoffset_t>(size + 4 + bytes + padding);
      // A loop's one field, its list, is always set.
      const std::int32_t shape = tables.LearnedMask(1u, list);
      if (shape < 0 || tables.SizeOf(shape) > kMaxLoopTableBytes) break;
      std::uint8_t* at = front - (list - first);
      flatbuffers::WriteScalar<flatbuffers::uoffset_t>(at, static_cast<flatbuffers::uoffset_t>(uses.size()));
      CopyFew(at + 4, reinterpret_cast<const std::uint8_t*>(uses.data()), bytes);
      ClearPadding(at + 4 + bytes, padding);
      size = list + tables.SizeOf(shape);
      tables.PutLeading<1>(front - (size - first), size, shape, {list});
      records_.loops.emplace_back(size);
    }
    if (size != first) {
      builder_.TrackAlign4();
      builder_.Space(size - first);
    }
    return i;
  }

  /// The most bytes a loop's table takes: its vtable offset, its list and padding.
  static constexpr std::size_t kMaxLoopTableBytes = 16;

  void WriteFaces() {
    std::vector<std::uint32_t> loops;
    const auto read = [&](auto&&... a) { ReadFaceBatch(a...); };
    InBatches<Faces>(faceIds_.size(), firstFaces_, read, [&](std::size_t begin, std::size_t end, const Faces& faces) {
      const std::span<const model::EntityId> ids = Slice(faceIds_, begin, end);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        i = WritePlainFaces(i, faces);
        if (i == ids.size()) break;
        const model::FaceFields& face = faces.fields[i];
        loops.clear();
        for (const model::EntityId loop : faces.loops.List(i)) loops.push_back(own_.loops.At(loop));
        const auto loopList = encoder_.Vector(std::span<const std::uint32_t>(loops));
        flatbuffers::Offset<flatbuffers::Vector<double>> placement;
        if (face.has_texture_placement) {
          if (const std::optional<model::UvTransform> uv = model::Face(context_.State(), ids[i]).TexturePlacement()) {
            placement = encoder_.Vector(std::span<const double>(uv->m));
          }
        }
        const PluginDataOffset data =
            face.has_plugin_data
                ? WritePluginData(encoder_, model::Face(context_.State(), ids[i]).AllPluginData())
                : PluginDataOffset();
        const std::int32_t material = IndexOf(face.has_material, face.material, numbering_.materials);
        const std::int32_t layer = IndexOf(face.has_layer, face.layer, numbering_.layers);
        const TableWriter<8>::Values values = {loopList.o, Bits(material), Bits(-1), face.hidden, placement.o, 0,
                                               data.o, Bits(layer)};
        records_.faces.emplace_back(encoder_.tables.faces.Write(builder_, values, [&] {
          return format::CreateFace(builder_, loopList, material, -1, face.hidden, placement, 0, data, layer).o;
        }));
      }
    }, [] {}, 0);
  }

  /// Writes the loop lists and tables of the faces of the batch `faces` from `i` on, while
  /// each is plain and its table has a shape the table writer has learned: straight into room
  /// made once, byte for byte as the encoder's vector and the table writer would one by one.
  /// The first face not written.
  std::size_t WritePlainFaces(std::size_t i, const Faces& faces) {
    const TableWriter<8>& tables = encoder_.tables.faces;
    const std::size_t count = faces.plain.size();
    if (i >= count || faces.plain[i] == kOtherFace) return i;
    const flatbuffers::uoffset_t first = builder_.GetSize();
    const std::size_t items = faces.loops.items.size() - faces.loops.starts[i];
    encoder_.Room((kMaxPlainFaceBytes + 8) * (count - i) + 4 * items);
    std::uint8_t* const front = builder_.GetCurrentBufferPointer();
    flatbuffers::uoffset_t size = first;
    for (; i < count && faces.plain[i] != kOtherFace; ++i) {
      const std::span<const std::uint32_t> numbers =
          std::span<const std::uint32_t>(faces.loopNumbers)
              .subspan(faces.loops.starts[i], faces.loops.starts[i + 1] - faces.loops.starts[i]);
      for (const std::uint32_t number : numbers) OwnNumbers::Required(number);
      const std::size_t bytes = 4 * numbers.size();
      encoder_.ReserveAt(size, bytes + 8);
      // The list as ProjectBufferBuilder::PutVector4 writes it: its count, the numbers, padding.
      const std::size_t padding = flatbuffers::PaddingBytes(size + bytes, 4);
      const auto list = static_cast<flatbuffers::uoffset_t>(size + 4 + bytes + padding);
      // The fields a plain face sets (ContextTables' order): its list, always, and whether it
      // is hidden, which is the same in every table of one shape.
      const unsigned mask = 1u | (faces.plain[i] == kHiddenFace ? 8u : 0u);
      const std::int32_t shape = tables.LearnedMask(mask, list);
      if (shape < 0 || tables.SizeOf(shape) > kMaxPlainFaceBytes) break;
      std::uint8_t* at = front - (list - first);
      flatbuffers::WriteScalar<flatbuffers::uoffset_t>(at, static_cast<flatbuffers::uoffset_t>(numbers.size()));
      CopyFew(at + 4, reinterpret_cast<const std::uint8_t*>(numbers.data()), bytes);
      ClearPadding(at + 4 + bytes, padding);
      size = list + tables.SizeOf(shape);
      tables.PutLeading<1>(front - (size - first), size, shape, {list});
      records_.faces.emplace_back(size);
    }
    if (size != first) {
      builder_.TrackAlign4();
      builder_.Space(size - first);
    }
    return i;
  }

  /// The most bytes a plain face's table takes: its vtable offset, its list, a flag and
  /// padding.
  static constexpr std::size_t kMaxPlainFaceBytes = 32;

  void WriteGuides(const model::Entities& context) {
    for (const model::Guide& guide : context.Guides()) {
      encoder_.Reserve(0);
      const format::Vec3 position = Vec3Of(guide.Position());
      const format::Vec3 direction = Vec3Of(guide.Direction());
      records_.guides.push_back(format::CreateGuide(builder_, &position, &direction,
                                                    guide.IsHidden(), LayerOf(guide)));
    }
  }

  std::expected<void, std::string> WriteTexts(const model::Entities& context) {
    for (const model::Text& text : context.Texts()) {
      const std::string content = text.Content();
      const model::TextStyle style = text.Style();
      if (!IsUtf8(content)) return std::unexpected(std::string("Cannot save text with invalid UTF-8"));
      if (!IsUtf8(style.font)) {
        return std::unexpected(std::string("Cannot save a text font with invalid UTF-8"));
      }
      const auto contentString = encoder_.String(content);
      const auto fontString = OptionalString(style.font);
      const format::Vec3 point = Vec3Of(text.Point());
      const format::Vec3 leader = Vec3Of(text.Leader());
      std::optional<format::Vec2> screen;
      if (const auto position = text.ScreenPosition()) screen.emplace(position->x, position->y);
      const format::Color color(style.color.r, style.color.g, style.color.b, style.color.a);
      records_.texts.push_back(format::CreateText(
          builder_, contentString, &point, &leader, screen ? &*screen : nullptr, text.IsHidden(),
          LayerOf(text), fontString, style.size, &color));
    }
    return {};
  }

  std::expected<void, std::string> WriteDimensions(const model::Entities& context) {
    for (const model::LinearDimension& dimension : context.Dimensions()) {
      const std::string label = dimension.Text();
      if (!IsUtf8(label)) {
        return std::unexpected(std::string("Cannot save dimension text with invalid UTF-8"));
      }
      const auto labelString = encoder_.String(label);
      const format::Vec3 start = Vec3Of(dimension.Start());
      const format::Vec3 end = Vec3Of(dimension.End());
      const format::Vec3 offset = Vec3Of(dimension.Offset());
      records_.dimensions.push_back(format::CreateLinearDimension(
          builder_, &start, &end, &offset, labelString, dimension.IsHidden(), LayerOf(dimension)));
    }
    return {};
  }

  std::expected<void, std::string> WriteSectionPlanes(const model::Entities& context) {
    for (const model::SectionPlane& plane : context.SectionPlanes()) {
      const std::string name = plane.Name();
      const std::string symbol = plane.Symbol();
      if (!IsUtf8(name) || !IsUtf8(symbol)) {
        return std::unexpected(std::string("Cannot save a section plane name with invalid UTF-8"));
      }
      encoder_.Reserve(0);
      const auto nameString = OptionalString(name);
      const auto symbolString = OptionalString(symbol);
      const cgmath::Plane3<double> geometry = plane.Plane();
      const format::Vec3 point = Vec3Of(geometry.origin);
      const format::Vec3 normal = Vec3Of(geometry.normal);
      records_.sectionPlanes.push_back(format::CreateSectionPlane(
          builder_, &point, &normal, nameString, symbolString, plane.IsActive(), plane.IsHidden(),
          LayerOf(plane)));
    }
    return {};
  }

  /// Groups and component instances together, ascending by id.
  void WriteContainers(const model::Entities& context) {
    for (model::ElementIterator it = context.Containers(); !it.AtEnd(); ++it) {
      const model::DrawingElement element = it.Current();
      const model::Container container(element.State(), element.Id(), element.Kind());
      const auto name = encoder_.String(container.Name());
      const std::array<double, 12> rows = RowsOf(container.Transformation());
      const auto transformation = encoder_.Vector(std::span<const double>(rows));
      const PluginDataOffset data = WritePluginData(encoder_, container.AllPluginData());
      records_.containers.push_back(format::CreateContainer(
          builder_, name, numbering_.definitions.at(container.Definition().Id()), transformation,
          IndexOf(container.Material(), numbering_.materials), container.IsHidden(),
          element.Kind() == model::EntityKind::Group, data, LayerOf(container)));
    }
  }

  /// Nothing for an empty list: the field stays absent.
  template <typename T>
  Offset<flatbuffers::Vector<Offset<T>>> OptionalTables(const std::vector<Offset<T>>& offsets) {
    return offsets.empty() ? Offset<flatbuffers::Vector<Offset<T>>>() : Tables(encoder_, offsets);
  }

  Offset<format::DrawingContext> Finish() {
    const auto vertices = encoder_.Structs(std::span<const format::Vec3>(records_.vertices));
    const auto edges = Tables(encoder_, records_.edges);
    const auto curves = Tables(encoder_, records_.curves);
    const auto loops = Tables(encoder_, records_.loops);
    const auto faces = Tables(encoder_, records_.faces);
    const auto containers = Tables(encoder_, records_.containers);
    const auto guides = Tables(encoder_, records_.guides);
    const auto texts = OptionalTables(records_.texts);
    const auto dimensions = OptionalTables(records_.dimensions);
    const auto planes = OptionalTables(records_.sectionPlanes);
    encoder_.Reserve(0);
    return format::CreateDrawingContext(builder_, vertices, edges, curves, loops, faces,
                                        containers, guides, texts, dimensions, planes);
  }

  ProjectEncoder& encoder_;
  ProjectBufferBuilder& builder_;
  const ProjectNumbering& numbering_;
  model::Entities context_;
  std::optional<model::ContextReads> reads_;
  /// Positions in the edge list of the edges that name a curve.
  std::vector<std::size_t> curveEdges_;
  std::vector<model::EntityId> vertexIds_;
  std::vector<model::EntityId> edgeIds_;
  std::vector<model::EntityId> loopIds_;
  std::vector<model::EntityId> faceIds_;
  ContextNumbering own_;
  ContextRecords records_;
  /// The first batches of the passes: the edges' read while the loop and face ids are, each
  /// later one while the pass before it is written.
  std::optional<Edges> firstEdges_;
  /// The crew's read of `firstEdges_` while it runs, and what it threw; the crew runs every
  /// job given before it ends.
  std::optional<ReadCrew::Ticket> firstEdgesTicket_;
  /// The numbering of the edges and of the loops, while the crew has it.
  std::array<NumberJob, 2> numberJobs_;
  std::exception_ptr firstEdgesError_;
  std::optional<Loops> firstLoops_;
  std::optional<Faces> firstFaces_;
  /// The batches each pass reads into, slot by slot.
  struct Slots {
    std::array<Edges, kSlots> edges;
    std::array<Loops, kSlots> loops;
    std::array<Faces, kSlots> faces;
  } slots_;
  /// The lists and batches of a large context, done with once it is written.
  struct Leftovers {
    std::vector<model::EntityId> vertexIds;
    std::vector<model::EntityId> edgeIds;
    std::vector<model::EntityId> loopIds;
    std::vector<model::EntityId> faceIds;
    std::vector<std::size_t> curveEdges;
    ContextNumbering own;
    ContextRecords records;
    Slots slots;
  };
  /// What the vertex thread threw; read only after it was joined.
  std::exception_ptr vertexError_;
  /// Reads the vertex positions (StartVertices); near the end, so that it is joined before
  /// the lists it fills and the reads it uses are gone.
  std::jthread vertexReader_;
  /// Reads the batches of the passes; last, so that its threads end before what they read.
  ReadCrew crew_;
};

}  // namespace

std::expected<Offset<format::DrawingContext>, std::string> WriteContext(
    ProjectEncoder& encoder, const model::Entities& context, const ProjectNumbering& numbering) {
  return ContextWriter(encoder, numbering).Write(context);
}

}  // namespace document
