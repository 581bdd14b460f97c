// Long random sequences of edits (faces, edges, vertex moves, erasures, nested definitions and
// their instances, and optionally grouping), nested and abandoned writers, commits, amends,
// aborts, undo and redo: after every step that brings the derived bounds up to date, the
// caches kept from what changed equal a full rebuild from the contexts' whole lists, and the
// instance map a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/IndexesSupport.h"

namespace model {
namespace {

using detail::ContextList;
using detail::ModelState;
using detail::MutationWriter;
using Point = cgmath::Point3<double>;

/// Rebuilds every record from the whole lists and compares with the caches as they were;
/// then puts the caches back, so the sequence goes on from what the incremental update kept.
void ExpectMatchesFullRebuild(ModelState& state) {
  const auto bounds = state.entity_bounds;
  const auto records = state.derived_records;
  const auto changes = state.derived_changes;
  for (std::uint64_t c = 0; c < state.ContextCount(); ++c) {
    state.DerivedChangesOf(c).whole = true;
    state.DerivedChangesOf(c).containers_whole = true;
  }
  for (detail::DerivedContextRecord& record : state.derived_records) {
    record.stale = true;
    record.geometry_stale = true;
  }
  state.UpdateDerivedBounds();

  ASSERT_EQ(bounds.size(), state.entity_bounds.size());
  for (std::uint64_t id = 0; id < bounds.size(); ++id) {
    ASSERT_EQ(bounds.Get(EntityId(id)), state.entity_bounds.Get(EntityId(id))) << "entity " << id;
  }
  ASSERT_EQ(records.size(), state.derived_records.size());
  for (std::size_t c = 0; c < records.size(); ++c) {
    SCOPED_TRACE(::testing::Message() << "context " << c);
    const detail::DerivedContextRecord& kept = records[c];
    const detail::DerivedContextRecord& full = state.derived_records[c];
    EXPECT_EQ(kept.bounds, full.bounds);
    EXPECT_EQ(kept.own_bounds, full.own_bounds);
    EXPECT_FALSE(kept.stale);
    EXPECT_FALSE(kept.geometry_stale);
    // A hull is computed when a parent asks; where both have one they agree.
    if (kept.hull_points && full.hull_points) {
      EXPECT_EQ(*kept.hull_points, *full.hull_points);
    }
  }
  state.entity_bounds = bounds;
  state.derived_records = records;
  state.derived_changes = changes;

  // The instance map, patched from what changed, against a scan of the entity table.
  for (EntityId definition : state.definitions) {
    std::vector<EntityId> scanned;
    for (std::uint64_t i = 0; i < state.EntityCount(); ++i) {
      detail::ConstRecordRef record = state.RecordAt(EntityId(i));
      if (record.IsDeleted() ||
          (record.Kind() != EntityKind::ComponentInstance && record.Kind() != EntityKind::Group)) {
        continue;
      }
      if (record.As<detail::ContainerData>().definition == definition) scanned.push_back(EntityId(i));
    }
    const auto listed = state.InstancesOfDefinition(definition);
    EXPECT_EQ(std::vector<EntityId>(listed.begin(), listed.end()), scanned) << "definition " << definition.GetValue();
  }
}

/// Whether the random edits also group some of the root's faces and edges.
enum class Grouping { Off, On };

class RandomEdits {
 public:
  explicit RandomEdits(unsigned seed, Grouping grouping = Grouping::Off)
      : random_(seed), model_(Model::CreateEmpty()), grouping_(grouping) {}

  void Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      Step();
      if (::testing::Test::HasFailure()) return;
    }
    if (operation_) (void)operation_->Commit();
    ExpectMatchesFullRebuild(State());
  }

