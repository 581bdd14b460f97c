// The faces under the cursor as inference candidates: which hits are offered and kept as the
// nearest face, checked on small stacks and, against a copy that tests each hit's visibility on
// its own, on tall stacks and random scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/LoopNormal.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateSources.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using A3 = cgmath::Affine3<double>;
using model::testing::AddPolygonFace;
using model::testing::Loop3;
using model::testing::Rectangle;

// What reached the offer step's filter, and what a slot ended with.
struct Seen {
  // What is kept of a candidate for comparison. The fields are compared exactly, so two forms
  // agree only if they compute the same position and depth to the last bit.
  std::uint64_t face = 0;
  std::optional<model::InstancePath> path;
  P3 position{};
  double depth = 0.0;

  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen SeenOf(const Candidate& c) {
  // A candidate without a face gets the largest 64-bit value, so that it does not read as a face
  // with id 0.
  return {c.face ? c.face->Id().GetValue() : ~std::uint64_t{0}, c.path, c.position, c.depth};
}
std::optional<Seen> SeenOf(const std::optional<Candidate>& c) {
  if (!c) return std::nullopt;
  // The dereferenced value is a plain Candidate, which selects the overload above rather than
  // calling this one again.
  return SeenOf(*c);
}

struct Outcome {
  std::vector<Seen> offered;
  std::optional<Seen> best;
  std::optional<Seen> nearest;
  // Hits the visibility test turned away (the copy below only).
  int hidden = 0;
};

using FaceSource = std::function<void(std::optional<Candidate>&, std::optional<Candidate>&, const View&,
                                      const QueryScene&, cgmath::Point2<float>, const CandidateFilter&, int&)>;

// The face source as first written: each hit asks IsPointVisible, which walks the face index
// along its own ray again.
void EachHitTestedOnItsOwn(std::optional<Candidate>& best, std::optional<Candidate>& nearestFace, const View& view,
                           const QueryScene& scene, cgmath::Point2<float> cursor, const CandidateFilter& filter,
                           int& hidden) {
  // Without a ray the function leaves both slots as they came in; it does not clear them.
  const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, cursor);
  if (!ray) return;
  // The order in which the index returns the numbers is the order of the offers, and the tests
  // compare that order.
  for (const std::uint64_t number : QueryRay(scene.faceIndex, BoundedRay{ray->origin, ray->direction})) {
    const FaceOccurrence face = ResolveFace(scene, number);
    // A face on an invisible path is dropped before the intersection, so it does not add to the
    // hidden count.
    if (!view.IsPathVisible(face.path)) continue;
    const std::optional<P3> x = IntersectRayWithFace(*ray, face);
    // A face from the index may still be missed by the ray, for example where the ray passes
    // through a hole.
    if (!x) continue;
    if (!IsPointVisible(view, scene, *x, nullptr)) {
      ++hidden;
      continue;
    }
    // The depth is only a placeholder here and is filled in below. The normal follows the winding
    // of the first world loop, so it may point away from the eye.
    Candidate candidate(*x, InferenceKind::OnFace, 3, 0.0f, 0.0, std::nullopt, std::nullopt, face.face, face.path,
                        face.transform, model::NewellNormal(face.worldLoops.front()), {}, {});
    candidate.depth = ProjectWithView(view, *x).depth;
    // The strict comparison keeps the earlier face when depths are equal, and also keeps a nearer
    // face that the caller passed in. It needs the real depth, and it must copy the candidate
    // before the next line moves it away.
    if (!nearestFace || nearestFace->depth > candidate.depth) nearestFace = candidate;
    OfferCandidate(view, scene, cursor, std::move(candidate), best, 8.0f, true, filter);
  }
}

// Wraps the function under test in the common signature. It leaves the hidden count alone, so only
// the copy above reports one.
void Mended(std::optional<Candidate>& best, std::optional<Candidate>& nearestFace, const View& view,
            const QueryScene& scene, cgmath::Point2<float> cursor, const CandidateFilter& filter, int&) {
  OfferFaceCandidates(best, nearestFace, view, scene, cursor, filter);
}

// A model bound to a view; by default the eye looks down from (0, 0, 10) at 90 degrees over
// 200 × 200 pixels, so the origin lies at (100, 100) and z = 0 shows 10 pixels a unit.
struct Faces {
  // The view is bound to this very member, so the object must stay where it was built. The model
  // is declared first so that it outlives the view.
  model::Model model;
  View view;

