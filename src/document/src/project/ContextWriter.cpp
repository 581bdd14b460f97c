// The drawing context writer: one pass per record kind, then the ten vectors in slot order.
#include "document/src/project/ContextWriter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "model/Entity.h"

namespace document {

namespace {

using flatbuffers::Offset;
using Numbers = std::map<model::EntityId, std::uint32_t>;

format::Vec3 Vec3Of(const cgmath::Point3<double>& p) { return {p.x, p.y, p.z}; }
format::Vec3 Vec3Of(const cgmath::Vector3<double>& v) { return {v.x, v.y, v.z}; }

/// A reference that may be none: -1, or the referenced record's number.
template <typename Handle>
std::int32_t IndexOf(const std::optional<Handle>& handle, const Numbers& numbers) {
  return handle ? static_cast<std::int32_t>(numbers.at(handle->Id())) : -1;
}

bool IsUtf8(const std::string& text) { return IsValidUtf8(text.data(), text.size()); }

/// The file keeps the linear part row by row, the model column by column.
std::array<double, 12> RowsOf(const cgmath::Affine3<double>& t) {
  const std::array<double, 12> a = t.ToArray();
  return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8], a[9], a[10], a[11]};
}

template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> Tables(
    ProjectEncoder& encoder, const std::vector<flatbuffers::Offset<T>>& offsets) {
  return encoder.Vector(std::span<const flatbuffers::Offset<T>>(offsets));
}

/// The lists of one context as they are written.
struct ContextRecords {
  std::vector<format::Vec3> vertices;
  std::vector<Offset<format::Edge>> edges;
  std::vector<Offset<format::Curve>> curves;
  std::vector<Offset<format::Loop>> loops;
  std::vector<Offset<format::Face>> faces;
  std::vector<Offset<format::Container>> containers;
  std::vector<Offset<format::Guide>> guides;
  std::vector<Offset<format::Text>> texts;
  std::vector<Offset<format::LinearDimension>> dimensions;
  std::vector<Offset<format::SectionPlane>> sectionPlanes;
};

/// The numbers of one context's own vertices, edges or loops: each one's position in its
/// list, which comes in ascending id order. Looked up in a table over the ids' range when
/// the list fills at least a quarter of it (as a freshly built or read model does), else by
/// a binary search of the list.
class OwnNumbers {
 public:
  template <typename Handle>
  void Assign(const std::vector<Handle>& list) {
    ids_.reserve(list.size());
    for (const Handle& handle : list) ids_.push_back(handle.Id().GetValue());
    if (ids_.empty()) return;
    const std::uint64_t range = ids_.back() - ids_.front() + 1;
    if (range / 4 > ids_.size()) return;
    table_.assign(range, kNone);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      table_[ids_[i] - ids_.front()] = static_cast<std::uint32_t>(i);
    }
  }

  /// Throws std::out_of_range for an id of another context, with the message the writer's
  /// refusal has always carried.
  std::uint32_t At(model::EntityId id) const {
    const std::uint64_t value = id.GetValue();
    if (!table_.empty()) {
      const std::uint64_t slot = value - ids_.front();
      if (value >= ids_.front() && slot < table_.size() && table_[slot] != kNone) return table_[slot];
    } else if (const auto it = std::lower_bound(ids_.begin(), ids_.end(), value);
               it != ids_.end() && *it == value) {
      return static_cast<std::uint32_t>(it - ids_.begin());
    }
    throw std::out_of_range("map::at");
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint64_t> ids_;
  std::vector<std::uint32_t> table_;
};

/// Numbers of the context's own vertices, edges and loops.
struct ContextNumbering {
  OwnNumbers vertices;
  OwnNumbers edges;
  OwnNumbers loops;
};

class ContextWriter {
 public:
  ContextWriter(ProjectEncoder& encoder, const ProjectNumbering& numbering)
      : encoder_(encoder), builder_(encoder.builder), numbering_(numbering) {}

  std::expected<Offset<format::DrawingContext>, std::string> Write(const model::Entities& context) {
    const std::vector<model::Vertex> vertices = context.Vertices();
    const std::vector<model::Edge> edges = context.Edges();
    const std::vector<model::Loop> loops = context.Loops();
    const std::vector<model::Face> faces = context.Faces();
    // About what a context of four-sided loops takes, so that the buffer grows once.
    encoder_.Expect(24 * vertices.size() + 32 * edges.size() + 64 * loops.size() + 32 * faces.size());
    WriteVertices(vertices);
    WriteEdges(edges);
    WriteCurves(edges);
    WriteLoops(loops);
    WriteFaces(faces);
    WriteGuides(context);
    if (auto done = WriteTexts(context); !done) return std::unexpected(done.error());
    if (auto done = WriteDimensions(context); !done) return std::unexpected(done.error());
    if (auto done = WriteSectionPlanes(context); !done) return std::unexpected(done.error());
    WriteContainers(context);
    return Finish();
  }