 private:
  ModelState& State() { return *model_.State(); }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  double Coordinate() { return std::uniform_real_distribution<double>(-10.0, 10.0)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // The live contexts: the root and every context of a live definition.
  std::vector<std::uint64_t> LiveContexts() {
    std::vector<std::uint64_t> result{0};
    for (EntityId definition : State().definitions) {
      const std::uint64_t context = State().RecordAt(definition).As<detail::DefinitionData>().context;
      if (State().contexts[context].alive) result.push_back(context);
    }
    return result;
  }

  template <typename Member>
  std::optional<EntityId> PickLive(std::uint64_t context, Member member) {
    std::vector<EntityId> live;
    for (EntityId id : State().contexts[context].*member) {
      if (!State().RecordAt(id).IsDeleted()) live.push_back(id);
    }
    if (live.empty()) return std::nullopt;
    return live[Pick(static_cast<int>(live.size()))];
  }

  void Step() {
    const int what = Pick(100);
    if (!operation_) {
      if (what < 12 && model_.CanUndo()) {
        ASSERT_TRUE(model_.Undo().has_value());
        ExpectMatchesFullRebuild(State());
        return;
      }
      if (what < 20 && model_.CanRedo()) {
        ASSERT_TRUE(model_.Redo().has_value());
        ExpectMatchesFullRebuild(State());
        return;
      }
      auto begun = model_.BeginOperation("edit");
      ASSERT_TRUE(begun.has_value());
      operation_.emplace(std::move(*begun));
      // Random records, not edits: their faces are committed as written.
      detail::LeaveFacesAsWritten(State());
      if (Chance(15) && State().revision == last_commit_revision_) {
        // Adjust the last step: revert it inside this operation, then edit and amend.
        amend_ = operation_->RevertLastCommitted(State().revision).has_value();
      } else {
        amend_ = false;
      }
      return;
    }
    if (what < 60) {
      Edit();
      return;
    }
    if (what < 70) {
      // A nested writer whose edits are abandoned.
      MutationWriter outer(State());
      Edit(&outer);
      return;
    }
    if (what < 78) {
      operation_->Abort();
      operation_.reset();
      ExpectMatchesFullRebuild(State());
      return;
    }
    const std::uint64_t revision = State().revision;
    auto committed = amend_ ? operation_->Amend(revision) : operation_->Commit();
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    if (committed->RevisionAfter() != committed->RevisionBefore()) last_commit_revision_ = State().revision;
    operation_.reset();
    ExpectMatchesFullRebuild(State());
  }

  // One edit in its own writer, which commits into `around` when given (a writer the caller
  // then abandons) or into the operation.
  void Edit(MutationWriter* around = nullptr) {
    const std::uint64_t serial = operation_->Serial();
    const std::vector<std::uint64_t> contexts = LiveContexts();
    const std::uint64_t context = contexts[Pick(static_cast<int>(contexts.size()))];
    MutationWriter writer(State());
    detail::ChangeCategories categories = kGeometryChange;
    switch (Pick(grouping_ == Grouping::On ? 10 : 9)) {
      case 9:
        GroupSome();
        break;
      case 0:
      case 1: AddFace(writer, context); break;
      case 2: AddEdge(writer, context); break;
      case 3:
      case 4:
        MoveVertex(writer, context);
        categories = kTransformChange;
        break;
      case 5:
        EraseSomething(writer, context);
        categories = kGeometryChange | kContainerChange;
        break;
      case 6: AddDefinition(writer); break;
      case 7:
        PlaceContainer(writer, context);
        categories = kContainerChange | kTransformChange;
        break;
      default:
        ChangeContainer(writer, context);
        categories = kContainerChange | kTransformChange;
        break;
    }
    writer.Commit();
    State().MarkChanged(serial, context, categories);
    (void)around;
  }

  void AddFace(MutationWriter& writer, std::uint64_t context) {
    const Point origin{Coordinate(), Coordinate(), Coordinate()};
    const double size = 0.5 + Pick(4);
    const Point corners[] = {origin, {origin.x + size, origin.y, origin.z},
                             {origin.x + size, origin.y + size, origin.z}, {origin.x, origin.y + size, origin.z}};
    std::vector<EntityId> vertices;
    for (const Point& corner : corners) vertices.push_back(testing::AddVertex(writer, context, corner));
    detail::FaceLoopSpec loop;
    for (std::size_t i = 0; i < 4; ++i) {
      loop.edges.push_back(testing::AddEdge(writer, context, vertices[i], vertices[(i + 1) % 4]));
      loop.reversed.push_back(false);
    }
    const EntityId face = writer.CreateFace(context, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
    if (Chance(30)) {
      // Some edges belong to a curve.
      const EntityId curve = writer.CreateEntity(EntityKind::Curve, detail::CurveData{{loop.edges[0], loop.edges[1]}});
      writer.SetMember(context, ContextList::Curves, curve, true);
      for (EntityId edge : {loop.edges[0], loop.edges[1]}) {
        writer.Modify(edge).As<detail::EdgeData>().SetCurve(curve);
      }
    }
    (void)face;
  }

  void AddEdge(MutationWriter& writer, std::uint64_t context) {
    // Between an existing vertex and a new one, or between two new ones.
    std::optional<EntityId> start = Chance(50) ? PickLive(context, &detail::DrawingContextData::vertices) : std::nullopt;
    if (!start) start = testing::AddVertex(writer, context, {Coordinate(), Coordinate(), Coordinate()});
    const EntityId end = testing::AddVertex(writer, context, {Coordinate(), Coordinate(), Coordinate()});
    testing::AddEdge(writer, context, *start, end);
  }

  void MoveVertex(MutationWriter& writer, std::uint64_t context) {
    const std::optional<EntityId> vertex = PickLive(context, &detail::DrawingContextData::vertices);
    if (!vertex) return;
    writer.Modify(*vertex).As<detail::VertexData>().position = {Coordinate(), Coordinate(), Coordinate()};
  }

  void EraseSomething(MutationWriter& writer, std::uint64_t context) {
    switch (Pick(5)) {
      case 4: {
        // A definition no container shows any more, with its context.
        if (State().definitions.empty()) return;
        const EntityId definition = *std::next(State().definitions.begin(), Pick(static_cast<int>(State().definitions.size())));
        if (!State().InstancesOfDefinition(definition).empty()) return;
        const std::uint64_t own = State().RecordAt(definition).As<detail::DefinitionData>().context;
        writer.DeleteEntity(definition);
        writer.RetireContext(own);
        return;
      }
      case 0: {
        if (const auto face = PickLive(context, &detail::DrawingContextData::faces)) writer.DeleteFace(*face);
        return;
      }
      case 1: {
        // An edge with every face that uses it.
        const std::optional<EntityId> edge = PickLive(context, &detail::DrawingContextData::edges);
        if (!edge) return;
        const auto span = State().EdgeUsesOfEdge(context, *edge);
        const std::vector<EntityId> uses(span.begin(), span.end());
        for (EntityId use : uses) {
          if (State().RecordAt(use).IsDeleted()) continue;
          writer.DeleteFace(State().RecordAt(use).As<detail::EdgeUseData>().face);
        }
        if (const auto curve = State().RecordAt(*edge).As<detail::EdgeData>().Curve()) {
          std::vector<EntityId>& edges = writer.Modify(*curve).As<detail::CurveData>().edges;
          std::erase(edges, *edge);
          writer.Modify(*edge).As<detail::EdgeData>().SetCurve(std::nullopt);
        }
        writer.DeleteEntity(*edge);
        return;
      }
      case 2: {
        // A vertex no edge uses.
        const std::optional<EntityId> vertex = PickLive(context, &detail::DrawingContextData::vertices);
        if (vertex && State().EdgesAtVertex(context, *vertex).empty()) writer.DeleteEntity(*vertex);
        return;
      }
      default: {
        if (const auto container = PickLive(context, &detail::DrawingContextData::instances)) {
          writer.DeleteEntity(*container);
        } else if (const auto group = PickLive(context, &detail::DrawingContextData::groups)) {
          writer.DeleteEntity(*group);
        }
        return;
      }
    }
  }

  // Some of the root's faces and edges into a new group, through the public call (which
  // refuses what would not validate and then leaves nothing behind).
  void GroupSome() {
    std::vector<DrawingElement> elements;
    for (EntityId id : State().contexts[0].elements) {
      const EntityKind kind = State().RecordAt(id).Kind();
      if ((kind == EntityKind::Face || kind == EntityKind::Edge) && Chance(35)) {
        elements.emplace_back(model_.State(), id, kind);
      }
    }
    if (elements.empty()) return;
    (void)model_.RootContext().MakeGroup(*operation_, elements);
  }

  // A definition whose context may show only definitions made before it, so no cycle forms.
  void AddDefinition(MutationWriter& writer) {
    const std::uint64_t context = writer.CreateContext();
    detail::DefinitionData data;
    data.name = "definition";
    data.context = context;
    const EntityId definition = writer.CreateEntity(EntityKind::ComponentDefinition, data);
    writer.SetMember(0, ContextList::Definitions, definition, true);
    AddFace(writer, context);
  }

  std::optional<EntityId> PickDefinitionFor(std::uint64_t context) {
    std::vector<EntityId> allowed;
    for (EntityId definition : State().definitions) {
      const std::uint64_t own = State().RecordAt(definition).As<detail::DefinitionData>().context;
      if (State().contexts[own].alive && (context == 0 || own < context)) allowed.push_back(definition);
    }
    if (allowed.empty()) return std::nullopt;
    return allowed[Pick(static_cast<int>(allowed.size()))];
  }

  cgmath::Affine3<double> Placement() {
    return cgmath::Affine3<double>::Translation({Coordinate(), Coordinate(), Coordinate()}) *
           cgmath::Affine3<double>::Rotation({0, 0, 1}, Coordinate());
  }

  void PlaceContainer(MutationWriter& writer, std::uint64_t context) {
    const std::optional<EntityId> definition = PickDefinitionFor(context);
    if (!definition) return;
    const bool group = Chance(40);
    detail::ContainerData data;
    data.definition = *definition;
    data.transformation = Placement();
    const EntityId id = writer.CreateEntity(group ? EntityKind::Group : EntityKind::ComponentInstance, data);
    writer.SetMember(context, group ? ContextList::Groups : ContextList::Instances, id, true);
    writer.SetMember(context, ContextList::Elements, id, true);
  }

  // Moves a container, or points it at another definition.
  void ChangeContainer(MutationWriter& writer, std::uint64_t context) {
    std::optional<EntityId> container = PickLive(context, &detail::DrawingContextData::instances);
    if (!container) container = PickLive(context, &detail::DrawingContextData::groups);
    if (!container) return;
    detail::ContainerData& data = writer.Modify(*container).As<detail::ContainerData>();
    if (Chance(70)) {
      data.transformation = Placement();
    } else if (const std::optional<EntityId> definition = PickDefinitionFor(context)) {
      data.definition = *definition;
    }
  }

  std::mt19937 random_;
  Model model_;
  std::optional<ModelOperation> operation_;
  Grouping grouping_;
  bool amend_ = false;
  std::uint64_t last_commit_revision_ = ~std::uint64_t{0};
};

TEST(DerivedBoundsRandomized, IncrementalCachesEqualAFullRebuildAfterEveryStep) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    RandomEdits edits(seed);
    edits.Run(400);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DerivedBoundsRandomized, GroupingAmongTheEditsEqualsAFullRebuildAfterEveryStep) {
  for (unsigned seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    RandomEdits edits(seed, Grouping::On);
    edits.Run(400);
    if (::testing::Test::HasFailure()) return;
  }
}

// Grouping right after the bounds were brought up to date: the group's context takes over the
// entries of what moved, of the copies of the shared corners and edges, and recomputes the
// cut curve's; the caches then equal a full rebuild, also after undo and redo.
TEST(DerivedBoundsRandomized, AGroupMadeFromUpToDateBoundsEqualsAFullRebuild) {
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
  std::vector<EntityId> faces;
  std::vector<EntityId> rim;
  {
    auto operation = model.BeginOperation("strip");
    ASSERT_TRUE(operation.has_value());
    MutationWriter writer(state);
    // Four squares in a row, tilted, and a curve along their lower side.
    std::vector<EntityId> low, high;
    for (int i = 0; i <= 4; ++i) {
      low.push_back(testing::AddVertex(writer, 0, {double(i), 0, 0}));
      high.push_back(testing::AddVertex(writer, 0, {double(i), 1, 0.5}));
    }
    std::vector<EntityId> rungs;
    for (int i = 0; i <= 4; ++i) rungs.push_back(testing::AddEdge(writer, 0, low[i], high[i]));
    for (int i = 0; i < 4; ++i) {
      rim.push_back(testing::AddEdge(writer, 0, low[i], low[i + 1]));
      const EntityId top = testing::AddEdge(writer, 0, high[i], high[i + 1]);
      detail::FaceLoopSpec loop{{rim.back(), rungs[i + 1], top, rungs[i]}, {false, false, true, true}};
      faces.push_back(writer.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt));
    }
    const EntityId curve = writer.CreateEntity(EntityKind::Curve, detail::CurveData{rim});
    writer.SetMember(0, ContextList::Curves, curve, true);
    for (EntityId edge : rim) writer.Modify(edge).As<detail::EdgeData>().SetCurve(curve);
    writer.Commit();
    state.MarkChanged(operation->Serial(), 0, kGeometryChange);
    ASSERT_TRUE(operation->Commit().has_value());
  }
  ExpectMatchesFullRebuild(state);
  {
    auto operation = model.BeginOperation("group");
    ASSERT_TRUE(operation.has_value());
    const std::vector<DrawingElement> grouped = {{model.State(), faces[1], EntityKind::Face},
                                                 {model.State(), faces[2], EntityKind::Face}};
    const auto group = model.RootContext().MakeGroup(*operation, grouped);
    ASSERT_TRUE(group.has_value()) << group.error().message;
    ASSERT_TRUE(operation->Commit().has_value());
  }
  ASSERT_EQ(state.ContextCount(), 2u);
  EXPECT_EQ(state.contexts[1].faces.size(), 2u);
  EXPECT_EQ(state.contexts[1].curves.size(), 1u);
  ExpectMatchesFullRebuild(state);
  ASSERT_TRUE(model.Undo().has_value());
  ExpectMatchesFullRebuild(state);
  ASSERT_TRUE(model.Redo().has_value());
  ExpectMatchesFullRebuild(state);
}