  explicit Faces(model::Model built) : model(std::move(built)) {
    Look(model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0));
    EXPECT_TRUE(view.BindModel(model).has_value());
  }
  // May be called again after binding; Run validates the view anew, so a changed camera takes
  // effect on the next run.
  void Look(const model::Camera& camera) {
    view.Camera() = camera;
    view.SetSize({200, 200}, {200, 200}, 1.0f);
  }
  model::InstancePath Root() const { return *model::InstancePath::Root(model); }

  Outcome Run(const FaceSource& source, cgmath::Point2<float> cursor) {
    // Validation is repeated on each run because tests change the camera and the display of hidden
    // objects between runs.
    auto scene = ValidateQuery(view, Root());
    EXPECT_TRUE(scene.has_value());
    Outcome out;
    // The filter refers to the local outcome and is used only during the call to the source below.
    // It records the candidate and passes it on unchanged.
    const CandidateFilter record = [&out](Candidate c) -> std::optional<Candidate> {
      out.offered.push_back(SeenOf(c));
      return c;
    };
    std::optional<Candidate> best;
    std::optional<Candidate> nearest;
    source(best, nearest, view, **scene, cursor, record, out.hidden);
    out.best = SeenOf(best);
    out.nearest = SeenOf(nearest);
    return out;
  }
};

Faces Build(const std::function<void(model::ModelBuilder&)>& fill) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  fill(b);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  // The result is built directly in the caller's object, without a move, so the view stays bound
  // to the right model.
  return Faces(std::move(*built));
}

std::uint64_t IdOf(const model::Face& face) { return face.Id().GetValue(); }

