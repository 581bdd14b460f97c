// The parallel list scans, of pass 1 and of the later passes: with faults planted at several
// positions of lists long enough for worker threads, every thread count, and workers that
// fail to start, give the error of the lowest position, which a serial walk over the planted
// faults predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "model/src/validation/ModelValidator.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;

constexpr std::uint64_t kEdges = 70'000;  // above the 65,536 from which workers start

enum class FaultKind { IdenticalEnds, DanglingStart, ForeignStart, LayerIsMaterial, EndIsEdge };

struct Fault {
  FaultKind kind;
  std::uint64_t position;  // in the root context's edge list (and element list)
};

/// A long chain of edges in the root context, a material, and one vertex in a second context.
class LongChain {
 public:
  LongChain() {
    material_ = b_.Material("m");
    std::vector<EntityId> vertices;
    for (std::uint64_t i = 0; i <= kEdges; ++i) vertices.push_back(b_.Vertex(0, {double(i), 0, 0}));
    for (std::uint64_t i = 0; i < kEdges; ++i) edges_.push_back(b_.Edge(0, vertices[i], vertices[i + 1]));
    const std::uint64_t other = b_.Context();
    foreign_ = b_.Vertex(other, {0, 1, 0});
  }

  detail::ModelState& State() { return b_.State(); }

  /// Plants `fault` and returns the error a serial walk meets for it.
  ModelError Plant(const Fault& fault) {
    const EntityId e = edges_[fault.position];
    detail::EdgeData& edge = b_.Get<detail::EdgeData>(e);
    const std::string label = "entity " + std::to_string(e.GetValue());
    const auto name = [](EntityId id) { return "entity " + std::to_string(id.GetValue()); };
    switch (fault.kind) {
      case FaultKind::IdenticalEnds:
        edge.end = edge.start;
        return ModelError(ModelError::kGeometry, label + " has identical endpoints", {e, edge.start}, {0});
      case FaultKind::DanglingStart:
        edge.start = EntityId(10'000'000);
        return ModelError(ModelError::kInvalidEntity, label + " has an invalid reference to entity 10000000",
                          {e, edge.start}, {0});
      case FaultKind::ForeignStart:
        edge.start = foreign_;
        return ModelError(ModelError::kInvalidEntity, label + " crosses a drawing-context boundary through " + name(foreign_),
                          {e, foreign_}, {0, 1});
      case FaultKind::LayerIsMaterial:
        edge.SetLayer(material_);
        return ModelError(ModelError::kInvalidEntity, label + " has an invalid reference to " + name(material_),
                          {e, material_}, {0});
      case FaultKind::EndIsEdge:
        edge.end = edges_.front();
        return ModelError(ModelError::kInvalidEntity, label + " has an invalid reference to " + name(edges_.front()),
                          {e, edges_.front()}, {0});
    }
    return ModelError(ModelError::kInvalidOperation, "unreachable");
  }

 private:
  StateBuilder b_;
  EntityId material_;
  EntityId foreign_;
  std::vector<EntityId> edges_;
};

/// Layer references are pass 2, which finishes before pass 3 starts.
int PassOf(FaultKind kind) { return kind == FaultKind::LayerIsMaterial ? 2 : 3; }

detail::ValidatorThreads Threads(unsigned count) {
  return {count, [](std::function<void()> work) { return std::thread(std::move(work)); }};
}

/// Starts every other worker and refuses the rest by throwing, as std::thread does when the
/// system has no thread left.
detail::ValidatorThreads FlakyThreads(unsigned count, std::atomic<int>& started) {
  auto attempts = std::make_shared<std::atomic<int>>(0);
  return {count, [attempts, &started](std::function<void()> work) {
            if (attempts->fetch_add(1) % 2 == 1) {
              throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(work));
          }};
}

/// A starter that hands back a thread that never started.
detail::ValidatorThreads EmptyThreads(unsigned count) {
  return {count, [](std::function<void()>) { return std::thread(); }};
}

