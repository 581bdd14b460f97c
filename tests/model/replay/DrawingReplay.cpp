// Replays a drawing history printed by a failing randomized drawing seed, checking the model
// after every step as the seed did, and optionally reduces it to the fewest steps and segments
// that still fail the same way:
//   plenora_drawing_replay STEPS [--reduce] [--any] [--dump]
// --any keeps any failure while reducing, not only one of the first failure's kind; --dump
// prints the vertices, edges and faces after each draw and make faces.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/FaceOccurrence.h"
#include "model/src/topology/FaceHealing.h"
#include "model/support/DrawingChecks.h"

namespace model {
namespace {

// Reads a step list from a text file, runs it on a new CheckedModel and prints the first failure.
// With reduction on, it keeps trying smaller or simpler lists and accepts each one that still
// fails in the same way. The command line fills the options global before the tests start, and the
// single test reads it from there. Parse and Text are counterparts, so the reduced list that is
// printed can be read in again as input.
struct Options {
  std::string path;
  bool reduce = false;
  bool any = false;
  bool dump = false;
} options;

using namespace testing;
using Point = cgmath::Point3<double>;

// Only draws use fill, and only draws and erases have segments; the other kinds act on whatever
// the model holds at that moment.
struct ReplayStep {
  enum Kind { Draw, Erase, Make, Intersect, Undo } kind;
  std::vector<std::pair<Point, Point>> segments;  // draw; erase: one, its ends
  bool fill = true;
};

// Collects each "(x, y, z)" triple in order and ignores the text between, so "(0, 0, 0)-(1, 0, 0)"
// gives two points. A remark such as "(fill off)" doesn't match.
std::vector<Point> Points(const std::string& text) {
  static const std::regex point(R"(\(([-0-9.e+]+), ([-0-9.e+]+), ([-0-9.e+]+)\))");
  std::vector<Point> points;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), point); it != std::sregex_iterator(); ++it) {
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  }
  return points;
}

// Recognises a step by how its line starts, after leading spaces. Blank and unknown lines are
// skipped, so other output may stand between the steps. A file that can't be opened gives an empty
// list, which the test reports.
std::vector<ReplayStep> Parse(const std::string& path) {
  std::ifstream in(path);
  std::vector<ReplayStep> steps;
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line = line.substr(start);
    ReplayStep step;
    if (line.rfind("draw", 0) == 0) {
      step.kind = ReplayStep::Draw;
      const std::vector<Point> p = Points(line);
      // Points pair up as segment ends: four points make two segments, and an odd last point is
      // dropped.
      for (std::size_t i = 0; i + 1 < p.size(); i += 2) step.segments.push_back({p[i], p[i + 1]});
      step.fill = line.find("(fill off)") == std::string::npos;
    } else if (line.rfind("erase", 0) == 0) {
      step.kind = ReplayStep::Erase;
      const std::vector<Point> p = Points(line);
      step.segments.push_back({p[0], p[1]});
    } else if (line.rfind("make faces", 0) == 0) {
      step.kind = ReplayStep::Make;
    } else if (line.rfind("intersect faces", 0) == 0) {
      step.kind = ReplayStep::Intersect;
    } else if (line.rfind("undo", 0) == 0) {
      step.kind = ReplayStep::Undo;
    } else {
      // Leaves before the push, so a step whose kind was never set can't enter the list.
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

// Seventeen significant digits bring a double back unchanged when read again. Erase steps depend
// on this, as they find their edge by exact coordinates.
std::string Text(const Point& p) { return fmt::format("({:.17g}, {:.17g}, {:.17g})", p.x, p.y, p.z); }

// Writes lines that Parse accepts. The zeros in "plane 0" and "edge 0" are fixed text, which Parse
// doesn't read.
std::string Text(const std::vector<ReplayStep>& steps) {
  std::string text;
  for (const ReplayStep& step : steps) {
    switch (step.kind) {
      case ReplayStep::Draw:
        text += "draw plane 0: ";
        for (const auto& [a, b] : step.segments) text += Text(a) + "-" + Text(b) + " ";
        if (!step.fill) text += "(fill off)";
        break;
      case ReplayStep::Erase:
        text += "erase edge 0: " + Text(step.segments[0].first) + "-" + Text(step.segments[0].second);
        break;
      case ReplayStep::Make:
        text += "make faces";
        break;
      case ReplayStep::Intersect:
        text += "intersect faces";
        break;
      case ReplayStep::Undo:
        text += "undo";
        break;
    }
    text += "\n";
  }
  return text;
}

// Prints to stdout in full precision, with edges naming their vertices by id and faces listing the
// points of each loop.
void Dump(CheckedModel& m) {
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Vertices)) {
    const Point p = VertexPosition(m.State(), id);
    std::printf("  v%llu %.17g %.17g %.17g\n", (unsigned long long)id.GetValue(), p.x, p.y, p.z);
  }
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
    const auto& edge = m.State().RecordAt(id).As<detail::EdgeData>();
    std::printf("  e%llu v%llu-v%llu\n", (unsigned long long)id.GetValue(), (unsigned long long)edge.start.GetValue(),
                (unsigned long long)edge.end.GetValue());
  }
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Faces)) {
    std::printf("  f%llu:", (unsigned long long)id.GetValue());
    for (const auto& loop : detail::FaceLoopPoints(m.State(), id, cgmath::Affine3<double>::Identity())) {
      std::printf(" [");
      for (const Point& p : loop) std::printf(" (%.17g %.17g %.17g)", p.x, p.y, p.z);
      std::printf("]");
    }
    std::printf("\n");
  }
}

