// The input point's record: construction, deep copies, fixed points, clearing, moves, and the
// inference alternatives' kinds and ids.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DeathSupport.h"
#include "viewport/InferenceKinds.h"
#include "viewport/InputPoint.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;

// The path is built from the model, so both are function statics, made in this order on the first
// call and destroyed in reverse at exit. Every caller gets a reference to the same path, which is
// why a test may compare a stored path with RootPath() later.
const model::InstancePath& RootPath() {
  static const model::Model kModel = *model::testing::MakeBuilder().Finish();
  static const model::InstancePath kRoot = *model::InstancePath::Root(kModel);
  return kRoot;
}

// Only the x translation differs from identity, so a test can recognise a transform by one number:
// Shifted(4) reads back as the translation (4, 0, 0).
cgmath::Affine3<double> Shifted(double x) {
  cgmath::Affine3<double> t = cgmath::Affine3<double>::Identity();
  t.translation = {x, 0, 0};
  return t;
}

// A record with every field away from the empty state.
InputPointData FullRecord() {
  // `fixed` is not set here and keeps its default; the tests on fixed points rely on a full record
  // that is not fixed.
  InputPointData data;
  data.valid = true;
  data.position = {1, 2, 3};
  // The order matters to the tests: they read index 0 as the edge shifted by 4 and index 2 as the
  // custom inference labelled "corner".
  data.inferences = {OnEdgeInference{.path = RootPath(), .transform = Shifted(4)},
                     RedAxisInference{.origin = {0, 0, 0}, .direction = {1, 0, 0}}, CustomInference{.label = "corner"}};
  data.face = OnFaceInference{.path = RootPath(), .normal = {0, 0, 1}};
  data.pathDepth = 2;
  // 0 is the value furthest from the empty record's 3, so a copy that skipped this field would
  // show.
  data.freedom = 0;
  data.label = "On Edge · On Red Axis";
  return data;
}

// Inferences are compared by kind alone and the face by presence alone. A test that cares about a
// transform, path or normal has to read it itself, as CopiesAreDeep does.
void ExpectSameRecord(const InputPointData& a, const InputPointData& b) {
  EXPECT_EQ(a.valid, b.valid);
  EXPECT_EQ(a.fixed, b.fixed);
  EXPECT_EQ(a.position, b.position);
  // The loop below indexes both lists with one counter, so unequal sizes must stop here. ASSERT
  // returns from this helper only; the calling test carries on.
  ASSERT_EQ(a.inferences.size(), b.inferences.size());
  for (std::size_t i = 0; i < a.inferences.size(); ++i) {
    EXPECT_EQ(KindOf(a.inferences[i]), KindOf(b.inferences[i])) << "inference " << i;
  }
  EXPECT_EQ(a.face.has_value(), b.face.has_value());
  EXPECT_EQ(a.pathDepth, b.pathDepth);
  EXPECT_EQ(a.freedom, b.freedom);
  EXPECT_EQ(a.label, b.label);
}

// Checks the empty state twice, through the raw record and through the accessors, so an accessor
// that answers from anywhere but the record is noticed.
void ExpectEmpty(const InputPoint& point) {
  const InputPointData& r = point.Record();
  EXPECT_FALSE(r.valid);
  EXPECT_FALSE(r.fixed);
  EXPECT_EQ(r.position, (P3{0, 0, 0}));
  EXPECT_TRUE(r.inferences.empty());
  EXPECT_FALSE(r.face.has_value());
  EXPECT_EQ(r.pathDepth, 0u);
  EXPECT_EQ(r.freedom, 3u);
  EXPECT_TRUE(r.label.empty());
  EXPECT_FALSE(point.IsValid());
  EXPECT_EQ(point.Position(), (P3{0, 0, 0}));
  EXPECT_TRUE(point.Candidates().empty());
  EXPECT_EQ(point.Mode(), 3u);
  EXPECT_TRUE(point.Label().empty());
}

TEST(InputPointTest, NewAndPositionedPoints) {
  ExpectEmpty(InputPoint());

  // A bare position makes a point valid but infers nothing: the mode stays at 3 as in an empty
  // point, and there are no candidates and no label.
  const InputPoint placed(P3{4, -5, 6});
  EXPECT_TRUE(placed.IsValid());
  EXPECT_FALSE(placed.Record().fixed);
  EXPECT_EQ(placed.Position(), (P3{4, -5, 6}));
  EXPECT_TRUE(placed.Candidates().empty());
  EXPECT_EQ(placed.Mode(), 3u);
  EXPECT_TRUE(placed.Label().empty());

  const InputPoint solved(FullRecord());
  EXPECT_EQ(solved.Position(), (P3{1, 2, 3}));
  EXPECT_EQ(solved.Mode(), 0u);
  EXPECT_EQ(solved.Label(), "On Edge · On Red Axis");
  // Must be an ASSERT, since the next line indexes element 2. There std::get throws if that
  // element holds another alternative.
  ASSERT_EQ(solved.Candidates().size(), 3u);
  EXPECT_EQ(std::get<CustomInference>(solved.Candidates()[2]).label, "corner");
}

