// The legacy record: one per object of a class archive, shared between the slot table, the
// records that refer to it and the walker.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/Attributes.h"

namespace skpfile {

struct V;

namespace detail {

/// The result of an object reference. `object` is empty for a null reference and for a
/// reference that resolves to no record; `class_name` is empty for a null reference and
/// "reserved" or "premodel" for the two kinds of unresolvable back-references.
struct ObjectRef {
  std::shared_ptr<V> object;
  std::string class_name;
  std::uint64_t slot = 0;
};

/// The class a reader expects at a reference; an unknown class slot is then registered
/// under this name instead of failing.
struct ExpectedClass {
  std::string name;
  bool set = false;
};

[[nodiscard]] inline ExpectedClass Expect(std::string name) { return {std::move(name), true}; }

}  // namespace detail

/// The fields that few records carry (texts, guides, texture data, dictionaries, arcs),
/// kept apart so that the many vertices, edges and edge uses of a file stay small.
struct VDetail {
  std::string name2;
  std::string text;
  std::string hex_id;
  std::array<double, 3> direction{};
  std::optional<std::array<double, 3>> start;
  std::optional<std::array<double, 3>> end;
  std::vector<double> uv_front;
  std::vector<double> uv_back;
  std::uint8_t uv_front_flag = 0;
  std::uint8_t uv_back_flag = 0;
  /// P, Q, R, T (the four triples), then S and E.
  std::array<double, 14> arc{};
  std::map<std::string, ParsedAttribute> dictionary;
  std::uint64_t dib_slot = 0;
  std::uint8_t has_inline_dib = 0;
  std::array<std::uint8_t, 3> definition_flags{};
  std::uint8_t texture_alpha = 0;
  double transparency = 0.0;
  double texture_width = 0.0;
  double texture_height = 0.0;
  std::string texture_file;
  std::vector<std::uint8_t> dib;
};

/// Every field starts zero or empty, except the colour (mid grey, opaque).
struct V {
  std::string kind;
  std::string name;
  std::array<double, 3> point{};
  std::vector<double> plane;
  std::vector<double> transform;
  std::array<std::uint64_t, 2> vertex_slots{};
  std::optional<std::uint64_t> curve_slot;
  std::shared_ptr<V> curve;
  std::uint64_t edge_slot = 0;
  std::uint64_t target_slot = 0;
  std::optional<std::uint64_t> attributes_slot;
  std::uint8_t reversed = 0;
  std::int32_t material_slot = 0;
  std::int32_t back_material_slot = 0;
  std::uint32_t layer_slot = 0;
  std::uint32_t flag_a = 0;
  std::uint32_t flag_b = 0;
  std::uint32_t flag_c = 0;
  std::array<std::uint32_t, 4> color{128, 128, 128, 255};
  std::vector<std::shared_ptr<V>> loops;
  std::vector<std::shared_ptr<V>> edge_uses;
  std::vector<detail::ObjectRef> refs;
  /// The rarer fields, made by the first write.
  std::unique_ptr<VDetail> detail_fields;

  [[nodiscard]] VDetail& more() {
    if (!detail_fields) detail_fields = std::make_unique<VDetail>();
    return *detail_fields;
  }
  /// All zero or empty for a record that has none of them.
  [[nodiscard]] const VDetail& more() const {
    static const VDetail kNone;
    return detail_fields ? *detail_fields : kNone;
  }
};

}  // namespace skpfile