TEST(FaceCandidatesTest, OnlyTheFacesInFrontAreOfferedAndTheNearestIsKept) {
  struct Case {
    const char* name;
    // The first face returned must also be the one expected as best and as nearest; the loop below
    // checks both against the front of the list.
    std::function<std::vector<model::Face>(model::ModelBuilder&)> fill;  // the faces expected, in order
    bool showHidden = false;
  };
  // Floors at z = 0, 1 and 2 over [-5, 5]²; the cursor looks down at (1, 1).
  const auto floors = [](model::ModelBuilder& b) {
    std::vector<model::Face> f;
    // The faces come back in order of height, so index 2 is the top floor, at z = 2.
    for (int z = 0; z < 3; ++z) f.push_back(AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, z)));
    return f;
  };
  // The roof lies at z = 4, above the floors. Both possible winners are returned, and the case
  // picks the first while hidden objects are off and the second while they show.
  const auto hiddenGroup = [&](model::ModelBuilder& b) {
    const std::vector<model::Face> f = floors(b);
    const model::ComponentDefinition roof = b.AddDefinition("roof", {});
    const model::Face top = AddPolygonFace(b, roof.Entities(), Rectangle(-5, -5, 5, 5, 0));
    b.AddGroup(b.RootContext(), "roof", roof, A3::Translation({0, 0, 4}), std::nullopt, model::Visibility::Hidden);
    return std::vector<model::Face>{f[2], top};
  };
  const Case cases[] = {
      {"the top floor", [&](model::ModelBuilder& b) { return std::vector<model::Face>{floors(b)[2]}; }},
      {"a hidden face neither shows nor hides",
       [&](model::ModelBuilder& b) {
         const std::vector<model::Face> f = floors(b);
         AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 3), {}, std::nullopt, model::Visibility::Hidden);
         return std::vector<model::Face>{f[2]};
       }},
      {"a hole in the top floor shows the floor below",
       [&](model::ModelBuilder& b) {
         const model::Face low = AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 0));
         const model::Face middle = AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 1));
         // The ray through (1, 1, 0) from the eye at z = 10 passes z = 2 at (0.8, 0.8), inside
         // this hole, and meets the middle floor at (0.9, 0.9).
         AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 2), {Rectangle(0, 0, 2, 2, 2)});
         (void)low;
         return std::vector<model::Face>{middle};
       }},
      {"two faces in one plane: both, in index order",
       [&](model::ModelBuilder& b) {
         (void)floors(b);
         // At z = 2.5 the ray is at (0.75, 0.75), which both rectangles cover. Their depths are
         // equal, so the first stays as best and nearest.
         const model::Face first = AddPolygonFace(b, b.RootContext(), Rectangle(-1, -1, 3, 3, 2.5));
         const model::Face second = AddPolygonFace(b, b.RootContext(), Rectangle(0, 0, 4, 4, 2.5));
         return std::vector<model::Face>{first, second};
       }},
      {"a face 1e-8 under the top floor shows with it",
       [&](model::ModelBuilder& b) {
         const model::Face top = floors(b)[2];
         // This case and the next bracket the tolerance of the visibility test: a gap of 1e-8
         // leaves the lower face visible, a gap of 1e-5 hides it.
         const model::Face under = AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 2 - 1e-8));
         return std::vector<model::Face>{top, under};
       }},
      {"one 1e-5 under it does not",
       [&](model::ModelBuilder& b) {
         const model::Face top = floors(b)[2];
         AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 2 - 1e-5));
         return std::vector<model::Face>{top};
       }},
      {"a hidden group over the floors, hidden objects not shown",
       [&](model::ModelBuilder& b) { return std::vector<model::Face>{hiddenGroup(b)[0]}; }},
      {"the same group while hidden objects show",
       [&](model::ModelBuilder& b) { return std::vector<model::Face>{hiddenGroup(b)[1]}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<model::Face> expected;
    // The expected faces are known only once the model is being built, so this line must come
    // before they are read.
    Faces f = Build([&](model::ModelBuilder& b) { expected = c.fill(b); });
    f.view.SetShowsHiddenObjects(c.showHidden);
    const Outcome out = f.Run(Mended, {110, 90});
    // Stops the case on a wrong count, because the loop below indexes the offers by the expected
    // size.
    ASSERT_EQ(out.offered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(out.offered[i].face, IdOf(expected[i]));
    ASSERT_TRUE(out.best && out.nearest);
    EXPECT_EQ(out.best->face, IdOf(expected.front()));
    EXPECT_EQ(out.nearest->face, IdOf(expected.front()));
  }
}

TEST(FaceCandidatesTest, AFaceCandidateCarriesItsFacePathTransformNormalAndDepth) {
  // A face at z = 0 inside a group raised to z = 4, wound clockwise seen from above.
  std::optional<model::Face> face;
  std::optional<model::Group> group;
  Faces f = Build([&](model::ModelBuilder& b) {
    const model::ComponentDefinition inside = b.AddDefinition("inside", {});
    // Seen from above these corners run clockwise, so the normal is (0, 0, -1), away from the eye;
    // the face must be offered all the same, with its normal not flipped.
    face = AddPolygonFace(b, inside.Entities(), {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}});
    group = b.AddGroup(b.RootContext(), "raised", inside, A3::Translation({0, 0, 4}), std::nullopt,
                       model::Visibility::Visible);
  });
  auto scene = ValidateQuery(f.view, f.Root());
  ASSERT_TRUE(scene.has_value());
  std::optional<Candidate> best;
  std::optional<Candidate> nearest;
  // The face is 6 units from the eye, so (1, 1, 4) appears near pixel (116.7, 83.3), not at the
  // (110, 90) that holds for z = 0.
  const cgmath::Point2<float> cursor = *f.view.ProjectToScreen({1, 1, 4});
  OfferFaceCandidates(best, nearest, f.view, **scene, cursor, CandidateFilter{});
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->kind, InferenceKind::OnFace);
  EXPECT_EQ(best->rank, 3u);
  EXPECT_NEAR(cgmath::Distance(best->position, {1, 1, 4}), 0.0, 1e-6);
  // The eye is at z = 10 and the raised face at z = 4, so the depth along the view axis is 6.
  EXPECT_NEAR(best->depth, 6.0, 1e-6);
  EXPECT_EQ(best->face, face);
  ASSERT_TRUE(best->path.has_value());
  // The single step is the group; the face itself is the leaf of the path.
  EXPECT_EQ(best->path->Steps().size(), 1u);
  EXPECT_EQ(best->path->Leaf(), std::optional<model::DrawingElement>(*face));
  EXPECT_EQ(best->transform, A3::Translation({0, 0, 4}));
  ASSERT_TRUE(best->normal.has_value());
  EXPECT_NEAR(cgmath::Distance(cgmath::AsPoint(*best->normal), {0, 0, -1}), 0.0, 1e-12);
  EXPECT_FALSE(best->vertex || best->edge || best->reference);
  ASSERT_TRUE(nearest.has_value());
  EXPECT_EQ(SeenOf(*nearest), SeenOf(*best));

  // A kept nearest face stays unless a hit lies strictly nearer the eye.
  Candidate nearer = *nearest;
  // The only hit has depth 6, so a kept face at depth 5 must survive the second call.
  nearer.depth = 5.0;
  std::optional<Candidate> kept = nearer;
  best.reset();
  OfferFaceCandidates(best, kept, f.view, **scene, cursor, CandidateFilter{});
  EXPECT_EQ(kept->depth, 5.0);
}

