// The record walk over the model data: record list, per-record scans, pages and dimensions.
#include "skpfile/src/walk/ModelDataWalk.h"

#include "skpfile/ModelData.h"
#include "skpfile/src/ParseErrors.h"
#include "skpfile/src/attributes/AttributeRead.h"
#include "skpfile/src/entities/EntityWalk.h"
#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Limits.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/records/TreeIndex.h"
#include "skpfile/src/scans/DefinitionScans.h"
#include "skpfile/src/scans/DimensionScan.h"
#include "skpfile/src/scans/PageScan.h"

namespace skpfile {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kProgressEvery = 500;

bool HasTag(const Bytes& bytes, const RecordSpan& r, std::uint8_t a, std::uint8_t b) {
  return bytes[r.offset] == a && bytes[r.offset + 1] == b;
}

// Calls visit(span) for the records of [begin, end) until it returns false. False when the
// list ends in bytes that are no whole record: one that overruns the range, or a piece of one.
template <typename Visit>
bool ForEachSpan(const Bytes& bytes, std::uint64_t begin, std::uint64_t end, Visit visit) {
  std::uint64_t pos = begin;
  while (end - pos >= 6) {
    const std::uint64_t length = read_u32(bytes, pos + 2);
    if (length > end - pos - 6) return false;
    if (!visit(RecordSpan{pos, length})) return true;
    pos += 6 + length;
  }
  return pos == end;
}

// The record list, produced one record at a time: the list is walked, never stored, so a
// model data of millions of records costs no memory for it. The number of lists that ended
// in a record that could not be read (each skips that record and the rest of its list).
template <typename Visit>
std::uint64_t ForEachRecord(const Bytes& bytes, Visit visit) {
  std::uint64_t skipped = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = bytes.size();
  std::uint64_t count = 0;
  RecordSpan only;
  ForEachSpan(bytes, begin, end, [&](RecordSpan r) {
    if (++count == 1) only = r;
    return count < 2;
  });
  if (count == 1 && HasTag(bytes, only, 0xF4, 0x01)) {
    begin = only.offset + 6;
    end = begin + only.length;
  }
  const bool whole = ForEachSpan(bytes, begin, end, [&](RecordSpan r) {
    if (!HasTag(bytes, r, 0xF9, 0x01)) {
      visit(r);
      return true;
    }
    std::optional<RecordSpan> level = r;
    for (const auto& [a, b] : {std::pair<std::uint8_t, std::uint8_t>{0x70, 0x17}, {0x71, 0x17}}) {
      std::optional<RecordSpan> found;
      ForEachSpan(bytes, level->offset + 6, level->offset + 6 + level->length, [&](RecordSpan s) {
        if (HasTag(bytes, s, a, b)) found = s;
        return !found;
      });
      level = found;
      if (!level) break;
    }
    std::uint64_t definitions = 0;
    if (level) {
      const bool listed = ForEachSpan(bytes, level->offset + 6, level->offset + 6 + level->length, [&](RecordSpan s) {
        if (HasTag(bytes, s, 0x7C, 0x15)) {
          ++definitions;
          visit(s);
        }
        return true;
      });
      if (!listed) ++skipped;
    }
    if (definitions == 0) visit(r);
    return true;
  });
  if (!whole) ++skipped;
  return skipped;
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const TlvRecord* First(const std::vector<TlvRecord>& records, std::string_view tag) {
  for (const TlvRecord& r : records) {
    if (r.tag == tag) return &r;
  }
  return nullptr;
}

void ReadCamera(const TlvNode& node, RawParsed& out) {
  for (const TlvRecord& r : parse_tlv_flat(node.payload)) {
    if (!detail::IsTag(r.tag, "BC34")) continue;
    const RawCamera camera = decode_camera(r.payload);
    if (camera.eye && camera.target) {
      out.camera =
          SkpCamera{*camera.eye,          *camera.target,  camera.up.value_or(std::array<double, 3>{0.0, 0.0, 1.0}),
                    camera.field_of_view, camera.parallel, camera.height};
    } else {
      out.camera.reset();
    }
  }
}

StyleSelection ReadSelectionEntry(const TlvRecord& selection) {
  std::vector<std::pair<std::vector<std::uint8_t>, std::string>> entries;
  std::optional<std::vector<std::uint8_t>> currentId;
  StyleSelection result;
  for (const TlvRecord& item : parse_tlv_flat(selection.payload)) {
    if (detail::IsTag(item.tag, "7969")) {
      for (const TlvRecord& style : parse_tlv_flat(item.payload)) {
        if (!detail::IsTag(style.tag, "6C6B")) continue;
        const std::vector<TlvRecord> fields = parse_tlv_flat(style.payload);
        const TlvRecord* name = First(fields, "6F6B");
        const TlvRecord* idHolder = First(fields, "DC05");
        const TlvRecord* id = nullptr;
        std::vector<TlvRecord> idFields;
        if (idHolder != nullptr) {
          idFields = parse_tlv_flat(idHolder->payload);
          id = First(idFields, "DE05");
        }
        if (name != nullptr && id != nullptr) entries.emplace_back(id->payload, Text(name->payload));
      }
    } else if (detail::IsTag(item.tag, "7A69")) {
      currentId = item.payload;
    } else if (detail::IsTag(item.tag, "7B69")) {
      for (const TlvRecord& style : parse_tlv_flat(item.payload)) {
        if (!detail::IsTag(style.tag, "6C6B")) continue;
        const std::vector<TlvRecord> fields = parse_tlv_flat(style.payload);
        if (const TlvRecord* name = First(fields, "6F6B")) result.second = Text(name->payload);
      }
    } else if (detail::IsTag(item.tag, "7C69")) {
      result.flag = !item.payload.empty() && item.payload[0] != 0;
    }
  }
  if (currentId) {
    for (const auto& [id, name] : entries) {
      if (id == *currentId) result.current = name;
    }
  }
  return result;
}

void ReadStyleSelection(const TlvNode& node, StyleSelection& selection) {
  for (const TlvRecord& r : parse_tlv_flat(node.payload)) {
    if (detail::IsTag(r.tag, "7869")) selection = ReadSelectionEntry(r);
  }
}

// The first record with `tag` in pre-order from `node` itself.
const TlvNode* FirstFrom(const detail::TreeIndex& index, const TlvNode& node, const char (&tag)[5]) {
  return detail::IsTag(node.tag, tag) ? &node : index.First(node, tag);
}

// The scans every built tree meets, and the first pages record.
void ScanTree(const detail::TreeIndex& index, const std::vector<TlvNode>& nodes, const TlvNode& node,
              ModelDataWalk& walk, RawParsed& out) {
  scan_layers(index, nodes, out.layer_names, out.layer_hidden);
  scan_material_ids(index, nodes, out.material_names);
  scan_definitions(index, nodes, out.definitions);
  scan_vertex_positions(index, node, walk.positions);
  scan_instance_transforms(index, node, walk.transforms);
  if (!walk.pages) {
    if (const TlvNode* pages = FirstFrom(index, node, "0702")) walk.pages = *pages;
  }
}

// Steps of one record after its tree is built.
bool ProcessTree(const std::vector<TlvNode>& nodes, const RecordSpan& r, ModelDataWalk& walk, RawParsed& out,
                 std::string& tag, const ParseOptions& options) {
  if (nodes.empty()) {
    log(options, LogLevel::warning, "Failed to parse record at offset " + std::to_string(r.offset));
    return false;
  }
  const TlvNode& node = nodes[0];
  tag = node.tag;
  if (detail::IsTag(tag, "FA01")) ReadCamera(node, out);
  if (detail::IsTag(tag, "0602")) ReadStyleSelection(node, walk.style);
  if (nodes.size() == 1 && node.children.empty()) {
    if (!walk.pages && detail::IsTag(tag, "0702")) walk.pages = node;
    return true;
  }
  const detail::TreeIndex index(nodes);
  ScanTree(index, nodes, node, walk, out);
  if (detail::IsTag(tag, "F601")) {
    walk_entities(index, node.children, out.root.geometry);
    extract_model_attributes(index, node, out.attributes);
  }
  return true;
}

// The model's own entities record, one child at a time: each child's tree is built, scanned
// and released before the next, so that a model of millions of entities never holds the tree
// of them all. Every scan meets the children in the order of a walk over the whole record.
// False, with nothing done, when the payload yields no child record.
// `tag` is empty while a child's tree is built and "F601" while it is scanned, as when the
// whole record's tree is built before any scan.
bool ProcessEntitiesByChild(const Bytes& bytes, const RecordSpan& r, ModelDataWalk& walk, RawParsed& out,
                            std::string& tag) {
  constexpr std::size_t kChildLevel = 2;
  bool any = false;
  bool holderSeen = false;  // only the first "8813" holds the model's dictionaries
  ForEachSpan(bytes, r.offset + 6, r.offset + 6 + r.length, [&](RecordSpan child) {
    any = true;
    tag.clear();
    const std::vector<TlvNode> nodes = parse_tlv(bytes, child.offset, child.offset + 6 + child.length, kChildLevel);
    tag = "F601";
    const detail::TreeIndex index(nodes);
    const TlvNode& node = nodes.front();
    ScanTree(index, nodes, node, walk, out);
    walk_entities(index, nodes, out.root.geometry);
    if (!holderSeen) {
      if (const TlvNode* holder = FirstFrom(index, node, "8813")) {
        holderSeen = true;
        extract_holder_attributes(*holder, out.attributes);
      }
    }
    return true;
  });
  return any;
}

// Steps of one record; the caller turns failures into the parse error with their context.
bool ProcessRecord(const Bytes& bytes, const RecordSpan& r, ModelDataWalk& walk, RawParsed& out, std::string& tag,
                   const ParseOptions& options) {
  const std::string head = hex_tag_at(bytes, r.offset);
  const bool leaf = r.length == 0 || !kContainerTags.contains(head);
  if (leaf && head != "FA01" && head != "0602" && (head != "0702" || walk.pages)) {
    // A record without children holds nothing the scans look for: no tree is built for it.
    tag = head;
    return true;
  }
  if (head == "F601" && ProcessEntitiesByChild(bytes, r, walk, out, tag)) return true;
  return ProcessTree(parse_tlv(bytes, r.offset, r.offset + r.length + 6), r, walk, out, tag, options);
}

void SetStyleFlags(const StyleSelection& selection, std::vector<RawStyle>& styles) {
  for (RawStyle& style : styles) {
    style.is_current = !selection.current.empty() && selection.current == style.folder;
    style.is_current_flagged = style.is_current && selection.flag;
    style.is_second = !selection.second.empty() && selection.second == style.folder;
  }
}

}  // namespace

std::vector<RecordSpan> list_record_spans(const Bytes& bytes, std::size_t begin, std::size_t end) {
  std::vector<RecordSpan> spans;
  if (end > bytes.size() || begin > end) return spans;
  ForEachSpan(bytes, begin, end, [&](RecordSpan r) {
    spans.push_back(r);
    return true;
  });
  return spans;
}

ModelDataWalk walk_model_records(const Bytes& bytes, RawParsed& out, const ParseOptions& options) {
  ModelDataWalk walk;
  std::uint64_t n = 0;
  out.skipped_records = ForEachRecord(bytes, [&](const RecordSpan&) { ++n; });
  std::uint64_t i = 0;
  ForEachRecord(bytes, [&](const RecordSpan& r) {
    std::string tag;
    bool parsed = false;
    try {
      parsed = ProcessRecord(bytes, r, walk, out, tag, options);
    } catch (const SkpParseError&) {
      throw;
    } catch (const detail::LimitError& e) {
      throw SkpParseError(e.what(), ParseStage::tlv_walk, i, n, tag, r.offset, std::nullopt, std::current_exception());
    } catch (...) {
      throw SkpParseError("Failed while processing record", ParseStage::tlv_walk, i, n, tag, r.offset, std::nullopt,
                          std::current_exception());
    }
    if (parsed && (i % kProgressEvery == 0 || i + 1 == n)) {
      report_progress(options, ParseStage::tlv_walk, i + 1, n);
    }
    ++i;
  });
  SetStyleFlags(walk.style, out.styles);
  return walk;
}

void finish_model_data(const Bytes& bytes, const ModelDataWalk& walk, RawParsed& out, const ParseOptions& options) {
  try {
    out.pages = scan_pages(walk.pages ? &*walk.pages : nullptr);
  } catch (...) {
    out.pages.clear();
    log(options, LogLevel::warning, "Failed to parse pages");
  }
  if (!walk.positions.empty()) {
    try {
      out.dimensions = scan_dimensions(bytes, walk.positions, walk.transforms);
    } catch (...) {
      out.dimensions.clear();
      log(options, LogLevel::warning, "Failed to parse dimensions");
    }
  }
  if (!out.layer_names.contains(1)) out.layer_names[1] = "Layer0";
  if (!out.layer_colors.contains("Layer0")) {
    out.layer_order.push_back("Layer0");
    out.layer_colors["Layer0"] = {136, 136, 136};
  }
  if (!out.layer_hidden.contains("Layer0")) out.layer_hidden["Layer0"] = false;
  log(options, LogLevel::info, "Parse complete: " + std::to_string(out.definitions.size()) + " defs");
}

std::expected<RawParsed, SkpParseError> read_model_data(const Bytes& bytes, const ParseOptions& options) {
  return detail::CatchParseErrors([&] {
    RawParsed out;
    const ModelDataWalk walk = walk_model_records(bytes, out, options);
    finish_model_data(bytes, walk, out, options);
    return out;
  });
}

}  // namespace skpfile
