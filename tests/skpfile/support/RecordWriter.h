// Writes model data by hand for the tests: tagged records, keyed value lists, the entity
// kinds, definitions, layers, material ids, pages, dimensions and attribute dictionaries.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skptest {

using Bytes = std::vector<std::uint8_t>;
using Xyz = std::array<double, 3>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

/// `width` bytes of an unsigned integer, least significant first.
inline Bytes Uint(std::uint64_t value, std::size_t width) {
  Bytes out(width);
  for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(i < 8 ? value >> (8 * i) : 0);
  return out;
}
inline Bytes U16(std::uint16_t v) { return Uint(v, 2); }
inline Bytes U32(std::uint32_t v) { return Uint(v, 4); }
inline Bytes F64(double v) { return Uint(std::bit_cast<std::uint64_t>(v), 8); }
inline Bytes Doubles(std::initializer_list<double> values) {
  Bytes out;
  for (const double v : values) Append(out, F64(v));
  return out;
}
inline Bytes Doubles(const std::vector<double>& values) {
  Bytes out;
  for (const double v : values) Append(out, F64(v));
  return out;
}
inline Bytes Point(const Xyz& p) { return Doubles({p[0], p[1], p[2]}); }
inline Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

/// Two tag bytes from their text: "C409" gives C4 09.
inline Bytes TagBytes(std::string_view tag) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  return {static_cast<std::uint8_t>(digit(tag[0]) * 16 + digit(tag[1])),
          static_cast<std::uint8_t>(digit(tag[2]) * 16 + digit(tag[3]))};
}

/// Tag, u32 length, payload.
inline Bytes Record(std::string_view tag, const Bytes& payload) {
  return Cat({TagBytes(tag), U32(static_cast<std::uint32_t>(payload.size())), payload});
}
/// A record whose payload is its child records, in order.
inline Bytes Node(std::string_view tag, std::initializer_list<Bytes> children) {
  return Record(tag, Cat(children));
}
/// A record whose header claims `length` whatever follows.
inline Bytes Header(std::string_view tag, std::uint32_t length) {
  return Cat({TagBytes(tag), U32(length)});
}

/// One keyed value entry; a list is the entries one after another.
inline Bytes Keyed(std::uint16_t key, const Bytes& value) {
  return Cat({U16(key), U32(static_cast<std::uint32_t>(value.size())), value});
}
inline Bytes KeyedList(std::initializer_list<Bytes> entries) { return Cat(entries); }

// --- Ids -------------------------------------------------------------------------------
/// "DE05" with the id's bytes.
inline Bytes IdRecord(std::uint64_t id, std::size_t width = 4) {
  return Record("DE05", Uint(id, width));
}
/// "DC05" wrapping a "DE05" id, followed by `more` (dictionaries of an instance).
inline Bytes WrappedId(std::uint64_t id, const Bytes& more = {}, std::size_t width = 4) {
  return Record("DC05", Cat({IdRecord(id, width), more}));
}

// --- Entities ------------------------------------------------------------------------------
inline Bytes Vertex(std::uint64_t id, const Xyz& p) {
  return Node("C409", {WrappedId(id), Record("C509", Point(p))});
}

struct EdgeSpec {
  std::uint64_t id = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::optional<std::uint8_t> flags{};
  std::uint64_t curve = 0;
};
inline Bytes Edge(const EdgeSpec& e) {
  Bytes payload = Cat({WrappedId(e.id), Record("B90B", Uint(e.start, 4)), Record("BA0B", Uint(e.end, 4))});
  if (e.flags) Append(payload, Node("D007", {Record("D307", {*e.flags})}));
  if (e.curve != 0) Append(payload, Record("BB0B", Uint(e.curve, 4)));
  return Record("B80B", payload);
}

/// One edge use: edge id and reversed flag.
inline Bytes EdgeUse(std::uint64_t edge, bool reversed) {
  return Record("A00F", Cat({Record("A10F", Uint(edge, 4)), Record("A20F", {reversed ? std::uint8_t{1} : std::uint8_t{0}})}));
}