/// Runs the workers of each scan one at a time, in `order` of their start index, whatever the
/// system's scheduling: a later range can thus find its fault before an earlier one does.
/// Every scan that starts workers must start `order.size()` of them.
detail::ValidatorThreads SequencedThreads(unsigned count, std::vector<int> order) {
  struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    std::size_t turn = 0;
    int started = 0;
  };
  auto turns = std::make_shared<Turns>();
  turns->order = std::move(order);
  return {count, [turns](std::function<void()> work) {
            const int index = turns->started++ % static_cast<int>(turns->order.size());
            return std::thread([turns, index, work = std::move(work)] {
              std::unique_lock<std::mutex> lock(turns->mutex);
              turns->changed.wait(lock, [&] { return turns->order[turns->turn % turns->order.size()] == index; });
              lock.unlock();
              work();
              lock.lock();
              ++turns->turn;
              turns->changed.notify_all();
            });
          }};
}

void ExpectSameEverywhere(detail::ModelState& state, const std::optional<ModelError>& expected) {
  for (unsigned threads : {1U, 4U, 16U, 64U}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(detail::ValidateModel(state, detail::HoleCheck::Complete, Threads(threads)), expected);
    const std::vector<std::uint64_t> root{0, 1};
    EXPECT_EQ(detail::ValidateEntities(state, root, detail::HoleCheck::Complete, Threads(threads)), expected);
  }
  std::atomic<int> started{0};
  EXPECT_EQ(detail::ValidateModel(state, detail::HoleCheck::Complete, FlakyThreads(16, started)), expected);
  EXPECT_GT(started.load(), 0);
  EXPECT_EQ(detail::ValidateModel(state, detail::HoleCheck::Complete, EmptyThreads(16)), expected);
}

TEST(ValidatorParallel, SoundChainPasses) {
  LongChain chain;
  ExpectSameEverywhere(chain.State(), std::nullopt);
}

