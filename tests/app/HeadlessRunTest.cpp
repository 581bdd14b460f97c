// "--background --run-script": the windowless run's exit code, standard error and output:
// printed lines as they are printed, each message once, Ctrl+C stopping the script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "cgmath/Affine3.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "support/MultiplyingModel.h"

namespace {

namespace fs = std::filesystem;

// Starts the built executable as a child process with --background and judges it from outside, by
// its exit code, its standard error and the project file it was given. The tests write their
// scripts, and some a project, into a scratch folder, start the run through Run or PlenoraProcess
// and search the captured error text. Larger results travel as one JSON line after "RESULT ",
// which RunForResult cuts out into a file; a Python script, check.py, then compares it with values
// it mostly works out itself. A test must therefore write check.py before it calls Check, and
// python3 must be on the path, as must tsc for the TypeScript test.
constexpr const char* kBoxScript = R"js(const e = plenora.activeModel.entities;
const faces = plenora.activeModel.operation('Box', () => [
  e.addFace([[0, 0, 0], [0, 2, 0], [1, 2, 0], [1, 0, 0]]),
  e.addFace([[0, 0, 3], [1, 0, 3], [1, 2, 3], [0, 2, 3]]),
  e.addFace([[0, 0, 0], [1, 0, 0], [1, 0, 3], [0, 0, 3]]),
  e.addFace([[0, 2, 0], [0, 2, 3], [1, 2, 3], [1, 2, 0]]),
  e.addFace([[0, 0, 0], [0, 0, 3], [0, 2, 3], [0, 2, 0]]),
  e.addFace([[1, 0, 0], [1, 2, 0], [1, 2, 3], [1, 0, 3]]),
]);
console.log(JSON.stringify(faces.map((f) => ({ id: f.entityId, area: f.area }))));
)js";

// Gives each test a folder of its own, so fixed names such as check.py cannot collide between
// tests. The folder is also handed to PlenoraProcess, whose error output can be read there from
// stderr.txt while the process runs.
class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "plenora-headless-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern has to be a mutable string;
    // afterwards it holds the name of the folder created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner back the rights that the unreadable-script row takes away. Other tests have
    // no locked.js, and the error code absorbs that failure instead of throwing during teardown.
    fs::permissions(scratch_ / "locked.js", fs::perms::owner_all, ignored);
    fs::remove_all(scratch_, ignored);
  }
  // Replaces a file of the same name. The temporary stream is destroyed at the end of its
  // statement, which flushes and closes the file, so a process started afterwards reads the whole
  // text. Binary mode keeps the bytes as given.
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(scratch_ / name, std::ios::binary) << text;
    return scratch_ / name;
  }
  /// `limit` bounds the wait; a run still going then is killed and reads as code -1.
  app_testing::ProcessResult Run(std::vector<std::string> arguments,
                                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    // The vector is taken by value, so this changes only the local copy: {"--run-script", "a.js"}
    // becomes --background --run-script a.js.
    arguments.insert(arguments.begin(), {"--background"});
    app_testing::PlenoraProcess process(PLENORA_EXE, arguments, {{"DISPLAY", std::nullopt}}, scratch_);
    return process.Wait(limit);
  }
  /// Runs the executable with `arguments` and writes the JSON its script prints after "RESULT "
  /// to the file `name`; the run's error output, or a failure when it fails or prints none.
  std::string RunForResult(std::vector<std::string> arguments, const std::string& name) {
    const auto run = Run(std::move(arguments));
    // A fatal assertion cannot be used here, as GoogleTest allows those only in functions
    // returning void. The failure is recorded and the function goes on, so the error output still
    // reaches the caller.
    EXPECT_EQ(run.code, 0) << run.err;
    const std::size_t at = run.err.find("RESULT ");
    // Must come before the cut below: npos + 7 wraps round to 6, and substr would then copy
    // unrelated text from near the start.
    if (at == std::string::npos) {
      ADD_FAILURE() << "no result printed: " << run.err;
      return run.err;
    }
    // "RESULT " is seven characters long. With the marker at 100 and the line's end at 150, the
    // JSON starts at 107 and is 150 - 100 - 7 = 43 characters long. If no newline follows, the
    // length comes out huge and substr stops at the end of the text.
    Write(name, run.err.substr(at + 7, run.err.find('\n', at) - at - 7));
    return run.err;
  }
  /// Whether check.py passes on the JSON file `name`.
  bool Check(const std::string& name) {
    const std::string command = "python3 " + (scratch_ / "check.py").string() + " " + (scratch_ / name).string();
    // A failed assert makes Python exit with a nonzero status, which system passes on. The values
    // given to the assert appear in the test's own output, as nothing redirects them.
    return std::system(command.c_str()) == 0;
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    // Moves on by one character, not by the length of the part, so overlapping matches count too:
    // "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  fs::path scratch_;
};

