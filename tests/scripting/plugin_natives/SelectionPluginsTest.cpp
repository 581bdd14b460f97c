// The Face Area and Select Similar plugins: areas inside scaled, deeply nested and widely
// repeated components; growing the selection by plane, direction and material with the
// tolerances, against every seed compared one by one; connected faces; the kind filters.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BuiltInRun.h"

namespace {

using scripting_testing::AddMesh;
using scripting_testing::BoxOf;
using scripting_testing::TestMesh;

// The corners run counterclockwise seen from above, so the normal points to +z as long as x0 < x1
// and y0 < y1.
TestMesh Square(double x0, double y0, double x1, double y1, double z) {
  return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{0, 1, 2, 3}}};
}
/// The same square seen from below.
TestMesh SquareDown(double x0, double y0, double x1, double y1, double z) {
  return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{3, 2, 1, 0}}};
}

class SelectionPluginsTest : public scripting_testing::BuiltInRunTest {
 protected:
  // Has the script side format the area, so the expected text follows the model's units and
  // precision. std::to_string writes six decimals, so an area that needs more would be rounded
  // before it is formatted.
  std::string AreaText(double squareMeters) {
    return Probe("return model.formatArea(" + std::to_string(squareMeters) + ");");
  }
  /// The probe's answer without the JSON quotes.
  static std::string Unquoted(const std::string& text) {
    // Strips the outer quotes and leaves escapes inside as they are. Text that doesn't start with
    // a quote comes back unchanged.
    return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
  }
  void ExpectNestedTotal(int levels, int copies, const std::string& count);
  // Replaces the selection, and the order given becomes the selection order that Selected()
  // reports. A failed ASSERT leaves this helper alone; the calling test goes on.
  void Select(const std::vector<model::DrawingElement>& elements) {
    Selection().Clear();
    for (const model::DrawingElement& element : elements) ASSERT_TRUE(Selection().Add(element).has_value());
  }
  /// The ids of the selected elements, in selection order.
  std::vector<std::uint64_t> Selected() {
    std::vector<std::uint64_t> ids;
    for (const model::DrawingElement& element : Selection().Elements()) ids.push_back(element.Id().GetValue());
    return ids;
  }
};

TEST_F(SelectionPluginsTest, FaceAreaCountsEachFaceInItsDefinitionsUnits) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  // A 2 m by 1 m rectangle placed scaled by three.
  const model::ComponentDefinition plate = builder.AddDefinition("Plate", {});
  AddMesh(builder, plate.Entities(), Square(0, 0, 2, 1, 0));
  // Placed, the plate covers 2 * 3 * 3 = 18 square metres, but the command must report 2, the area
  // in the plate's own definition.
  const model::ComponentInstance scaled = builder.AddComponentInstance(
      root, "", plate, cgmath::Affine3<double>::Scaling(3, 3, 3), std::nullopt, model::Visibility::Visible);
  // A cube inside a group inside a group.
  const model::ComponentDefinition inner = builder.AddDefinition("", {});
  // Six faces of one square metre each, reached through two groups.
  AddMesh(builder, inner.Entities(), BoxOf({0, 0, 0}, {1, 1, 1}));
  const model::ComponentDefinition outer = builder.AddDefinition("", {});
  builder.AddGroup(outer.Entities(), "", inner, cgmath::Affine3<double>::Identity(), std::nullopt,
                   model::Visibility::Visible);
  const model::Group group = builder.AddGroup(root, "", outer, cgmath::Affine3<double>::Translation({5, 0, 0}),
                                              std::nullopt, model::Visibility::Visible);
  const model::Face loose = AddMesh(builder, root, Square(10, 0, 10.5, 1, 0)).front();
  const model::Edge edge = builder.AddEdge(root, builder.AddVertex(root, {0, 9, 0}), builder.AddVertex(root, {1, 9, 0}),
                                           std::nullopt, {});
  Open(builder, {"face-area"});
  // Taken after opening, so the comparison at the end shows that the command reads the model and
  // leaves it as it was.
  const std::string before = LiveDump();

  Select({scaled});
  EXPECT_EQ(RunShowing("face-area", "total-area"), Unquoted(AreaText(2)) + " in 1 face");
  Select({scaled, group, loose});
  // 2 for the plate, 6 for the cube and 0.5 for the loose face make 8.5; the faces are 1 + 6 + 1 =
  // 8.
  EXPECT_EQ(RunShowing("face-area", "total-area"), Unquoted(AreaText(8.5)) + " in 8 faces");
  Select({edge});
  EXPECT_EQ(RunShowing("face-area", "total-area"), "The selection has no faces.");
  EXPECT_EQ(LiveDump(), before);
}