// The cursors: a 9 × 9 grid over the 200 × 200 view.
std::vector<cgmath::Point2<float>> Cursors() {
  std::vector<cgmath::Point2<float>> cursors;
  for (int i = 0; i < 9; ++i) {
    // The columns run from 10 to 190 and the rows from 7 to 191, so every cursor lies inside the
    // view.
    for (int j = 0; j < 9; ++j) cursors.push_back({10.0f + 22.5f * i, 7.0f + 23.0f * j});
  }
  return cursors;
}

// Runs both forms at every cursor; answers how many hits the copy found hidden.
int ExpectSameAsEachHitTestedOnItsOwn(Faces& f) {
  int hidden = 0;
  for (const cgmath::Point2<float> cursor : Cursors()) {
    SCOPED_TRACE(testing::Message() << "cursor (" << cursor.x << ", " << cursor.y << ")");
    const Outcome expected = f.Run(EachHitTestedOnItsOwn, cursor);
    const Outcome got = f.Run(Mended, cursor);
    EXPECT_EQ(got.offered, expected.offered);
    EXPECT_EQ(got.best, expected.best);
    EXPECT_EQ(got.nearest, expected.nearest);
    // Only the copy counts hidden hits. Callers require a positive total, since without hidden
    // faces the two forms would agree trivially.
    hidden += expected.hidden;
  }
  return hidden;
}

// Floors over [-5, 5]² one unit apart from z = 0 up, each with a square hole somewhere, some
// hidden; seen from above, from below, at a slant and with the eye plane among them.
TEST(FaceCandidatesTest, AStackGivesWhatTestingEachHitOnItsOwnGives) {
  constexpr int kFloors = 60;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-4.0, 3.0);
  Faces f = Build([&](model::ModelBuilder& b) {
    for (int z = 0; z < kFloors; ++z) {
      // The two draws are separate statements so that their order is fixed; inside one argument
      // list the compiler could choose it. A corner drawn from -4 to 3 keeps the unit hole inside
      // the floor.
      const double x = at(random);
      const double y = at(random);
      // The remainder 3 hides floors 3, 10, 17 and so on up to 59. The topmost floor is therefore
      // hidden, and a view from above must look past it to floor 58.
      AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, z), {Rectangle(x, y, x + 1, y + 1, z)}, std::nullopt,
                     z % 7 == 3 ? model::Visibility::Hidden : model::Visibility::Visible);
    }
  });
  // Within this test the name View means this struct and not the viewport class.
  struct View {
    const char* name;
    model::Camera camera;
  };
  // With the eye plane at z = 30.5 and the camera looking down, the floors from 31 up lie behind
  // the eye, which tests where a parallel ray is taken to begin.
  const View views[] = {
      {"from above", model::Camera({0, 0, kFloors + 10.0}, {0, 0, 0}, {0, 1, 0}, true, 60.0)},
      {"from below", model::Camera({0.5, 0, -10}, {0, 0, 0}, {0, 1, 0}, true, 80.0)},
      {"at a slant", model::Camera({30, 20, kFloors + 20.0}, {0, 0, kFloors / 2.0}, {0, 0, 1}, true, 50.0)},
      {"parallel, from above", model::Camera({0, 0, kFloors + 10.0}, {0, 0, 0}, {0, 1, 0}, false, 40.0)},
      {"parallel, the eye plane among the floors",
       model::Camera({0.3, 0.2, kFloors / 2.0 + 0.5}, {0.3, 0.2, 0}, {0, 1, 0}, false, 40.0)},
      {"parallel, at a slant", model::Camera({-20, 10, kFloors / 2.0}, {0, 0, kFloors / 3.0}, {0, 0, 1}, false, 30.0)},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    f.Look(v.camera);
    // The stack must hide something, or the comparison shows nothing.
    EXPECT_GT(ExpectSameAsEachHitTestedOnItsOwn(f), 0);
  }
}