TEST(ValidatorParallel, LowestOfSeveralPlantedFaultsWins) {
  // Positions spread over the ranges of 4 and of 16 threads; the last range is the caller's.
  LongChain chain;
  const ModelError lowest = chain.Plant({FaultKind::IdenticalEnds, 52'000});
  chain.Plant({FaultKind::DanglingStart, 69'999});
  chain.Plant({FaultKind::ForeignStart, 60'100});
  ExpectSameEverywhere(chain.State(), lowest);
}

TEST(ValidatorParallel, LaterRangesFinishingFirstDoNotWin) {
  LongChain chain;
  const detail::ParallelPlan plan = detail::PlanParallelFor(kEdges, 16);
  ASSERT_EQ(plan.workers, 15U);
  const ModelError lowest = chain.Plant({FaultKind::ForeignStart, plan.chunk * 2 + 7});
  chain.Plant({FaultKind::IdenticalEnds, plan.chunk * 9 + 1});
  chain.Plant({FaultKind::DanglingStart, plan.chunk * 14});
  std::vector<int> descending(plan.workers);
  for (std::size_t k = 0; k < descending.size(); ++k) descending[k] = int(descending.size() - 1 - k);
  EXPECT_EQ(detail::ValidateModel(chain.State(), detail::HoleCheck::Complete, SequencedThreads(16, descending)), lowest);
  std::vector<int> ascending(descending.rbegin(), descending.rend());
  EXPECT_EQ(detail::ValidateModel(chain.State(), detail::HoleCheck::Complete, SequencedThreads(16, ascending)), lowest);
}

TEST(ValidatorParallel, FaultOnlyInTheCallersRange) {
  LongChain chain;
  ExpectSameEverywhere(chain.State(), chain.Plant({FaultKind::EndIsEdge, kEdges - 1}));
}

TEST(ValidatorParallel, RandomFaultsMatchTheSerialWalk) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    LongChain chain;
    std::vector<Fault> faults;
    std::uniform_int_distribution<std::uint64_t> position(0, kEdges - 1);
    std::uniform_int_distribution<int> kind(0, 4);
    const int count = 2 + static_cast<int>(rng() % 5);
    while (static_cast<int>(faults.size()) < count) {
      const Fault fault{static_cast<FaultKind>(kind(rng)), position(rng)};
      const bool taken = std::any_of(faults.begin(), faults.end(),
                                     [&](const Fault& f) { return f.position == fault.position; });
      if (!taken) faults.push_back(fault);
    }
    // The serial walk: pass 2 before pass 3, then list order.
    std::vector<std::pair<Fault, ModelError>> planted;
    for (const Fault& fault : faults) planted.emplace_back(fault, chain.Plant(fault));
    const auto first = std::min_element(planted.begin(), planted.end(), [](const auto& a, const auto& b) {
      return std::pair(PassOf(a.first.kind), a.first.position) <
             std::pair(PassOf(b.first.kind), b.first.position);
    });
    ExpectSameEverywhere(chain.State(), first->second);
  }
}

/// Separate triangles in the root context, enough for the scans of every list but the curves
/// to start workers, and a curve over the first two edges of the first triangle.
class LongTriangleRow {
 public:
  static constexpr std::uint64_t kTriangles = 66'000;

  LongTriangleRow() {
    for (std::uint64_t i = 0; i < kTriangles; ++i) {
      const double x = 3.0 * double(i);
      faces_.push_back(b_.PolygonFace(0, {{{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}}));
    }
    const std::vector<EntityId> arc{EdgeOf(0, 0), EdgeOf(0, 1)};
    curve_ = b_.Curve(0, arc);
  }

  detail::ModelState& State() { return b_.State(); }
  StateBuilder& Builder() { return b_; }
  const FaceIds& Triangle(std::uint64_t i) const { return faces_[i]; }
  EntityId EdgeOf(std::uint64_t i, std::size_t k) { return UseOf(i, k).edge; }
  EntityId Use(std::uint64_t i, std::size_t k) const { return faces_[i].uses[0][k]; }
  detail::EdgeUseData& UseOf(std::uint64_t i, std::size_t k) { return b_.Get<detail::EdgeUseData>(Use(i, k)); }
  EntityId Curve() const { return curve_; }

 private:
  StateBuilder b_;
  std::vector<FaceIds> faces_;
  EntityId curve_;
};

std::string Label(EntityId id) { return "entity " + std::to_string(id.GetValue()); }

TEST(ValidatorParallel, EachListsChecksJudgeTheRecordTheirScanFound) {
  // Each check reads the record its scan found for the position, in ranges on workers: a
  // fault planted in one triangle gives the error a serial walk meets there, with that
  // triangle's ids, and a fault planted later in the same list never wins.
  constexpr std::uint64_t kLate = LongTriangleRow::kTriangles - 2;  // the caller's range
  constexpr std::uint64_t kMiddle = 40'001;
  using Plant = std::function<ModelError(LongTriangleRow&, std::uint64_t)>;
  const Plant useOfAnotherLoop = [](LongTriangleRow& row, std::uint64_t i) {
    const EntityId loop = row.Triangle(i).loops[0];
    row.UseOf(i, 1).loop = row.Triangle(i + 1).loops[0];
    return ModelError(ModelError::kGeometry, Label(row.Use(i, 1)) + " has inconsistent loop or face ownership",
                      {loop, row.Use(i, 1)}, {0});
  };
  const Plant loopOfAnotherFace = [](LongTriangleRow& row, std::uint64_t i) {
    const EntityId face = row.Triangle(i).face;
    const EntityId loop = row.Triangle(i + 1).loops[0];
    row.Builder().Get<detail::FaceData>(face).loops = {loop};
    return ModelError(ModelError::kGeometry, Label(loop) + " has an inconsistent parent face", {face, loop}, {0});
  };
  const Plant useOfAVertex = [](LongTriangleRow& row, std::uint64_t i) {
    const EntityId vertex = row.Builder().Get<detail::EdgeData>(row.EdgeOf(i, 2)).start;
    row.UseOf(i, 2).edge = vertex;
    return ModelError(ModelError::kInvalidEntity,
                      Label(row.Use(i, 2)) + " has an invalid reference to " + Label(vertex), {row.Use(i, 2), vertex},
                      {0});
  };
  const Plant shortLoop = [](LongTriangleRow& row, std::uint64_t i) {
    const EntityId loop = row.Triangle(i).loops[0];
    row.Builder().Get<detail::LoopData>(loop).edge_uses.pop_back();
    return ModelError(ModelError::kGeometry, Label(loop) + " has fewer than three edge uses", {loop}, {0});
  };
  const Plant deletedEdge = [](LongTriangleRow& row, std::uint64_t i) {
    const EntityId edge = row.EdgeOf(i, 1);
    row.Builder().Delete(edge);
    return ModelError(ModelError::kInvalidEntity, Label(row.Use(i, 1)) + " has an invalid reference to " + Label(edge),
                      {row.Use(i, 1), edge}, {0});
  };
  const Plant elementOfNoRecord = [](LongTriangleRow& row, std::uint64_t i) {
    const EntityId missing(10'000'000 + i);
    row.Builder().List(0, detail::ContextList::Elements, missing);
    return ModelError(ModelError::kInvalidEntity, "drawing context contains an invalid " + Label(missing), {missing},
                      {0});
  };
  const Plant edgeOfNoCurve = [](LongTriangleRow& row, std::uint64_t) {
    const EntityId edge = row.EdgeOf(0, 1);
    row.Builder().Get<detail::EdgeData>(edge).SetCurve(detail::OptionalEntityId());
    return ModelError(ModelError::kGeometry, Label(edge) + " has inconsistent curve membership", {row.Curve(), edge},
                      {0});
  };
  struct Case {
    const char* name;
    const Plant* plant;
    std::uint64_t first;
    std::uint64_t later;  // a second fault of the same kind, or 0 for none
  };
  const Case cases[] = {
      {"a use naming another loop, in the middle", &useOfAnotherLoop, kMiddle, kLate},
      {"a use naming another loop, in the caller's range", &useOfAnotherLoop, kLate, 0},
      {"a face's loop of another face", &loopOfAnotherFace, kMiddle, kLate},
      {"a use whose edge is a vertex", &useOfAVertex, kMiddle, kLate},
      {"a loop of two uses", &shortLoop, 7, kMiddle},
      {"a deleted edge still used", &deletedEdge, kMiddle, kLate},
      {"an element entry that is no record", &elementOfNoRecord, kMiddle, kLate},
      {"an edge of the curve that names no curve", &edgeOfNoCurve, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LongTriangleRow row;
    const ModelError expected = (*c.plant)(row, c.first);
    if (c.later != 0) (*c.plant)(row, c.later);
    for (unsigned threads : {1U, 16U}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(detail::ValidateModel(row.State(), detail::HoleCheck::Complete, Threads(threads)), expected);
    }
  }
}

enum class MemberFault { NonFinite, AlsoInRoot, WrongKind };

/// Pass 1 over a long vertex list of a second context; the root context is checked first.
class LongVertexList {
 public:
  LongVertexList() {
    context_ = b_.Context();
    for (std::uint64_t i = 0; i < kEdges; ++i) vertices_.push_back(b_.Vertex(context_, {double(i), 0, 0}));
  }

  detail::ModelState& State() { return b_.State(); }

  /// Plants `fault` at `position` and returns the error a serial walk meets there.
  ModelError Plant(MemberFault fault, std::uint64_t position) {
    const EntityId v = vertices_[position];
    const std::string label = "entity " + std::to_string(v.GetValue());
    switch (fault) {
      case MemberFault::NonFinite:
        b_.Get<detail::VertexData>(v).position.y = std::nan("");
        return ModelError(ModelError::kGeometry, label + " has a non-finite position", {v}, {context_});
      case MemberFault::AlsoInRoot:
        b_.List(0, detail::ContextList::Vertices, v);
        return ModelError(ModelError::kInvalidEntity, label + " belongs to multiple drawing contexts", {v},
                          {0, context_});
      case MemberFault::WrongKind:
        State().entity_table.At(v).SetKind(EntityKind::Guide);
        return ModelError(ModelError::kInvalidEntity, "drawing context contains an invalid " + label, {v},
                          {context_});
    }
    return ModelError(ModelError::kInvalidOperation, "unreachable");
  }

 private:
  StateBuilder b_;
  std::uint64_t context_ = 0;
  std::vector<EntityId> vertices_;
};

TEST(ValidatorParallel, PassOneGivesTheFirstFaultInListOrder) {
  struct Planted {
    MemberFault fault;
    std::uint64_t position;
  };
  struct Case {
    const char* name;
    std::vector<Planted> faults;
    std::size_t expected;  // index into faults
  };
  const Case cases[] = {
      {"sound", {}, 0},
      {"geometry before a later owner clash and kind",
       {{MemberFault::NonFinite, 50'000}, {MemberFault::AlsoInRoot, 60'000}, {MemberFault::WrongKind, kEdges - 1}},
       0},
      {"an early owner clash before geometry", {{MemberFault::NonFinite, 40'000}, {MemberFault::AlsoInRoot, 3}}, 1},
      {"an owner clash just before geometry",
       {{MemberFault::NonFinite, 20'001}, {MemberFault::AlsoInRoot, 20'000}},
       1},
      {"the kind in the caller's range", {{MemberFault::WrongKind, kEdges - 2}}, 0},
      {"an early kind before geometry", {{MemberFault::NonFinite, 30'000}, {MemberFault::WrongKind, 10}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LongVertexList list;
    std::vector<ModelError> errors;
    for (const Planted& planted : c.faults) errors.push_back(list.Plant(planted.fault, planted.position));
    ExpectSameEverywhere(list.State(), errors.empty() ? std::nullopt : std::optional(errors[c.expected]));
  }
}

/// `contexts` contexts of `perContext` vertices each: as many owner-table slots as vertices,
/// and no list long enough for its scan to start workers.
detail::ModelState& ShortListsState(StateBuilder& b, std::uint64_t contexts, std::uint64_t perContext) {
  for (std::uint64_t c = 0; c < contexts; ++c) {
    const std::uint64_t context = c == 0 ? 0 : b.Context();
    for (std::uint64_t i = 0; i < perContext; ++i) b.Vertex(context, {double(i), double(c), 0});
  }
  return b.State();
}

TEST(ValidatorParallel, OwnerTableTakesAThreadPerMebibyte) {
  // In these models the owner table's fill is the only loop that may start workers: a thread per
  // 262,144 slots, the caller included, and none below twice that.
  struct Case {
    const char* name;
    std::uint64_t contexts;
    std::uint64_t perContext;
    int workers;
  };
  const Case cases[] = {
      {"130,000 slots", 2, 65'000, 0},
      {"just below two threads' share", 8, 65'535, 0},
      {"just past two threads' share", 9, 58'300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateBuilder b;
    detail::ModelState& state = ShortListsState(b, c.contexts, c.perContext);
    std::atomic<int> started{0};
    const detail::ValidatorThreads threads{16, [&started](std::function<void()> work) {
                                             ++started;
                                             return std::thread(std::move(work));
                                           }};
    EXPECT_EQ(detail::ValidateModel(state, detail::HoleCheck::Complete, threads), std::nullopt);
    EXPECT_EQ(started.load(), c.workers);
  }
}

}  // namespace
}  // namespace model::testing