/// `copies` instances of the level below on each of `levels` levels, a half square at the
/// bottom: the total answered within a limit that a walk of every occurrence would run far past.
void SelectionPluginsTest::ExpectNestedTotal(int levels, int copies, const std::string& count) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  model::ComponentDefinition below = builder.AddDefinition("Level 0", {});
  AddMesh(builder, below.Entities(), Square(0, 0, 1, 0.5, 0));
  // Starts at 1 because the instances placed in the root below make up the last level. With levels
  // = 10 and copies = 10 there are ten definitions and 100 instances, which stand for 10^10 faces.
  for (int level = 1; level < levels; ++level) {
    const model::ComponentDefinition above = builder.AddDefinition("Level " + std::to_string(level), {});
    for (int copy = 0; copy < copies; ++copy) {
      // The shift is the same on every level, so deeper copies coincide: the second child of the
      // first copy and the first child of the second copy both lie at x = 2. The total counts
      // occurrences, not the ground they cover.
      builder.AddComponentInstance(above.Entities(), "", below, cgmath::Affine3<double>::Translation({2.0 * copy, 0, 0}),
                                   std::nullopt, model::Visibility::Visible);
    }
    below = above;
  }
  std::vector<model::DrawingElement> placed;
  for (int copy = 0; copy < copies; ++copy) {
    placed.push_back(builder.AddComponentInstance(builder.RootContext(), "", below,
                                                  cgmath::Affine3<double>::Translation({0, 2.0 * copy, 0}),
                                                  std::nullopt, model::Visibility::Visible));
  }
  Open(builder, {"face-area"});
  Select(placed);
  // Each level multiplies the faces by `copies`: 0.5 * 10^10 square metres for ten levels of ten,
  // and 0.5 for a single chain of any depth.
  const std::string area = Unquoted(AreaText(0.5 * std::pow(copies, levels)));
  // Drops earlier notices so that the comparison below sees just the command's own.
  TakeNotices();
  ASSERT_EQ(Run("face-area", "total-area", 5000), std::nullopt);
  EXPECT_EQ(TakeNotices(), std::vector<std::string>{area + " in " + count});
}

// One copy on each level makes a chain 3000 definitions deep with a single face, so this case is
// about depth, while the next one is about the number of occurrences.
TEST_F(SelectionPluginsTest, FaceAreaWalksThreeThousandLevelsOfNesting) { ExpectNestedTotal(3000, 1, "1 face"); }

TEST_F(SelectionPluginsTest, FaceAreaCountsEachDefinitionOnceForTenLevelsOfTen) {
  ExpectNestedTotal(10, 10, "10000000000 faces");
}