/// Texture matrices of a face: "DC05" → "DD05" → "B136" → "B236" → "1027" → "1127"/"1227".
inline Bytes TexturePath(const std::vector<double>& front, const std::vector<double>& back) {
  const auto matrix = [](std::string_view tag, const std::vector<double>& m) {
    return Record(tag, Record("1327", Record("1527", Doubles(m))));
  };
  return Record("DC05",
                Record("DD05", Record("B136", Record("B236", Record("1027", Cat({matrix("1127", front), matrix("1227", back)}))))));
}

struct FaceSpec {
  std::uint64_t id = 0;
  Xyz normal{0, 0, 1};
  std::vector<std::vector<std::pair<std::uint64_t, bool>>> loops{};  ///< edge, reversed
  std::optional<std::uint64_t> front{};
  std::optional<std::uint64_t> back{};
  std::optional<std::uint64_t> layer{};
  bool hidden = false;
  Bytes extraAttributes{};  ///< more records inside the face's "D007"
};
inline Bytes Face(const FaceSpec& f) {
  Bytes loops;
  for (const auto& loop : f.loops) {
    Bytes uses;
    for (const auto& [edge, reversed] : loop) Append(uses, EdgeUse(edge, reversed));
    Append(loops, Record("9411", uses));
  }
  Bytes attrs;
  if (f.front) Append(attrs, Record("D107", Uint(*f.front, 4)));
  if (f.layer) Append(attrs, Record("D207", Uint(*f.layer, 4)));
  Append(attrs, Record("D307", {f.hidden ? std::uint8_t{1} : std::uint8_t{0}}));
  Append(attrs, f.extraAttributes);
  Bytes payload = Cat({WrappedId(f.id), Record("AD0D", Point(f.normal)), Record("AE0D", loops), Record("D007", attrs)});
  if (f.back) Append(payload, Record("AF0D", Uint(*f.back, 4)));
  return Record("AC0D", payload);
}

struct InstanceSpec {
  std::uint64_t id = 0;
  std::uint64_t definition = 0;
  std::string name{};
  std::vector<double> transform{};  ///< 13 values, or none
  std::optional<std::uint64_t> material{};
  std::optional<std::uint64_t> layer{};
  bool hidden = false;
  Bytes dictionaries{};  ///< behind the id inside the "D007"'s "DC05"
  Bytes guid{};          ///< 16 bytes, or none
  Bytes inside{};        ///< more child records (nested instances, for the transform scan)
};
inline Bytes Instance(const InstanceSpec& s) {
  Bytes attrs = WrappedId(s.id, s.dictionaries);
  if (s.material) Append(attrs, Record("D107", Uint(*s.material, 4)));
  if (s.layer) Append(attrs, Record("D207", Uint(*s.layer, 4)));
  Append(attrs, Record("D307", {s.hidden ? std::uint8_t{1} : std::uint8_t{0}}));
  Bytes payload = Record("D007", attrs);
  if (!s.guid.empty()) Append(payload, Record("6819", s.guid));
  Append(payload, Record("6719", Uint(s.definition, 4)));
  Append(payload, Record("6519", Text(s.name)));
  if (!s.transform.empty()) Append(payload, Record("6619", Doubles(s.transform)));
  Append(payload, s.inside);
  return Record("6419", payload);
}

inline Bytes ConstructionLine(const Xyz& origin, const Xyz& direction, double t0, double t1) {
  return Node("6942", {Record("6A42", Cat({Point(origin), Point(direction), F64(t0), F64(t1)}))});
}
inline Bytes ConstructionPoint(const Xyz& p) { return Node("6C42", {Record("6D42", Point(p))}); }

