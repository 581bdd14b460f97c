// Opening the container's archive and extracting entries under the reader's limits.
#include "skpfile/src/container/ZipEntries.h"

#include <algorithm>
#include <bit>

#include "skpfile/ParseError.h"

namespace skpfile {

// Puts an image name index and size limits around the archive reader. open lists the names that
// are not folders and builds a sorted index with range minima, which first_image_candidate then
// queries without changing it. That index stores positions in entries, so the list must not be
// reordered or shortened after open. extract_zip_entry finds an entry, lets check_entry_sizes
// judge its declared sizes against the container's running total, raises the total and only then
// unpacks.
ZipContainer::ZipContainer(zip::ArchiveEntries archive) : zip(std::move(archive)) {}

std::optional<ZipContainer> ZipContainer::open(std::span<const std::uint8_t> archive,
                                               EntryLimits limits) {
  auto entries = zip::ArchiveEntries::Open(archive);
  if (!entries) return std::nullopt;
  ZipContainer container(std::move(*entries));
  container.limits = limits;
  for (const zip::EntryInfo& e : container.zip.Entries()) {
    if (!e.IsFolder()) container.entries.push_back(e.name);
  }
  std::vector<std::size_t> images;
  for (std::size_t i = 0; i < container.entries.size(); ++i) {
    const std::string& name = container.entries[i];
    if (name.size() > 4 && !name.ends_with(".xml")) images.push_back(i);
  }
  // Sorting by name puts names with a common prefix side by side; the stored positions still tell
  // which came first in the directory.
  std::ranges::sort(images, {}, [&](std::size_t i) -> const std::string& {
    return container.entries[i];
  });
  // Pushed even when there are no images, because first_image_candidate reads minimum_[0]
  // unconditionally.
  container.minimum_.push_back(std::move(images));
  // Level k holds the minimum of 2^k neighbours for each start. Five images give four minima of
  // pairs, then two minima of fours, and the loop stops.
  for (std::size_t width = 1; 2 * width <= container.minimum_[0].size(); width *= 2) {
    const std::vector<std::size_t>& below = container.minimum_.back();
    std::vector<std::size_t> next(below.size() - width);
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = std::min(below[i], below[i + width]);
    // This push may reallocate minimum_ and leave below dangling, so below is not used after it
    // and is taken afresh in the next round.
    container.minimum_.push_back(std::move(next));
  }
  return container;
}

const std::string* ZipContainer::first_image_candidate(std::string_view prefix) const {
  const std::vector<std::size_t>& images = minimum_[0];
  const auto name = [&](std::size_t i) -> std::string_view { return entries[i]; };
  const auto begin = std::ranges::lower_bound(images, prefix, {}, name);
  const auto end = std::partition_point(
      begin, images.end(), [&](std::size_t i) { return name(i).starts_with(prefix); });
  if (begin == end) return nullptr;
  const auto lo = static_cast<std::size_t>(begin - images.begin());
  const auto count = static_cast<std::size_t>(end - begin);
  // count is at least 1 here, so k cannot wrap. For six matches k is 2, and two windows of four,
  // starting at lo and lo + 2, cover them all; their overlap does not affect a minimum.
  const std::size_t k = std::bit_width(count) - 1;
  const std::size_t first =
      std::min(minimum_[k][lo], minimum_[k][lo + count - (std::size_t{1} << k)]);
  return &entries[first];
}

void check_entry_sizes(std::string_view name, std::uint64_t uncompressed,
                       std::uint64_t compressed, std::uint64_t already,
                       const EntryLimits& limits) {
  const std::string entry(name);
  if (uncompressed > limits.size_ceiling) {
    throw SkpParseError("ZIP entry '" + entry + "' declares " + std::to_string(uncompressed) +
                            " bytes uncompressed, exceeding the " +
                            std::to_string(limits.size_ceiling) + "-byte safety ceiling",
                        ParseStage::zip_extract);
  }
  // The zero test comes first to keep the division valid. The division drops the remainder: with
  // the default limits, 2097152 bytes from 2096 count as 1000 and pass, while from 2000 they count
  // as 1048 and are refused.
  if (uncompressed >= limits.ratio_threshold &&
      (compressed == 0 || uncompressed / compressed > limits.ratio_limit)) {
    throw SkpParseError("ZIP entry '" + entry + "' declares an implausible compression ratio (" +
                            std::to_string(uncompressed) + " bytes from " +
                            std::to_string(compressed) +
                            " bytes compressed) - likely a decompression bomb",
                        ParseStage::zip_extract);
  }
  // Written as a subtraction because already + uncompressed could overflow; the first test keeps
  // the subtraction from wrapping. Reaching the limit exactly is allowed.
  if (already > limits.total_unpacked || uncompressed > limits.total_unpacked - already) {
    throw SkpParseError(
        "ZIP entries unpack to more than " + std::to_string(limits.total_unpacked) + " bytes",
        ParseStage::zip_extract);
  }
}

std::optional<std::vector<std::uint8_t>> extract_zip_entry(ZipContainer& container,
                                                          const std::string& name) {
  const std::optional<std::size_t> index = container.zip.Find(name);
  if (!index) return std::nullopt;
  const zip::EntryInfo& entry = container.zip.Entries()[*index];
  // A refusal throws before the total is raised, so a refused entry does not count towards it.
  check_entry_sizes(entry.name, entry.unpackedSize, entry.packedSize, container.unpacked,
                    container.limits);
  // Counted when tried: an entry that fails to unpack has still cost its inflation.
  container.unpacked += entry.unpackedSize;
  auto data = container.zip.Unpack(*index);
  if (!data) return std::nullopt;
  return std::move(*data);
}

}  // namespace skpfile
