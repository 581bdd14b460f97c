// Writes legacy class archives by hand for the tests: class declarations and references,
// back-references, strings, the entity blocks and the geometry records. Objects are written
// in file order, so a record's nested objects are written by the callbacks it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordWriter.h"

namespace skptest {

/// One attribute value as the file writes it: the type code and its bytes.
struct LegacyValue {
  std::uint8_t code = 0;
  Bytes bytes;
};

/// A material's or layer's texture: the image (inline up to version 5, a CDib object after),
/// the sizes, the file name and the colour bytes.
struct LegacyTexture {
  Bytes image;
  double width = 0, height = 0;
  std::u16string file;
  std::array<std::uint8_t, 3> rgb{};
  bool size_padding = false;  ///< a u32 before the sizes
};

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
  void RawAt(std::size_t at, std::uint8_t byte) { out_[at] = byte; }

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
  /// A plain-colour material.
  std::uint64_t Material(std::u16string_view name, const std::array<std::uint8_t, 4>& rgba,
                         double transparency = 0.0, bool use_transparency = false) {
    const std::uint64_t slot = Begin("CMaterial");
    EntityBaseIfV4();
    String(name);
    Raw(U16(0));
    Raw(Bytes(rgba.begin(), rgba.end()));
    String(u"");
    Raw(Bytes(8, 0));
    Raw(F64(transparency));
    Raw(Bytes{static_cast<std::uint8_t>(use_transparency ? 1 : 0)});
    return slot;
  }
  std::uint64_t TexturedMaterial(std::u16string_view name, const LegacyTexture& t,
                                 double transparency = 0.0) {
    const std::uint64_t slot = Begin("CMaterial");
    EntityBaseIfV4();
    String(name);
    TextureFlag();
    TextureBlock(t, transparency);
    return slot;
  }
  std::uint64_t Dib(const Bytes& image) {
    const std::uint64_t slot = Begin("CDib");
    Raw(Cat({U32(0), U32(static_cast<std::uint32_t>(image.size())), image}));
    return slot;
  }
  /// The texture flag: from version 6 its second byte is the first of the entity base that
  /// follows, so only its first byte is written here.
  void TextureFlag() {
    if (version_ >= 6) {
      Raw(Bytes{1});
    } else {
      Raw(U16(1));
    }
  }
  void TextureBlock(const LegacyTexture& t, double transparency) {
    if (version_ >= 6) {
      EntityBase();
      Dib(t.image);
    } else {
      Raw(Cat({U32(0), U32(static_cast<std::uint32_t>(t.image.size())), t.image}));
    }
    if (t.size_padding) Raw(U32(0));
    Raw(Doubles({t.width, t.height}));
    String(t.file);
    Raw(Bytes{t.rgb[0], t.rgb[1], t.rgb[2], 0xFF, 0, 0, 0, 0, 0});
    String(u"");
    Raw(Bytes(8, 0));
    Raw(F64(transparency));
    Raw(Bytes{static_cast<std::uint8_t>(transparency != 0.0 ? 1 : 0)});
  }

  /// An attribute container of dictionaries, each written by its part.
  std::uint64_t AttributeContainer(const std::vector<Part>& dictionaries) {
    const std::uint64_t slot = Begin("CAttributeContainer");
    EntityBase();
    for (const Part& d : dictionaries) d();
    Null();
    return slot;
  }
  std::uint64_t Dictionary(std::u16string_view name,
                           const std::vector<std::pair<std::u16string, LegacyValue>>& entries) {
    const std::uint64_t slot = Begin("CAttributeNamed");
    EntityBase();
    Raw(Bytes(4, 0));
    String(name);
    for (const auto& [key, value] : entries) {
      String(key);
      Raw(Bytes{value.code});
      Raw(value.bytes);
    }
    String(u"");
    if (version_ >= 7) Raw(U32(0));
    return slot;
  }

