// Bevel results pinned exactly: each scene is prepared and applied and the whole model state
// afterwards (every record with its id, every context list) must hash to the value recorded
// for it. Speed work on planning or application must leave these unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "model/Bevel.h"
#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

// The arguments of one BevelEdges call. Edges and faces are handles into a particular model, so a
// scene is valid just for the model it was built from.
struct Scene {
  std::vector<Edge> edges;
  BevelOptions options;
  std::vector<Face> references;
  Transform measurement = Transform::Identity();
};

// A builder fills an empty model and returns the scene; the hash belongs to the state after the
// bevel, not to the built model.
struct Case {
  const char* name;
  std::function<Scene(TopologyModel&)> build;
  std::uint64_t hash;
};

Edge EdgeAt(TopologyModel& m, const Point& a, const Point& b) { return Edge(m.GetModel().State(), m.EdgeAt(a, b)); }

TEST(BevelResults, ScenesApplyExactlyAsRecorded) {
  const Case kCases[] = {
      {"fillet of every cube edge",
       [](TopologyModel& m) {
         edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
         return Scene{m.Root().Edges(), Fillet(0.1, 3)};
       },
       7859692871951603755u},
      {"chamfer of every cube edge",
       [](TopologyModel& m) {
         edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
         return Scene{m.Root().Edges(), Chamfer(0.15)};
       },
       12674976502165764018u},
      {"fillet of every edge of three boxes",
       [](TopologyModel& m) {
         // The boxes span x from 0 to 1, 2 to 3 and 4 to 5, with depths 1, 1.5 and 2 along y. The
         // gaps keep them from sharing vertices or edges.
         for (int i = 0; i < 3; ++i) edit_testing::AddBox(m, P(2.0 * i, 0, 0), P(2.0 * i + 1, 1 + 0.5 * i, 1));
         return Scene{m.Root().Edges(), Fillet(0.1, 3)};
       },
       8744614697472407927u},
      {"one fillet in six strips",
       [](TopologyModel& m) {
         edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
         return Scene{{EdgeAt(m, P(0, 0, 0), P(1, 0, 0))}, Fillet(0.2, 6)};
       },
       14956762658762329028u},
      {"two fillets meeting at a corner",
       [](TopologyModel& m) {
         edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
         return Scene{{EdgeAt(m, P(0, 0, 0), P(1, 0, 0)), EdgeAt(m, P(0, 0, 0), P(0, 1, 0))}, Fillet(0.2, 3)};
       },
       17433359605234199959u},
      {"chamfer of the three edges at a corner",
       [](TopologyModel& m) {
         edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
         return Scene{{EdgeAt(m, P(1, 1, 1), P(0, 1, 1)), EdgeAt(m, P(1, 1, 1), P(1, 0, 1)),
                       EdgeAt(m, P(1, 1, 1), P(1, 1, 0))},
                      Chamfer(0.2)};
       },
       4214537314609355682u},
      {"angled bevel with a reference face, measured scaled",
       [](TopologyModel& m) {
         // The face ids are kept because an angled bevel needs a reference face next to its edge.
         // Measured at scale 1.5, the distance 0.2 is about 0.133 in the model.
         const std::vector<EntityId> faces = edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
         return Scene{{EdgeAt(m, P(0, 0, 0), P(1, 0, 0))},
                      AngledBevel(0.2, std::numbers::pi / 3.0),
                      {Face(m.GetModel().State(), faces[2])},
                      Transform::Scaling(1.5, 1.5, 1.5)};
       },
       10640606473468534470u},
      {"fillet of a prism's slanted edges",
       [](TopologyModel& m) {
         // The outline is given in y and z and extruded along x. The two edges lie at (1, 0) and
         // (2, 1), the ends of the slanted side, where the faces meet at 135 degrees instead of
         // 90.
         AddPrism(m, {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {0, 2}}, 1.0);
         return Scene{{EdgeAt(m, P(0, 1, 0), P(1, 1, 0)), EdgeAt(m, P(0, 2, 1), P(1, 2, 1))}, Fillet(0.1, 4)};
       },
       479367692736801886u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each case keeps the ids independent of the cases before it, which the hash
    // relies on.
    TopologyModel m;
    const Scene scene = c.build(m);
    const auto result = edit_testing::Step(m, [&](ModelOperation& operation) {
      return BevelEdges(m.Root(), operation, scene.edges, scene.options, scene.measurement, scene.references);
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Since ids are part of the dump, creating the same geometry in another order also changes the
    // hash.
    EXPECT_EQ(edit_testing::DumpHash(edit_testing::ExactDump(m.State())), c.hash);
  }
}

}  // namespace
}  // namespace model::bevel_testing
