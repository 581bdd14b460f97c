// The facts that enable commands and the context menu, and the cache that keeps the
// selection's facts between frames: a kept state must read exactly as a fresh one.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "application/PresentationBuilder.h"
#include "application/Text3dOptions.h"
#include "application/support/PresentationSupport.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/SelectQueries.h"
#include "text/FontCatalog.h"

namespace application {
namespace {

using testing::Describe;
using testing::PresentedDocument;
using P3 = cgmath::Point3<double>;

model::Model Finish(model::ModelBuilder& b) {
  auto built = b.Finish();
  // The message is streamed only when the expectation fails, so error() is not read on a
  // successful build.
  EXPECT_TRUE(built.has_value()) << built.error().message;
  return std::move(*built);
}

/// `count` separate unit edges in the root, and one square face beside them.
model::Model EdgeField(std::uint32_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  std::vector<P3> points;
  points.reserve(2 * static_cast<std::size_t>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    // A thousand edges to a row: i = 1234 gives x = 234 and y = 1, an edge from 234 to 234.5. The
    // half unit left before the next edge keeps neighbours from sharing a vertex.
    const double x = static_cast<double>(i % 1000);
    // The division is on integers, before the cast, so y steps by whole rows.
    const double y = static_cast<double>(i / 1000);
    points.push_back({x, y, 0});
    points.push_back({x + 0.5, y, 0});
  }
  const model::EntityId first = b.AddVertices(b.RootContext(), points);
  std::vector<model::EdgeInput> edges;
  edges.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Relies on the bulk call numbering its vertices consecutively from the returned id: edge i
    // joins points 2i and 2i + 1, so edge 3 uses first + 6 and first + 7.
    edges.push_back(
        {model::EntityId(first.GetValue() + 2 * i), model::EntityId(first.GetValue() + 2 * i + 1), std::nullopt, {}});
  }
  b.AddEdges(b.RootContext(), edges);
  // The square lies at negative coordinates, clear of the field, which starts at the origin. Its
  // four sides are root edges too, so the root holds count + 4 edges.
  const model::Vertex v[] = {b.AddVertex(b.RootContext(), {-3, -3, 0}), b.AddVertex(b.RootContext(), {-2, -3, 0}),
                             b.AddVertex(b.RootContext(), {-2, -2, 0}), b.AddVertex(b.RootContext(), {-3, -2, 0})};
  std::vector<model::EdgeUse> uses;
  // The modulo closes the ring: side 3 runs from v[3] back to v[0]. The uses are collected in
  // walking order, each forward, so that they form one loop.
  for (int i = 0; i < 4; ++i) {
    const model::Edge edge = b.AddEdge(b.RootContext(), v[i], v[(i + 1) % 4], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(b.RootContext(), edge, model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(b.RootContext(), uses);
  b.AddFace(b.RootContext(), std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
            std::nullopt);
  return Finish(b);
}

/// The kept state, the fresh state, and whether the cache computed anew for it.
struct Frame {
  std::string kept;
  std::string fresh;
  bool rebuilt = false;
};

// Fills twice from the same document, once through the cache and once without it, and returns both
// as text so that a difference in any described field shows up in a plain string comparison.
Frame Present(PresentedDocument& document, PresentationCache& cache) {
  // Has to be read before the cached fill, since a rebuild is recognised only by this counter
  // moving.
  const std::uint64_t before = cache.Builds();
  Frame frame;
  frame.kept = Describe(document.Fill(&cache));
  frame.rebuilt = cache.Builds() != before;
  // A null cache makes this fill compute everything itself, and it can't disturb the counter read
  // above.
  frame.fresh = Describe(document.Fill(nullptr));
  return frame;
}

// A hundred thousand keeps the test quick under the sanitizers; the benchmark times a million.
TEST(PresentationCacheTest, LargeSelectionStaysEqualToAFreshBuildThroughDisplayUndoAndSelectionChanges) {
  constexpr std::uint32_t kEdges = 100'000;
  PresentedDocument document(EdgeField(kEdges));
  const std::vector<model::Edge> edges = document.Model().RootContext().Edges();
  // Takes the first 100,000 of the root's 100,004 edges, so the selection is large but does not
  // cover the whole context.
  std::vector<model::DrawingElement> selected(edges.begin(), edges.begin() + kEdges);
  ASSERT_TRUE(document.Selection().Apply(selected, model::SelectionMode::Replace).has_value());
  PresentationCache cache;

  Frame first = Present(document, cache);
  EXPECT_TRUE(first.rebuilt);
  EXPECT_EQ(first.kept, first.fresh);
  EXPECT_NE(first.kept.find("summary: 100000 edges\n"), std::string::npos) << first.kept;
  EXPECT_NE(first.kept.find("commands: false false true true"), std::string::npos) << first.kept;

  // Nothing changed: the kept facts serve, unchanged.
  Frame again = Present(document, cache);
  // Checked on its own because equal text would not tell a reused result from one computed again
  // with the same outcome.
  EXPECT_FALSE(again.rebuilt);
  EXPECT_EQ(again.kept, first.kept);

  // Neither the model nor the selection changes here; the view's display setting alone has to make
  // the kept facts stale.
  document.view.SetShowsHiddenGeometry(true);
  Frame hidden = Present(document, cache);
  EXPECT_TRUE(hidden.rebuilt);
  EXPECT_EQ(hidden.kept, hidden.fresh);

  // An edit and its undo: the revision moves each time.
  {
    auto op = document.Model().BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    // The new edge is not selected, so the summary stays as it was; the history entry is what a
    // reused state would get wrong.
    ASSERT_TRUE(document.Model().RootContext().AddEdge(*op, {5, -5, 0}, {6, -5, 0}, std::nullopt, {}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  Frame edited = Present(document, cache);
  EXPECT_TRUE(edited.rebuilt);
  EXPECT_EQ(edited.kept, edited.fresh);
  EXPECT_NE(edited.kept.find("history: 'Line'"), std::string::npos) << edited.kept;
  // The undo brings back the content of the first frame, yet the cache must compute again: it may
  // not take the present state for an earlier one it has already dealt with.
  ASSERT_TRUE(document.Model().Undo().has_value());
  Frame undone = Present(document, cache);
  EXPECT_TRUE(undone.rebuilt);
  EXPECT_EQ(undone.kept, undone.fresh);

  // One more: the square's face.
  ASSERT_TRUE(document.Selection().Add(document.Model().RootContext().Faces().front()).has_value());
  Frame more = Present(document, cache);
  EXPECT_TRUE(more.rebuilt);
  EXPECT_EQ(more.kept, more.fresh);
  // The face comes first in the summary although it joined the selection last.
  EXPECT_NE(more.kept.find("summary: 1 face, 100000 edges\n"), std::string::npos) << more.kept;
  EXPECT_NE(more.kept.find("holds: true true false"), std::string::npos) << more.kept;
}

// Three loose edges, the last soft, and a curve of two edges, the second smooth.
struct SoftEdges {
  // Passed on to the document by a move; the edge handles beside it are then used on that
  // document's model.
  model::Model model;
  std::vector<model::Edge> loose;
  std::vector<model::Edge> curve;
};

// The loose edges lie on separate lines and share no vertices, so changing one leaves the others
// alone. The curve's two edges meet at vertex m and are tied together by AddCurve, which is why
// selecting the plain curve[0] can be enough to offer unsoftening: its partner curve[1] is smooth.
SoftEdges MakeSoftEdges() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const auto edge = [&](double y, double x0, double x1, model::EdgeFlags flags) {
    return b.AddEdge(root, b.AddVertex(root, {x0, y, 0}), b.AddVertex(root, {x1, y, 0}), std::nullopt, flags);
  };
  std::vector<model::Edge> loose{edge(0, 0, 1, {}), edge(1, 0, 1, {}), edge(2, 0, 1, {.soft = true})};
  const model::Vertex a = b.AddVertex(root, {0, 5, 0});
  const model::Vertex m = b.AddVertex(root, {1, 5, 0});
  const model::Vertex z = b.AddVertex(root, {2, 6, 0});
  std::vector<model::Edge> curve{b.AddEdge(root, a, m, std::nullopt, {}),
                                 b.AddEdge(root, m, z, std::nullopt, {.smooth = true})};
  b.AddCurve(root, curve);
  return {Finish(b), std::move(loose), std::move(curve)};
}

// The soft-edge fact follows a changed selection from the elements that came and went; it must
// read as a walk of the whole selection does, also when the one soft edge leaves.
TEST(PresentationCacheTest, TheSoftEdgeFactFollowsElementsComingAndGoing) {
  SoftEdges edges = MakeSoftEdges();
  const std::vector<model::Edge> loose = edges.loose;
  const std::vector<model::Edge> curve = edges.curve;
  PresentedDocument document(std::move(edges.model));
  model::Selection& selection = document.Selection();
  // One cache serves the whole sequence, so each step's fact may be derived from the step before;
  // a new cache per step would test only full computations.
  PresentationCache cache;
  struct Step {
    const char* name;
    std::function<void()> change;
    bool canUnsoften;
  };
  // The order matters, as each step changes what the last one left. The selection goes from loose
  // 0 and 1, to 0, 1 and 2, to 1 and 2, to 1 alone, to 1 with curve[0], to 1 and 0, to nothing, to
  // 2 alone. The fact is true exactly where loose[2] or curve[0] is among them.
  const Step steps[] = {
      {"two hard edges", [&] { ASSERT_TRUE(selection.Apply({loose[0], loose[1]}, model::SelectionMode::Replace)); },
       false},
      {"the soft edge joins", [&] { ASSERT_TRUE(selection.Toggle(loose[2])); }, true},
      {"a hard edge leaves", [&] { ASSERT_TRUE(selection.Remove(loose[0])); }, true},
      {"the soft edge leaves", [&] { ASSERT_TRUE(selection.Remove(loose[2])); }, false},
      {"an edge of a curve with a smooth edge joins", [&] { ASSERT_TRUE(selection.Add(curve[0])); }, true},
      {"it leaves and a hard edge joins",
       [&] {
         // Two changes fall between two fills here, so the cache has to account for both and not
         // just for the latest.
         ASSERT_TRUE(selection.Remove(curve[0]));
         ASSERT_TRUE(selection.Add(loose[0]));
       },
       false},
      {"cleared", [&] { selection.Clear(); }, false},
      {"the soft edge alone", [&] { ASSERT_TRUE(selection.Add(loose[2])); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const PresentationState kept = document.Fill(&cache);
    // The literal expectation comes first because comparing the two fills alone would pass if both
    // were wrong in the same way.
    EXPECT_EQ(kept.canUnsoften, step.canUnsoften);
    EXPECT_EQ(Describe(kept), Describe(document.Fill(nullptr)));
  }
}

// After a model change noted as the session notes it, the soft-edge fact is kept only when the
// change reached no selected edge and no curve; it must read as a walk of the whole selection.
TEST(PresentationCacheTest, TheSoftEdgeFactFollowsModelChanges) {
  SoftEdges edges = MakeSoftEdges();
  const std::vector<model::Edge> loose = edges.loose;
  const std::vector<model::Edge> curve = edges.curve;
  PresentedDocument document(std::move(edges.model));
  model::Model& model = document.Model();
  model::Selection& selection = document.Selection();
  PresentationCache cache;
  // Runs one committed edit and then tells the cache about it. The changes are taken after the
  // commit and noted before the step's fill, because the fill decides from them whether the
  // soft-edge fact can be kept. The selection is passed along so that the changes can be held
  // against the selected edges.
  const auto edit = [&](const std::function<void(model::ModelOperation&)>& write) {
    auto op = model.BeginOperation("Edit");
    ASSERT_TRUE(op.has_value());
    write(*op);
    ASSERT_TRUE(op->Commit().has_value());
    const std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    ASSERT_TRUE(changes.has_value());
    cache.NoteModelChanges(model, selection, *changes);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool canUnsoften;
  };
  // The selection stays at loose[0] and curve[0] from the first step on; only the model changes.
  // The fact begins true through curve[1], which is smooth but not selected, and turns false when
  // that edge is made hard. It turns true again when loose[0] is softened and false when that is
  // taken back.
  const Step steps[] = {
      {"a hard edge and an edge of the curve",
       [&] { ASSERT_TRUE(selection.Apply({loose[0], curve[0]}, model::SelectionMode::Replace)); }, true},
      {"the curve's unselected edge made hard",
       [&] { edit([&](model::ModelOperation& op) { ASSERT_TRUE(curve[1].SetSmooth(op, false)); }); }, false},
      {"an edge drawn apart", [&] {
         // Touches neither a selected edge nor a curve, so a kept fact remains correct. It happens
         // here while the fact is false and again below while it is true, which covers keeping
         // either value.
         edit([&](model::ModelOperation& op) {
           ASSERT_TRUE(model.RootContext().AddEdge(op, {9, 9, 0}, {9, 10, 0}, std::nullopt, model::FaceFill{}));
         });
       }, false},
      {"the selected hard edge softened",
       [&] { edit([&](model::ModelOperation& op) { ASSERT_TRUE(loose[0].SetSoft(op, true)); }); }, true},
      {"another edge drawn apart", [&] {
         edit([&](model::ModelOperation& op) {
           ASSERT_TRUE(model.RootContext().AddEdge(op, {8, 9, 0}, {8, 10, 0}, std::nullopt, model::FaceFill{}));
         });
       }, true},
      {"the selected edge made hard again",
       [&] { edit([&](model::ModelOperation& op) { ASSERT_TRUE(loose[0].SetSoft(op, false)); }); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const PresentationState kept = document.Fill(&cache);
    // Without this literal the test could not tell a correct fact from one that both fills get
    // wrong alike.
    EXPECT_EQ(kept.canUnsoften, step.canUnsoften);
    EXPECT_EQ(Describe(kept), Describe(document.Fill(nullptr)));
  }
}

// A selection assigned in place of another (as entering and leaving a context does) starts its
// own history of changes; its facts must not be taken for those of the one it replaced.
TEST(PresentationCacheTest, ReplacedSelectionWithAsManyChangesIsNotTakenForTheOldOne) {
  PresentedDocument document(EdgeField(2));
  const model::InstancePath root = document.record->editContext.path;
  // One change on the old selection. The new one below also receives exactly one, so a cache that
  // compared only the number of changes would still report the face.
  ASSERT_TRUE(document.Selection().Add(document.Model().RootContext().Faces().front()).has_value());
  PresentationCache cache;
  const Frame face = Present(document, cache);
  EXPECT_NE(face.kept.find("summary: 1 face\n"), std::string::npos) << face.kept;

  // Assigned in place, so the selection keeps its address in the document; neither the address nor
  // the count of changes tells the two apart.
  document.Selection() = model::Selection(root);
  ASSERT_TRUE(document.Selection().Add(document.Model().RootContext().Edges().front()).has_value());
  Frame replaced = Present(document, cache);
  EXPECT_EQ(replaced.kept, replaced.fresh);
  EXPECT_NE(replaced.kept.find("summary: 1 edge\n"), std::string::npos) << replaced.kept;
}

// The first fill leaves facts in the cache, and opening the operation changes neither the
// selection nor any element. The second fill must compute again all the same, since an open
// operation can alter the model at any moment before it commits.
TEST(PresentationCacheTest, OpenOperationIsNeverServedFromTheCache) {
  PresentedDocument document(EdgeField(2));
  ASSERT_TRUE(document.Selection().Add(document.Model().RootContext().Edges().front()).has_value());
  PresentationCache cache;
  (void)document.Fill(&cache);
  auto op = document.Model().BeginOperation("Move");
  ASSERT_TRUE(op.has_value());
  // Read after the operation is open, so that only the next fill can move the counter.
  const std::uint64_t before = cache.Builds();
  (void)document.Fill(&cache);
  EXPECT_GT(cache.Builds(), before);
  // Ends the operation without committing, so none is left open when the document is destroyed.
  op->Abort();
}

/// Two edges, a face, a group and a component instance in the root.
model::Model MixedKinds() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const model::Vertex v[] = {b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 0, 0}), b.AddVertex(root, {1, 1, 0}),
                             b.AddVertex(root, {0, 1, 0})};
  std::vector<model::EdgeUse> uses;
  // All four sides become edges of the root, which gives the test below the three it picks by
  // index.
  for (int i = 0; i < 4; ++i) {
    const model::Edge edge = b.AddEdge(root, v[i], v[(i + 1) % 4], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(root, edge, model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(root, uses);
  b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  // The group and the component each get a definition with one edge of its own. Those edges belong
  // to the definitions and so don't appear among the root's edges.
  const model::ComponentDefinition inner = b.AddDefinition("Inner", {});
  b.AddEdge(inner.Entities(), b.AddVertex(inner.Entities(), {0, 0, 0}), b.AddVertex(inner.Entities(), {0, 0, 1}),
            std::nullopt, {});
  b.AddGroup(root, "G", inner, cgmath::Affine3<double>::Translation({3, 0, 0}), std::nullopt,
             model::Visibility::Visible);
  const model::ComponentDefinition box = b.AddDefinition("Box", {});
  b.AddEdge(box.Entities(), b.AddVertex(box.Entities(), {0, 0, 0}), b.AddVertex(box.Entities(), {0, 1, 0}),
            std::nullopt, {});
  b.AddComponentInstance(root, "", box, cgmath::Affine3<double>::Translation({6, 0, 0}), std::nullopt,
                         model::Visibility::Visible);
  return Finish(b);
}

/// The command states a walk of the selected elements gives, in the order of the state's fields.
std::string WalkedChecks(const model::Selection& selection, bool usable) {
  bool edge = false;
  bool face = false;
  bool container = false;
  // Starts true and therefore stays true for an empty selection; the count conditions below keep
  // that from enabling anything.
  bool allContainers = true;
  bool painted = false;
  for (const model::DrawingElement& element : selection.Elements()) {
    // Once one painted element is found, the short circuit spares the material lookup for the
    // rest.
    painted = painted || model::ElementMaterial(element).has_value();
    const model::EntityKind kind = element.Kind();
    edge = edge || kind == model::EntityKind::Edge;
    face = face || kind == model::EntityKind::Face;
    const bool isContainer = kind == model::EntityKind::Group || kind == model::EntityKind::ComponentInstance;
    container = container || isContainer;
    allContainers = allContainers && isContainer;
  }
  const std::size_t count = selection.Elements().size();
  // An edge and an unpainted face, with usable true, give "false true true true false false false
  // true | true true false | 1 face, 1 edge". The three entries after the fourth need containers
  // only: at least one, at least two, and exactly two.
  return fmt::format("{} {} {} {} {} {} {} {} | {} {} {} | {}", usable && container, usable && edge, usable && edge,
                     usable && (face || container), usable && count >= 1 && allContainers,
                     usable && count >= 2 && allContainers, usable && count == 2 && allContainers, usable,
                     usable && (edge || face), usable && face, usable && painted,
                     SelectionSummary(selection.Elements()));
}

// Must print the same fields in the same order and with the same separators as WalkedChecks,
// because the two strings are compared whole; a field added to one has to be added to the other.
std::string KeptChecks(const PresentationState& s) {
  return fmt::format("{} {} {} {} {} {} {} {} | {} {} {} | {}", s.canExplode, s.canMakeFaces, s.canDivide,
                     s.canIntersect, s.canOuterShell, s.canUnion, s.canSubtract, s.hasSelection, s.holdsEdgeOrFace,
                     s.holdsFace, s.holdsPainted, s.selectionSummary);
}

// The command states and the summary, answered from the counts the selection keeps, equal
// those a walk of the selected elements gives, after additions, removals, an erase and its undo.
TEST(SessionFactsTest, CommandStatesEqualAWalkOfTheSelectionThroughItsChanges) {
  PresentedDocument document(MixedKinds());
  model::Entities root = document.Model().RootContext();
  const std::vector<model::Edge> edges = root.Edges();
  const model::Face face = root.Faces().front();
  const model::Group group = root.Groups().front();
  const model::ComponentInstance instance = root.Instances().front();
  PresentationCache cache;
  // Each step is compared twice, with the independent walk and with a fill that uses no cache. The
  // cache is shared by all steps, so a count that drifts at one step also shows at the later ones.
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const PresentationState kept = document.Fill(&cache);
    const PresentationState fresh = document.Fill(nullptr);
    // The walk takes hasSelection from the state as its usable flag, so it tests what follows from
    // that flag and not the flag itself.
    EXPECT_EQ(KeptChecks(kept), WalkedChecks(document.Selection(), kept.hasSelection));
    EXPECT_EQ(KeptChecks(kept), KeptChecks(fresh));
  };
  model::Selection& selection = document.Selection();
  check("nothing selected");
  ASSERT_TRUE(selection.Apply({edges[0], face}, model::SelectionMode::Replace).has_value());
  check("an edge and a face");
  {
    auto op = document.Model().BeginOperation("Paint");
    ASSERT_TRUE(op.has_value());
    auto material = document.Model().CreateMaterial(*op, "Red", model::Color{1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt);
    ASSERT_TRUE(material.has_value());
    // Changes the material of a selected element while the selection stays the same, so the
    // painted fact has to follow the model and not only additions and removals.
    ASSERT_TRUE(face.SetMaterial(*op, *material).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  check("the face painted");
  // Pins the value itself: two texts that both said false would have passed the check above.
  EXPECT_TRUE(document.Fill(nullptr).holdsPainted);
  ASSERT_TRUE(document.Model().Undo().has_value());
  check("the paint undone");
  // Comparing with true demands both that the call succeeded and that it reports the group as
  // added.
  ASSERT_EQ(selection.Add(group), true);
  check("and a group");
  ASSERT_EQ(selection.Add(instance), true);
  check("and an instance");
  ASSERT_TRUE(selection.Remove(edges[0]));
  ASSERT_TRUE(selection.Remove(face));
  check("two containers");
  // Exactly two containers and nothing else are selected now, the one case that allows
  // subtracting.
  EXPECT_TRUE(document.Fill(nullptr).canSubtract);
  // The instance was selected, so toggling takes it out, and the false result says it is no longer
  // in the selection.
  ASSERT_EQ(selection.Toggle(instance), false);
  check("one container");
  {
    auto op = document.Model().BeginOperation("Erase");
    ASSERT_TRUE(op.has_value());
    // Erases an element that is still selected, so the counts have to cope with a member vanishing
    // through the model and not through the selection's own calls.
    ASSERT_TRUE(root.EraseElements(*op, std::vector<model::DrawingElement>{group}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  check("the group erased");
  // What the selection holds after this is not spelled out; the check demands only that the kept
  // facts, the walk and the fresh fill agree on it.
  ASSERT_TRUE(document.Model().Undo().has_value());
  check("the erase undone");
  ASSERT_EQ(selection.Add(edges[1]), true);
  check("and an edge");
  // Hands over two elements in one toggle, of which edges[2] has not been selected before, so a
  // single call can move the counts of more than one kind.
  ASSERT_TRUE(selection.Apply({group, edges[2]}, model::SelectionMode::Toggle).has_value());
  check("toggled");
  selection.Clear();
  check("cleared");
}

// ---------------------------------------------------------------------------------------------
// The facts of a document with containers and section planes.

struct Nested {
  model::Group parent;  ///< in the root, holding `child`
  model::Group child;
  model::ComponentInstance instance;  ///< in the root
  model::SectionPlane planeA;         ///< in the root, active
  model::SectionPlane planeB;         ///< in the root
  model::Edge edge;                   ///< in the root
};

/// The model, its handles in `nested`.
model::Model MakeNested(bool hiddenParent, Nested& nested) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  // Built from the inside out, because adding a group needs a definition to refer to: first the
  // child's, then the parent's that holds the child, then the group in the root.
  const model::ComponentDefinition childDefinition = b.AddDefinition("ChildDef", {});
  b.AddEdge(childDefinition.Entities(), b.AddVertex(childDefinition.Entities(), {0, 0, 0}),
            b.AddVertex(childDefinition.Entities(), {1, 0, 0}), std::nullopt, {});
  const model::ComponentDefinition parentDefinition = b.AddDefinition("ParentDef", {});
  const model::Group child = b.AddGroup(parentDefinition.Entities(), "Child", childDefinition,
                                        cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  // Only the outer group takes the hidden flag; the child is itself visible in either case, so a
  // hidden child can only be the effect of its parent.
  const model::Group parent =
      b.AddGroup(b.RootContext(), "Parent", parentDefinition, cgmath::Affine3<double>::Identity(), std::nullopt,
                 hiddenParent ? model::Visibility::Hidden : model::Visibility::Visible);
  const model::ComponentDefinition box = b.AddDefinition("Box", {});
  b.AddEdge(box.Entities(), b.AddVertex(box.Entities(), {0, 0, 0}), b.AddVertex(box.Entities(), {0, 1, 0}),
            std::nullopt, {});
  const model::ComponentInstance instance =
      b.AddComponentInstance(b.RootContext(), "", box, cgmath::Affine3<double>::Translation({3, 0, 0}), std::nullopt,
                             model::Visibility::Visible);
  const model::SectionPlane planeA = b.AddSectionPlane(b.RootContext(), {{0, 0, 0.5}, {0, 0, 1}}, "A", "A",
                                                       model::SectionActivity::Active, model::Visibility::Visible);
  const model::SectionPlane planeB = b.AddSectionPlane(b.RootContext(), {{0, 0, 0.2}, {0, 0, 1}}, "B", "B",
                                                       model::SectionActivity::Inactive, model::Visibility::Visible);
  const model::Edge edge = b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {5, 5, 0}),
                                     b.AddVertex(b.RootContext(), {6, 5, 0}), std::nullopt, {});
  // The order must match the members of Nested. Parent and child are both groups and the two
  // planes share a type, so a swap would compile.
  nested = {parent, child, instance, planeA, planeB, edge};
  return Finish(b);
}

/// Opens `path` in the document with an empty selection there.
void OpenContext(PresentedDocument& document, const model::InstancePath& path) {
  document.record->editContext.path = path;
  // The selection is created for the new path because one left at another path counts as no
  // selection. The context, its selection and the view all have to name the same path.
  document.record->editContext.selection = model::Selection(path);
  document.view.SetActivePath(path);
}

// A failed ASSERT returns from this helper only, so the calling test goes on and then fails at its
// own checks.
void Select(PresentedDocument& document, const std::vector<model::DrawingElement>& elements) {
  ASSERT_TRUE(document.Selection().Apply(elements, model::SelectionMode::Replace).has_value());
}

// Handing this to a fill stands for an open context menu, while leaving it out means none is open.
// The serial 7 is looked for again in the resulting menu state.
const std::optional<ContextTarget> kMenu = ContextTarget{7, {10.0f, 20.0f}, std::nullopt, {}, false, std::nullopt};

TEST(SessionFactsTest, WithoutDocumentEveryFactIsFalseAndThePromptNameFollowsTheEditState) {
  viewport::View view;
  EditState editState;
  editState.componentName = "Component#3";
  PresentationState state;
  // Of the three true flags only the first shows in the expected state, as ready; the others have
  // no effect without a document. The menu target is ignored too, so no menu state appears.
  FillSessionFacts(state, SessionAvailability{true, false, false, true, true}, nullptr, editState, kMenu, view);
  PresentationState expected;
  expected.ready = true;
  expected.pendingComponentName = "Component#3";
  EXPECT_EQ(Describe(state), Describe(expected));
  EXPECT_FALSE(state.contextMenu.has_value());

  editState.CloseComponentPrompt();
  PresentationState closed;
  // Set beforehand to prove that the fill clears the name when the prompt is closed, and does not
  // merely skip writing it.
  closed.pendingComponentName = "stale";
  FillSessionFacts(closed, SessionAvailability{true, false, false, true, true}, nullptr, editState, kMenu, view);
  EXPECT_FALSE(closed.pendingComponentName.has_value());
}

TEST(SessionFactsTest, SelectionOutsideTheEditPathCountsAsNoSelection) {
  Nested nested;
  PresentedDocument document(MakeNested(false, nested));
  const model::Group parent = nested.parent;
  const model::Edge edge = nested.edge;
  // Both elements are in the root, where the edit path also is at first; this gives the positive
  // case to compare with the one below.
  Select(document, {edge, parent});
  // Inside: the same selection counts, and is hideable.
  PresentationState inside = document.Fill(nullptr, kMenu);
  EXPECT_TRUE(inside.hasSelection);
  ASSERT_TRUE(inside.contextMenu.has_value());
  EXPECT_TRUE(inside.contextMenu->canHide);
  EXPECT_TRUE(inside.holdsEdgeOrFace);

  // The edit path moves into the group while the selection stays in the root.
  auto into = document.record->editContext.path.Append(parent);
  ASSERT_TRUE(into.has_value());
  // Moves the path alone, unlike OpenContext, so the selection still belongs to the root. The same
  // elements that enabled the commands above must now enable none.
  document.record->editContext.path = *into;
  PresentationState outside = document.Fill(nullptr, kMenu);
  ASSERT_TRUE(outside.contextMenu.has_value());
  EXPECT_FALSE(outside.hasSelection);
  EXPECT_FALSE(outside.canCopy);
  EXPECT_FALSE(outside.canMakeComponent);
  EXPECT_FALSE(outside.contextMenu->canHide);
  EXPECT_FALSE(outside.contextMenu->canUnhide);
  EXPECT_FALSE(outside.holdsEdgeOrFace);
  EXPECT_FALSE(outside.canExplode);
}

// Opening depends on the selected container and closing on where the edit path is, so a group
// inside a group offers both. Inside a hidden parent the child can't be opened, yet closing must
// remain possible, or there would be no way out through the menu.
TEST(SessionFactsTest, OpenAndCloseEntriesFollowTheSelectedContainerAndTheEditPath) {
  struct Case {
    const char* name;
    bool hiddenParent;
    bool insideParent;  ///< the edit path is the parent group, else the root
    bool selectInstance;
    std::string openLabel;
    std::string closeLabel;
  };
  const Case cases[] = {
      {"group at the root", false, false, false, "Edit Group", ""},
      {"component at the root", false, false, true, "Edit Component", ""},
      {"group in a shown group", false, true, false, "Edit Group", "Close Group"},
      {"group in a hidden group", true, true, false, "", "Close Group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nested handles;
    PresentedDocument document(MakeNested(c.hiddenParent, handles));
    if (c.insideParent) {
      // Appending the parent's handle to the root path gives the path of its contents, where the
      // child can be selected.
      auto into = document.record->editContext.path.Append(handles.parent);
      ASSERT_TRUE(into.has_value());
      OpenContext(document, *into);
      Select(document, {handles.child});
    } else {
      // The explicit DrawingElement gives both branches of the conditional a common type, since an
      // instance and a group are different classes.
      Select(document, {c.selectInstance ? model::DrawingElement(handles.instance) : handles.parent});
    }
    const PresentationState state = document.Fill(nullptr, kMenu);
    ASSERT_TRUE(state.contextMenu.has_value());
    EXPECT_EQ(state.contextMenu->serial, 7u);
    EXPECT_EQ(state.contextMenu->openLabel, c.openLabel);
    // Label and target go together: a menu entry without a target would have nothing to open, and
    // a target without a label could not be shown.
    EXPECT_EQ(state.contextMenu->openTarget.has_value(), !c.openLabel.empty());
    EXPECT_EQ(state.contextMenu->closeLabel, c.closeLabel);
  }
}

TEST(SessionFactsTest, SectionPlaneFactsNeedExactlyOneSelectedPlane) {
  struct Case {
    const char* name;
    int planes;  ///< 1: A (active), 2: A and B, 3: B alone
    bool selected;
    bool active;
  };
  // The middle row includes the active plane and still expects false for both facts. They describe
  // the one selected plane, not whether some plane in the context is active.
  const Case cases[] = {
      {"the active plane", 1, true, true}, {"two planes", 2, false, false}, {"an inactive plane", 3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nested nested;
    PresentedDocument document(MakeNested(false, nested));
    const model::SectionPlane a = nested.planeA;
    const model::SectionPlane b = nested.planeB;
    if (c.planes == 1) Select(document, {a});
    if (c.planes == 2) Select(document, {a, b});
    if (c.planes == 3) Select(document, {b});
    const PresentationState state = document.Fill(nullptr, kMenu);
    ASSERT_TRUE(state.contextMenu.has_value());
    EXPECT_EQ(state.contextMenu->sectionPlaneSelected, c.selected);
    EXPECT_EQ(state.contextMenu->sectionPlaneActive, c.active);
  }
}

// The parent group is built hidden while the edge is visible. With the edge selected, canUnhide
// reads the selection and is false, whereas someCandidateHidden looks at the context and is true.
TEST(SessionFactsTest, HideAndUnhideFactsReadTheSelectionAndTheContext) {
  Nested nested;
  PresentedDocument document(MakeNested(true, nested));
  const model::Group parent = nested.parent;
  const model::Edge edge = nested.edge;
  Select(document, {edge});
  PresentationState shown = document.Fill(nullptr, kMenu);
  ASSERT_TRUE(shown.contextMenu.has_value());
  EXPECT_TRUE(shown.contextMenu->canHide);
  EXPECT_FALSE(shown.contextMenu->canUnhide);
  // The hidden parent group is a candidate of Unhide All.
  EXPECT_TRUE(shown.contextMenu->someCandidateHidden);
  // Nothing was hidden by a command of this session.
  EXPECT_FALSE(shown.contextMenu->hiddenElementsExist);

  // With hidden objects shown, the hidden group itself is selected next; the two facts swap, as it
  // can be unhidden but not hidden again.
  document.view.SetShowsHiddenObjects(true);
  Select(document, {parent});
  PresentationState hidden = document.Fill(nullptr, kMenu);
  ASSERT_TRUE(hidden.contextMenu.has_value());
  EXPECT_FALSE(hidden.contextMenu->canHide);
  EXPECT_TRUE(hidden.contextMenu->canUnhide);
}

// The serial, the point and the texture mode belong to whoever opened the menu, so the fill must
// write around them. They are set to values other than the defaults so that a reset would be
// noticed.
TEST(SessionFactsTest, FillViewportMenuStateKeepsTheMenusOwnFields) {
  Nested nested;
  PresentedDocument document(MakeNested(false, nested));
  Select(document, {nested.instance});
  ViewportMenuState menu;
  menu.serial = 12;
  menu.point = {3.0f, 4.0f};
  menu.textureMode = 2;
  FillViewportMenuState(menu, *document.record, document.view, true);
  EXPECT_EQ(menu.serial, 12u);
  EXPECT_EQ(menu.point, (std::array<float, 2>{3.0f, 4.0f}));
  EXPECT_EQ(menu.textureMode, std::optional<std::uint8_t>(2));
  EXPECT_EQ(menu.openLabel, "Edit Component");
  ASSERT_TRUE(menu.openTarget.has_value());
  // The edit path is the root, so the path to the instance's contents is a single step. For the
  // same reason there is nothing to close and the close label stays empty.
  EXPECT_EQ(menu.openTarget->Steps().size(), 1u);
  EXPECT_TRUE(menu.canHide);
  EXPECT_EQ(menu.closeLabel, "");
  // Not usable: nothing that needs the selection.
  ViewportMenuState unusable;
  // The same document and selection as above with only the last argument changed, so the facts
  // turn false because of that flag alone.
  FillViewportMenuState(unusable, *document.record, document.view, false);
  EXPECT_FALSE(unusable.canHide);
  EXPECT_FALSE(unusable.sectionPlaneSelected);
}

TEST(SessionFactsTest, MenuFactsAreLeftAloneWhileNoMenuIsOpen) {
  Nested nested;
  PresentedDocument document(MakeNested(false, nested));
  const model::Group parent = nested.parent;
  Select(document, {parent});
  // The menu state is an empty optional when no target is given, even though the selected group
  // would have filled it.
  EXPECT_FALSE(document.Fill(nullptr).contextMenu.has_value());
  PresentationCache cache;
  // The cache computes the menu facts on first use, and the same as afresh.
  EXPECT_EQ(Describe(document.Fill(&cache)), Describe(document.Fill(nullptr)));
  // Uses the cache that the line above filled without a menu. Facts kept from a frame with no menu
  // must not make the menu's own facts read as false once one opens.
  EXPECT_EQ(Describe(document.Fill(&cache, kMenu)), Describe(document.Fill(nullptr, kMenu)));
}

}  // namespace
// An older 3D text without saved settings offers the default font, one the catalog knows, so
// that Edit 3D Text can rebuild it.
TEST(PresentationText3dTest, AnOlderTextWithoutSettingsOffersTheDefaultFont) {
  // Runs once without plugin data and once with it. The stored data also has an empty font name,
  // so both runs must end with the same default font and differ only in the text and the readable
  // flag.
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    const model::ComponentDefinition definition = b.AddDefinition("3D Text", {});
    if (stored) {
      ASSERT_TRUE(
          b.SetDefinitionPluginData(definition, std::string(kText3dPluginId),
                                    R"({"depth":0.1,"font":"","height":0.5,"text":"Hi","upright":true,"version":1})")
              .has_value());
    }
    const model::ComponentInstance instance = b.AddComponentInstance(
        b.RootContext(), "", definition, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
    PresentedDocument document(Finish(b));
    ASSERT_TRUE(document.Selection().Apply({{instance}}, model::SelectionMode::Replace).has_value());
    const PresentationState state = document.Fill(nullptr);
    // In the run without data the component is still offered as a 3D text, with default settings
    // in place of the stored ones.
    ASSERT_TRUE(state.selectedText3d.has_value());
    EXPECT_EQ(state.selectedText3d->settings.font, "");
    // The empty name has to be one the catalog accepts, since a rebuild starts from exactly these
    // settings.
    EXPECT_TRUE(text::IsKnownFont(state.selectedText3d->settings.font));
    // This flag tells apart settings that were read from the definition and settings that were
    // filled in, which the font alone can't show.
    EXPECT_EQ(state.text3dSettingsReadable, stored);
    EXPECT_EQ(state.selectedText3d->settings.text, stored ? "Hi" : "");
  }
}

}  // namespace application