  /// A colour layer; `hidden` is its first flag byte.
  std::uint64_t Layer(std::u16string_view name, const std::array<std::uint8_t, 3>& rgb,
                      bool hidden = false, const Part& container = {}) {
    const std::uint64_t slot = Begin("CLayer");
    if (version_ >= 4) EntityBase(container);
    String(name);
    Raw(Bytes{static_cast<std::uint8_t>(hidden ? 1 : 0)});
    String(u"");
    Raw(U16(0));
    Raw(Bytes{rgb[0], rgb[1], rgb[2], 0});
    String(u"");
    Raw(Bytes(version_ < 4 ? 17 : 21, 0));
    return slot;
  }

  /// Face texture coordinates: front and back matrices and their flags.
  std::uint64_t FaceTextureCoords(const std::vector<double>& front, const std::vector<double>& back,
                                  bool front_flag, bool back_flag) {
    const std::uint64_t slot = Begin("CFaceTextureCoords");
    EntityBase();
    Raw(U32(0));
    for (const auto* m : {&front, &back}) {
      Raw(Doubles(*m));
      Raw(Doubles({0, 0, 0}));
    }
    Raw(Cat({U32(1), Doubles({1, 2, 3, 4}), U32(0)}));
    Raw(Cat({U32(front_flag ? 2 : 0), U32(back_flag ? 2 : 0)}));
    return slot;
  }

  /// A component definition: its entities written by `entities` (which returns their
  /// count), then the trailer with the GUID, the name, the flags gap and the thumbnail.
  std::uint64_t Definition(std::u16string_view name, const Bytes& guid, const std::function<std::uint32_t()>& entities,
                           const std::array<bool, 3>& flags = {}) {
    const std::uint64_t slot = Begin("CComponentDefinition");
    EntityBase();
    Raw(Bytes(version_ <= 3 ? 13 : version_ == 4 ? 19 : version_ <= 16 ? 20 : 22, 0));
    Raw(U32(0));  // no layers
    Raw(U16(0));
    Raw(U32(0));
    const std::size_t count_at = out_.size();
    Raw(U32(0));
    const std::uint32_t count = entities();
    for (int i = 0; i < 4; ++i) out_[count_at + i] = static_cast<std::uint8_t>(count >> (8 * i));
    Raw(U32(0));  // no relationships
    Raw(U16(0));
    Raw(guid);
    String(name);
    String(u"");
    String(u"");
    Raw(U32(0));
    // The flags gap: bit 0 and 1 nine bytes before its end, 01 00 00 00 at its end.
    Bytes gap(12, 0);
    gap[3] = static_cast<std::uint8_t>((flags[0] ? 1 : 0) | (flags[1] ? 2 : 0));
    if (flags[2]) gap[8] = 1;
    Raw(gap);
    Thumbnail();
    return slot;
  }
  std::uint64_t Thumbnail() {
    const std::uint64_t slot = Begin("CThumbnail");
    EntityBase();
    if (version_ <= 3) {
      Raw(Bytes(129, 0));
      return slot;
    }
    Camera();
    if (version_ >= 6) Dib({});
    return slot;
  }
  std::uint64_t Camera() {
    const std::uint64_t slot = Begin("CCamera");
    Raw(Bytes(137, 0));
    Raw(U16(0));
    String(u"");
    Raw(Bytes(version_ >= 6 ? 33 : 10, 0));
    return slot;
  }
  /// An instance (or group) of the definition written or referred to by `definition`.
  std::uint64_t Instance(const Part& definition, const std::vector<double>& transform,
                         std::u16string_view name, const Part& container = {},
                         const DrawFlags& flags = {}, bool group = false) {
    const std::uint64_t slot = Begin(group ? "CGroup" : "CComponentInstance");
    EntityBase(container);
    Drawbase(flags);
    definition();
    Raw(Doubles(transform));
    if (version_ >= 5 || !name.empty()) String(name);
    if (version_ >= 14) Raw(Bytes(16, 0));
    return slot;
  }
  std::uint64_t Text(std::u16string_view text, std::size_t lead = 0) {
    const std::uint64_t slot = Begin("CText");
    EntityBase();
    Drawbase();
    Font();
    Raw(Bytes(lead, 0x55));
    Raw(Cat({U32(1), U16(0), U32(3), Bytes{1}}));
    String(text);
    Raw(Bytes(5, 0));
    return slot;
  }
  std::uint64_t Font() {
    const std::uint64_t slot = Begin("CSkFont");
    Null();
    if (version_ >= 17) Raw(Bytes{0});
    String(u"Arial");
    Raw(Bytes(15, 0));
    return slot;
  }
  /// A linear dimension with empty connection paths of the given lengths (null steps).
  std::uint64_t Dimension(std::u16string_view text, std::uint32_t path_length = 0) {
    const std::uint64_t slot = Begin("CDimensionLinear");
    EntityBase();
    Drawbase();
    String(text);
    if (version_ >= 6) {
      Font();
      Raw(Bytes(37, 0));
    } else {
      Raw(Bytes(32, 0));
    }
    for (int i = 0; i < 2; ++i) {
      Null();
      for (int path = 0; path < 2; ++path) {
        Raw(U32(path_length));
        for (std::uint32_t k = 0; k < path_length; ++k) Null();
      }
      if (i == 0) Raw(Bytes(32, 0));
    }
    Raw(Bytes(version_ >= 6 ? 72 : 68, 0));
    return slot;
  }
  /// A guide line with the given tail length.
  std::uint64_t GuideLine(const Xyz& point, const Xyz& direction, double t0, double t1,
                          std::size_t tail) {
    const std::uint64_t slot = Begin("CConstructionLine");
    EntityBase();
    Drawbase();
    Raw(Doubles({point[0], point[1], point[2], direction[0], direction[1], direction[2], t0, t1}));
    Raw(Bytes(tail, 0));
    return slot;
  }
  std::uint64_t GuidePoint(const Xyz& point) {
    const std::uint64_t slot = Begin("CConstructionPoint");
    EntityBase();
    Drawbase();
    Raw(Doubles({point[0], point[1], point[2], 0, 0, 0}));
    Raw(Bytes{0});
    return slot;
  }
  std::uint64_t SectionPlane(const std::array<double, 4>& plane, std::u16string_view name,
                             std::u16string_view symbol) {
    const std::uint64_t slot = Begin("CSectionPlane");
    EntityBase();
    Drawbase();
    Raw(Doubles({plane[0], plane[1], plane[2], plane[3]}));
    String(name);
    String(symbol);
    return slot;
  }