class SelectSimilarTest : public SelectionPluginsTest {
 protected:
  /// Faces on z = 0 (two apart, one 1e-7 above), 2e-6 above, facing down at z = 5, and a
  /// vertical one; the first and the vertical one red.
  void BuildFaces() {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Entities root = builder.RootContext();
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
    seed_ = AddMesh(builder, root, Square(0, 0, 1, 1, 0), red).front();
    same_ = AddMesh(builder, root, Square(3, 0, 4, 1, 0)).front();
    // 1e-7 is inside the plane tolerance of 1e-6 and the 2e-6 of the next face is outside, so this
    // face counts as coplanar with the seed and the next one as merely parallel.
    within_ = AddMesh(builder, root, Square(6, 0, 7, 1, 1e-7)).front();
    offset_ = AddMesh(builder, root, Square(9, 0, 10, 1, 2e-6)).front();
    // Its normal is opposite to the seed's, which makes it parallel but not of the same direction.
    down_ = AddMesh(builder, root, SquareDown(12, 0, 13, 1, 5)).front();
    // Stands on the plane x = 20, at a right angle to the others, so the red material is all it
    // shares with the seed.
    wall_ = AddMesh(builder, root, {{{20, 0, 0}, {20, 1, 0}, {20, 1, 1}, {20, 0, 1}}, {{0, 1, 2, 3}}}, red).front();
    edge_ = builder.AddEdge(root, builder.AddVertex(root, {0, 9, 0}), builder.AddVertex(root, {1, 9, 0}),
                            std::nullopt, {});
    const model::ComponentDefinition inside = builder.AddDefinition("", {});
    // This square also ends up at z = 0, on the seed's plane, but inside a group. No row of the
    // growing test lists it, so a command that looked into groups would fail there.
    AddMesh(builder, inside.Entities(), Square(0, 0, 1, 1, 0));
    group_ = builder.AddGroup(root, "", inside, cgmath::Affine3<double>::Translation({0, 20, 0}), std::nullopt,
                              model::Visibility::Visible);
    Open(builder, {"select-similar"});
  }
  static std::uint64_t Id(const model::Entity& entity) { return entity.Id().GetValue(); }

  // Filled by BuildFaces, so a test must call it before it uses them. A test that builds its own
  // model leaves them unset.
  model::Face seed_, same_, within_, offset_, down_, wall_;
  model::Edge edge_;
  model::Group group_;
};

TEST_F(SelectSimilarTest, GrowingCommandsAddWhatMatchesAndSaySo) {
  BuildFaces();
  const std::string before = LiveDump();
  struct Row {
    const char* command;
    std::vector<std::uint64_t> added;
    const char* message;
  };
  // The added ids are listed in the order BuildFaces made the faces, and the comparison depends on
  // that order. The last message also checks the singular.
  const std::vector<Row> rows = {
      {"coplanar-faces", {Id(same_), Id(within_)}, "Added 2 coplanar faces."},
      {"parallel-faces", {Id(same_), Id(within_), Id(offset_), Id(down_)}, "Added 4 parallel faces."},
      {"same-direction-faces", {Id(same_), Id(within_), Id(offset_)}, "Added 3 same-direction faces."},
      {"same-material-faces", {Id(wall_)}, "Added 1 same-material face."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    Select({seed_});
    EXPECT_EQ(RunShowing("select-similar", row.command), row.message);
    // Growing keeps the seed first and appends the matches after it.
    std::vector<std::uint64_t> expected = {Id(seed_)};
    expected.insert(expected.end(), row.added.begin(), row.added.end());
    EXPECT_EQ(Selected(), expected);
    // Again: everything that matches is selected already.
    const std::string again = std::string("No more ") + (std::string(row.command).substr(0, std::string(row.command).rfind('-'))) + " faces.";
    // The text is the command's name cut at its last hyphen, so "same-direction-faces" gives
    // "same-direction". The faces just added are seeds themselves now, and still nothing may creep
    // in: within_ at 1e-7 is 1.9e-6 away from offset_, which is over the tolerance.
    EXPECT_EQ(RunShowing("select-similar", row.command), again);
    EXPECT_EQ(Selected(), expected);
  }
  // A face below the seed, facing down, on the same plane seen from the other side.
  Select({down_});
  // down_ is the one face at z = 5.
  EXPECT_EQ(RunShowing("select-similar", "coplanar-faces"), "No more coplanar faces.");
  // With no face among the selected items, each command must answer with this same hint.
  Select({edge_});
  for (const Row& row : rows) EXPECT_EQ(RunShowing("select-similar", row.command), "Select at least one face first.");
  EXPECT_EQ(RunShowing("select-similar", "connected-planar-faces"), "Select at least one face first.");
  // The commands change the selection and not the model.
  EXPECT_EQ(LiveDump(), before);
}

TEST_F(SelectSimilarTest, FiltersKeepOneKind) {
  BuildFaces();
  struct Row {
    const char* command;
    std::vector<std::uint64_t> kept;
    const char* message;
  };
  // Four items are selected each time, so the kept and removed counts add up to 4, and the kept
  // ones stay in the order they were selected.
  const std::vector<Row> rows = {
      {"keep-faces", {Id(seed_), Id(wall_)}, "Kept 2 faces; removed 2 other items."},
      {"keep-edges", {Id(edge_)}, "Kept 1 edges; removed 3 other items."},
      {"keep-containers", {Id(group_)}, "Kept 1 groups and components; removed 3 other items."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    Select({seed_, edge_, wall_, group_});
    EXPECT_EQ(RunShowing("select-similar", row.command), row.message);
    EXPECT_EQ(Selected(), row.kept);
  }
  Select({edge_});
  // When there is nothing to remove, the filter still reports its counts.
  EXPECT_EQ(RunShowing("select-similar", "keep-edges"), "Kept 1 edges; removed 0 other items.");
}

TEST_F(SelectSimilarTest, ConnectedFacesStayOnTheirPlane) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // Three squares in a row on z = 0 and a fourth folded up from the last; a fifth apart.
  const std::vector<model::Face> faces = AddMesh(
      builder, builder.RootContext(),
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {3, 0, 1}, {3, 1, 1}},
       {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 8, 9, 7}}});
  // Lies on the same plane z = 0 but shares no edge with the row, so the coplanar command would
  // take it and the connected one must not.
  const model::Face apart = AddMesh(builder, builder.RootContext(), Square(5, 0, 6, 1, 0)).front();
  Open(builder, {"select-similar"});
  Select({faces[0]});
  // faces[0] and faces[2] have no edge in common; the second is reached through faces[1], so the
  // search has to go on from the faces it finds. It stops at the edge between vertices 3 and 7,
  // where faces[3] turns upward.
  EXPECT_EQ(RunShowing("select-similar", "connected-planar-faces"), "Added 2 connected faces.");
  EXPECT_EQ(Selected(), (std::vector<std::uint64_t>{faces[0].Id().GetValue(), faces[1].Id().GetValue(),
                                                    faces[2].Id().GetValue()}));
  EXPECT_EQ(RunShowing("select-similar", "connected-planar-faces"), "No more connected faces on the same plane.");
  // The folded face shares an edge with faces[2], but that neighbour is at a right angle to it, so
  // nothing is added.
  Select({faces[3]});
  EXPECT_EQ(RunShowing("select-similar", "connected-planar-faces"), "No more connected faces on the same plane.");
  (void)apart;
}

