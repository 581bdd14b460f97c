// Small builders for index and bounds tests: edits inside named operations through the
// mutation writer, and brute-force answers computed from the context lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::testing {

using Point = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;
using Affine = cgmath::Affine3<double>;
using detail::ContextList;
using detail::ModelState;
using detail::MutationWriter;

/// Runs `edit` through one writer inside one committed operation, its faces committed as
/// written.
inline void Edit(Model& model, const std::function<void(MutationWriter&)>& edit) {
  auto operation = model.BeginOperation("edit");
  // A failed ASSERT_TRUE returns from Edit alone, so the caller keeps running with the edit not
  // made.
  ASSERT_TRUE(operation.has_value());
  detail::LeaveFacesAsWritten(*model.State());
  {
    // The inner scope ends the writer's life before the operation commits, so no writer is still
    // open over the state at that point.
    MutationWriter writer(*model.State());
    edit(writer);
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
}

// Adds the record and then lists it in the context. The second step matters to the tests, since
// BruteVerticesIn walks the context's list and would miss an unlisted vertex.
inline EntityId AddVertex(MutationWriter& w, std::uint64_t context, const Point& p) {
  const EntityId id = w.CreateEntity(EntityKind::Vertex, detail::VertexData{p});
  w.AddToContext(context, id);
  return id;
}

// Takes the vertices as given: `a` may equal `b`, and a second edge between the same pair is not
// looked for. RandomEdits makes use of both.
inline EntityId AddEdge(MutationWriter& w, std::uint64_t context, EntityId a, EntityId b) {
  detail::EdgeData edge;
  edge.start = a;
  edge.end = b;
  const EntityId id = w.CreateEntity(EntityKind::Edge, edge);
  w.AddToContext(context, id);
  return id;
}

// Builds one loop from the edges in the order given and does not check that they differ or join
// end to end.
inline EntityId AddFace(MutationWriter& w, std::uint64_t context, std::vector<EntityId> edges) {
  detail::FaceLoopSpec loop{std::move(edges), {}};
  return w.CreateFace(context, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
}

// Edges store vertex ids, not positions, so the edges at this vertex follow it. With an edge from
// (0,0,0) to (1,0,0), moving the end to (1,2,0) grows the box from EdgeBoxOf to 2 along y.
inline void MoveVertex(MutationWriter& w, EntityId vertex, const Point& p) {
  w.Modify(vertex).As<detail::VertexData>().position = p;
}

// Two separate numbers: `id` is the definition's own record, which containers refer to, and
// `context` is the index of the drawing context that holds its contents.
struct Definition {
  EntityId id;
  std::uint64_t context;
};

// The context is created first because the definition record stores its index. The definition
// itself is listed in context 0, not in the context it owns.
inline Definition AddDefinition(MutationWriter& w, const std::string& name) {
  const std::uint64_t context = w.CreateContext();
  detail::DefinitionData data;
  data.name = name;
  data.context = context;
  const EntityId id = w.CreateEntity(EntityKind::ComponentDefinition, data);
  w.SetMember(0, ContextList::Definitions, id, true);
  return {id, context};
}

// `context` is where the container is placed and `definition` is what it shows. Nothing here stops
// a definition from containing itself, so the caller must choose a pair that makes no cycle.
inline EntityId AddContainer(MutationWriter& w, std::uint64_t context, EntityId definition,
                             const Affine& transformation, bool group = false) {
  detail::ContainerData data;
  data.definition = definition;
  data.transformation = transformation;
  const EntityId id = w.CreateEntity(group ? EntityKind::Group : EntityKind::ComponentInstance, data);
  // A container belongs to two lists, the one for its kind and Elements; leaving out either would
  // make the context's lists disagree.
  w.SetMember(context, group ? ContextList::Groups : ContextList::Instances, id, true);
  w.SetMember(context, ContextList::Elements, id, true);
  return id;
}

// Gives null both for an id the table does not hold and for a deleted record, so callers can use
// the result as a plain yes or no before reading the payload.
inline detail::ConstRecordPtr Live(const ModelState& state, EntityId id) {
  detail::ConstRecordPtr record = state.entity_table.Find(id);
  return record == nullptr || record->IsDeleted() ? nullptr : record;
}

inline const Point& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

inline Box EdgeBoxOf(const ModelState& state, EntityId edge) {
  const auto& data = state.RecordAt(edge).As<detail::EdgeData>();
  Box box;
  box.Extend(PositionOf(state, data.start));
  box.Extend(PositionOf(state, data.end));
  return box;
}

// --- Brute force, from the context lists alone ----------------------------------------------

inline std::vector<EntityId> BruteEdgesAt(const ModelState& s, std::uint64_t c, EntityId v) {
  std::vector<EntityId> out;
  for (EntityId e : s.contexts[c].edges) {
    // A listed id may belong to a deleted record, so it is checked before its payload is read.
    if (!Live(s, e)) continue;
    const auto& d = s.RecordAt(e).As<detail::EdgeData>();
    // One test covers both ends, so an edge that starts and ends at `v` is reported once.
    if (d.start == v || d.end == v) out.push_back(e);
  }
  return out;
}

inline std::vector<EntityId> BruteEdgesBetween(const ModelState& s, std::uint64_t c, EntityId a, EntityId b) {
  std::vector<EntityId> out;
  for (EntityId e : s.contexts[c].edges) {
    if (!Live(s, e)) continue;
    const auto& d = s.RecordAt(e).As<detail::EdgeData>();
    // Direction does not matter: for vertices 3 and 5, edges 3 to 5 and 5 to 3 both match. With
    // `a` equal to `b`, only edges that start and end at that vertex match.
    if ((d.start == a && d.end == b) || (d.start == b && d.end == a)) out.push_back(e);
  }
  return out;
}

inline std::vector<EntityId> BruteUsesOf(const ModelState& s, std::uint64_t c, EntityId edge) {
  std::vector<EntityId> out;
  for (EntityId u : s.contexts[c].edge_uses) {
    if (Live(s, u) && s.RecordAt(u).As<detail::EdgeUseData>().edge == edge) out.push_back(u);
  }
  return out;
}

inline std::vector<EntityId> BruteVerticesIn(const ModelState& s, std::uint64_t c, const Box& box) {
  std::vector<EntityId> out;
  for (EntityId v : s.contexts[c].vertices) {
    if (Live(s, v) && box.Contains(PositionOf(s, v))) out.push_back(v);
  }
  return out;
}

inline std::vector<EntityId> BruteEdgesIn(const ModelState& s, std::uint64_t c, const Box& box) {
  std::vector<EntityId> out;
  for (EntityId e : s.contexts[c].edges) {
    // Compares boxes, not the segment itself. An edge from (0,0,0) to (10,10,0) is reported for a
    // query box with x 8 to 9, y 1 to 2 and z -1 to 1, although the segment passes outside it.
    if (Live(s, e) && box.Overlaps(EdgeBoxOf(s, e))) out.push_back(e);
  }
  return out;
}

inline std::vector<EntityId> BruteInstancesOf(const ModelState& s, EntityId definition) {
  std::vector<EntityId> out;
  // Containers of one definition can sit in different contexts, so the whole entity table is
  // scanned and the ids come out ascending.
  for (std::uint64_t i = 0; i < s.EntityCount(); ++i) {
    detail::ConstRecordPtr r = Live(s, EntityId(i));
    // The kind is settled before the payload is read as ContainerData; groups count as well as
    // component instances.
    if (r == nullptr || (r->Kind() != EntityKind::ComponentInstance && r->Kind() != EntityKind::Group)) continue;
    if (r->As<detail::ContainerData>().definition == definition) out.push_back(EntityId(i));
  }
  return out;
}

inline std::vector<EntityId> ToVector(std::span<const EntityId> ids) { return {ids.begin(), ids.end()}; }

// --- Random edit sequences ----------------------------------------------------------------

/// Random committed edits, abandoned inner writers, aborted operations, large batches, undo
/// and redo over the root and three definitions (a definition only nests later ones), keeping
/// the model consistent: faces use live edges, edges live vertices.
class RandomEdits {
 public:
  // The seed fixes the sequence for a given build, so a failing run can be repeated. The three
  // definitions are made in one Edit and so share one undo step, which Step keeps by undoing only
  // while the count is above 1.
  explicit RandomEdits(std::uint64_t seed) : rng_(seed) {
    Edit(model_, [&](MutationWriter& w) {
      for (int i = 0; i < 3; ++i) definitions_.push_back(AddDefinition(w, "d" + std::to_string(i)));
    });
  }

  ModelState& State() { return *model_.State(); }
  Model& GetModel() { return model_; }
  const std::vector<Definition>& Definitions() const { return definitions_; }

  // Out of 100 draws, 70 make a small edit, 6 abandon an inner writer, 6 abort, 2 run a large
  // batch, 9 undo and 7 redo.
  void Step() {
    const int kind = Uniform(0, 99);
    if (kind < 70) {
      Edit(model_, [&](MutationWriter& w) {
        const int edits = Uniform(1, 3);
        for (int i = 0; i < edits; ++i) RandomEdit(w);
      });
    } else if (kind < 76) {
      // An abandoned inner writer leaves nothing behind; the outer edit stays.
      Edit(model_, [&](MutationWriter& w) {
        {
          // Commit is not called on this writer, so its edits are dropped when the scope closes,
          // before the outer writer makes its own.
          MutationWriter inner(State());
          for (int i = 0; i < 4; ++i) RandomEdit(inner);
        }
        RandomEdit(w);
      });
    } else if (kind < 82) {
      auto operation = model_.BeginOperation("aborted");
      ASSERT_TRUE(operation.has_value());
      {
        MutationWriter w(State());
        for (int i = 0; i < 3; ++i) RandomEdit(w);
        w.Commit();
      }
      // The writer has already committed by now, so the abort has to take back finished writes,
      // unlike the abandoned writer above.
      operation->Abort();
    } else if (kind < 84) {
      Edit(model_, [&](MutationWriter& w) {
        for (int i = 0; i < 150; ++i) RandomEdit(w);
      });
    } else if (kind < 93) {
      // The definitions made first stay: undo stops before them.
      if (model_.GetUndoCount() > 1) (void)model_.Undo();
    } else {
      (void)model_.Redo();
    }
  }

 private:
  // Both bounds can be drawn, and `lo` must not exceed `hi`.
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Coordinate() {
    // Whole numbers land exactly on cell boundaries now and then.
    const double v = std::uniform_real_distribution<double>(-10, 10)(rng_);
    return Uniform(0, 3) == 0 ? std::round(v) : v;
  }
  Point RandomPoint() { return {Coordinate(), Coordinate(), Coordinate()}; }

  std::uint64_t RandomContext() {
    // Pick 0 is the root and 1 to 3 are the definitions, each equally likely.
    const int pick = Uniform(0, static_cast<int>(definitions_.size()));
    return pick == 0 ? 0 : definitions_[pick - 1].context;
  }
  template <typename Items>
  std::optional<EntityId> Pick(const Items& items) {
    if (items.empty()) return std::nullopt;
    // Returns a copy of the id, which stays usable after the list changes.
    return *std::next(items.begin(), Uniform(0, static_cast<int>(items.size()) - 1));
  }
  bool HasLiveEdges(std::uint64_t c, EntityId v) { return !BruteEdgesAt(State(), c, v).empty(); }
  bool HasLiveUses(std::uint64_t c, EntityId e) { return !BruteUsesOf(State(), c, e).empty(); }

  Affine RandomTransform() {
    const double angle = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng_);
    // The added 0.5 keeps three coordinates rounded to zero from giving a zero axis; the fallback
    // covers a vector that still cannot be normalized.
    const auto axis = cgmath::Normalized(cgmath::Vector3<double>{Coordinate(), Coordinate(), Coordinate() + 0.5});
    const Affine rotation = Affine::Rotation(axis.value_or(cgmath::Vector3<double>{0, 0, 1}), angle);
    const double scale = std::uniform_real_distribution<double>(0.5, 2.0)(rng_);
    // Only one axis is scaled, by 0.5 to 2, so the transform changes shape as well as place but
    // does not flatten anything.
    return Affine::Translation({Coordinate(), Coordinate(), Coordinate()}) * rotation *
           Affine::Scaling(scale, 1.0, 1.0);
  }

  // Makes one of 14 equally likely draws, three of them adding a vertex and three an edge. A draw
  // that finds nothing suitable does nothing, so an edit may turn out empty.
  void RandomEdit(MutationWriter& w) {
    ModelState& s = State();
    const std::uint64_t c = RandomContext();
    // This refers to the context's own lists, so each case finishes its picks before it writes.
    const detail::DrawingContextData& data = s.contexts[c];
    switch (Uniform(0, 13)) {
      case 0:
      case 1:
      case 2:
        AddVertex(w, c, RandomPoint());
        break;
      case 10:
      case 11:
      case 12: {
        const auto a = Pick(data.vertices);
        if (!a) break;
        // At least one edge in ten starts and ends at the same vertex. The second pick can be
        // dereferenced because the first showed that the list is not empty.
        const EntityId b = Uniform(0, 9) == 0 ? *a : *Pick(data.vertices);
        AddEdge(w, c, *a, b);
        break;
      }
      case 3:
        if (const auto v = Pick(data.vertices)) MoveVertex(w, *v, RandomPoint());
        break;
      case 4:
        // An edge with a live use is left alone, as deleting it would leave a face's loop pointing
        // at a deleted edge. The next case guards vertices in the same way.
        if (const auto e = Pick(data.edges); e && !HasLiveUses(c, *e)) w.DeleteEntity(*e);
        break;
      case 5:
        if (const auto v = Pick(data.vertices); v && !HasLiveEdges(c, *v)) w.DeleteEntity(*v);
        break;
      case 6: {
        std::vector<EntityId> edges;
        for (int i = Uniform(1, 4); i > 0; --i) {
          // The same edge may be picked more than once, so a face can use it repeatedly.
          if (const auto e = Pick(data.edges)) edges.push_back(*e);
        }
        if (!edges.empty()) AddFace(w, c, edges);
        break;
      }
      case 7:
        if (const auto f = Pick(data.faces)) w.DeleteFace(*f);
        break;
      case 13: {
        // Only definitions later in the list nest into a definition: no cycles.
        std::size_t first = 0;
        // For the root no definition matches, so `first` stays 0 and all three may be placed. In
        // the second definition `first` becomes 2, leaving only the third; in the third it becomes
        // 3 and the edit is dropped.
        for (std::size_t i = 0; i < definitions_.size(); ++i) {
          if (definitions_[i].context == c) first = i + 1;
        }
        if (first >= definitions_.size()) break;
        const Definition& d = definitions_[Uniform(static_cast<int>(first), static_cast<int>(definitions_.size()) - 1)];
        AddContainer(w, c, d.id, RandomTransform(), Uniform(0, 1) == 1);
        break;
      }
      case 8:
      case 9: {
        const auto& list = Uniform(0, 1) ? data.instances : data.groups;
        const auto container = Pick(list);
        if (!container) break;
        // One time in three the container is deleted; otherwise its transform is replaced
        // outright, not combined with the old one.
        if (Uniform(0, 2) == 0) {
          w.DeleteEntity(*container);
        } else {
          w.Modify(*container).As<detail::ContainerData>().transformation = RandomTransform();
        }
        break;
      }
    }
  }

  Model model_ = Model::CreateEmpty();
  // The order carries meaning: it decides which definitions may nest in which, so it must not
  // change after construction.
  std::vector<Definition> definitions_;
  std::mt19937_64 rng_;
};


}  // namespace model::testing