// Runs the steps; the first failure's message, empty when sound. Steps after it don't run.
std::string Replay(const std::vector<ReplayStep>& steps, bool verbose) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                              &results);
    // Declared after the reporter and so destroyed before it, which means failures raised while
    // the model is torn down are captured too. Each replay starts from a new model, so candidates
    // can't affect one another.
    CheckedModel m;
    // A step may record several failures; the loop stops after that step and the first of them is
    // returned.
    for (std::size_t i = 0; i < steps.size() && results.size() == 0; ++i) {
      const ReplayStep& step = steps[i];
      if (verbose) std::fprintf(stderr, "step %zu\n", i);
      switch (step.kind) {
        case ReplayStep::Draw: {
          const auto drawn = m.Draw(step.segments, step.fill);
          // The message is evaluated only when the expectation fails, so error() isn't called on a
          // successful result.
          EXPECT_TRUE(drawn.has_value()) << "draw failed: " << drawn.error().message;
          if (verbose) Dump(m);
          break;
        }
        case ReplayStep::Erase: {
          std::vector<EntityId> erased;
          for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
            const auto& edge = m.State().RecordAt(id).As<detail::EdgeData>();
            const Point a = VertexPosition(m.State(), edge.start), b = VertexPosition(m.State(), edge.end);
            const auto& [p, q] = step.segments[0];
            // Edge ids may differ once earlier steps have been dropped, so the edge is found by
            // its end points, in either direction.
            if ((a == p && b == q) || (a == q && b == p)) erased.push_back(id);
          }
          // An edge that is absent or ambiguous makes the erase do nothing instead of failing.
          // Otherwise a reduction that dropped the matching draw would produce a failure of its
          // own.
          if (erased.size() != 1) break;
          const auto healed = m.Step([&](ModelOperation& operation) {
            return detail::HealFacesAfterErase(m.GetModel().State(), 0, operation.Serial(), erased);
          });
          EXPECT_TRUE(healed.has_value()) << "erase failed: " << healed.error().message;
          break;
        }
        case ReplayStep::Make: {
          std::vector<Edge> edges;
          for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
            edges.emplace_back(m.GetModel().State(), id);
          }
          // A reduced history can reach this step with no edges left; it is then skipped and
          // doesn't count as a failure.
          if (edges.empty()) break;
          const auto made =
              m.Step([&](ModelOperation& operation) { return m.Root().MakeFaces(operation, edges); }, Cover::Kept);
          EXPECT_TRUE(made.has_value()) << "make faces failed: " << made.error().message;
          if (verbose) Dump(m);
          break;
        }
        case ReplayStep::Intersect: {
          std::vector<FaceOccurrence> faces;
          for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Faces)) {
            faces.push_back({Face(m.GetModel().State(), id), cgmath::Affine3<double>::Identity(), 0});
          }
          if (faces.empty()) break;
          const auto edges =
              m.Step([&](ModelOperation& operation) { return m.Root().IntersectFaces(operation, faces, faces); },
                     Cover::Kept);
          EXPECT_TRUE(edges.has_value()) << "intersect failed: " << edges.error().message;
          break;
        }
        case ReplayStep::Undo:
          // Undo acts on the model directly and not through Step, so soundness is checked
          // explicitly afterwards. With nothing to undo, the step is skipped.
          if (m.GetModel().CanUndo()) {
            EXPECT_TRUE(m.GetModel().Undo().has_value());
            ExpectSound(m.State());
          }
          break;
      }
    }
  }
  if (results.size() == 0) return {};
  return results.GetTestPartResult(0).message();
}