// Only the position is set, so `valid` keeps its default of false. Position() must still give (7,
// 8, 9) rather than the origin or a failed check; callers who need a meaningful point have to ask
// IsValid() first.
TEST(InputPointTest, PositionIsReadAsStoredWhenNotValid) {
  InputPointData data;
  data.position = {7, 8, 9};
  const InputPoint point(std::move(data));
  EXPECT_FALSE(point.IsValid());
  EXPECT_EQ(point.Position(), (P3{7, 8, 9}));
}

TEST(InputPointTest, CopiesAreDeep) {
  const InputPoint original(FullRecord());
  InputPoint constructed(original);
  // Starts with its own position so that the assignment has something to overwrite; an empty
  // target would not show a field left behind.
  InputPoint assigned(P3{9, 9, 9});
  assigned = original;
  ExpectSameRecord(constructed.Record(), original.Record());
  ExpectSameRecord(assigned.Record(), original.Record());
  // Equal contents would also hold for a shared record, so the addresses are compared as well.
  EXPECT_NE(&constructed.Record(), &original.Record());
  EXPECT_NE(&assigned.Record(), &original.Record());

  // Clearing a copy leaves the original's inferences, face and label in place.
  constructed.Clear();
  assigned.Clear();
  // Compared with a newly built record, because a copy sharing state with the original would have
  // been cleared together with it.
  ExpectSameRecord(original.Record(), FullRecord());
  // ExpectSameRecord sees kinds only, so the edge's payload is read here: the shift of 4 and the
  // path must have survived.
  const auto& edge = std::get<OnEdgeInference>(original.Candidates()[0]);
  EXPECT_EQ(edge.transform.translation, (cgmath::Vector3<double>{4, 0, 0}));
  EXPECT_TRUE(edge.path == RootPath());
}

TEST(InputPointTest, SelfAssignmentKeepsTheRecord) {
  InputPoint point(FullRecord());
  const InputPointData* record = &point.Record();
  // The alias is a second name for the same object, so the assignment below has one point on both
  // sides.
  InputPoint& alias = point;
  point = alias;
  // The same address shows the record was kept in place and not replaced by a copy of itself. The
  // contents are checked too, since an assignment that emptied the target before reading the
  // source would keep the address and lose the data.
  EXPECT_EQ(&point.Record(), record);
  ExpectSameRecord(point.Record(), FullRecord());
}

TEST(InputPointTest, FixedPointsAreTakenOverCopiedAndCleared) {
  // Starts full so that taking over an empty point visibly replaces the old position, inferences
  // and validity.
  InputPoint fromEmpty(FullRecord());
  fromEmpty.AssignFixed(InputPoint());
  EXPECT_FALSE(fromEmpty.IsValid());
  EXPECT_FALSE(fromEmpty.Record().fixed) << "an empty point does not become fixed";
  EXPECT_TRUE(fromEmpty.Candidates().empty()) << "the old inferences are replaced";

  const InputPoint source(FullRecord());
  InputPoint fixed;
  // AssignFixed copies the whole record and then marks only the target as fixed; it takes a const
  // source, and the checks below read both sides.
  fixed.AssignFixed(source);
  EXPECT_TRUE(fixed.IsValid());
  EXPECT_TRUE(fixed.Record().fixed);
  EXPECT_EQ(fixed.Position(), source.Position());
  EXPECT_EQ(fixed.Candidates().size(), 3u);
  EXPECT_EQ(fixed.Label(), source.Label());
  EXPECT_FALSE(source.Record().fixed) << "the source stays as it was";

  const InputPoint copied(fixed);
  EXPECT_TRUE(copied.Record().fixed);
  InputPoint assigned;
  assigned = fixed;
  EXPECT_TRUE(assigned.Record().fixed);
  // Copy assignment copies `fixed` both ways: a plain point overwrites a fixed one.
  assigned = source;
  EXPECT_FALSE(assigned.Record().fixed);

  // Clearing also removes the `fixed` mark, which ExpectEmpty checks along with the rest.
  fixed.Clear();
  ExpectEmpty(fixed);
}