 private:
  /// Nothing for an empty string: the field stays absent.
  Offset<flatbuffers::String> OptionalString(const std::string& text) {
    return text.empty() ? Offset<flatbuffers::String>() : encoder_.String(text);
  }

  std::int32_t LayerOf(const model::DrawingElement& element) const {
    return IndexOf(element.Layer(), numbering_.layers);
  }

  void WriteVertices(const std::vector<model::Vertex>& vertices) {
    own_.vertices.Assign(vertices);
    records_.vertices.reserve(vertices.size());
    for (const model::Vertex& vertex : vertices) records_.vertices.push_back(Vec3Of(vertex.Position()));
  }

  void WriteEdges(const std::vector<model::Edge>& edges) {
    own_.edges.Assign(edges);
    records_.edges.reserve(edges.size());
    for (const model::Edge& edge : edges) {
      encoder_.Reserve(0);
      const PluginDataOffset data = WritePluginData(encoder_, edge.AllPluginData());
      records_.edges.push_back(format::CreateEdge(
          builder_, own_.vertices.At(edge.Start().Id()), own_.vertices.At(edge.End().Id()),
          IndexOf(edge.Material(), numbering_.materials), edge.IsSoft(), edge.IsSmooth(),
          edge.IsHidden(), data, LayerOf(edge)));
    }
  }

  /// One record per curve, at the place of its first edge in the edge list; the curve's
  /// edges in its own order, which the arc checks rely on.
  void WriteCurves(const std::vector<model::Edge>& edges) {
    std::set<model::EntityId> written;
    std::vector<std::uint32_t> numbers;
    for (const model::Edge& edge : edges) {
      const std::optional<model::Curve> curve = edge.Curve();
      if (!curve || !written.insert(curve->Id()).second) continue;
      numbers.clear();
      for (const model::Edge& member : curve->Edges()) numbers.push_back(own_.edges.At(member.Id()));
      const auto edgeList = encoder_.Vector(std::span<const std::uint32_t>(numbers));
      if (curve->Kind() != model::EntityKind::ArcCurve) {
        records_.curves.push_back(format::CreateCurve(builder_, edgeList));
        continue;
      }
      const model::ArcCurve arc(curve->State(), curve->Id());
      const format::Vec3 center = Vec3Of(arc.Center());
      const format::Vec3 normal = Vec3Of(arc.Normal());
      const format::Vec3 xAxis = Vec3Of(arc.XAxis());
      records_.curves.push_back(format::CreateCurve(builder_, edgeList, true, &center,
                                                    arc.Radius(), &normal, &xAxis,
                                                    arc.StartAngle(), arc.EndAngle(),
                                                    arc.IsCircle()));
    }
  }

  void WriteLoops(const std::vector<model::Loop>& loops) {
    std::vector<format::EdgeUse> uses;
    own_.loops.Assign(loops);
    records_.loops.reserve(loops.size());
    for (const model::Loop& loop : loops) {
      uses.clear();
      for (const model::EdgeUse& use : loop.EdgeUses()) {
        uses.emplace_back(own_.edges.At(use.Edge().Id()), use.IsReversed());
      }
      const auto list = encoder_.Structs(std::span<const format::EdgeUse>(uses));
      records_.loops.push_back(format::CreateLoop(builder_, list));
    }
  }

  void WriteFaces(const std::vector<model::Face>& faces) {
    std::vector<std::uint32_t> loops;
    records_.faces.reserve(faces.size());
    for (const model::Face& face : faces) {
      loops.clear();
      for (const model::Loop& loop : face.Loops()) loops.push_back(own_.loops.At(loop.Id()));
      const auto loopList = encoder_.Vector(std::span<const std::uint32_t>(loops));
      flatbuffers::Offset<flatbuffers::Vector<double>> placement;
      if (const std::optional<model::UvTransform> uv = face.TexturePlacement()) {
        placement = encoder_.Vector(std::span<const double>(uv->m));
      }
      const PluginDataOffset data = WritePluginData(encoder_, face.AllPluginData());
      records_.faces.push_back(format::CreateFace(builder_, loopList,
                                                  IndexOf(face.Material(), numbering_.materials),
                                                  -1, face.IsHidden(), placement, 0, data,
                                                  LayerOf(face)));
    }
  }

  void WriteGuides(const model::Entities& context) {
    for (const model::Guide& guide : context.Guides()) {
      encoder_.Reserve(0);
      const format::Vec3 position = Vec3Of(guide.Position());
      const format::Vec3 direction = Vec3Of(guide.Direction());
      records_.guides.push_back(format::CreateGuide(builder_, &position, &direction,
                                                    guide.IsHidden(), LayerOf(guide)));
    }
  }

