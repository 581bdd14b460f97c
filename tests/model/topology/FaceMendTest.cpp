// The hole mend gives back, in one write per face, the holes that giving them back one at a
// time would: the same holes, the same faces deleted, the same records, and undo restores all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/src/edits/CommitMend.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/FaceMend.h"
#include "model/support/Dump.h"
#include "model/support/TopologySupport.h"

namespace model::topology_testing {
namespace {

using Loop = std::vector<Point>;
using Mend = std::uint64_t (*)(detail::ModelState&, detail::MutationWriter&, std::uint64_t,
                               std::span<const EntityId>);

Loop Rectangle(double x0, double y0, double x1, double y1) { return {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}; }

/// A triangle standing on y = `base` from x to x + 1, wound against the outline.
Loop Triangle(double x, double base, double height = 1.0) {
  return {P(x, base), P(x + 0.5, base + height), P(x + 1.0, base)};
}

Loop Reversed(Loop loop) {
  std::reverse(loop.begin(), loop.end());
  return loop;
}

/// Draws one case's faces and returns the faces handed to the mend, in order.
using Draw = std::function<std::vector<EntityId>(TopologyModel&)>;

struct Drawn {
  std::uint64_t mended = 0;
  std::string before;
  std::string after;
  std::string undone;
};

Drawn DrawAndMend(const Draw& draw, Mend mend) {
  TopologyModel model;
  std::vector<EntityId> faces;
  model.Setup([&] { faces = draw(model); });
  Drawn drawn;
  drawn.before = testing::Dump(model.State());
  auto operation = model.GetModel().BeginOperation("mend");
  EXPECT_TRUE(operation.has_value());
  if (!operation) return drawn;
  detail::LeaveFacesAsWritten(model.State());
  {
    detail::MutationWriter writer(model.State());
    drawn.mended = mend(model.State(), writer, 0, faces);
    writer.Commit();
  }
  EXPECT_TRUE(operation->Commit().has_value());
  drawn.after = testing::Dump(model.State());
  EXPECT_TRUE(model.GetModel().Undo().has_value());
  drawn.undone = testing::Dump(model.State());
  return drawn;
}

/// A strip 2n + 1 long and 2 high with n filled triangles on y = `base`.
std::vector<EntityId> HoledStrip(TopologyModel& m, int holes, double base) {
  std::vector<Loop> loops{Rectangle(0, 0, 2.0 * holes + 1.0, 2)};
  for (int i = 0; i < holes; ++i) loops.push_back(Triangle(2.0 * i + 0.5, base));
  std::vector<EntityId> faces{m.Face(loops)};
  for (std::size_t k = 1; k < loops.size(); ++k) m.Face({Reversed(loops[k])});
  return faces;
}

TEST(FaceMend, TheBatchGivesBackWhatOneHoleAtATimeDoes) {
  struct Case {
    const char* name;
    Draw draw;
  };
  const Case cases[] = {
      {"holes along the outline", [](TopologyModel& m) { return HoledStrip(m, 7, 0.0); }},
      {"holes along the outline's upper side, wound the other way",
       [](TopologyModel& m) {
         const Loop outline = Rectangle(0, 0, 9, 2);
         std::vector<Loop> loops{outline};
         for (int i = 0; i < 4; ++i) loops.push_back(Reversed(Triangle(2.0 * i + 0.5, 2.0, -1.0)));
         std::vector<EntityId> faces{m.Face(loops)};
         for (std::size_t k = 1; k < loops.size(); ++k) m.Face({Reversed(loops[k])});
         return faces;
       }},
      {"holes along a tall outline's left side",
       [](TopologyModel& m) {
         std::vector<Loop> loops{Rectangle(0, 0, 2, 13)};
         for (int i = 0; i < 6; ++i) {
           const double y = 2.0 * i + 0.5;
           loops.push_back({P(0, y), P(0, y + 1.0), P(1, y + 0.5)});
         }
         std::vector<EntityId> faces{m.Face(loops)};
         for (std::size_t k = 1; k < loops.size(); ++k) m.Face({Reversed(loops[k])});
         return faces;
       }},
      {"holes meeting each other",
       [](TopologyModel& m) {
         // Two holes touching at one corner, both along the outline; two sharing a side; a
         // hole clear of the outline that overlaps one along it.
         const std::vector<Loop> loops{Rectangle(0, 0, 12, 3),
                                       Triangle(1, 0),
                                       Triangle(2, 0),
                                       {P(5, 0), P(5.5, 1), P(6, 0)},
                                       {P(6, 0), P(5.5, 1), P(6.5, 1)},
                                       Triangle(9, 0),
                                       Reversed(Rectangle(9.25, 0.5, 9.75, 2))};
         std::vector<EntityId> faces{m.Face(loops)};
         for (std::size_t k = 1; k < loops.size(); ++k) m.Face({Reversed(loops[k])});
         return faces;
       }},
      {"a hole holding the outline",
       [](TopologyModel& m) {
         std::vector<EntityId> faces{m.Face({Rectangle(1, 1, 2, 2), Reversed(Rectangle(0, 0, 3, 3))})};
         m.Face({Rectangle(0, 0, 3, 3)});
         return faces;
       }},
      {"mixed",
       [](TopologyModel& m) {
         const std::vector<Loop> loops{
             Rectangle(0, 0, 20, 4),
             Triangle(1, 0),                           // along the outline, filled
             Triangle(3, 0.5),                         // clear, filled
             Triangle(5, 0),                           // along the outline, not filled
             {P(7, -0.5), P(7.5, 1), P(8, -0.5)},      // out of the outline, filled
             Triangle(9, 0),                           // along the outline, filled
             Reversed(Rectangle(11, 0, 13, 2)),        // along the outline, holding another
             Triangle(11.5, 0.5),                      // inside the one before, filled
             Triangle(15, 0),                          // along the outline, filled
             Reversed(Triangle(17, 4, -1)),            // along the upper side, filled
         };
         std::vector<EntityId> faces{m.Face(loops)};
         for (std::size_t k = 1; k < loops.size(); ++k) {
           if (k != 3) m.Face({Reversed(loops[k])});
         }
         return faces;
       }},
      {"two holes filled by one face",
       [](TopologyModel& m) {
         const std::vector<Loop> loops{Rectangle(0, 0, 7, 2), Triangle(1, 0), Triangle(1, 0), Triangle(4, 0)};
         std::vector<EntityId> faces{m.Face(loops)};
         m.Face({Reversed(loops[1])});
         m.Face({Reversed(loops[3])});
         return faces;
       }},
      {"several faces, one the filling of another",
       [](TopologyModel& m) {
         std::vector<EntityId> faces = HoledStrip(m, 3, 0.0);
         const std::vector<Loop> loops{Rectangle(0, 10, 5, 12), Triangle(1, 10), Triangle(3, 10.25)};
         faces.push_back(m.Face(loops));
         const EntityId filling = m.Face({Reversed(loops[1])});
         faces.push_back(m.Face({Rectangle(0, 20, 1, 21)}));
         faces.push_back(filling);
         return faces;
       }},
      {"many holes along and clear of the outline",
       [](TopologyModel& m) {
         constexpr int kHoles = 120;
         std::vector<Loop> loops{Rectangle(0, 0, 2.0 * kHoles + 1.0, 4)};
         for (int i = 0; i < kHoles; ++i) {
           const double x = 2.0 * i + 0.5;
           // Every third clear of the outline, every seventh reaching into the next one's room.
           loops.push_back(i % 7 == 6 ? Loop{P(x, 0), P(x + 0.5, 1), P(x + 2.0, 0)}
                                      : Triangle(x, i % 3 == 1 ? 0.5 : 0.0));
         }
         std::vector<EntityId> faces{m.Face(loops)};
         for (std::size_t k = 1; k < loops.size(); ++k) {
           if (k % 11 != 0) m.Face({Reversed(loops[k])});
         }
         return faces;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn batch = DrawAndMend(c.draw, detail::MendHoleFaults);
    const Drawn single = DrawAndMend(c.draw, detail::MendHoleFaultsOneByOne);
    ASSERT_EQ(batch.before, single.before);
    // Each case has something to mend.
    EXPECT_NE(single.after, single.before);
    EXPECT_EQ(batch.mended, single.mended);
    EXPECT_EQ(batch.after, single.after);
    EXPECT_EQ(batch.undone, batch.before);
  }
}

}  // namespace
}  // namespace model::topology_testing
