// Pages record and camera values, each level a keyed value list.
#include "skpfile/src/scans/PageScan.h"

#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"

namespace skpfile {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes saved pages by descending through nested keyed value lists, from the payload of the
// pages record to the single page. scan_pages finds the page lists and hands each to ReadPage,
// which picks out the name, selection, camera and hidden layers. A missing part leaves the
// defaults of its fields, so a page with gaps is still returned.
std::optional<std::array<double, 3>> ReadTriple(const Bytes* value) {
  if (value == nullptr || value->size() != 24) return std::nullopt;
  return std::array<double, 3>{read_f64(*value, 0), read_f64(*value, 8), read_f64(*value, 16)};
}

// Turns a missing value into an empty list, so lookups can be chained without null checks:
// first_value on the empty list gives null again.
std::vector<KeyedValue> Entries(const Bytes* value) {
  return value != nullptr ? parse_keyed_values(*value) : std::vector<KeyedValue>{};
}

// The run is a series of items, each a count byte and that many little-endian bytes: 01 05 02 10
// 01 gives 5 and then 0x0110 = 272. A zero count or an item that overruns ends the run and keeps
// what was read before it.
void ReadHiddenLayers(const Bytes& run, std::vector<std::uint64_t>& out) {
  std::size_t pos = 0;
  while (pos < run.size()) {
    const std::size_t n = run[pos];
    // `pos` is below the size here, so `run.size() - pos - 1` cannot wrap; it is the number of
    // bytes after the count.
    if (n == 0 || n > run.size() - pos - 1) break;
    out.push_back(read_uint_le(run, pos + 1, n));
    pos += 1 + n;
  }
}

RawPage ReadPage(const std::vector<KeyedValue>& page, const Bytes* selectedId) {
  RawPage out;
  const std::vector<KeyedValue> header = Entries(first_value(page, 28500));
  if (const Bytes* name = first_value(header, 28501); name != nullptr && !name->empty()) {
    out.name.assign(name->begin(), name->end());
  }
  if (selectedId != nullptr && !header.empty()) {
    const std::vector<KeyedValue> ids = Entries(first_value(header, 1500));
    // Selection is an exact comparison of id bytes, length included. Without a selected id, a
    // header or an id of its own, the page keeps the default.
    if (const Bytes* id = first_value(ids, 1502)) out.selected = *id == *selectedId;
  }
  const std::vector<KeyedValue> view = Entries(first_value(page, 29002));
  if (const Bytes* value = first_value(view, 13500)) {
    const RawCamera camera = decode_camera(*value);
    out.eye = camera.eye;
    out.target = camera.target;
    out.up = camera.up;
    out.field_of_view = camera.field_of_view;
    out.parallel = camera.parallel;
    out.height = camera.height;
  }
  if (const Bytes* hidden = first_value(page, 29008)) ReadHiddenLayers(*hidden, out.hidden_layers);
  return out;
}

}  // namespace

// Each field is decoded on its own, so one bad value does not spoil the others. A value that does
// not parse as a list gives a camera with all defaults.
RawCamera decode_camera(const Bytes& value) {
  RawCamera camera;
  const std::vector<KeyedValue> list = parse_keyed_values(value);
  camera.eye = ReadTriple(first_value(list, 13501));
  camera.target = ReadTriple(first_value(list, 13502));
  camera.up = ReadTriple(first_value(list, 13503));
  if (const Bytes* fov = first_value(list, 13508); fov != nullptr && fov->size() == 8) {
    camera.field_of_view = read_f64(*fov, 0);
  }
  if (const Bytes* parallel = first_value(list, 13506); parallel != nullptr) {
    // The sense is inverted: a first byte of 0 means parallel. A present but empty value sets
    // false, while an absent one keeps the default.
    camera.parallel = !parallel->empty() && (*parallel)[0] == 0;
  }
  if (const Bytes* height = first_value(list, 13507); height != nullptr && height->size() == 8) {
    camera.height = read_f64(*height, 0);
  }
  return camera;
}

std::vector<RawPage> scan_pages(const TlvNode* pages) {
  std::vector<RawPage> out;
  if (pages == nullptr) return out;
  for (const KeyedValue& listEntry : parse_keyed_values(pages->payload)) {
    if (listEntry.key != 28000) continue;
    const std::vector<KeyedValue> list = parse_keyed_values(listEntry.value);
    // Points into `list`, which has to stay alive and unchanged while the pages below are read.
    const Bytes* selectedId = first_value(list, 28002);
    // Loops over all entries instead of using first_value, because the group and page keys may
    // repeat and each one counts.
    for (const KeyedValue& groupEntry : list) {
      if (groupEntry.key != 28001) continue;
      for (const KeyedValue& pageEntry : parse_keyed_values(groupEntry.value)) {
        if (pageEntry.key != 29000) continue;
        const std::vector<KeyedValue> page = parse_keyed_values(pageEntry.value);
        // An empty list also results when the page value fails to parse, so such a page is left
        // out instead of being returned with defaults only.
        if (!page.empty()) out.push_back(ReadPage(page, selectedId));
      }
    }
  }
  return out;
}

}  // namespace skpfile