/// An arc curve: the id inside "384A", 16 doubles in "2D4C".
inline Bytes ArcCurve(std::uint64_t id, const std::vector<double>& sixteen) {
  return Node("2C4C", {Node("384A", {WrappedId(id)}), Record("2D4C", Doubles(sixteen))});
}

// --- Containers ------------------------------------------------------------------------
inline Bytes ModelEntities(std::initializer_list<Bytes> entities) { return Node("F601", entities); }

struct DefinitionSpec {
  std::uint64_t id = 0;
  std::string name{};
  Bytes guid{};  ///< 16 bytes, or none
  std::optional<std::uint64_t> kind{};  ///< 1 group, 2 image
  bool facesCamera = false;
  Bytes entities{};
};
inline Bytes Definition(const DefinitionSpec& d) {
  Bytes payload = WrappedId(d.id);
  if (!d.guid.empty()) Append(payload, Record("7D15", d.guid));
  Append(payload, Record("7E15", Text(d.name)));
  if (d.kind) Append(payload, Record("8315", Uint(*d.kind, 1)));
  Append(payload, Record("581B", Record("5D1B", {d.facesCamera ? std::uint8_t{1} : std::uint8_t{0}})));
  Append(payload, d.entities);
  return Record("7C15", payload);
}
/// The definitions container: "F901" → "7017" → "7117" → definitions.
inline Bytes Definitions(const Bytes& definitions) {
  return Node("F901", {Node("7017", {Record("7117", definitions)})});
}

/// Layers: "993A" with one "8C3C" per layer (name, id, hidden byte).
struct LayerSpec {
  std::uint64_t id = 0;
  std::string name{};
  std::optional<std::uint8_t> hidden{};
};
inline Bytes Layers(std::initializer_list<LayerSpec> layers) {
  Bytes entries;
  for (const LayerSpec& l : layers) {
    Bytes entry = Cat({WrappedId(l.id), Record("8D3C", Text(l.name))});
    if (l.hidden) Append(entry, Record("8E3C", {*l.hidden}));
    Append(entries, Record("8C3C", entry));
  }
  return Record("993A", entries);
}
inline Bytes MaterialId(std::uint64_t id, std::string_view name) {
  return Node("C832", {WrappedId(id), Record("CC32", Text(name))});
}

// --- Pages and cameras -------------------------------------------------------------------
struct CameraSpec {
  std::optional<Xyz> eye{}, target{}, up{};
  std::optional<double> fov{}, height{};
  std::optional<std::uint8_t> parallelByte{};  ///< 0 means parallel
};
inline Bytes CameraValue(const CameraSpec& c) {
  Bytes out;
  if (c.eye) Append(out, Keyed(13501, Point(*c.eye)));
  if (c.target) Append(out, Keyed(13502, Point(*c.target)));
  if (c.up) Append(out, Keyed(13503, Point(*c.up)));
  if (c.parallelByte) Append(out, Keyed(13506, {*c.parallelByte}));
  if (c.height) Append(out, Keyed(13507, F64(*c.height)));
  if (c.fov) Append(out, Keyed(13508, F64(*c.fov)));
  return out;
}
/// The model's camera holder "FA01" with one "BC34" value.
inline Bytes ModelCamera(const CameraSpec& c) { return Record("FA01", Record("BC34", CameraValue(c))); }

