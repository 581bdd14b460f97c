// The project buffer's structural verification: the generated verifier's walk, with the root
// context's lists of tables split into ranges that verify at once.
#include "document/src/project/ProjectVerification.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "model/ParallelRanges.h"

namespace document::format {

namespace {

using flatbuffers::soffset_t;
using flatbuffers::uoffset_t;
using flatbuffers::Verifier;

/// The runtime's least buffer, and the bytes up to the end of the identifier.
constexpr std::size_t kMinRootBytes = std::max<std::size_t>(FLATBUFFERS_MIN_BUFFER_SIZE, 3 * sizeof(uoffset_t));

// The last field each hand-made walk checks is the last the generated tables know of.
static_assert(Project::VT_SCENE_TRANSITION == 4 + 2 * (kRootFieldsWalked - 1));
static_assert(DrawingContext::VT_SECTION_PLANES == 4 + 2 * (kContextFieldsWalked - 1));

/// The runtime's verifier checks only a vector's length word for alignment; vectors of
/// 8-byte elements must also start their elements on 8 bytes, or reading them is undefined.
/// An empty vector has nothing to read (and the builder does not pad it).
template <typename T>
bool ElementsAligned(const std::uint8_t* base, const flatbuffers::Vector<T>* vector) {
  return vector == nullptr || vector->size() == 0 ||
         (reinterpret_cast<const std::uint8_t*>(vector->Data()) - base) % 8 == 0;
}

bool RecordAligned(const std::uint8_t* base, const Face& face) {
  return ElementsAligned(base, face.texture_placement()) && ElementsAligned(base, face.back_texture_placement());
}
bool RecordAligned(const std::uint8_t* base, const Container& container) {
  return ElementsAligned(base, container.transformation());
}
template <typename T>
bool RecordAligned(const std::uint8_t*, const T&) {
  return true;
}

/// The tables a verified record's Verify walked: itself and its plugin data entries.
template <typename T>
std::uint64_t TablesOf(const T& record) {
  if constexpr (requires { record.plugin_data(); }) {
    return 1 + (record.plugin_data() == nullptr ? 0 : record.plugin_data()->size());
  } else {
    return 1;
  }
}

Verifier::Options OptionsFor(std::uint32_t depthAbove, std::uint64_t maxTables) {
  Verifier::Options options;
  options.max_depth = kMaxVerifiedDepth - depthAbove;
  options.max_tables = static_cast<uoffset_t>(maxTables);
  options.check_alignment = true;
  options.check_nested_flatbuffers = true;
  return options;
}

const flatbuffers::Table& AsTable(const auto& table) { return *reinterpret_cast<const flatbuffers::Table*>(&table); }

/// One list of tables of the root context, verified range by range.
struct TableList {
  std::uint64_t count = 0;
  const void* records = nullptr;
  /// Verifies records [begin, end) with `verifier`, adding the tables walked to `tables`.
  bool (*verify)(const void* records, const std::uint8_t* base, Verifier& verifier, std::uint64_t begin,
                 std::uint64_t end, std::uint64_t& tables) = nullptr;
};

template <typename T>
bool VerifyRecords(const void* records, const std::uint8_t* base, Verifier& verifier, std::uint64_t begin,
                   std::uint64_t end, std::uint64_t& tables) {
  const auto& list = *static_cast<const flatbuffers::Vector<flatbuffers::Offset<T>>*>(records);
  for (std::uint64_t i = begin; i < end; ++i) {
    const T* record = list.Get(static_cast<uoffset_t>(i));
    if (!record->Verify(verifier) || !RecordAligned(base, *record)) return false;
    tables += TablesOf(*record);
  }
  return true;
}

template <typename T>
TableList ListOf(const flatbuffers::Vector<flatbuffers::Offset<T>>* records) {
  if (records == nullptr) return {};
  return {records->size(), records, &VerifyRecords<T>};
}

/// The root context's lists of tables, in field order.
using ContextLists = std::array<TableList, 9>;

ContextLists ListsOf(const DrawingContext& context) {
  return {ListOf(context.edges()), ListOf(context.curves()),     ListOf(context.loops()),
          ListOf(context.faces()), ListOf(context.containers()), ListOf(context.guides()),
          ListOf(context.texts()), ListOf(context.dimensions()), ListOf(context.section_planes())};
}

/// The context table and each field's offset and vector length, as its generated Verify
/// checks them, without the vectors' tables; the vertices' elements on 8 bytes.
bool VerifyContextFields(Verifier& verifier, const std::uint8_t* base, const DrawingContext& context) {
  const flatbuffers::Table& table = AsTable(context);
  return table.VerifyTableStart(verifier) && table.VerifyOffsetRequired(verifier, DrawingContext::VT_VERTICES) &&
         verifier.VerifyVector(context.vertices()) && table.VerifyOffsetRequired(verifier, DrawingContext::VT_EDGES) &&
         verifier.VerifyVector(context.edges()) && table.VerifyOffsetRequired(verifier, DrawingContext::VT_CURVES) &&
         verifier.VerifyVector(context.curves()) && table.VerifyOffsetRequired(verifier, DrawingContext::VT_LOOPS) &&
         verifier.VerifyVector(context.loops()) && table.VerifyOffsetRequired(verifier, DrawingContext::VT_FACES) &&
         verifier.VerifyVector(context.faces()) &&
         table.VerifyOffsetRequired(verifier, DrawingContext::VT_CONTAINERS) &&
         verifier.VerifyVector(context.containers()) && table.VerifyOffset(verifier, DrawingContext::VT_GUIDES) &&
         verifier.VerifyVector(context.guides()) && table.VerifyOffset(verifier, DrawingContext::VT_TEXTS) &&
         verifier.VerifyVector(context.texts()) && table.VerifyOffset(verifier, DrawingContext::VT_DIMENSIONS) &&
         verifier.VerifyVector(context.dimensions()) &&
         table.VerifyOffset(verifier, DrawingContext::VT_SECTION_PLANES) &&
         verifier.VerifyVector(context.section_planes()) && verifier.EndTable() &&
         ElementsAligned(base, context.vertices());
}

/// The size prefix, identifier and root offset as the runtime checks them (the identifier
/// only where its four bytes lie inside), then the root
/// table and each of its fields' offsets and vector lengths; the root context's own fields.
/// Null when any of them fails.
const Project* VerifyRootFields(Verifier& verifier, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* base = bytes.data();
  if (!verifier.Verify<uoffset_t>(0) || flatbuffers::ReadScalar<uoffset_t>(base) != bytes.size() - sizeof(uoffset_t) ||
      bytes.size() < kMinRootBytes ||
      !flatbuffers::BufferHasIdentifier(base + sizeof(uoffset_t), ProjectIdentifier())) {
    return nullptr;
  }
  const uoffset_t rootOffset = verifier.VerifyOffset(sizeof(uoffset_t));
  if (rootOffset == 0) return nullptr;
  const auto* project = reinterpret_cast<const Project*>(base + sizeof(uoffset_t) + rootOffset);
  const flatbuffers::Table& table = AsTable(*project);
  const bool verified =
      table.VerifyTableStart(verifier) && table.VerifyField<std::uint32_t>(verifier, Project::VT_VERSION, 4) &&
      table.VerifyField<std::uint32_t>(verifier, Project::VT_LENGTH_UNIT, 4) &&
      table.VerifyField<std::uint32_t>(verifier, Project::VT_DECIMALS, 4) &&
      table.VerifyField<std::uint8_t>(verifier, Project::VT_UNIT_SUFFIX, 1) &&
      table.VerifyOffsetRequired(verifier, Project::VT_MATERIALS) && verifier.VerifyVector(project->materials()) &&
      table.VerifyOffsetRequired(verifier, Project::VT_DEFINITIONS) && verifier.VerifyVector(project->definitions()) &&
      table.VerifyOffsetRequired(verifier, Project::VT_ROOT_CONTEXT) &&
      VerifyContextFields(verifier, base, *project->root_context()) &&
      table.VerifyOffset(verifier, Project::VT_CAMERA) && table.VerifyOffset(verifier, Project::VT_PLUGIN_DATA) &&
      verifier.VerifyVector(project->plugin_data()) && table.VerifyOffset(verifier, Project::VT_SCENES) &&
      verifier.VerifyVector(project->scenes()) && table.VerifyOffset(verifier, Project::VT_LAYERS) &&
      verifier.VerifyVector(project->layers()) && table.VerifyOffset(verifier, Project::VT_SCENE_TRANSITION) &&
      verifier.EndTable();
  return verified ? project : nullptr;
}

/// What both walks check beyond the runtime's verifier: the elements of every vector of
/// 8-byte values start on 8 bytes. Takes a verified context.
bool ContextAligned(const std::uint8_t* base, const DrawingContext& context);

/// The tables of the root table's fields other than the root context, with `verifier` at
/// the depth below the root table; the definitions' contexts aligned.
bool VerifyRootTables(Verifier& verifier, const std::uint8_t* base, const Project& project) {
  if (!(verifier.VerifyVectorOfTables(project.materials()) && verifier.VerifyVectorOfTables(project.definitions()) &&
        verifier.VerifyTable(project.camera()) && verifier.VerifyVectorOfTables(project.plugin_data()) &&
        verifier.VerifyVectorOfTables(project.scenes()) && verifier.VerifyVectorOfTables(project.layers()) &&
        verifier.VerifyTable(project.scene_transition()))) {
    return false;
  }
  for (const ComponentDefinition* definition : *project.definitions()) {
    if (!ContextAligned(base, *definition->context())) return false;
  }
  return true;
}

/// The root context's lists of tables verified in ranges over all of them; the tables the
/// ranges walked, or none when a range refuses.
std::optional<std::uint64_t> VerifyContextTables(std::span<const std::uint8_t> bytes, const ContextLists& lists,
                                                 std::uint64_t maxTables) {
  std::uint64_t total = 0;
  for (const TableList& list : lists) total += list.count;
  std::atomic<bool> refused{false};
  std::atomic<std::uint64_t> tables{0};
  model::ParallelRanges(total, [&](std::uint64_t begin, std::uint64_t end) {
    // Below the root table and the root context.
    Verifier verifier(bytes.data(), bytes.size(), OptionsFor(2, maxTables));
    std::uint64_t walked = 0;
    std::uint64_t start = 0;
    for (const TableList& list : lists) {
      const std::uint64_t from = std::max(begin, start);
      const std::uint64_t to = std::min(end, start + list.count);
      if (from < to && (refused.load(std::memory_order_relaxed) ||
                        !list.verify(list.records, bytes.data(), verifier, from - start, to - start, walked))) {
        refused.store(true, std::memory_order_relaxed);
        return;
      }
      start += list.count;
    }
    tables.fetch_add(walked, std::memory_order_relaxed);
  });
  if (refused.load()) return std::nullopt;
  return tables.load();
}

bool ContextAligned(const std::uint8_t* base, const DrawingContext& context) {
  if (!ElementsAligned(base, context.vertices())) return false;
  for (const Face* face : *context.faces()) {
    if (!RecordAligned(base, *face)) return false;
  }
  for (const Container* container : *context.containers()) {
    if (!RecordAligned(base, *container)) return false;
  }
  return true;
}

}  // namespace

bool VerifyProjectBufferSerially(std::span<const std::uint8_t> bytes, std::uint32_t maxTables) {
  Verifier verifier(bytes.data(), bytes.size(), OptionsFor(0, maxTables));
  if (!VerifySizePrefixedProjectBuffer(verifier)) return false;
  const Project& project = *GetSizePrefixedProject(bytes.data());
  if (!ContextAligned(bytes.data(), *project.root_context())) return false;
  for (const ComponentDefinition* definition : *project.definitions()) {
    if (!ContextAligned(bytes.data(), *definition->context())) return false;
  }
  return true;
}

bool VerifyProjectBufferInRanges(std::span<const std::uint8_t> bytes, std::uint32_t maxTables) {
  Verifier rootVerifier(bytes.data(), bytes.size(), OptionsFor(0, maxTables));
  const Project* project = VerifyRootFields(rootVerifier, bytes);
  if (project == nullptr) return false;
  const std::optional<std::uint64_t> contextTables =
      VerifyContextTables(bytes, ListsOf(*project->root_context()), maxTables);
  // The root table and the root context count as the one verifier counts them.
  const std::uint64_t walked = contextTables.value_or(0) + 2;
  if (!contextTables || walked > maxTables) return false;
  Verifier rest(bytes.data(), bytes.size(), OptionsFor(1, maxTables - walked));
  return VerifyRootTables(rest, bytes.data(), *project);
}

}  // namespace document::format