// A step that moves every vertex of a large context is rebuilt from the whole lists; the small
// steps after it, each pulling the vertex that holds a side of the context's box inward, are
// followed from what changed and must still see the whole-list step's boxes.
TEST(DerivedBoundsRandomized, LargeMovesAndTheSmallEditsAfterThemEqualAFullRebuild) {
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  auto randomPoint = [&] { return Point{coordinate(random), coordinate(random), coordinate(random)}; };
  std::vector<EntityId> vertices;
  {
    auto operation = model.BeginOperation("chain");
    ASSERT_TRUE(operation.has_value());
    MutationWriter writer(state);
    for (int i = 0; i < 6000; ++i) {
      vertices.push_back(testing::AddVertex(writer, 0, randomPoint()));
      if (i > 0) testing::AddEdge(writer, 0, vertices[i - 1], vertices[i]);
    }
    writer.Commit();
    state.MarkChanged(operation->Serial(), 0, kGeometryChange);
    ASSERT_TRUE(operation->Commit().has_value());
  }
  ExpectMatchesFullRebuild(state);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    auto operation = model.BeginOperation("move");
    ASSERT_TRUE(operation.has_value());
    MutationWriter writer(state);
    if (round % 4 == 0) {
      for (EntityId vertex : vertices) {
        writer.Modify(vertex).As<detail::VertexData>().position = randomPoint();
      }
    } else {
      const int axis = round % 3;
      const auto extreme = std::ranges::max_element(vertices, {}, [&](EntityId vertex) {
        return state.RecordAt(vertex).As<detail::VertexData>().position[axis];
      });
      writer.Modify(*extreme).As<detail::VertexData>().position = Point{0, 0, 0};
    }
    writer.Commit();
    state.MarkChanged(operation->Serial(), 0, kTransformChange);
    ASSERT_TRUE(operation->Commit().has_value());
    ExpectMatchesFullRebuild(state);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace model