struct PageSpec {
  std::string name{};
  Bytes id{};  ///< identifier bytes, compared with the list's selected id
  std::optional<CameraSpec> camera{};
  Bytes hiddenRun{};  ///< count byte, then that many bytes, repeated
};
inline Bytes Page(const PageSpec& p) {
  Bytes header = Keyed(28501, Text(p.name));
  if (!p.id.empty()) Append(header, Keyed(1500, Keyed(1502, p.id)));
  Bytes page = Keyed(28500, header);
  if (p.camera) Append(page, Keyed(29002, Keyed(13500, CameraValue(*p.camera))));
  if (!p.hiddenRun.empty()) Append(page, Keyed(29008, p.hiddenRun));
  return Keyed(29000, page);
}
/// The pages record "0702": one page list with an optional selected id and one group.
inline Bytes Pages(std::initializer_list<Bytes> pages, const Bytes& selectedId = {}) {
  Bytes list;
  if (!selectedId.empty()) Append(list, Keyed(28002, selectedId));
  Append(list, Keyed(28001, Cat(pages)));
  return Record("0702", Keyed(28000, list));
}
/// Hidden layer ids as items of 1 to 8 bytes.
inline Bytes HiddenRun(std::initializer_list<std::uint64_t> ids) {
  Bytes out;
  for (const std::uint64_t id : ids) {
    std::size_t n = 1;
    while (n < 8 && (id >> (8 * n)) != 0) ++n;
    out.push_back(static_cast<std::uint8_t>(n));
    Append(out, Uint(id, n));
  }
  return out;
}

// --- Dimensions ----------------------------------------------------------------------------
inline Bytes StoredPoint(const Xyz& p) {
  return Keyed(21000, KeyedList({Keyed(21001, U32(1)), Keyed(21002, Point(p))}));
}
/// A vertex reference, optionally through one instance (path of one element).
inline Bytes VertexPoint(const Bytes& vertexId, const Bytes& instanceId = {}) {
  Bytes ref = Keyed(21501, vertexId);
  if (!instanceId.empty()) {
    Bytes path{static_cast<std::uint8_t>(instanceId.size())};
    Append(path, instanceId);
    Append(ref, Keyed(21502, path));
  }
  return Keyed(21000, Keyed(21003, Keyed(21500, ref)));
}
inline Bytes Dimension(const Bytes& first, const Bytes& second, const Bytes& more = {}) {
  return Record("CC5B", Cat({Keyed(23501, first), Keyed(23502, second), more}));
}

// --- Style selection -------------------------------------------------------------------
inline Bytes StyleSelection(std::string_view currentName, const Bytes& currentId, bool flag) {
  const Bytes entry = Record("6C6B", Cat({Record("6F6B", Text(currentName)), Record("DC05", Record("DE05", currentId))}));
  return Record("0602", Record("7869", Cat({Record("7969", entry), Record("7A69", currentId),
                                            Record("7C69", {flag ? std::uint8_t{1} : std::uint8_t{0}})})));
}

// --- Attribute dictionaries --------------------------------------------------------------
inline Bytes Str(std::string_view s) { return Record("AD38", Text(s)); }
inline Bytes Int(std::int32_t v) { return Record("A738", U32(static_cast<std::uint32_t>(v))); }
inline Bytes Dbl(double v) { return Record("A938", F64(v)); }
inline Bytes Real(double v) { return Record("AF38", F64(v)); }
inline Bytes Vec(const Xyz& v) { return Record("B438", Point(v)); }
inline Bytes Flag(bool v) { return Record("AA38", {v ? std::uint8_t{1} : std::uint8_t{0}}); }
inline Bytes List(std::initializer_list<Bytes> items) {
  Bytes out;
  for (const Bytes& item : items) Append(out, Record("A438", item));
  return Record("AE38", out);
}
/// A name and a value record of a dictionary body.
inline Bytes Attr(std::string_view name, const Bytes& value) {
  return Cat({Record("B636", Text(name)), Record("A438", value)});
}
/// A named dictionary: its name, then its body.
inline Bytes Dict(std::string_view name, const Bytes& body) {
  return Cat({Record("B436", Text(name)), Record("DD05", body)});
}
/// The attribute container of an entity: dictionaries inside one "DD05".
inline Bytes Dictionaries(std::initializer_list<Bytes> dicts) { return Record("DD05", Cat(dicts)); }
/// The model's own dictionaries: "8813" → "D007" → "DC05".
inline Bytes ModelDictionaries(const Bytes& dictionaries) {
  return Node("8813", {Node("D007", {Record("DC05", dictionaries)})});
}

}  // namespace skptest
