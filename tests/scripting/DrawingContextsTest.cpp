// The root and active drawing contexts from scripts: their elements in grouped order, their
// vertices, snapshots while editing, loops over large contexts, and keys that outlive their
// context or document.
#include <gtest/gtest.h>

#include "model/ModelOperation.h"
#include "support/ScriptingFixture.h"

namespace {

using Affine = cgmath::Affine3<double>;
using scripting_testing::AddTriangle;
using scripting_testing::FakeTaskHost;
using scripting_testing::ScriptingTest;

/// A root whose ids interleave the kinds: guide, triangle, text, edge, group, dimension,
/// section plane; the group holds one triangle.
model::Model MixedModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  builder.AddGuide(root, {0, 0, 5}, {1, 0, 0}, model::Visibility::Visible);
  AddTriangle(builder, root, 0);
  builder.AddText(root, "Note", {0, 0, 0}, {0, 0, 1}, std::nullopt, model::Visibility::Visible, model::TextStyle{});
  builder.AddEdge(root, builder.AddVertex(root, {5, 5, 0}), builder.AddVertex(root, {6, 5, 0}), std::nullopt, {});
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  AddTriangle(builder, definition.Entities(), 10);
  builder.AddGroup(root, "", definition, Affine::Translation({0, 0, 1}), std::nullopt, model::Visibility::Visible);
  builder.AddLinearDimension(root, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "", model::Visibility::Visible);
  builder.AddSectionPlane(root, cgmath::Plane3<double>{{0, 0, 0.5}, {0, 0, 1}}, "Cut", "A",
                          model::SectionActivity::Inactive, model::Visibility::Visible);
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

using DrawingContextsTest = ScriptingTest;

TEST_F(DrawingContextsTest, ElementsComeGroupedByKindAndVerticesInTheirOrder) {
  FakeTaskHost host(MixedModel());
  EXPECT_EQ(Outcome(host, "const e = plenora.activeModel.entities; e.toArray().map((x) => x.type).join()"),
            "\"Edge,Edge,Edge,Face,Edge,Group,Guide,Text,LinearDimension,SectionPlane\"\n");
  // The same elements as the model lists them, kind by kind.
  const model::Entities root = host.Model().RootContext();
  std::string ids;
  for (const model::DrawingElement& element : root.Elements()) ids += std::to_string(element.Id().GetValue()) + ",";
  ids += std::to_string(root.Guides().at(0).Id().GetValue()) + "," +
         std::to_string(root.Texts().at(0).Id().GetValue()) + "," +
         std::to_string(root.Dimensions().at(0).Id().GetValue()) + "," +
         std::to_string(root.SectionPlanes().at(0).Id().GetValue()) + ",";
  EXPECT_EQ(Outcome(host, "e.toArray().map((x) => `${x.entityId},`).join('')"), "\"" + ids + "\"\n");
  std::string vertexIds;
  for (const model::Vertex& vertex : root.Vertices()) vertexIds += std::to_string(vertex.Id().GetValue()) + ",";
  EXPECT_EQ(Outcome(host, "e.vertices.map((v) => `${v.type === 'Vertex' ? v.entityId : '?'},`).join('')"),
            "\"" + vertexIds + "\"\n");
  struct Row {
    const char* text;
    const char* outcome;
  };
  const Row rows[] = {
      {"[e.length, e.vertices.length, Object.isFrozen(e.vertices), String(e)]", "[10, 5, true, \"Entities(10)\"]\n"},
      {"[e.ofType('Face').length, e.ofType('Guide')[0] === e.at(6), e.at(-1).type, e.at(10)]",
       "[1, true, \"SectionPlane\", undefined]\n"},
      // ofType lists one kind natively: the same wrappers, in order, as filtering the listing.
      {"['Vertex', 'Edge', 'Face', 'Group', 'ComponentInstance', 'Guide', 'Text', 'LinearDimension',"
       " 'SectionPlane', 'Entity', 'edge', 7, undefined].map((t) => { const all = e.toArray();"
       " const kept = e.ofType(t); return kept.length === all.filter((x) => x.type === t).length &&"
       " kept.every((x, i) => x === all.filter((y) => y.type === t)[i]) ? kept.length : 'differs'; })",
       "[0, 4, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0]\n"},
      {"e.at(0.5)", "TypeError: Index must be an integer"},
      {"new e.constructor()", "TypeError: Illegal constructor"},
      {"plenora.activeModel.activeEntities === e", "true\n"},
      // Iteration walks the snapshot taken when it began, whatever the loop draws.
      {"let visited = 0; plenora.activeModel.operation('Draw', () => { for (const x of e) {"
       " ++visited; e.addEdges([[20 + visited, 0, 0], [20 + visited, 1, 0]]); } }); [visited, e.length]",
       "[10, 20]\n"},
      // After an erasure each kind's listing still equals the filtered whole listing.
      {"plenora.activeModel.operation('Erase', () => { e.erase(e.ofType('Edge')[3]); });"
       " ['Edge', 'Face', 'Group'].map((t) => { const all = e.toArray().filter((x) => x.type === t);"
       " const kept = e.ofType(t); return kept.length === all.length && kept.every((x, i) => x === all[i])"
       " ? kept.length : 'differs'; })",
       "[13, 1, 1]\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(Outcome(host, row.text), row.outcome) << row.text;
}

TEST_F(DrawingContextsTest, KeysOfAPurgedContextOrAnotherDocumentAreRefused) {
  FakeTaskHost host(MixedModel());
  const model::Group group = host.Model().RootContext().Groups().at(0);
  // The script works inside the group.
  auto inside = scripting_testing::RootPath(host.Model()).Append(group);
  ASSERT_TRUE(inside);
  host.Context().path = *inside;
  EXPECT_EQ(Outcome(host,
                    "const m = plenora.activeModel; globalThis.inner = m.activeEntities;"
                    " [inner === m.entities, inner.toArray().map((x) => x.type).join(), m.entities.length]"),
            "[false, \"Edge,Edge,Edge,Face\", 10]\n");
  // Another document's context.
  FakeTaskHost other;
  EXPECT_EQ(Outcome(other, "inner.length"),
            "ReferenceError: Drawing context belongs to a document that is no longer open");
  // Erased, the group's definition stays until purged.
  {
    auto operation = host.Model().BeginOperation("Erase");
    ASSERT_TRUE(operation);
    ASSERT_TRUE(host.Model().RootContext().Erase(*operation, group));
    ASSERT_TRUE(operation->Commit());
  }
  host.Context().path = scripting_testing::RootPath(host.Model());
  EXPECT_EQ(Outcome(host, "inner.length"), "4\n");
  {
    auto operation = host.Model().BeginOperation("Purge");
    ASSERT_TRUE(operation);
    ASSERT_TRUE(host.Model().PurgeUnused(*operation));
    ASSERT_TRUE(operation->Commit());
  }
  EXPECT_EQ(Outcome(host, "inner.length"), "ReferenceError: Drawing context has expired");
  EXPECT_EQ(Outcome(host, "inner.vertices"), "ReferenceError: Drawing context has expired");
  // An editing path whose group is gone names no context.
  host.Context().path = *inside;
  EXPECT_EQ(Outcome(host, "plenora.activeModel.activeEntities"), "ReferenceError: Drawing context has expired");
}

/// `edges` loose edges in a row at the root.
model::Model EdgeRow(int edges) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  model::Vertex last = builder.AddVertex(root, {0, 0, 0});
  for (int i = 1; i <= edges; ++i) {
    const model::Vertex next = builder.AddVertex(root, {double(i), 0, 0});
    builder.AddEdge(root, last, next, std::nullopt, {});
    last = next;
  }
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

// A loop over a context, ofType and a loop over the selection hold only the wrappers the
// script keeps, so they fit a memory limit that a listing of every element does not, also
// when the loop reads another entity of each element.
TEST_F(DrawingContextsTest, LoopsOverALargeContextFitWhereItsListingDoesNot) {
  FakeTaskHost host(EdgeRow(400000));
  for (const model::DrawingElement& element : host.Model().RootContext().Elements()) {
    ASSERT_TRUE(host.Selection().Add(element));
  }
  const auto run = [&](const std::string& text) {
    scripting::RunOptions options;
    options.memoryLimit = 32u << 20;
    const auto ran = runtime_.RunConsole(host, text, std::move(options), scripting::DocumentAccess::RunTask);
    return ran ? runtime_.ConsoleText() : ran.error().message.substr(0, ran.error().message.find('\n'));
  };
  EXPECT_EQ(run("let n = 0; for (const x of plenora.activeModel.entities) if (x.type === 'Edge') ++n; n"),
            "400000\n");
  // Each edge's start vertex too: the cache lets go of the wrappers it no longer holds.
  EXPECT_EQ(run("let m = 0; for (const x of plenora.activeModel.entities) m += x.start.type === 'Vertex'; m"),
            "400000\n");
  EXPECT_EQ(run("plenora.activeModel.entities.ofType('Face').length"), "0\n");
  EXPECT_EQ(run("let s = 0; for (const x of plenora.activeModel.selection) s += x.type === 'Edge'; s"),
            "400000\n");
  const std::string listed = run("plenora.activeModel.entities.toArray().length");
  EXPECT_NE(listed.find("memory"), std::string::npos) << listed;
}

// A loop left unfinished at the end of a run goes on in a later run over the same snapshot.
TEST_F(DrawingContextsTest, AnIteratorKeptForALaterRunYieldsTheRestOfItsSnapshot) {
  FakeTaskHost host(MixedModel());
  const model::Entities root = host.Model().RootContext();
  std::vector<std::string> ids;
  for (const model::DrawingElement& element : root.Elements()) ids.push_back(std::to_string(element.Id().GetValue()));
  ids.push_back(std::to_string(root.Guides().at(0).Id().GetValue()));
  ids.push_back(std::to_string(root.Texts().at(0).Id().GetValue()));
  ids.push_back(std::to_string(root.Dimensions().at(0).Id().GetValue()));
  ids.push_back(std::to_string(root.SectionPlanes().at(0).Id().GetValue()));
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(Outcome(host, "const e = plenora.activeModel.entities; globalThis.walk = e[Symbol.iterator]();"
                          " globalThis.first = walk.next().value; walk.next().value.entityId"),
            ids[1] + "\n");
  // Another script lists the root in between.
  EXPECT_EQ(Outcome(host, "plenora.activeModel.entities.length"), "10\n");
  std::string expected = "\"" + ids[0];
  for (std::size_t i = 2; i < ids.size(); ++i) expected += "," + ids[i];
  EXPECT_EQ(Outcome(host, "[first.entityId, ...Array.from(walk, (x) => x.entityId)].join()"), expected + "\"\n");
  EXPECT_EQ(Outcome(host, "walk.next().done"), "true\n");
}

}  // namespace
