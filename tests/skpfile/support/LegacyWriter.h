// Writes legacy class archives by hand for the tests: class declarations and references,
// back-references, strings, the entity blocks and the geometry records. Objects are written
// in file order, so a record's nested objects are written by the callbacks it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "support/RecordWriter.h"

namespace skptest {

/// The drawing-element block's values.
struct DrawFlags {
  std::uint16_t material = 0;
  std::uint8_t a = 0, b = 0, c = 0;
  std::uint16_t layer = 0;  ///< back-reference to a layer, 0 for none
};

class LegacyWriter {
 public:
  using Part = std::function<void()>;

  explicit LegacyWriter(int version) : version_(version) {}

  [[nodiscard]] const Bytes& bytes() const { return out_; }
  [[nodiscard]] int version() const { return version_; }
  [[nodiscard]] std::uint64_t next_slot() const { return next_slot_; }
  [[nodiscard]] std::uint64_t class_slot(const std::string& name) const { return classes_.at(name); }
  void Raw(const Bytes& more) { Append(out_, more); }

  /// The tag of a new object: a declaration the first time, a class reference after.
  /// Returns the object's slot.
  std::uint64_t Begin(const std::string& class_name, std::uint16_t schema = 1) {
    const auto known = classes_.find(class_name);
    if (known == classes_.end()) {
      Raw(Cat({U16(0xFFFF), U16(schema), U16(static_cast<std::uint16_t>(class_name.size()))}));
      out_.insert(out_.end(), class_name.begin(), class_name.end());
      classes_[class_name] = next_slot_++;
    } else if (known->second < 0x7FFF) {
      Raw(U16(static_cast<std::uint16_t>(0x8000 | known->second)));
    } else {
      Raw(Cat({U16(0x7FFF), U32(static_cast<std::uint32_t>(0x80000000u | known->second))}));
    }
    return next_slot_++;
  }
  void Null() { Raw(U16(0)); }
  /// A back-reference by its index in the file's numbering.
  void BackRef(std::uint64_t raw) {
    if (raw < 0x7FFF) {
      Raw(U16(static_cast<std::uint16_t>(raw)));
    } else {
      Raw(Cat({U16(0x7FFF), U32(static_cast<std::uint32_t>(raw))}));
    }
  }
  /// Leaves slots unused, as objects the reader skips do.
  void SkipSlots(std::uint64_t count) { next_slot_ += count; }

  void String(std::u16string_view text) {
    Raw(Bytes{0xFF, 0xFE, 0xFF});
    if (text.size() < 0xFF) {
      Raw(Uint(text.size(), 1));
    } else if (text.size() < 0xFFFF) {
      Raw(Cat({Bytes{0xFF}, U16(static_cast<std::uint16_t>(text.size()))}));
    } else {
      Raw(Cat({Bytes{0xFF}, U16(0xFFFF), U32(static_cast<std::uint32_t>(text.size()))}));
    }
    for (const char16_t unit : text) Raw(U16(unit));
  }

  /// The entity base with no attribute container (or the given reference).
  void EntityBase(const Part& container = {}) {
    if (container) {
      container();
    } else {
      Null();
    }
    if (version_ >= 17) Raw(Bytes{0});
  }
  void EntityBaseIfV4() {
    if (version_ >= 4) EntityBase();
  }

  void Drawbase(const DrawFlags& f = {}) {
    const std::size_t n = version_ < 4 ? 5 : version_ == 4 ? 7 : 8;
    Bytes block(n, 0);
    if (version_ >= 4) {
      block[0] = static_cast<std::uint8_t>(f.material);
      block[1] = static_cast<std::uint8_t>(f.material >> 8);
      block[2] = f.a;
      block[5] = f.b;
      block[6] = f.c;
    }
    Raw(block);
    Raw(U16(f.layer));
  }

  std::uint64_t Vertex(const Xyz& p) {
    const std::uint64_t slot = Begin("CVertex");
    EntityBaseIfV4();
    Raw(Doubles({p[0], p[1], p[2]}));
    return slot;
  }
  std::uint64_t Edge(const Part& start, const Part& end, const Part& curve = {},
                     const DrawFlags& flags = {}) {
    const std::uint64_t slot = Begin("CEdge");
    EntityBase();
    Drawbase(flags);
    start();
    end();
    if (curve) {
      curve();
    } else {
      Null();
    }
    return slot;
  }
  /// `parent` is the loop's index in the file's numbering.
  std::uint64_t EdgeUse(const Part& edge, bool reversed, std::uint64_t parent) {
    const std::uint64_t slot = Begin("CEdgeUse");
    EntityBaseIfV4();
    edge();
    Raw(Bytes{static_cast<std::uint8_t>(reversed ? 1 : 0)});
    BackRef(parent);
    return slot;
  }
  /// The uses are written by `uses`, which gets the loop's own slot.
  std::uint64_t Loop(const std::function<void(std::uint64_t)>& uses) {
    const std::uint64_t slot = Begin("CLoop");
    EntityBaseIfV4();
    Raw(Bytes{0, 0});
    uses(slot);
    Null();
    return slot;
  }
  std::uint64_t Face(const std::vector<Part>& loops, std::uint16_t back_material = 0,
                     const Part& lead = {}) {
    const std::uint64_t slot = Begin("CFace");
    EntityBase(lead);
    Drawbase();
    Raw(Doubles({0, 0, 1, 0}));
    Raw(U32(static_cast<std::uint32_t>(loops.size())));
    for (const Part& loop : loops) loop();
    Raw(U16(back_material));
    return slot;
  }
  std::uint64_t Curve() {
    const std::uint64_t slot = Begin("CCurve");
    EntityBase();
    Raw(Cat({Bytes{0}, U32(0)}));
    return slot;
  }
  /// The 14 values in file order: P, Q, R, S, E, T.
  std::uint64_t ArcCurve(const std::array<double, 14>& values) {
    const std::uint64_t slot = Begin("CArcCurve");
    EntityBase();
    Raw(Bytes(5, 0));
    for (const double v : values) Raw(F64(v));
    return slot;
  }

 private:
  int version_;
  Bytes out_;
  std::uint64_t next_slot_ = 1;
  std::map<std::string, std::uint64_t> classes_;
};

}  // namespace skptest
