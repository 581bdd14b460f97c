// Project buffers made table by table through the generated builders.
#include "document/project/support/RawProject.h"

#include <stdexcept>
#include <string>

namespace projecttest {

namespace {

namespace format = document::format;
using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// Three unit axes followed by a zero offset, so a container stays where its definition was drawn.
constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Writes one context and returns its offset. A FlatBuffers table cannot be started while another
// is open, so strings, vectors and child tables are finished before the table that refers to them.
// Indexes are copied as given, without a range check, so a caller can describe a context whose
// references do not fit.
Offset<format::DrawingContext> EncodeContext(FlatBufferBuilder& b, const RawContext& c) {
  std::vector<Offset<format::Edge>> edges;
  for (const RawEdge& e : c.edges) {
    // Stays a null offset when the edge has no plugin data, which leaves the field out of the
    // table instead of storing an empty vector.
    Offset<flatbuffers::Vector<Offset<format::PluginDataEntry>>> data;
    if (!e.pluginData.empty()) {
      std::vector<Offset<format::PluginDataEntry>> entries;
      for (const auto& [key, value] : e.pluginData) {
        // The value is written in a statement of its own. C++ does not fix the order of two calls
        // inside one argument list, and here that order would decide the layout of the bytes.
        const auto v = b.CreateString(value);
        entries.push_back(format::CreatePluginDataEntry(b, b.CreateString(key), v));
      }
      data = b.CreateVector(entries);
    }
    edges.push_back(format::CreateEdge(b, e.start, e.end, e.material, false, false, false, data));
  }
  std::vector<Offset<format::Curve>> curves;
  for (const auto& list : c.curves) curves.push_back(format::CreateCurve(b, b.CreateVector(list)));
  // Arcs go into the same vector after the plain curves, so with two plain curves the first arc is
  // curve 2.
  for (const RawArc& a : c.arcs) {
    curves.push_back(format::CreateCurve(b, b.CreateVector(a.edges), true, &a.center, a.radius,
                                         &a.normal, &a.xAxis, a.start, a.end, a.circle));
  }
  std::vector<Offset<format::Loop>> loops;
  // Edge uses are structs stored inline in the vector, unlike the tables around them, which are
  // stored as offsets.
  for (const auto& uses : c.loops) loops.push_back(format::CreateLoop(b, b.CreateVectorOfStructs(uses)));
  std::vector<Offset<format::Face>> faces;
  for (const auto& list : c.faces) faces.push_back(format::CreateFace(b, b.CreateVector(list)));
  std::vector<Offset<format::Container>> containers;
  for (const std::uint32_t definition : c.containers) {
    const auto name = b.CreateString("");
    containers.push_back(format::CreateContainer(b, name, definition, b.CreateVector(kIdentity, 12)));
  }
  const auto vertices = b.CreateVectorOfStructs(c.vertices);
  return format::CreateDrawingContext(b, vertices, b.CreateVector(edges), b.CreateVector(curves),
                                      b.CreateVector(loops), b.CreateVector(faces),
                                      b.CreateVector(containers));
}

// The three vectors are structs that get copied into the table, so these locals need to live only
// until the call returns.
Offset<format::Camera> EncodeCamera(FlatBufferBuilder& b, const model::Camera& c) {
  const format::Vec3 eye(c.GetEye().x, c.GetEye().y, c.GetEye().z);
  const format::Vec3 target(c.GetTarget().x, c.GetTarget().y, c.GetTarget().z);
  const format::Vec3 up(c.GetUp().x, c.GetUp().y, c.GetUp().z);
  return format::CreateCamera(b, &eye, &target, &up, c.IsPerspective(), c.GetFieldOfView());
}

// The size prefix puts the length of the buffer in front of it, so the result has to be read with
// the size-prefixed accessors. The bytes are copied because the builder owns its memory and is
// destroyed when the calling function returns.
Bytes Finish(FlatBufferBuilder& b, Offset<format::Project> project) {
  format::FinishSizePrefixedProjectBuffer(b, project);
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

}  // namespace

// The smallest context with a face: edges 0-1, 1-2 and 2-0 form loop 0, the only loop of face 0.
// Other builders here start from it and change one thing.
RawContext RawProject::Triangle() {
  RawContext c;
  c.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  c.edges = {RawEdge{0, 1, -1, {}}, RawEdge{1, 2, -1, {}}, RawEdge{2, 0, -1, {}}};
  c.loops = {{{0, false}, {1, false}, {2, false}}};
  c.faces = {{0}};
  return c;
}

// Encodes the description from the leaves up, with the project table last. The last builder
// argument asks for a buffer aligned to at least 8 bytes; the first is just a starting size.
Bytes Encode(const RawProject& p) {
  FlatBufferBuilder b(1024, nullptr, false, 8);
  std::vector<Offset<format::ComponentDefinition>> definitions;
  for (const RawContext& c : p.definitions) {
    const auto name = b.CreateString("d");
    definitions.push_back(format::CreateComponentDefinition(b, name, EncodeContext(b, c)));
  }
  const auto root = EncodeContext(b, p.root);
  // Left null when there are no scenes, so the field is absent; the transition below works the
  // same way. Materials and definitions, by contrast, are present even when empty.
  Offset<flatbuffers::Vector<Offset<format::Scene>>> scenes;
  if (!p.scenes.empty()) {
    std::vector<Offset<format::Scene>> list;
    for (const auto& [name, camera] : p.scenes) {
      const auto n = b.CreateString(name);
      list.push_back(format::CreateScene(b, n, EncodeCamera(b, camera)));
    }
    scenes = b.CreateVector(list);
  }
  Offset<format::SceneTransition> transition;
  if (p.transition) {
    transition = format::CreateSceneTransition(b, p.transition->kind, p.transition->glide,
                                               p.transition->pause);
  }
  const auto materials = b.CreateVector(std::vector<Offset<format::Material>>{});
  const auto defs = b.CreateVector(definitions);
  return Finish(b, format::CreateProject(b, p.version, 0, 3, true, materials, defs, root, 0, 0,
                                         scenes, 0, transition));
}

// Stores one edge and one definition and refers to them over and over. With 1000 of each, about 8
// kB of four-byte offsets read as a million edges, so the content a reader sees can far exceed the
// size of the buffer.
Bytes SharedTables(std::uint32_t definitionCount, std::uint32_t edgeCount) {
  FlatBufferBuilder b(1024, nullptr, false, 8);
  const auto edge = format::CreateEdge(b, 0, 1);
  const std::vector<format::Vec3> vertices{{0, 0, 0}, {1, 0, 0}};
  // The edge vector repeats the same offset edgeCount times, which is valid because an offset may
  // point to a table that is already referred to.
  const auto context = format::CreateDrawingContext(
      b, b.CreateVectorOfStructs(vertices), b.CreateVector(std::vector(edgeCount, edge)),
      b.CreateVector(std::vector<Offset<format::Curve>>{}),
      b.CreateVector(std::vector<Offset<format::Loop>>{}),
      b.CreateVector(std::vector<Offset<format::Face>>{}),
      b.CreateVector(std::vector<Offset<format::Container>>{}));
  const auto name = b.CreateString("d");
  const auto definition = format::CreateComponentDefinition(b, name, context);
  const auto definitions = b.CreateVector(std::vector(definitionCount, definition));
  // The root is an ordinary triangle without containers, so nothing places the shared definitions.
  const auto root = EncodeContext(b, RawProject::Triangle());
  const auto materials = b.CreateVector(std::vector<Offset<format::Material>>{});
  return Finish(b, format::CreateProject(b, 1, 0, 3, true, materials, definitions, root));
}

// The same sharing inside the root: one edge table with one plugin data vector stands for every
// edge. 100 edges with 50 entries each read as 5000 entries, though 50 are stored.
Bytes SharedRootTables(std::uint32_t edgeCount, std::uint32_t entryCount) {
  FlatBufferBuilder b(1024, nullptr, false, 8);
  std::vector<Offset<format::PluginDataEntry>> entries;
  for (std::uint32_t i = 0; i < entryCount; ++i) {
    const auto value = b.CreateString("v");
    // The counter makes the keys of one edge distinct: k0, k1 and so on.
    entries.push_back(format::CreatePluginDataEntry(b, b.CreateString("k" + std::to_string(i)), value));
  }
  const auto data = b.CreateVector(entries);
  const auto edge = format::CreateEdge(b, 0, 1, -1, false, false, false, data);
  const std::vector<format::Vec3> vertices{{0, 0, 0}, {1, 0, 0}};
  const auto root = format::CreateDrawingContext(
      b, b.CreateVectorOfStructs(vertices), b.CreateVector(std::vector(edgeCount, edge)),
      b.CreateVector(std::vector<Offset<format::Curve>>{}), b.CreateVector(std::vector<Offset<format::Loop>>{}),
      b.CreateVector(std::vector<Offset<format::Face>>{}), b.CreateVector(std::vector<Offset<format::Container>>{}));
  const auto materials = b.CreateVector(std::vector<Offset<format::Material>>{});
  const auto definitions = b.CreateVector(std::vector<Offset<format::ComponentDefinition>>{});
  return Finish(b, format::CreateProject(b, 1, 0, 3, true, materials, definitions, root));
}

// Whether the vertices end up aligned depends on everything written around them, so the code
// builds the buffer without and with a padding word and returns the first one that is off an
// 8-byte boundary.
Bytes MisalignedVertices() {
  const RawContext triangle = RawProject::Triangle();
  for (const std::uint32_t pad : {0u, 1u}) {
    FlatBufferBuilder b(1024, nullptr, false, 8);
    // Written back to front: the padding word lands after the elements, moving them by 4.
    if (pad != 0) b.PushElement<std::uint32_t>(0);
    // Counts the data in four-byte units, so the builder aligns it to 4. CreateVectorOfStructs
    // would use the alignment of the struct itself and defeat the purpose.
    b.StartVector(triangle.vertices.size() * sizeof(format::Vec3) / 4, 4);
    b.PushBytes(reinterpret_cast<const std::uint8_t*>(triangle.vertices.data()),
                triangle.vertices.size() * sizeof(format::Vec3));
    // The length stored in front is the number of vertices, not of the four-byte units above; a
    // reader would otherwise see too many elements.
    const Offset<flatbuffers::Vector<const format::Vec3*>> vertices(
        b.EndVector(triangle.vertices.size()));
    std::vector<Offset<format::Edge>> edges;
    for (const RawEdge& e : triangle.edges) edges.push_back(format::CreateEdge(b, e.start, e.end));
    const auto loop = format::CreateLoop(b, b.CreateVectorOfStructs(triangle.loops[0]));
    const auto face = format::CreateFace(b, b.CreateVector(triangle.faces[0]));
    const auto root = format::CreateDrawingContext(
        b, vertices, b.CreateVector(edges), b.CreateVector(std::vector<Offset<format::Curve>>{}),
        b.CreateVector(std::vector{loop}), b.CreateVector(std::vector{face}),
        b.CreateVector(std::vector<Offset<format::Container>>{}));
    const auto none = b.CreateVector(std::vector<Offset<format::Material>>{});
    const auto definitions = b.CreateVector(std::vector<Offset<format::ComponentDefinition>>{});
    Bytes bytes = Finish(b, format::CreateProject(b, 1, 0, 3, true, none, definitions, root));
    const auto* placed = format::GetSizePrefixedProject(bytes.data())->root_context()->vertices();
    // Measured from the start of the buffer, size prefix included, so the outcome does not depend
    // on where the byte vector lies in memory.
    if ((reinterpret_cast<const std::uint8_t*>(placed->Data()) - bytes.data()) % 8 != 0) return bytes;
  }
  throw std::logic_error("no padding misaligned the vertices");
}

// Makes a chain: for a depth of 3 the root places definition 0, which places 1, which places 2.
// The root always refers to definition 0, so the depth must be at least 1 for that reference to
// have a target.
RawProject NestedDefinitions(std::uint32_t depth) {
  RawProject p;
  p.root.containers = {0};
  for (std::uint32_t i = 0; i < depth; ++i) {
    RawContext c = RawProject::Triangle();
    // The last definition gets no container, which ends the chain without a cycle or an index past
    // the end.
    if (i + 1 < depth) c.containers = {i + 1};
    p.definitions.push_back(std::move(c));
  }
  return p;
}

}  // namespace projecttest