  /// The schema of the page class this version writes.
  [[nodiscard]] std::uint16_t PageSchema() const {
    return version_ >= 15 ? 15 : version_ >= 13 ? 13 : 12;
  }
  /// One page: its name, an optional camera (eye, target, up, field of view, parallel
  /// height; parallel when the height is not 0) and its hidden layers (back-references).
  std::uint64_t Page(std::u16string_view name, const std::optional<std::array<Xyz, 3>>& camera,
                     double fov, double height, const std::vector<std::uint64_t>& hidden) {
    const std::uint16_t schema = PageSchema();
    const std::uint64_t slot = Begin("CViewPage", schema);
    Raw(U16(0));
    if (schema >= 13) Raw(Bytes{0});
    String(name);
    String(u"");
    std::uint32_t flags = hidden.empty() ? 0 : 32;
    if (schema >= 15 && camera) flags |= 1;
    Raw(U32(flags));
    const auto write_camera = [&] {
      Begin("CCamera", 5);
      for (const Xyz& p : *camera) Raw(Doubles({p[0], p[1], p[2]}));
      Raw(Doubles({0, 0}));
      Raw(Bytes{static_cast<std::uint8_t>(height != 0.0 ? 0 : 1)});
      Raw(Doubles({fov, height}));
      Raw(Bytes(32, 0));
      Raw(U16(0));
      String(u"");
      Raw(Bytes(33, 0));
    };
    if (schema < 15) {
      if (camera) {
        write_camera();
      } else {
        Null();
      }
      Null();  // no image
      if (schema >= 13) Raw(Bytes{0});
    } else if (camera) {
      write_camera();
    }
    if (!hidden.empty()) {
      Raw(U32(static_cast<std::uint32_t>(hidden.size())));
      for (const std::uint64_t layer : hidden) BackRef(layer);
    }
    if (schema < 15) {
      Raw(Cat({Bytes(22, 0), U32(3), Bytes{1, 2, 3}}));
    } else {
      Raw(Bytes(21, 0));
    }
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
