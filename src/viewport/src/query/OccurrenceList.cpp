// The scene's occurrences held in chunks, and the scene numbers of their elements.
#include "viewport/QueryScene.h"

#include <algorithm>
#include <utility>

#include "base/Check.h"

namespace viewport::detail {

// Keeps a scene's occurrences as a sequence of chunks that several scenes can share, and converts
// between scene-wide numbers and places inside a chunk. Append and Share both end in Add, which
// records the running totals as the new chunk's start. Lookups then search those starts by
// bisection. Numbers stored inside a chunk are relative to it, so the same chunk can sit at
// different offsets in different lists.
ChunkSummary ChunkSummary::Of(const OccurrenceChunk& chunk) {
  ChunkSummary summary;
  for (std::size_t kind = 0; kind < 2; ++kind) {
    summary.bounds[kind] = chunk.indexes[kind].bounds;
    summary.indexed[kind] = chunk.indexes[kind].occurrenceNumbers.empty() ? 0 : 1;
  }
  summary.occurrenceCount = chunk.occurrences.size();
  summary.edgeCount = chunk.edgeCount;
  summary.faceCount = chunk.faceCount;
  // Relies on `contexts` being sorted ascending, as Builder::Close leaves it; the two ends then
  // bound the range that MustRebuild tests first.
  if (!chunk.contexts.empty()) {
    summary.lowestContext = chunk.contexts.front();
    summary.highestContext = chunk.contexts.back();
  }
  summary.hasFacingCamera = chunk.hasFacingCamera;
  summary.clipped = chunk.clipped;
  summary.hasItems = chunk.guides.empty() && chunk.annotations.empty() && chunk.sectionPlanes.empty() ? 0 : 1;
  return summary;
}

void OccurrenceList::Append(std::shared_ptr<OccurrenceChunk> chunk) {
  CHECK(chunk != nullptr && !chunk->occurrences.empty(), "a chunk holds at least one occurrence");
  const ChunkSummary summary = ChunkSummary::Of(*chunk);
  Add(std::move(chunk), summary);
}

// Both lists end up holding the same chunk object, and the stored summary is reused instead of
// being computed again.
void OccurrenceList::Share(const OccurrenceList& other, std::size_t chunk) {
  CHECK(chunk < other.ChunkCount(), "chunk {} out of range", chunk);
  Add(other.chunks_[chunk], other.summaries_[chunk]);
}

void OccurrenceList::Add(std::shared_ptr<OccurrenceChunk> chunk, const ChunkSummary& summary) {
  // The start is taken before the totals grow: chunks of 1 and 128 occurrences start at 0 and 1,
  // and the total becomes 129.
  starts_.push_back(total_);
  total_.occurrence += summary.occurrenceCount;
  total_.edge += summary.edgeCount;
  total_.face += summary.faceCount;
  chunks_.push_back(std::move(chunk));
  summaries_.push_back(summary);
}

std::size_t OccurrenceList::ChunkOfOccurrence(std::size_t i) const {
  CHECK(i < size(), "occurrence {} out of range", i);
  // With starts 0, 1 and 129, occurrence 128 finds 129 as the first greater start, so the step
  // back gives chunk 1.
  const auto after = std::ranges::upper_bound(starts_, std::uint64_t{i}, {}, &Start::occurrence);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

const QueryOccurrence& OccurrenceList::operator[](std::size_t i) const {
  const std::size_t chunk = ChunkOfOccurrence(i);
  return chunks_[chunk]->occurrences[i - starts_[chunk].occurrence];
}

// Gives write access, and only to chunks that are never shared between scenes.
OccurrenceChunk& OccurrenceList::FacingChunk(std::size_t chunk) {
  CHECK(summaries_[chunk].hasFacingCamera != 0, "chunk {} lies below no camera-facing instance", chunk);
  return *chunks_[chunk];
}

std::size_t OccurrenceList::ChunkOfElement(std::uint8_t kind, std::uint64_t element) const {
  CHECK(element < (kind == 0 ? total_.edge : total_.face), "element number {} out of range", element);
  // The last chunk whose first number is at most the element: chunks without elements of
  // the kind start where the next one does.
  const auto after = kind == 0 ? std::ranges::upper_bound(starts_, element, {}, &Start::edge)
                               : std::ranges::upper_bound(starts_, element, {}, &Start::face);
  // With edge starts 0, 5, 5 and 9, element 5 gives chunk 2, passing over chunk 1, which holds no
  // edges.
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

// `firstEdge` counts from the start of the chunk, so the chunk's own start is added to get the
// scene number.
std::uint64_t OccurrenceList::FirstEdge(std::size_t i) const {
  const std::size_t chunk = ChunkOfOccurrence(i);
  return starts_[chunk].edge + chunks_[chunk]->occurrences[i - starts_[chunk].occurrence].firstEdge;
}

std::uint64_t OccurrenceList::FirstFace(std::size_t i) const {
  const std::size_t chunk = ChunkOfOccurrence(i);
  return starts_[chunk].face + chunks_[chunk]->occurrences[i - starts_[chunk].occurrence].firstFace;
}

}  // namespace viewport::detail