TEST(InputPointTest, MovingHandsOverTheRecord) {
  InputPoint source(FullRecord());
  // Taken before the move, because reading the record of a moved-from point ends the process, as
  // the death test below shows.
  const InputPointData* record = &source.Record();
  InputPoint moved(std::move(source));
  // The same address means the record itself changed owner; references into it stay good through
  // the new owner.
  EXPECT_EQ(&moved.Record(), record);

  // A moved-from point takes every kind of assignment and is destroyed quietly.
  source = InputPoint(P3{1, 1, 1});
  EXPECT_EQ(source.Position(), (P3{1, 1, 1}));
  // Leaves `source` moved-from again, so that the next line tests copy assignment into such a
  // point.
  InputPoint target = std::move(source);
  source = target;
  EXPECT_EQ(source.Position(), (P3{1, 1, 1}));
  // Another round: the move empties `source`, and AssignFixed then has to give it a record again
  // before marking it fixed.
  target = std::move(source);
  source.AssignFixed(target);
  EXPECT_TRUE(source.Record().fixed);
  target = std::move(source);
  // Clear on a moved-from point restores a readable empty record, so ExpectEmpty may call every
  // accessor.
  source.Clear();
  ExpectEmpty(source);
  // `target` ends the test moved-from, and so does `gone` after the inner block, so their
  // destructors run without a record.
  InputPoint gone = std::move(target);
  { InputPoint destroyed = std::move(gone); }
}

using InputPointDeathTest = ::testing::Test;