// The message without its numbers, to tell one fault from another.
std::string Kind(const std::string& message) {
  // The class also matches the letter e, hyphens and full stops, so "edge 12 failed" becomes "#dg#
  // # fail#d". The result serves only for comparison with another message treated the same way.
  static const std::regex number(R"([-0-9.e+]+)");
  return std::regex_replace(message, number, "#");
}

// The replayed failure is intercepted, so it shows up in the printed text and not as a failure of
// this test.
TEST(DrawingReplay, ReplayAndReduce) {
  std::vector<ReplayStep> steps = Parse(options.path);
  ASSERT_FALSE(steps.empty()) << "no steps read from " << options.path;
  const std::string message = Replay(steps, options.dump);
  std::printf("steps %zu, failure:\n%s\n", steps.size(), message.empty() ? "none" : message.c_str());
  if (message.empty() || !options.reduce) return;
  // A message that isn't empty never gives an empty kind, so an empty kind can stand for accepting
  // any failure.
  const std::string kind = options.any ? std::string() : Kind(message);
  const auto same = [&](const std::vector<ReplayStep>& candidate) {
    const std::string m = Replay(candidate, false);
    return !m.empty() && (kind.empty() || Kind(m) == kind);
  };
  bool changed = true;
  // Repeats until a full pass changes nothing, because one accepted change can make another
  // possible that was refused before. It ends because accepted changes only remove steps or
  // segments, split draws or turn fill on.
  while (changed) {
    changed = false;
    // Goes backwards so that removing step i leaves the indices still to be visited unchanged.
    // Steps after the failing one never ran, so they drop out first: if step 3 of 0 to 9 fails, 9
    // down to 4 go at once.
    for (std::size_t i = steps.size(); i-- > 0;) {
      std::vector<ReplayStep> candidate = steps;
      candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
      if (same(candidate)) {
        steps = candidate;
        changed = true;
        std::printf("dropped step %zu, %zu left\n", i, steps.size());
        std::fflush(stdout);
      }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].kind == ReplayStep::Draw && steps[i].segments.size() > 1) {
        // Always leaves one segment, since removing the whole draw was already tried above.
        for (std::size_t j = steps[i].segments.size(); j-- > 0 && steps[i].segments.size() > 1;) {
          std::vector<ReplayStep> candidate = steps;
          candidate[i].segments.erase(candidate[i].segments.begin() + static_cast<std::ptrdiff_t>(j));
          if (same(candidate)) {
            steps = candidate;
            changed = true;
          }
        }
        // Each segment alone as its own draw.
        std::vector<ReplayStep> candidate = steps;
        std::vector<ReplayStep> split;
        // The parts keep the fill setting of the draw they replace, so a draw of three segments
        // becomes three draws that differ only in their segment.
        for (const auto& segment : steps[i].segments) split.push_back({ReplayStep::Draw, {segment}, steps[i].fill});
        candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
        candidate.insert(candidate.begin() + static_cast<std::ptrdiff_t>(i), split.begin(), split.end());
        if (steps[i].segments.size() > 1 && same(candidate)) {
          steps = candidate;
          changed = true;
        }
      }
      // After a split this looks at the first part; the others get their turn as i advances,
      // because the loop reads the size anew. Fill off therefore stays only where the failure was
      // lost without it.
      if (steps[i].kind == ReplayStep::Draw && !steps[i].fill) {
        std::vector<ReplayStep> candidate = steps;
        candidate[i].fill = true;
        if (same(candidate)) {
          steps = candidate;
          changed = true;
        }
      }
    }
  }
  // Runs the reduced list once more, because its message may carry other numbers than the first
  // one.
  std::printf("reduced to %zu steps, failure:\n%s\n%s", steps.size(), Replay(steps, false).c_str(), Text(steps).c_str());
}

}  // namespace
}  // namespace model

// The test library takes its own flags out of argv first, so what remains is read as this tool's
// options. Any argument that isn't a known option becomes the path, and the last one wins.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reduce") == 0) {
      model::options.reduce = true;
    } else if (std::strcmp(argv[i], "--any") == 0) {
      model::options.any = true;
    } else if (std::strcmp(argv[i], "--dump") == 0) {
      model::options.dump = true;
    } else {
      model::options.path = argv[i];
    }
  }
  // Checked before the tests run, so a missing path gives the usage text and exit code 2.
  if (model::options.path.empty()) {
    std::fprintf(stderr, "usage: plenora_drawing_replay STEPS [--reduce] [--any] [--dump]\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