// Triangles and holed squares in every direction, some inside groups (two placing one
// component), some hidden; random cameras around and inside the scene.
TEST(FaceCandidatesTest, RandomScenesGiveWhatTestingEachHitOnItsOwnGives) {
  // Draws inside one argument list may happen in any order, so scenes can differ between
  // compilers. The comparison does not depend on that, because both forms run on the same scene.
  std::mt19937 random(20261228);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto direction = [&] {
    for (;;) {
      const V3 d{unit(random), unit(random), unit(random)};
      // Very short vectors are drawn again, so the loop repeats until it has a usable length and
      // the caller gets a unit vector.
      if (const auto n = cgmath::Normalized(d); n && cgmath::Length(d) > 0.2) return *n;
    }
  };
  // The point lies in a cube of side 2r about the origin, not in a ball, so it can be up to about
  // 1.7 r away.
  const auto point = [&](double r) { return P3{r * unit(random), r * unit(random), r * unit(random)}; };
  // A square of side 2s about `c` in the plane of the unit normal n, with a hole of side s.
  const auto square = [&](const P3& c, const V3& n, double s, bool holed, model::ModelBuilder& b,
                          const model::Entities& context) {
    // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
    // zero. For n = (1, 0, 0) the y axis is used and u becomes (0, 0, 1).
    const V3 u = *cgmath::Normalized(cgmath::Cross(n, std::abs(n.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0}));
    const V3 v = cgmath::Cross(n, u);
    const auto ring = [&](double r) {
      // The corners lie at ±r along u and v, so a ring has side 2r: ring(s) is the outline and
      // ring(s / 2) the hole. They run counter-clockwise about n.
      return Loop3{c + u * -r + v * -r, c + u * r + v * -r, c + u * r + v * r, c + u * -r + v * r};
    };
    std::vector<Loop3> holes;
    if (holed) holes.push_back(ring(s / 2));
    AddPolygonFace(b, context, ring(s), holes);
  };
  int hidden = 0;
  for (int scene = 0; scene < 6; ++scene) {
    SCOPED_TRACE(testing::Message() << "scene " << scene);
    Faces f = Build([&](model::ModelBuilder& b) {
      // The component is filled once and then placed three times: twice as a visible instance and
      // once as a hidden group.
      const model::ComponentDefinition part = b.AddDefinition("part", {});
      for (int i = 0; i < 6; ++i)
        square(point(1.5), direction(), 1.0 + unit(random) * 0.5, i % 2 == 0, b, part.Entities());
      for (int i = 0; i < 2; ++i) {
        b.AddComponentInstance(b.RootContext(), "", part, A3::RotationAbout(point(3), direction(), 3 * unit(random)),
                               std::nullopt, model::Visibility::Visible);
      }
      b.AddGroup(b.RootContext(), "", part, A3::Translation(point(3).AsVector()), std::nullopt,
                 model::Visibility::Hidden);
      for (int i = 0; i < 30; ++i) {
        // Ten of the thirty are holed squares in the root and the rest are triangles. Only
        // triangles can be hidden here, which leaves numbers 4 and 14, because 24 is a square.
        if (i % 3 == 0) {
          square(point(5), direction(), 0.8 + unit(random) * 0.5, true, b, b.RootContext());
        } else {
          // The corner is drawn once and reused, so the other two corners lie exactly 3 units from
          // it in random directions.
          const P3 c = point(5);
          AddPolygonFace(b, b.RootContext(), {c, c + direction() * 3.0, c + direction() * 3.0}, {}, std::nullopt,
                         i % 10 == 4 ? model::Visibility::Hidden : model::Visibility::Visible);
        }
      }
    });
    for (int camera = 0; camera < 4; ++camera) {
      // Even cameras use perspective and odd ones a parallel view, so both the outside pair and
      // the inside pair cover both kinds.
      const bool perspective = camera % 2 == 0;
      // Outside the scene, or (the last two) with the eye among its faces.
      const P3 eye = camera < 2 ? P3{} + direction() * 18.0 : point(2);
      const P3 target = camera < 2 ? point(1) : eye + direction();
      V3 up = direction();
      // An up vector almost parallel to the line of sight would leave the camera without a clear
      // orientation. The cross product replaces it with a vector perpendicular to the old one, and
      // so roughly perpendicular to the line of sight.
      if (cgmath::LengthSquared(cgmath::Cross(up, target - eye)) < 1e-3) up = cgmath::Cross(up, V3{1, 2, 3});
      f.Look(model::Camera(eye, target, up, perspective, perspective ? 70.0 : 40.0));
      // Set for every camera, because the same view is reused: hidden objects show for camera 1
      // only and are switched off again for the next.
      f.view.SetShowsHiddenObjects(camera == 1);
      SCOPED_TRACE(testing::Message() << "camera " << camera);
      hidden += ExpectSameAsEachHitTestedOnItsOwn(f);
    }
  }
  // Checked once over all scenes, since a single camera may well see nothing that is covered.
  EXPECT_GT(hidden, 0);
}

}  // namespace
}  // namespace viewport::detail