TEST(InputPointDeathTest, AMovedFromPointStopsOnEveryRead) {
  InputPoint source(P3{1, 2, 3});
  // The keeper owns the record for the whole test; `source` stays moved-from through all the
  // cases.
  const InputPoint keeper(std::move(source));
  // The lambdas capture nothing, so they convert to plain function pointers. `misuse` is both the
  // trace text and the end of the expected message.
  struct Case {
    const char* misuse;
    void (*use)(const InputPoint&);
  };
  const Case cases[] = {
      {"asked for its position", [](const InputPoint& p) { (void)p.Position(); }},
      {"asked for its inferences", [](const InputPoint& p) { (void)p.Candidates(); }},
      {"asked for its mode", [](const InputPoint& p) { (void)p.Mode(); }},
      {"asked for its label", [](const InputPoint& p) { (void)p.Label(); }},
      {"asked whether it is valid", [](const InputPoint& p) { (void)p.IsValid(); }},
      {"asked for its record", [](const InputPoint& p) { (void)p.Record(); }},
      {"copied", [](const InputPoint& p) { const InputPoint copy(p); }},
      {"copied",
       [](const InputPoint& p) {
         // The target is a usable empty point; only the right-hand side is moved-from, so the
         // failure must come from reading the source.
         InputPoint target;
         target = p;
       }},
      {"copied",
       [](const InputPoint& p) {
         InputPoint target;
         target.AssignFixed(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.misuse);
    // The statement runs in a child process, so `source` is unchanged for the next case. The comma
    // makes the log go to stderr before the misuse, since EXPECT_DEATH matches its pattern against
    // stderr.
    EXPECT_DEATH((model::testing::LogToStderr(), c.use(source)),
                 std::string("CHECK FAILED.*a moved-from input point was ") + c.misuse);
  }
  EXPECT_EQ(keeper.Position(), (P3{1, 2, 3}));
}

// Builds any alternative with the least it needs: nothing if it is default constructible, a source
// for FromPointInference, otherwise a path. `if constexpr` is needed because a branch naming a
// member that T lacks must not be instantiated.
template <typename T>
Inference Sample() {
  if constexpr (std::is_default_constructible_v<T>) {
    return T{};
  } else if constexpr (std::is_same_v<T, FromPointInference>) {
    return T{.source = OriginInference{.path = RootPath()}};
  } else {
    return T{.path = RootPath()};
  }
}

TEST(InferenceTest, EachAlternativeReportsItsKind) {
  struct Case {
    Inference inference;
    InferenceKind kind;
  };
  const Case cases[] = {
      {Sample<OriginInference>(), InferenceKind::Origin},
      {Sample<ComponentOriginInference>(), InferenceKind::ComponentOrigin},
      {Sample<EndpointInference>(), InferenceKind::Endpoint},
      {Sample<IntersectionInference>(), InferenceKind::Intersection},
      {Sample<MidpointInference>(), InferenceKind::Midpoint},
      {Sample<ArcMidpointInference>(), InferenceKind::ArcMidpoint},
      {Sample<OnEdgeInference>(), InferenceKind::OnEdge},
      {Sample<OnFaceInference>(), InferenceKind::OnFace},
      {Sample<CenterInference>(), InferenceKind::Center},
      {Sample<GuidePointInference>(), InferenceKind::GuidePoint},
      {Sample<OnLineInference>(), InferenceKind::OnLine},
      {Sample<OnSectionInference>(), InferenceKind::OnSection},
      {Sample<IntersectionWithHiddenSectionInference>(), InferenceKind::IntersectionWithHiddenSection},
      {Sample<RedAxisInference>(), InferenceKind::RedAxis},
      {Sample<GreenAxisInference>(), InferenceKind::GreenAxis},
      {Sample<BlueAxisInference>(), InferenceKind::BlueAxis},
      {Sample<FromPointInference>(), InferenceKind::FromPoint},
      {Sample<ThroughPointInference>(), InferenceKind::ThroughPoint},
      {Sample<ParallelInference>(), InferenceKind::Parallel},
      {Sample<ExtendEdgeInference>(), InferenceKind::ExtendEdge},
      {Sample<PerpendicularInference>(), InferenceKind::Perpendicular},
      {Sample<PerpendicularToEdgeInference>(), InferenceKind::PerpendicularToEdge},
      {Sample<PerpendicularToFaceInference>(), InferenceKind::PerpendicularToFace},
      {Sample<TangentAtVertexInference>(), InferenceKind::TangentAtVertex},
      {Sample<SquareInference>(), InferenceKind::Square},
      {Sample<GoldenSectionInference>(), InferenceKind::GoldenSection},
      {Sample<HalfCircleInference>(), InferenceKind::HalfCircle},
      {Sample<QuarterCircleInference>(), InferenceKind::QuarterCircle},
      {Sample<ThreeQuarterCircleInference>(), InferenceKind::ThreeQuarterCircle},
      {Sample<ArcSideAndCenterInference>(), InferenceKind::ArcSideAndCenter},
      {Sample<CirclePolygonCenterInference>(), InferenceKind::CirclePolygonCenter},
      {Sample<FreeInference>(), InferenceKind::Free},
      {Sample<EqualCornerDistanceInference>(), InferenceKind::EqualCornerDistance},
      {Sample<TangentToBothEdgesInference>(), InferenceKind::TangentToBothEdges},
      {Sample<CustomInference>(), InferenceKind::Custom},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindOf(c.inference), c.kind) << InferenceKindId(c.kind);
    // Kind numbers start at 1 and follow the variant's order: the alternative at index 0 must have
    // kind 1. Inserting or moving an alternative therefore means changing the enum in the same
    // place.
    EXPECT_EQ(static_cast<std::uint32_t>(c.kind), c.inference.index() + 1) << InferenceKindId(c.kind);
  }
}

TEST(InferenceTest, AFromSourceBecomesTheInferenceOfTheSameStruct) {
  struct Case {
    FromSource source;
    InferenceKind kind;
  };
  // Row n, counted from 0, is shifted by n + 1 to match its FromSource index: the endpoint is
  // alternative 1 and carries 2. The check at the end of the loop depends on this order.
  const Case cases[] = {
      {OriginInference{.path = RootPath(), .transform = Shifted(1)}, InferenceKind::Origin},
      {EndpointInference{.path = RootPath(), .transform = Shifted(2)}, InferenceKind::Endpoint},
      {MidpointInference{.path = RootPath(), .transform = Shifted(3)}, InferenceKind::Midpoint},
      {IntersectionInference{.path = RootPath(), .transform = Shifted(4)}, InferenceKind::Intersection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(InferenceKindId(c.kind));
    const Inference inference = ToInference(c.source);
    EXPECT_EQ(KindOf(inference), c.kind);
    // The payload comes along: each case has its own translation.
    const double shift = std::visit(
        [](const auto& alternative) {
          // Alternatives without a transform must still compile under std::visit. They give -1,
          // which equals none of the expected shifts 1 to 4, and both branches return double as
          // visit requires.
          if constexpr (requires { alternative.transform; }) {
            return alternative.transform.translation.x;
          } else {
            return -1.0;
          }
        },
        inference);
    EXPECT_EQ(shift, static_cast<double>(c.source.index() + 1));
  }
  // The midpoint is alternative 2 as a source but 4 as an inference, so a conversion that carried
  // the index over would fail here.
  EXPECT_EQ(ToInference(FromSource(std::in_place_index<2>, MidpointInference{.path = RootPath()})).index(), 4u);
}

}  // namespace
}  // namespace viewport::detail