TEST_F(HeadlessRunTest, ABoxScriptPrintsItsFacesAsJson) {
  const fs::path script = Write("box.js", kBoxScript);
  const auto run = Run({"--run-script", script.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("Script '" + script.string() + "':"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[background]"), std::string::npos) << run.err;
  // The JSON line, checked by Python's own parser.
  std::string json;
  // Walks the output line by line and keeps the last line that looks like the array. On a final
  // line without a newline, end is npos: substr takes the rest, and the break has to come before
  // start = end + 1, which would wrap to 0 and start the walk again for ever.
  for (std::size_t start = 0; start < run.err.size();) {
    const std::size_t end = run.err.find('\n', start);
    const std::string line = run.err.substr(start, end - start);
    // Two characters are compared because other lines can also begin with a bracket, such as those
    // with "[background]".
    if (line.starts_with("[{")) json = line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_FALSE(json.empty()) << run.err;
  Write("faces.json", json);
  // The box measures 1 by 2 by 3, so its faces come in pairs of 1 × 2 = 2, 1 × 3 = 3 and 2 × 3 =
  // 6. Sorting makes the check independent of the order of the faces, and the set of ids shows
  // that no two faces share one.
  Write("check.py",
        "import json, sys\n"
        "faces = json.load(open(sys.argv[1]))\n"
        "assert len(faces) == 6, faces\n"
        "assert len({f['id'] for f in faces}) == 6, faces\n"
        "assert sorted(round(f['area'], 9) for f in faces) == [2, 2, 3, 3, 6, 6], faces\n");
  const std::string command = "python3 " + (scratch_ / "check.py").string() + " " + (scratch_ / "faces.json").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << json;
}

TEST_F(HeadlessRunTest, EdgeAndCurveEditsPrintTheirResultsAsJson) {
  // A project holding a group: a triangle at x = 10 lifted by 2.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  const model::Entities inside = definition.Entities();
  const model::Vertex corners[] = {builder.AddVertex(inside, {10, 0, 0}), builder.AddVertex(inside, {11, 0, 0}),
                                   builder.AddVertex(inside, {10, 1, 0})};
  std::vector<model::EdgeUse> uses;
  for (int i = 0; i < 3; ++i) {
    // The remainder closes the triangle: the edge for i = 2 runs from corner 2 back to corner 0.
    // Each edge is made in walking order, so all three uses are Forward.
    const model::Edge edge = builder.AddEdge(inside, corners[i], corners[(i + 1) % 3], std::nullopt, {});
    uses.push_back(builder.AddEdgeUse(inside, edge, model::UseDirection::Forward));
  }
  const std::vector<model::Loop> loops{builder.AddLoop(inside, uses)};
  builder.AddFace(inside, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  // The lift belongs to the group's placement, not to its vertices, which stay at z = 0 in the
  // definition. Exploding the group therefore has to apply the placement: (10, 0, 0) must come out
  // as (10, 0, 2).
  builder.AddGroup(builder.RootContext(), "", definition, cgmath::Affine3<double>::Translation({0, 0, 2}), std::nullopt,
                   model::Visibility::Visible);
  auto built = builder.Finish();
  ASSERT_TRUE(built) << built.error().message;
  const fs::path project = scratch_ / "group.plen";
  app_testing::WriteProjectAt(project, *built, std::nullopt);
  // The shapes are kept apart along x so that the point filters can tell them from one another:
  // the curve lies at 0 to 1, the chain at 5 to 7, the group at 10 to 11, floor and wall at 20 to
  // 24. Sorting by x and then y also puts the chain's points in walking order, (5, 0), (6, 0), (6,
  // 1), (7, 1), so adding up neighbouring distances gives its length, 3. Moving a shape into
  // another's range would mix their points.
  const fs::path script = Write("edit.js", R"js(const m = plenora.activeModel;
const e = m.entities;
const points = (test) => e.vertices.map((v) => v.position).filter(test).sort((a, b) => a.x - b.x || a.y - b.y);
const result = m.operation('Edit', () => {
  const curves = e.addCurve([[0, 0, 0], [1, 0, 0], [1, 1, 0]]);
  const chain = e.addEdges([[5, 0, 0], [6, 0, 0], [6, 1, 0], [7, 1, 0]]);
  const curve = e.weld(chain);
  const floor = e.addFace([[20, 0, 0], [24, 0, 0], [24, 4, 0], [20, 4, 0]]);
  const wall = e.addFace([[22, -1, -1], [22, 5, -1], [22, 5, 1], [22, -1, 1]]);
  const cut = e.intersectFaces([floor], [wall]);
  const exploded = e.explode(e.ofType('Group'));
  const chainPoints = points((p) => p.x >= 5 && p.x <= 7);
  let length = 0;
  for (let i = 1; i < chainPoints.length; ++i) length += chainPoints[i - 1].distance(chainPoints[i]);
  return {
    curves: curves.length, chainEdges: chain.length, welded: curve.type, cutEdges: cut.length,
    faces: e.ofType('Face').length, exploded: exploded.map((x) => x.type).sort(), groups: e.ofType('Group').length,
    chainPoints, chainLength: length,
    cutPoints: points((p) => p.x === 22 && p.z === 0),
    groupPoints: points((p) => p.x >= 10 && p.x <= 11),
    turned: plenora.Transformation.rotation([0, 0, 0], [0, 0, 1], Math.PI / 2).multiply(new plenora.Point3d(1, 2, 3)),
  };
});
console.log('RESULT ' + JSON.stringify(result));
)js");
  const std::string err = RunForResult({"--run-script", script.string(), project.string()}, "edit.json");
  // Points are compared exactly, while the length and the rotated point get a tolerance. A quarter
  // turn about z takes (1, 2, 3) to about (-2, 1, 3), but the cosine of a floating-point π / 2 is
  // not quite zero, so the expected value is computed with the same functions. Four chain points
  // mean three edges.
  Write("check.py",
        "import json, math, sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "chain = [(5, 0, 0), (6, 0, 0), (6, 1, 0), (7, 1, 0)]\n"
        "assert r['curves'] == 1 and r['welded'] == 'Curve' and r['groups'] == 0, r\n"
        "assert r['chainEdges'] == len(chain) - 1, r\n"
        "assert [tuple(p) for p in r['chainPoints']] == chain, r\n"
        "length = sum(math.dist(a, b) for a, b in zip(chain, chain[1:]))\n"
        "assert abs(r['chainLength'] - length) < 1e-12, (r['chainLength'], length)\n"
        "# The wall's plane x = 22 cuts the floor along y from 0 to 4.\n"
        "assert r['cutEdges'] == 1 and [tuple(p) for p in r['cutPoints']] == [(22, 0, 0), (22, 4, 0)], r\n"
        "# The floor split in two, the wall, and the exploded triangle.\n"
        "assert r['faces'] == 4 and r['exploded'] == ['Edge', 'Edge', 'Edge', 'Face'], r\n"
        "lifted = sorted((x, y, z + 2) for x, y, z in [(10, 0, 0), (11, 0, 0), (10, 1, 0)])\n"
        "assert [tuple(p) for p in r['groupPoints']] == lifted, r\n"
        "c, s = math.cos(math.pi / 2), math.sin(math.pi / 2)\n"
        "turned = (c * 1 - s * 2, s * 1 + c * 2, 3)\n"
        "assert all(abs(a - b) < 1e-12 for a, b in zip(r['turned'], turned)), (r['turned'], turned)\n");
  EXPECT_TRUE(Check("edit.json")) << err;
}

TEST_F(HeadlessRunTest, AMeshBuiltPaintedGroupedAndPlacedPrintsItsFactsAsJson) {
  // An octahedron from a MeshBuilder, painted, grouped, made a component and placed twice more.
  const fs::path script = Write("mesh.js", R"js(const m = plenora.activeModel;
const e = m.entities;
const T = plenora.Transformation;
const points = [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]];
const triangles = [[0, 2, 4], [2, 1, 4], [1, 3, 4], [3, 0, 4], [2, 0, 5], [1, 2, 5], [3, 1, 5], [0, 3, 5]];
const result = m.operation('Octahedron', () => {
  const mesh = new plenora.MeshBuilder();
  const red = m.addMaterial('Red', { color: { r: 1, g: 0, b: 0 } });
  for (const corners of triangles) mesh.addPolygon(corners.map((i) => points[i]), { material: red });
  const faces = e.addMesh(mesh);
  const group = e.addGroup(faces);
  const first = e.addComponent([group], 'Octahedron');
  const definition = first.definition;
  e.addInstance(definition, T.translation([3, 0, 0]));
  e.addInstance(definition, T.rotation([0, 0, 0], [0, 0, 1], Math.PI / 2));
  const inner = definition.entities.ofType('Group')[0].entities.ofType('Face');
  return {
    faces: inner.map((f) => ({ area: f.area, normal: f.normal, red: f.material === red, corners: f.outerLoop.edgeUses.map((u) => u.start.position) })),
    instances: e.ofType('ComponentInstance').map((i) => ({ name: i.definition.name, transformation: i.transformation.toArray() })),
    rootFaces: e.ofType('Face').length,
  };
});
console.log('RESULT ' + JSON.stringify(result));
)js");
  const std::string err = RunForResult({"--run-script", script.string()}, "mesh.json");
  // A face is looked up by its sorted corners, so neither the order of the faces nor the corner a
  // loop starts at matters. Sorting also hides the winding, which the normal then proves: reversed
  // corners would flip its sign. The cross product's length is √3 for every triangle here, so each
  // area is √3 / 2, about 0.866. Transformations are read as three rows of four numbers with the
  // shift last in each row, so a move of 3 along x puts 3 in fourth place. Instances are expected
  // in the order they were placed.
  Write("check.py",
        "import json, math, sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "points = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]\n"
        "triangles = [(0, 2, 4), (2, 1, 4), (1, 3, 4), (3, 0, 4), (2, 0, 5), (1, 2, 5), (3, 1, 5), (0, 3, 5)]\n"
        "sub = lambda a, b: [x - y for x, y in zip(a, b)]\n"
        "cross = lambda a, b: [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]\n"
        "close = lambda a, b: all(abs(x - y) < 1e-12 for x, y in zip(a, b))\n"
        "assert r['rootFaces'] == 0 and len(r['faces']) == len(triangles), r\n"
        "for t in triangles:\n"
        "    a, b, c = (points[i] for i in t)\n"
        "    n = cross(sub(b, a), sub(c, a))\n"
        "    length = math.sqrt(sum(x * x for x in n))\n"
        "    face = [f for f in r['faces'] if sorted(map(tuple, f['corners'])) == sorted([a, b, c])]\n"
        "    assert len(face) == 1, (t, r['faces'])\n"
        "    assert abs(face[0]['area'] - length / 2) < 1e-12, face\n"
        "    assert close(face[0]['normal'], [x / length for x in n]), (face, n)\n"
        "    assert face[0]['red'], face\n"
        "c, s = math.cos(math.pi / 2), math.sin(math.pi / 2)\n"
        "expected = [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], [1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0],\n"
        "            [c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0]]\n"
        "got = [i['transformation'] for i in r['instances']]\n"
        "assert len(got) == 3 and all(i['name'] == 'Octahedron' for i in r['instances']), r['instances']\n"
        "assert all(close(g, e) for g, e in zip(got, expected)), got\n");
  EXPECT_TRUE(Check("mesh.json")) << err;
}

TEST_F(HeadlessRunTest, ABoxACylinderAndTheirUnionPrintTheirFactsAsJson) {
  // A 2 × 3 × 1 box and a cylinder standing in it from z = 0.5 to 2.5, joined; two scenes.
  const fs::path script = Write("shapes.js", R"js(const m = plenora.activeModel;
const e = m.entities;
const result = m.operation('Shapes', () => {
  const box = e.addBox([0, 0, 0], 2, 3, 1);
  const cylinder = e.addCylinder([1, 1.5, 0.5], 0.5, 2, { segments: 24 });
  const volumes = { box: box.volume, cylinder: cylinder.volume };
  const union = e.union([box, cylinder]);
  m.addScene('Front', new plenora.Camera([1, -10, 1], [1, 1.5, 1]));
  m.addScene('Top', new plenora.Camera([1, 1.5, 20], [1, 1.5, 0], { up: [0, 1, 0] }));
  const bounds = union.bounds;
  return {
    volumes: { ...volumes, union: union.volume }, solid: union.isSolid, groups: e.ofType('Group').length,
    bounds: { min: bounds.min, max: bounds.max },
    lengths: [bounds.width, bounds.depth, bounds.height].map((length) => ({ length, text: m.formatLength(length) })),
    scenes: m.scenes.map((scene) => scene.name), units: m.units,
  };
});
console.log('RESULT ' + JSON.stringify(result));
)js");
  const std::string err = RunForResult({"--run-script", script.string()}, "shapes.json");
  // The cylinder has 24 flat sides, so its volume is that of a prism and not π r² h. Its base is
  // 12 × 0.25 × sin(15°), about 0.7765, which makes 1.5529 over the height of 2. The part from z =
  // 0.5 to 1 lies inside the box and must count once: 6 + 1.5529 - 0.3882 is about 7.1647. The
  // expected texts are built from the decimals and suffix setting that the model reports, so only
  // metres are taken for granted.
  Write("check.py",
        "import json, math, sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "n, radius, height, bottom = 24, 0.5, 2, 0.5\n"
        "prism = n / 2 * radius ** 2 * math.sin(2 * math.pi / n)\n"
        "box = 2 * 3 * 1\n"
        "cylinder = prism * height\n"
        "union = box + cylinder - prism * (1 - bottom)\n"
        "v = r['volumes']\n"
        "assert abs(v['box'] - box) < 1e-9 and abs(v['cylinder'] - cylinder) < 1e-9, v\n"
        "assert abs(v['union'] - union) < 1e-9, (v, union)\n"
        "assert r['solid'] and r['groups'] == 1, r\n"
        "close = lambda a, b: all(abs(x - y) < 1e-9 for x, y in zip(a, b))\n"
        "assert close(r['bounds']['min'], [0, 0, 0]) and close(r['bounds']['max'], [2, 3, bottom + height]), r\n"
        "assert close([l['length'] for l in r['lengths']], [2, 3, 2.5]), r['lengths']\n"
        "u = r['units']\n"
        "assert u['lengthUnit'] == 'm', u\n"
        "suffix = ' m' if u['showSuffix'] else ''\n"
        "texts = [f\"{x:.{u['decimals']}f}{suffix}\" for x in (2, 3, 2.5)]\n"
        "assert [l['text'] for l in r['lengths']] == texts, (r['lengths'], texts)\n"
        "assert r['scenes'] == ['Front', 'Top'], r['scenes']\n");
  EXPECT_TRUE(Check("shapes.json")) << err;
}

TEST_F(HeadlessRunTest, AProjectIsReadAndLeftUnchanged) {
  const fs::path project = scratch_ / "box.plen";
  app_testing::WriteProjectAt(project, app_testing::BoxModel({0, 0, 0}, {1, 2, 3}, {1, 0, 0, 1}), std::nullopt);
  // Taken before the run, so that the comparison at the end covers the file's whole content.
  const std::string before = app_testing::ReadFile(project);
  const fs::path script =
      Write("count.js", "console.log('faces', plenora.activeModel.entities.ofType('Face').length);\n");
  const auto run = Run({"--run-script", script.string(), project.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  // The newline belongs to the match; without it, a count such as 60 would pass as well.
  EXPECT_NE(run.err.find("faces 6\n"), std::string::npos) << run.err;
  EXPECT_EQ(app_testing::ReadFile(project), before);
}

TEST_F(HeadlessRunTest, EveryFailureEndsInOneMessageShownOnceAndCodeOne) {
  // The first of the parts has a second duty: it is counted and must occur exactly once in the
  // whole output. A new row should therefore begin with a text that its message contains only one
  // time.
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> parts;  ///< each must be on standard error
  };
  const fs::path typeError = Write("box.js", "\n\n\n\n\n\nnull.x;\n");
  const fs::path typeScript = Write("x.ts", "const a: number = 1;\n");
  const fs::path importsMissing = Write("imports.js", "import './nowhere.js';\n");
  const fs::path loop = Write("loop.js", "for (;;) {}\n");
  // The loop starts only when the thrown value is turned into text, so the time limit has to hold
  // while the error message is being made, too.
  const fs::path loopingText = Write("text.js", "throw { toString() { for (;;) {} } };\n");
  // 1.5 × 2^30 bytes are 1536 MiB, above the 1024 MiB named in the expected message, so a single
  // allocation is enough.
  const fs::path memory = Write("memory.js", "new ArrayBuffer(1.5 * 2 ** 30);\n");
  // Correct by itself and used where the project is what fails. Its output "ran" would show that
  // the script was started in spite of that.
  const fs::path fine = Write("fine.js", "console.log('ran');\n");
  // The addition after the call leaves every frame with work to do, so the calls cannot be turned
  // into a loop and the stack must run out.
  const fs::path overflow = Write("overflow.js", "function deeper(n) { return deeper(n + 1) + 1; }\ndeeper(0);\n");
  // Every promise waits for the one that the next callback returns, so none settles, the microtask
  // queue never empties and memory keeps growing. Without a timeout the run ends at the memory
  // limit; with 1.5 s it must end at the time limit.
  const fs::path spin = Write("spin.js", "const spin = () => Promise.resolve().then(spin);\nspin();\n");
  // 10^12 placed faces in a file of a few kB.
  const fs::path bomb = scratch_ / "bomb.plen";
  {
    const auto model = testing_support::MultiplyingModel(12, 10);
    ASSERT_TRUE(model.has_value()) << model.error();
    const auto bytes = document::WriteProject(*model, std::nullopt);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    ASSERT_TRUE(document::WriteProjectFile(bomb, *bytes).has_value());
  }
  // The number repeats the "1.5" that rows pass to --script-timeout; the two have to change
  // together.
  const std::string stopped = "Script stopped: it ran longer than its 1.5 s time limit";
  std::vector<Row> rows = {
      {"a TypeError at line 7", {"--run-script", typeError.string()}, {typeError.string() + ":7"}},
      {"a TypeScript file",
       {"--run-script", typeScript.string()},
       {"Plenora runs JavaScript: compile 'x.ts' with tsc against plenora.d.ts and run the emitted .js file"}},
      {"a module that cannot be read",
       {"--run-script", importsMissing.string()},
       {"Could not read module '" + (scratch_ / "nowhere.js").string() + "'"}},
      {"an endless loop", {"--run-script", loop.string(), "--script-timeout", "1.5"}, {stopped}},
      {"a looping toString", {"--run-script", loopingText.string(), "--script-timeout", "1.5"}, {stopped}},
      {"too much memory",
       {"--run-script", memory.string()},
       {"out of memory", "Scripts may use up to 1024 MiB of JavaScript memory"}},
      {"a missing model",
       {"--run-script", fine.string(), (scratch_ / "missing.plen").string()},
       {"Could not open project '" + (scratch_ / "missing.plen").string() + "'"}},
      {"a stack overflow", {"--run-script", overflow.string()}, {"stack overflow", overflow.string() + ":1"}},
      {"a microtask loop",
       {"--run-script", spin.string()},
       {"Script stopped: it used more than its 1 GiB memory limit"}},
      {"a microtask loop past its time limit", {"--run-script", spin.string(), "--script-timeout", "1.5"}, {stopped}},
      {"a model that multiplies",
       {"--run-script", fine.string(), bomb.string()},
       {"This model places 1000000000000 faces, more than this computer can show (at most "}},
  };
  // Root may read a file whatever its permission bits say, so the script would run and the row
  // could not fail as expected. It is added only for other users.
  if (geteuid() != 0) {
    const fs::path locked = Write("locked.js", "console.log('x');\n");
    fs::permissions(locked, fs::perms::none);
    rows.push_back({"a script that cannot be read",
                    {"--run-script", locked.string()},
                    {"Could not read script '" + locked.string() + "'"}});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Filling 1 GiB with promises takes about half a minute under the sanitizers, and far
    // longer on a loaded machine.
    const auto run = Run(row.arguments, std::chrono::seconds(300));
    EXPECT_EQ(run.code, 1) << run.err;
    for (const std::string& part : row.parts) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    // Once: the message is the run's one error line, not also a log of the run's text.
    EXPECT_EQ(Count(run.err, row.parts.front()), 1) << run.err;
    // The message has to arrive as an error line, not merely as text somewhere in the output.
    EXPECT_NE(run.err.find("[error]"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ran\n"), std::string::npos) << run.err;  // the script did not run
  }
}

TEST_F(HeadlessRunTest, ATypeScriptSampleCompiledAgainstTheDeclarationsRuns) {
  // The declarations are taken from the source tree, so the environment must name it; otherwise
  // the test stops here.
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path declarations = fs::path(source) / "types" / "plenora.d.ts";
  // The annotations are part of the test, since a declaration that disagrees with them fails the
  // compilation. In the printed line, 2000 mm must equal 2 model units, which makes the face 2 × 1
  // with area 2. The six entities are the face, its four edges and the separate line. The last two
  // values are the Base64 forms of the letter a and of the single byte 1.
  Write("sample.ts",
        "const e: plenora.Entities = plenora.activeModel.entities;\n"
        "const face: plenora.Face = plenora.activeModel.operation('Square', () =>\n"
        "  e.addFace([[0, 0, 0], [plenora.mm(2000), 0, 0], [2, 1, 0], [0, 1, 0]]));\n"
        "const edges: plenora.Edge[] = plenora.activeModel.operation('Line', () =>\n"
        "  e.addEdges([[0, 0, 1], [1, 0, 1]]));\n"
        "const kinds: plenora.EntityType[] = e.toArray().map((x) => x.type);\n"
        "console.log(face.type, face.area, edges.length, kinds.length, import.meta.main,\n"
        "  btoa('a'), new Uint8Array([1]).toBase64());\n");
  // The compiler's output goes to tsc.txt so that it can be shown when the command fails. An ES
  // module target keeps import.meta in the emitted file, which the sample prints.
  const std::string compile = "tsc --strict --target es2022 --module es2022 --outDir " + (scratch_ / "out").string() +
                              " " + declarations.string() + " " + (scratch_ / "sample.ts").string() + " > " +
                              (scratch_ / "tsc.txt").string();
  ASSERT_EQ(std::system(compile.c_str()), 0) << app_testing::ReadFile(scratch_ / "tsc.txt");
  const auto run = Run({"--run-script", (scratch_ / "out" / "sample.js").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  // The leading newline requires the text to start a line, and the trailing one rules out further
  // values after it.
  EXPECT_NE(run.err.find("\nFace 2 1 6 true YQ== AQ==\n"), std::string::npos) << run.err;
}

TEST_F(HeadlessRunTest, PrintedLinesShowAsTheScriptPrintsThemAndCtrlCStopsItKeepingThem) {
  const fs::path script = Write("endless.js",
                                "console.log('first');\nconsole.log('second');\n"
                                "plenora.activeModel.operation('Forever', () => { for (;;) {} });\n"
                                "console.log('never');\n");
  // Run would wait for the end of a script that never ends, so the process is started directly and
  // stays under the test's control.
  app_testing::PlenoraProcess process(PLENORA_EXE, {"--background", "--run-script", script.string()},
                                      {{"DISPLAY", std::nullopt}}, scratch_);
  ASSERT_TRUE(process.Started());
  // Both lines reach standard error while the script still runs.
  std::string err;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Reads the error file again every 20 ms until the second line shows. The deadline turns lines
  // that never arrive into a failure instead of a hang.
  while (err.find("second\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    err = app_testing::ReadFile(scratch_ / "stderr.txt");
  }
  ASSERT_NE(err.find("second\n"), std::string::npos) << err;
  // Proves that the lines were written during the run and not flushed when it ended.
  ASSERT_TRUE(process.Running()) << "the script ended on its own";

  process.Kill(SIGINT);
  const app_testing::ProcessResult run = process.Wait();
  // The shell convention for a process ended by a signal: 128 plus the signal's number, and SIGINT
  // is 2.
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_EQ(Count(run.err, "Script '" + script.string() + "':\n"), 1) << run.err;
  // Lines already shown must not be printed again with the closing message; a repeat would make
  // the count 2. Matching both as one text also shows that nothing came between them.
  EXPECT_EQ(Count(run.err, "first\nsecond\n"), 1) << run.err;
  EXPECT_EQ(Count(run.err, "Script stopped: interrupted (SIGINT)"), 1) << run.err;
  EXPECT_LT(run.err.find("second\n"), run.err.find("Script stopped: interrupted (SIGINT)")) << run.err;
  EXPECT_EQ(run.err.find("never"), std::string::npos) << run.err;
  // Stopping inside an operation must not add a second message about the same stop.
  EXPECT_EQ(run.err.find("Script canceled"), std::string::npos) << run.err;
}

TEST_F(HeadlessRunTest, AScriptThatCatchesAFailedDynamicImportEndsWithCodeZero) {
  // Throws while the module is being evaluated, so the file is found and parsed, and it is the
  // promise from import() that rejects.
  Write("broken.js", "throw new Error('module broke');\n");
  // The await turns that rejection into an exception which the catch handles. "after" shows that
  // the script goes on from there.
  const fs::path caught = Write("caught.js",
                                "try { await import('./broken.js'); } catch (e) { console.log('caught', e.message); }\n"
                                "console.log('after');\n");
  const auto run = Run({"--run-script", caught.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Count(run.err, "caught module broke\nafter\n"), 1) << run.err;
  // A rejection that was handled must leave no trace in the output, just as it must not change the
  // exit code.
  EXPECT_EQ(run.err.find("Unhandled promise rejection"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run.err;

  // Left without a handler, the same import fails the run, with its message once.
  const fs::path left = Write("left.js", "import('./broken.js');\n");
  const auto failed = Run({"--run-script", left.string()});
  EXPECT_EQ(failed.code, 1) << failed.err;
  EXPECT_EQ(Count(failed.err, "Unhandled promise rejection: Error: module broke"), 1) << failed.err;
}

}  // namespace
