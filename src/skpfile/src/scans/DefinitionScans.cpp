// Layers, material names and component definitions.
#include "skpfile/src/scans/DefinitionScans.h"

#include "skpfile/src/entities/EntityWalk.h"
#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/records/TreeIndex.h"

namespace skpfile {

namespace {

using detail::TreeIndex;

// Id of a "DC05" record: the wrapped bytes when the wrapper fits, else the whole payload.
std::int64_t RecordId(const TlvNode& record) {
  const auto wrapped = wrapped_id(record.payload);
  // Tested here as well because an empty `wrapped` is ambiguous: it stands for a missing wrapper,
  // but also for a fitting one that holds zero bytes. Only the former falls back to the whole
  // payload.
  const bool fits = record.payload.size() >= 6 && record.payload[0] == 0xDE &&
                    record.payload[1] == 0x05 &&
                    read_u32(record.payload, 2) <= record.payload.size() - 6;
  return static_cast<std::int64_t>(read_value(fits ? wrapped : std::span(record.payload)));
}

std::string Text(const TlvNode& node) { return {node.payload.begin(), node.payload.end()}; }

// The name is required, while the id and the flag are independent of each other: an entry without
// an id can still set its hidden flag. Flags are keyed by name, so layers with the same name share
// one entry and the last flag read wins.
void ReadLayer(const TreeIndex& index, const TlvNode& entry,
               std::map<std::int64_t, std::string>& names, std::map<std::string, bool>& hidden) {
  const TlvNode* name = index.First(entry, "8D3C");
  if (name == nullptr) return;
  const TlvNode* id = index.First(entry, "DC05");
  if (id != nullptr && !id->payload.empty()) names[RecordId(*id)] = Text(*name);
  const TlvNode* flag = index.First(entry, "8E3C");
  // Only a first byte of 1 means hidden; 0 or 2 stores false, replacing an earlier true. An absent
  // or empty flag leaves the map as it was.
  if (flag != nullptr && !flag->payload.empty()) hidden[Text(*name)] = flag->payload[0] == 1;
}

// Reads the fields from direct children only, so those of a nested definition are not mixed in.
// When a tag repeats, the later child overwrites the earlier one.
RawDefinition ReadDefinition(const TreeIndex& index, const TlvNode& record) {
  RawDefinition definition;
  for (const TlvNode& child : record.children) {
    if (detail::IsTag(child.tag, "7D15")) {
      // A payload of another size is ignored and leaves the guid as it was.
      if (child.payload.size() == 16) definition.guid = to_hex(child.payload);
    } else if (detail::IsTag(child.tag, "7E15")) {
      definition.name = Text(child);
    } else if (detail::IsTag(child.tag, "8315") && !child.payload.empty()) {
      const std::uint64_t kind = read_value(child.payload);
      // Both flags are set from the same value, so a repeated record replaces both; a kind of 0 or
      // 3 clears both.
      definition.kind_two = kind == 2;
      definition.is_group = kind == 1;
    } else if (detail::IsTag(child.tag, "581B")) {
      // The payload is itself a run of records and is parsed here on the spot, whether or not the
      // tree holds children for it.
      for (const TlvRecord& r : parse_tlv_flat(child.payload)) {
        if (detail::IsTag(r.tag, "5D1B") && !r.payload.empty()) {
          definition.faces_camera = read_value(r.payload) == 1;
        } else if (detail::IsTag(r.tag, "5E1B") && !r.payload.empty()) {
          definition.flag_5e1b = read_value(r.payload) == 1;
        }
      }
    }
  }
  walk_entities(index, record.children, definition.geometry);
  return definition;
}

}  // namespace

// Entries count only as direct children of a "993A" record, but the descent goes into every
// record, so nested "993A" records are found too. `index` must cover the same tree as `records`,
// because its lookups go by node offset.
void scan_layers(const TreeIndex& index, const std::vector<TlvNode>& records,
                 std::map<std::int64_t, std::string>& names, std::map<std::string, bool>& hidden) {
  for (const TlvNode& record : records) {
    if (detail::IsTag(record.tag, "993A")) {
      for (const TlvNode& entry : record.children) {
        if (detail::IsTag(entry.tag, "8C3C")) ReadLayer(index, entry, names, hidden);
      }
    }
    scan_layers(index, record.children, names, hidden);
  }
}

void scan_material_ids(const TreeIndex& index, const std::vector<TlvNode>& records,
                       std::map<std::int64_t, std::string>& names) {
  for (const TlvNode& record : records) {
    if (detail::IsTag(record.tag, "C832")) {
      const TlvNode* id = index.First(record, "DC05");
      const TlvNode* name = index.First(record, "CC32");
      // Both parts are needed, and a record lacking either adds nothing. Records are visited in
      // pre-order, so for a repeated id the later name stays.
      if (id != nullptr && name != nullptr && !id->payload.empty()) {
        names[RecordId(*id)] = Text(*name);
      }
    }
    scan_material_ids(index, record.children, names);
  }
}

void scan_definitions(const TreeIndex& index, const std::vector<TlvNode>& records,
                      std::map<std::int64_t, RawDefinition>& definitions) {
  for (const TlvNode& record : records) {
    if (detail::IsTag(record.tag, "7C15")) {
      RawDefinition definition = ReadDefinition(index, record);
      // A definition without an entity id is dropped, though its children are still scanned. An
      // outer definition is stored before its nested ones, so a nested one with the same id
      // replaces it.
      if (const auto id = find_entity_id(index, record)) {
        definitions.insert_or_assign(*id, std::move(definition));
      }
    }
    scan_definitions(index, record.children, definitions);
  }
}

void scan_layers(const std::vector<TlvNode>& records, std::map<std::int64_t, std::string>& names,
                 std::map<std::string, bool>& hidden) {
  // The temporary index lives until the full call ends, so the whole recursion shares it and its
  // search lists are built at most once.
  scan_layers(TreeIndex(records), records, names, hidden);
}

void scan_material_ids(const std::vector<TlvNode>& records,
                       std::map<std::int64_t, std::string>& names) {
  scan_material_ids(TreeIndex(records), records, names);
}

void scan_definitions(const std::vector<TlvNode>& records,
                      std::map<std::int64_t, RawDefinition>& definitions) {
  scan_definitions(TreeIndex(records), records, definitions);
}

}  // namespace skpfile