  std::expected<void, std::string> WriteTexts(const model::Entities& context) {
    for (const model::Text& text : context.Texts()) {
      const std::string content = text.Content();
      const model::TextStyle style = text.Style();
      if (!IsUtf8(content)) return std::unexpected(std::string("Cannot save text with invalid UTF-8"));
      if (!IsUtf8(style.font)) {
        return std::unexpected(std::string("Cannot save a text font with invalid UTF-8"));
      }
      const auto contentString = encoder_.String(content);
      const auto fontString = OptionalString(style.font);
      const format::Vec3 point = Vec3Of(text.Point());
      const format::Vec3 leader = Vec3Of(text.Leader());
      std::optional<format::Vec2> screen;
      if (const auto position = text.ScreenPosition()) screen.emplace(position->x, position->y);
      const format::Color color(style.color.r, style.color.g, style.color.b, style.color.a);
      records_.texts.push_back(format::CreateText(
          builder_, contentString, &point, &leader, screen ? &*screen : nullptr, text.IsHidden(),
          LayerOf(text), fontString, style.size, &color));
    }
    return {};
  }

  std::expected<void, std::string> WriteDimensions(const model::Entities& context) {
    for (const model::LinearDimension& dimension : context.Dimensions()) {
      const std::string label = dimension.Text();
      if (!IsUtf8(label)) {
        return std::unexpected(std::string("Cannot save dimension text with invalid UTF-8"));
      }
      const auto labelString = encoder_.String(label);
      const format::Vec3 start = Vec3Of(dimension.Start());
      const format::Vec3 end = Vec3Of(dimension.End());
      const format::Vec3 offset = Vec3Of(dimension.Offset());
      records_.dimensions.push_back(format::CreateLinearDimension(
          builder_, &start, &end, &offset, labelString, dimension.IsHidden(), LayerOf(dimension)));
    }
    return {};
  }

  std::expected<void, std::string> WriteSectionPlanes(const model::Entities& context) {
    for (const model::SectionPlane& plane : context.SectionPlanes()) {
      const std::string name = plane.Name();
      const std::string symbol = plane.Symbol();
      if (!IsUtf8(name) || !IsUtf8(symbol)) {
        return std::unexpected(std::string("Cannot save a section plane name with invalid UTF-8"));
      }
      encoder_.Reserve(0);
      const auto nameString = OptionalString(name);
      const auto symbolString = OptionalString(symbol);
      const cgmath::Plane3<double> geometry = plane.Plane();
      const format::Vec3 point = Vec3Of(geometry.origin);
      const format::Vec3 normal = Vec3Of(geometry.normal);
      records_.sectionPlanes.push_back(format::CreateSectionPlane(
          builder_, &point, &normal, nameString, symbolString, plane.IsActive(), plane.IsHidden(),
          LayerOf(plane)));
    }
    return {};
  }

  /// Groups and component instances together, ascending by id.
  void WriteContainers(const model::Entities& context) {
    for (model::ElementIterator it = context.Containers(); !it.AtEnd(); ++it) {
      const model::DrawingElement element = it.Current();
      const model::Container container(element.State(), element.Id(), element.Kind());
      const auto name = encoder_.String(container.Name());
      const std::array<double, 12> rows = RowsOf(container.Transformation());
      const auto transformation = encoder_.Vector(std::span<const double>(rows));
      const PluginDataOffset data = WritePluginData(encoder_, container.AllPluginData());
      records_.containers.push_back(format::CreateContainer(
          builder_, name, numbering_.definitions.at(container.Definition().Id()), transformation,
          IndexOf(container.Material(), numbering_.materials), container.IsHidden(),
          element.Kind() == model::EntityKind::Group, data, LayerOf(container)));
    }
  }

  /// Nothing for an empty list: the field stays absent.
  template <typename T>
  Offset<flatbuffers::Vector<Offset<T>>> OptionalTables(const std::vector<Offset<T>>& offsets) {
    return offsets.empty() ? Offset<flatbuffers::Vector<Offset<T>>>() : Tables(encoder_, offsets);
  }

  Offset<format::DrawingContext> Finish() {
    const auto vertices = encoder_.Structs(std::span<const format::Vec3>(records_.vertices));
    const auto edges = Tables(encoder_, records_.edges);
    const auto curves = Tables(encoder_, records_.curves);
    const auto loops = Tables(encoder_, records_.loops);
    const auto faces = Tables(encoder_, records_.faces);
    const auto containers = Tables(encoder_, records_.containers);
    const auto guides = Tables(encoder_, records_.guides);
    const auto texts = OptionalTables(records_.texts);
    const auto dimensions = OptionalTables(records_.dimensions);
    const auto planes = OptionalTables(records_.sectionPlanes);
    encoder_.Reserve(0);
    return format::CreateDrawingContext(builder_, vertices, edges, curves, loops, faces,
                                        containers, guides, texts, dimensions, planes);
  }

  ProjectEncoder& encoder_;
  flatbuffers::FlatBufferBuilder& builder_;
  const ProjectNumbering& numbering_;
  ContextNumbering own_;
  ContextRecords records_;
};

}  // namespace

std::expected<Offset<format::DrawingContext>, std::string> WriteContext(
    ProjectEncoder& encoder, const model::Entities& context, const ProjectNumbering& numbering) {
  return ContextWriter(encoder, numbering).Write(context);
}

}  // namespace document