// Faces tilted and lifted just inside and just outside the tolerances, around many normals:
// the commands add exactly the faces a comparison with every seed in turn finds.
TEST_F(SelectSimilarTest, MatchesEqualAComparisonWithEverySeed) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // A fixed seed repeats the same faces on each run. Another standard library may turn the same
  // numbers into other values, which does no harm because the expected ids are computed from the
  // model that was built.
  std::mt19937 random(122);
  std::uniform_real_distribution<double> unit(-1, 1);
  // sqrt(2e-6) is the angle at which two normals stop counting as parallel.
  const std::vector<double> tilts = {0, 1e-4, 1.3e-3, 1.4e-3, 1.45e-3, 3e-3};
  // 9e-7 and 1.1e-6 lie on either side of the plane tolerance of 1e-6.
  const std::vector<double> lifts = {0, 3e-7, 9e-7, 1.1e-6, 4e-6};
  std::vector<model::DrawingElement> seeds;
  int placed = 0;
  for (int direction = 0; direction < 12; ++direction) {
    cgmath::Vector3<double> n{unit(random), unit(random), unit(random)};
    n = n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // One direction is made exactly vertical, after the random numbers are drawn, so the later
    // directions are the same as without it.
    if (direction == 0) n = {0, 0, 1};
    // Two axes across the normal.
    cgmath::Vector3<double> a = std::abs(n.x) < 0.9 ? cgmath::Vector3<double>{1, 0, 0} : cgmath::Vector3<double>{0, 1, 0};
    // Takes away the part of `a` that runs along n. The starting axis was chosen so that it is not
    // close to n, which keeps what is left long enough to divide by its length.
    a = a - n * (a.x * n.x + a.y * n.y + a.z * n.z);
    a = a / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // The cross product of n and a. Both are unit vectors at right angles, so b has length 1
    // without being normalized, and a, b and n form a right-handed set.
    const cgmath::Vector3<double> b{n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x};
    const double offset = unit(random) * 3;
    // A tilt of 1.4e-3 lowers the cosine by 9.8e-7 and still counts as parallel; 1.45e-3 lowers it
    // by 1.05e-6 and no longer does.
    for (const double tilt : tilts) {
      for (const double lift : lifts) {
        for (const int side : {1, -1}) {
          // A small triangle far along the plane, tilted about its own corner.
          const cgmath::Point3<double> corner =
              cgmath::Point3<double>{0, 0, 0} + n * (offset + lift) + a * (0.3 * placed) + b * (direction * 0.7);
          // Turns the first edge about b, so the cosine between the triangle's normal and n is
          // cos(tilt). The corner lies 0.3 * placed along `a`, so a tilt also moves the plane: at
          // placed = 10 and a tilt of 1e-4 by about 3e-4, far over the tolerance. The lifts
          // therefore decide the coplanar case for the untilted faces.
          const cgmath::Vector3<double> u = a * std::cos(tilt) + n * std::sin(tilt);
          const cgmath::Point3<double> p1 = corner + u * 0.2;
          const cgmath::Point3<double> p2 = corner + b * 0.2;
          TestMesh mesh{{corner, p1, p2}, {side > 0 ? std::vector<std::uint32_t>{0, 1, 2} : std::vector<std::uint32_t>{0, 2, 1}}};
          const model::Face face = AddMesh(builder, builder.RootContext(), mesh).front();
          // One seed for each direction, 12 among 12 * 6 * 5 * 2 = 720 faces.
          if (tilt == 0 && lift == 0 && side == 1) seeds.push_back(face);
          ++placed;
        }
      }
    }
  }
  Open(builder, {"select-similar"});
  for (const char* command : {"coplanar-faces", "parallel-faces", "same-direction-faces"}) {
    SCOPED_TRACE(command);
    // The previous command left its matches selected, so each one starts again from the seeds.
    Select(seeds);
    const std::string kind = std::string(command).substr(0, std::string(command).rfind('-'));
    // Every face against every seed, by the plugin's own definitions.
    const std::string expected = Probe(R"js(
      const kind = ')js" + kind + R"js(';
      const plane = (f) => { const n = f.normal; if (n === null) return null;
        const s = f.outerLoop.edges[0].start.position; return { n, d: n.dot([s.x, s.y, s.z]) }; };
      const seeds = model.selection.toArray().map(plane);
      const match = (p, q) => {
        const c = p.n.dot(q.n);
        if (kind === 'same-direction') return Math.abs(c - 1) <= 1e-6;
        if (Math.abs(Math.abs(c) - 1) > 1e-6) return false;
        return kind === 'parallel' || Math.abs(p.d - (c < 0 ? -q.d : q.d)) <= 1e-6;
      };
      return model.entities.ofType('Face').filter((f) => !model.selection.has(f) && seeds.some((s) => match(plane(f), s)))
        .map((f) => f.entityId);
    )js");
    // The probe above must run before the command, because it takes the selected faces as seeds
    // and leaves them out of its answer.
    const std::vector<std::uint64_t> before = Selected();
    TakeNotices();
    ASSERT_EQ(Run("select-similar", command), std::nullopt);
    TakeNotices();
    const std::vector<std::uint64_t> after = Selected();
    // Relies on the command appending: the seeds keep their places at the front, and what follows
    // them was added.
    const std::vector<std::uint64_t> added(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
    // Written like the probe's JSON, without spaces, so comparing the text also compares the order
    // of the ids.
    std::string ids = "[";
    for (std::size_t i = 0; i < added.size(); ++i) ids += (i == 0 ? "" : ",") + std::to_string(added[i]);
    EXPECT_EQ(ids + "]", expected);
    // Both sides of each tolerance are among the faces.
    EXPECT_GT(added.size(), seeds.size());
  }
}

}  // namespace
