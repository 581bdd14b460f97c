// Faces and meshes from scripts: outlines, meshes and their arrays, finding faces, bevels; and
// the readers of vertices, edges, faces, loops, edge uses and curves.
#include <gtest/gtest.h>

#include "model/ModelBuilder.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/EditSupport.h"
#include "scripting/src/natives/Call.h"
#include "scripting/src/natives/Natives.h"
#include "support/BareContext.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::FakeTaskHost;
using scripting_testing::ScriptingTest;

/// An empty root and two materials, "Red" and "Blue".
model::Model ModelWithMaterials() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // The order counts: Red is material 0 and Blue is material 1. The mesh rows read these positions
  // back through m.materials.indexOf, and LeasedNativesTest registers the two under keys 0 and 1
  // in the same order.
  builder.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  builder.AddMaterial("Blue", {0, 0, 1, 1}, std::nullopt);
  return std::move(*builder.Finish());
}

// Adds a structural check to the scripting fixture: a script can print the right answer and still
// leave a broken model, so the final state goes through the validator as well.
class FaceAndMeshNativesTest : public ScriptingTest {
 protected:
  /// The rows, then the validator on the model they leave.
  void ExpectRows(FakeTaskHost& host, std::initializer_list<ConsoleRow> rows) {
    // The qualified name is needed because this method hides the base one; an unqualified call
    // would recurse without end.
    ScriptingTest::ExpectRows(host, rows);
    // The validator runs once, after the last row, so a broken invariant shows up here without
    // naming the row that caused it. The message is read only when there is a problem, since the
    // optional is empty otherwise.
    const auto problem = model::detail::ValidateModel(*host.Model().State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
  }
};

// Evaluated first in each console test; the rows then use m, e, op, edgeCount and fails as
// globals. The trailing 0 gives the script a plain result to print, so asserting "0\n" proves the
// whole set-up ran. fails runs its body inside an operation and returns the error as text, or 'no
// error', so a refusal becomes an ordinary printed outcome instead of ending the row.
constexpr const char* kSetUp =
    "const m = plenora.activeModel; const e = m.entities; const op = (body) => m.operation('Edit', body);"
    " const edgeCount = () => e.ofType('Edge').length;"
    " const fails = (body) => { try { op(body); return 'no error'; } catch (x) { return String(x); } }; 0";

// The rows share one model and one set of globals, so their order matters: later rows use sq and
// count what earlier ones drew. Outlines are placed apart, the triangle near the origin, the
// square from y = 10 and the bent one from x = 10, so that they do not cut each other.
TEST_F(FaceAndMeshNativesTest, FacesFromOutlines) {
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // Three points whose last repeats the first leave two distinct corners, hence the same refusal
  // as for two points. The sorted areas come from the whole model: 0.5 is the triangle of the
  // first row, 4 is the inner 2 by 2 square, and 12 is the 4 by 4 square less that hole, 16 - 4,
  // now with a second loop around the hole. The bent outline has one corner at z = 1, and its edge
  // count difference of 0 shows that the edges drawn before the refusal were undone.
  ExpectRows(
      host,
      {
          // The last point repeating the first closes the outline: a triangle.
          {"op(() => e.addFace([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 0]])).outerLoop.edges.length", "3\n"},
          {"fails(() => e.addFace([[5, 0, 0], [6, 0, 0]]))", "\"RangeError: A face requires at least three points\"\n"},
          {"fails(() => e.addFace([[5, 0, 0], [6, 0, 0], [5, 0, 0]]))",
           "\"RangeError: A face requires at least three points\"\n"},
          // Counter-clockwise seen from +z: the front faces up.
          {"globalThis.sq = op(() => e.addFace([[0, 10, 0], [4, 10, 0], [4, 14, 0], [0, 14, 0]])); sq.normal.z", "1\n"},
          // Retracing it the other way round returns the same face, its orientation kept.
          {"const again = op(() => e.addFace([[0, 14, 0], [4, 14, 0], [4, 10, 0], [0, 10, 0]]));"
           " [again === sq, sq.normal.z]",
           "[true, 1]\n"},
          // Clockwise inside it: cut out, facing down.
          {"globalThis.inner = op(() => e.addFace([[1, 11, 0], [1, 13, 0], [3, 13, 0], [3, 11, 0]]));"
           " [inner.normal.z, e.ofType('Face').map((f) => [f.area, f.loops.length]).sort((a, b) => a[0] - b[0])]",
           "[-1, [[0.5, 1], [4, 1], [12, 2]]]\n"},
          // A bent outline: the model's refusal, and nothing it drew is left.
          {"const before = edgeCount(); [fails(() => e.addFace([[10, 0, 0], [11, 0, 0], [11, 1, 1], [10, 1, 0]])),"
           " edgeCount() - before]",
           "[\"ModelError: The outline did not form a single face. Its points must lie in one plane and must not "
           "cross each other or existing geometry\", 0]\n"},
      });
}

// Covers the argument checks of addMesh, findFaces, fillet, chamfer and bevel along with their
// working cases. The faces, loose edges and found face made by earlier rows serve as arguments for
// later ones.
TEST_F(FaceAndMeshNativesTest, MeshesFindFacesAndBevels) {
  FakeTaskHost host(ModelWithMaterials());
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The 8 edges are 5 for the two triangles, which share their diagonal, plus 3 for the lone one.
  // A face without material gives indexOf(null), which is -1. The second findFaces returns 0
  // because the triangle is already filled. The bevel row passes three reference faces for two
  // edges, which is neither one nor one per edge, and the angle row shows that 180 itself is
  // outside the range.
  ExpectRows(
      host,
      {
          {"fails(() => e.addMesh({}))", "\"TypeError: addMesh expects a MeshBuilder\"\n"},
          {"fails(() => e.addMesh(new plenora.MeshBuilder(), { smoothAngle: NaN }))",
           "\"RangeError: Smooth angles must be finite\"\n"},
          // A square as two triangles, one red and one without material, then a lone blue one.
          {"const [red, blue] = m.materials; const mesh = new plenora.MeshBuilder();"
           " mesh.addPolygon([[0, 0, 0], [1, 0, 0], [1, 1, 0]], { material: red });"
           " mesh.addPolygon([[0, 0, 0], [1, 1, 0], [0, 1, 0]]);"
           " mesh.addPolygon([[5, 0, 0], [6, 0, 0], [5, 1, 0]], { material: blue });"
           " globalThis.faces = op(() => e.addMesh(mesh));"
           " [faces.length, Object.isFrozen(faces), faces.map((f) => m.materials.indexOf(f.material)), edgeCount()]",
           "[3, true, [0, -1, 1], 8]\n"},
          // The shared diagonal bounds both triangles.
          {"faces[0].outerLoop.edges.filter((x) => x.faces.length === 2).length", "1\n"},
          {"fails(() => e.findFaces(faces[0]))", "\"TypeError: findFaces expects an Edge\"\n"},
          // Three loose edges closing a triangle: findFaces fills it once.
          {"const loose = op(() => e.addEdges([[0, 5, 0], [1, 5, 0], [0, 6, 0], [0, 5, 0]]));"
           " const found = op(() => e.findFaces(loose[0]));"
           " [found.length, found[0].type, op(() => e.findFaces(loose[0])).length]",
           "[1, \"Face\", 0]\n"},
          {"fails(() => e.fillet([loose[0]], 0.1, { segments: 2.5 }))", "\"TypeError: segments must be an integer\"\n"},
          {"fails(() => e.chamfer([loose[0]], -1))", "\"RangeError: distance must be positive\"\n"},
          {"fails(() => e.chamfer([found[0]], 0.1))", "\"TypeError: Expected edges\"\n"},
          {"fails(() => e.bevel(loose.slice(0, 2), [found[0], found[0], found[0]], 0.1))",
           "\"RangeError: Give one reference face, or one per edge\"\n"},
          {"fails(() => e.bevel(loose.slice(0, 1), found[0], 0.1, { angle: 180 }))",
           "\"RangeError: angle must be between 0 and 180 degrees\"\n"},
      });
}

TEST_F(FaceAndMeshNativesTest, ARefusedPreludeCheckKeepsTheOperationOpen) {
  // fillet's own checks come before the edit; a later edit in the same operation still works.
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The inner catch keeps the refusal from reaching op, so the body goes on and returns 1, the
  // number of edges added by the second call.
  ExpectRows(host, {{"op(() => { const [a] = e.addEdges([[0, 0, 0], [1, 0, 0]]);"
                     " try { e.fillet([a], 0.1, { segments: 2.5 }); } catch {}"
                     " return e.addEdges([[0, 1, 0], [1, 1, 0]]).length; })",
                     "1\n"}});
  // Both edges must be there, the one drawn before the refused fillet and the one after it. Had
  // the refusal abandoned the operation, the first edge would be gone.
  EXPECT_EQ(host.Model().RootContext().Edges().size(), 2u);
}

// Follows one square through its readers, its setters and then its extrusion into a box, so each
// row depends on the geometry the previous ones left. Identity is compared with ===, which holds
// only if the same entity comes back as the same script object.
TEST_F(FaceAndMeshNativesTest, EntityReaders) {
  FakeTaskHost host(ModelWithMaterials());
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // Worked numbers: extruding the square by 1 gives a box of 6 faces, and chamfering one top edge
  // adds a seventh. The sweep removes the profile and adds four sides and two ends, so the count
  // grows by 6 - 1 = 5. bounds.max.z stays 1 after the far extrusions, which also shows that the
  // undone edge at z = 9 is gone. The getter in q would erase square if it ran, so square.isValid
  // being true proves it did not.
  ExpectRows(
      host,
      {
          {"globalThis.sq = op(() => e.addFace([[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]]));"
           " const t = sq.triangles; [t.length, Object.isFrozen(t), Object.isFrozen(t[0]),"
           " t.every((x) => x.every((p) => p instanceof plenora.Point3d && Object.isFrozen(p)))]",
           "[2, true, true, true]\n"},
          {"const loop = sq.outerLoop; [loop.face === sq, loop.edges.every((x, i) => x === loop.edgeUses[i].edge),"
           " loop.edgeUses.every((u) => (u.isReversed ? u.edge.end : u.edge.start) === u.start)]",
           "[true, true, true]\n"},
          {"const [loose] = op(() => e.addEdges([[5, 0, 0], [5, 3, 0]]));"
           " [loose.faces.length, Object.isFrozen(loose.faces), loose.length, loose.start.position.y, loose.curve]",
           "[0, true, 3, 0, null]\n"},
          {"const side = sq.outerLoop.edges[0]; [side.faces.length, side.faces[0] === sq]", "[1, true]\n"},
          {"fails(() => { plenora.activeModel.entities.ofType('Face')[0].outerLoop.edges[0].soft = 1; })",
           "\"TypeError: Expected a boolean\"\n"},
          {"try { sq.outerLoop.edges[0].soft = true; } catch (x) { String(x) }",
           "\"ModelError: Mutation requires an active model.operation()\"\n"},
          {"op(() => { side.soft = true; side.smooth = true; }); [side.soft, side.smooth]", "[true, true]\n"},
          {"op(() => { side.material = m.materials[1]; });"
           " const painted = side.material === m.materials[1]; op(() => { side.material = null; });"
           " [painted, side.material]",
           "[true, null]\n"},
          {"fails(() => { sq.outerLoop.edges[0].material = m.layers[0]; })",
           "\"TypeError: Expected a Material or null\"\n"},
          // A box: three edges at a corner, and extruding by 0 keeps the same face.
          {"globalThis.top = op(() => sq.extrude(1)); [top.normal.z, e.ofType('Face').length,"
           " e.vertices.find((v) => v.position.equals([0, 0, 0])).edges.length]",
           "[1, 6, 3]\n"},
          {"op(() => top.extrude(0)) === top", "true\n"},
          // A refused extrusion undoes the operation's earlier edits.
          {"const before = edgeCount(); [fails(() => { e.addEdges([[9, 9, 9], [8, 9, 9]]); top.extrude('1'); }),"
           " edgeCount() - before]",
           "[\"TypeError: Expected a number\", 0]\n"},
          // Corners moved past what a coordinate can hold to the tolerance are refused.
          {"const facesBeforeFar = e.ofType('Face').length; [fails(() => top.extrude(1e30)), fails(() => "
           "top.extrude(-1e30)),"
           " e.ofType('Face').length - facesBeforeFar, top.isValid, e.bounds.max.z]",
           "[\"ModelError: the extrusion would reach outside the supported coordinate range\","
           " \"ModelError: the extrusion would reach outside the supported coordinate range\", 0, true, 1]\n"},
          {"op(() => top.reverse()); top.normal.z", "-1\n"},
          {"op(() => e.chamfer([top.outerLoop.edges[0]], 0.1)); e.ofType('Face').length", "7\n"},
          // A getter in a point never runs while a native reads the points.
          {"const square = op(() => e.addFace([[30, 0, 0], [31, 0, 0], [31, 1, 0], [30, 1, 0]]));"
           " const q = [30.5, 0.5, 2]; Object.defineProperty(q, 2, { get() { e.erase(square); return 2; } });"
           " [fails(() => square.sweep([[30.5, 0.5, 0], q])), fails(() => e.addFace([[40, 0, 0], [41, 0, 0], q])),"
           " square.isValid]",
           "[\"TypeError: Coordinates must be numbers\", \"TypeError: Coordinates must be numbers\", true]\n"},
          // A square swept up a path from its centre: the profile gives way to the swept faces.
          {"const profile = op(() => e.addFace([[20, 0, 0], [21, 0, 0], [21, 1, 0], [20, 1, 0]]));"
           " const faces = e.ofType('Face').length; op(() => profile.sweep([[20.5, 0.5, 0], [20.5, 0.5, 2]]));"
           " [profile.isDeleted, e.ofType('Face').length - faces]",
           "[true, 5]\n"},
      });
}

/// Natives called directly inside an open script operation, with arguments the prelude never
/// passes.
class LeasedNativesTest : public scripting_testing::BareContextTest {
 protected:
  // Puts the script state where it would be inside a running operation: a lease with an open
  // operation, the root as context key 0, and the materials as entity keys 0 and 1. The tests
  // count on these numbers, as when the first face added is expected to come back as key 2.
  void SetUp() override {
    BareContextTest::SetUp();
    auto opened = model_.BeginOperation("Mesh");
    ASSERT_TRUE(opened.has_value());
    // The operation is moved into the lease, which owns it from here on; Reopen replaces it after
    // a refusal and a test may commit it.
    lease_.operation.emplace(std::move(*opened));
    lease_.operationActive = true;
    state_.lease = &lease_;
    // The first context pushed, so the natives' leading argument "0" means the root.
    state_.contexts.push_back({model_.GetId(), model_.RootContext(), true});
    for (const model::Material& material : model_.Materials()) {
      // A key is the entity's position in this vector, so the entry is pushed first and its index
      // taken as size() - 1. The vector and entityIndex must be filled together, or looking up an
      // entity by its ids would give the wrong key.
      state_.entities.push_back({model_.GetId(), material, true});
      state_.entityIndex.emplace(std::make_pair(model_.GetId(), material.Id().GetValue()),
                                 static_cast<std::uint32_t>(state_.entities.size() - 1));
    }
  }
  void TearDown() override {
    // state_ belongs to the base fixture while lease_ is a member here and is destroyed first, so
    // the pointer is cleared before the base tears down.
    state_.lease = nullptr;
    BareContextTest::TearDown();
  }

  /// A refusal abandons the script operation; this opens a new one when it was.
  void Reopen() {
    // An operation still open is kept, together with the edits of earlier accepted calls. The
    // first test covers an empty optional, as left by the reset after a commit.
    if (lease_.operation && lease_.operation->IsActive()) return;
    auto reopened = model_.BeginOperation("Mesh");
    ASSERT_TRUE(reopened.has_value());
    lease_.operation.emplace(std::move(*reopened));
    // The flag is cleared along with the replacement, so the new operation does not start out
    // marked as failed.
    lease_.operationFailed = false;
  }

  /// The native's outcome for arguments given as sources: the result as text (an array's
  /// length as "N items"), or the refusal's message.
  std::string Call(scripting::NativeBody body, std::initializer_list<std::string> sources) {
    // The evaluated arguments are owned by this function, and the native only borrows them through
    // argv.
    std::vector<JSValue> argv;
    for (const std::string& source : sources) argv.push_back(Eval(source));
    std::string outcome;
    try {
      // Calls the native's C++ body directly, without going through the prelude, so the checks
      // seen here are the native's own.
      scripting::Call call(context_, static_cast<int>(argv.size()), argv.data());
      JSValue result = body(call);
      // An array is reduced to its length, which is enough to tell how many keys came back: three
      // new edges read "3 items".
      if (JS_IsArray(context_, result)) {
        std::uint32_t length = 0;
        // JS_GetPropertyStr returns a value the caller owns, so it is freed once the length has
        // been read.
        JSValue lengthValue = JS_GetPropertyStr(context_, result, "length");
        JS_ToUint32(context_, &length, lengthValue);
        JS_FreeValue(context_, lengthValue);
        outcome = std::to_string(length) + " items";
      } else if (const char* text = JS_ToCString(context_, result)) {
        // The text is copied before JS_FreeCString releases the buffer it points into. If the
        // conversion fails, JS_ToCString gives null and the outcome stays empty.
        outcome = text;
        JS_FreeCString(context_, text);
      }
      JS_FreeValue(context_, result);
    } catch (const scripting::ScriptException& exception) {
      // Only the message is kept, so expectations in this fixture have no "TypeError: " or
      // "RangeError: " prefix, unlike the console rows.
      outcome = exception.message;
    }
    // Reached after a result and after a ScriptException alike, so the arguments are released on
    // both paths.
    for (JSValue value : argv) JS_FreeValue(context_, value);
    return outcome;
  }

  /// addMesh's outcome for the arrays' sources.
  std::string Outcome(const std::string& coordinates, const std::string& counts, const std::string& corners,
                      const std::string& slots, const std::string& materials = "[0, 1]") {
    // The default materials are the keys of Red and Blue. A slot is a position in that list and
    // not a key: 1 picks Blue, -1 leaves the polygon without material, and 2 is out of range for
    // two entries.
    return Call(scripting::natives::AddMesh, {"0", coordinates, counts, corners, slots, materials, "0"});
  }

  /// Registers the root's edges and faces as keys, in that order after those there are.
  void AdoptRoot() {
    // Edges go first so that their keys follow directly on those in use. With materials 0 and 1
    // and a face 2 already there, the first edge becomes key 3.
    for (const model::Edge& edge : model_.RootContext().Edges()) Adopt(edge);
    for (const model::Face& face : model_.RootContext().Faces()) Adopt(face);
  }
  void Adopt(const model::Entity& entity) {
    // Same pairing as in SetUp: push, then index by the new last position. A caller can therefore
    // read entities.size() beforehand to learn the key that the next call will assign.
    state_.entities.push_back({model_.GetId(), entity, true});
    state_.entityIndex.emplace(std::make_pair(model_.GetId(), entity.Id().GetValue()),
                               static_cast<std::uint32_t>(state_.entities.size() - 1));
  }

  // The order of these members matters. The selection, edit context and task are built from
  // model_, and the lease from the task and output_. Destruction runs the other way, so the lease
  // and any operation still open in it go before the model.
  model::Model model_ = ModelWithMaterials();
  std::string output_;
  model::Selection selection_{scripting_testing::RootPath(model_)};
  document::EditContext editContext_{scripting_testing::RootPath(model_)};
  document::DocumentTask task_{model_, selection_, editContext_, nullptr};
  scripting::Lease lease_{task_, output_, false};
};

// Each refused row breaks one relation between the arrays: three coordinates per point, one slot
// per polygon, counts that add up to the number of corners, and corners that name existing points.
TEST_F(LeasedNativesTest, EachArrayIsOfItsOwnTypeAndTheLimitsComeFirst) {
  constexpr const char* kTriangle = "new Float64Array([0, 0, 0, 1, 0, 0, 0, 1, 0])";
  constexpr const char* kWrongType = "Expected a typed array of the mesh's numbers";
  constexpr const char* kMismatch = "The mesh's arrays don't match";
  struct Row {
    const char* coordinates;
    const char* counts;
    const char* corners;
    const char* slots;
    const char* outcome;
  };
  // The accepted triangle has 9 coordinates for 3 points, one count of 3, 3 corners and 1 slot.
  // Against it, 10 coordinates are no whole number of points, counts of 3 + 3 ask for 6 corners
  // where 4 are given, and corner 7 names no point. BigInt64Array has the 8 byte elements of
  // Float64Array, and Int32Array the 4 byte ones of Uint32Array, so element size alone could not
  // tell them apart. 3145728 coordinates are exactly 1048576 points and pass; three more make one
  // point too many.
  const Row rows[] = {
      {kTriangle, "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([-1])", "1 items"},
      {"new Float64Array([5, 0, 0, 6, 0, 0, 5, 1, 0])", "new Uint32Array([3])", "new Uint32Array([0, 1, 2])",
       "new Int32Array([1])", "1 items"},
      // Same element sizes, other types.
      {"new Float32Array(9)", "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([-1])", kWrongType},
      {"new BigInt64Array(9)", "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([-1])",
       kWrongType},
      {kTriangle, "new Uint32Array([3])", "new Int32Array([0, 1, 2])", "new Int32Array([-1])", kWrongType},
      {kTriangle, "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Uint32Array([0])", kWrongType},
      {"[0, 0, 0, 1, 0, 0, 0, 1, 0]", "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([-1])",
       kWrongType},
      {"new Float64Array(10)", "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([-1])", kMismatch},
      {kTriangle, "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([-1, -1])", kMismatch},
      {kTriangle, "new Uint32Array([3, 3])", "new Uint32Array([0, 1, 2, 0])", "new Int32Array([-1, -1])", kMismatch},
      {kTriangle, "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([2])",
       "A mesh polygon refers to a missing material"},
      {kTriangle, "new Uint32Array([3])", "new Uint32Array([0, 1, 7])", "new Int32Array([-1])",
       "a mesh polygon refers to a missing point"},
      {"new Float64Array(3145728)", "new Uint32Array(0)", "new Uint32Array(0)", "new Int32Array(0)", "0 items"},
      {"new Float64Array(3145731)", "new Uint32Array(0)", "new Uint32Array(0)", "new Int32Array(0)",
       "A mesh has at most 1048576 points, 1048576 polygons and 4194304 corners; add it in parts"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.coordinates) + " " + row.counts + " " + row.corners + " " + row.slots);
    // A refused row abandons the operation, so the next one needs a new one. After an accepted row
    // this does nothing.
    Reopen();
    EXPECT_EQ(Outcome(row.coordinates, row.counts, row.corners, row.slots), row.outcome);
  }
  Reopen();
  // The only slot uses entry 0, yet the bad key 7 in entry 1 is still refused, so the material
  // list is checked whether or not a polygon uses the entry.
  EXPECT_EQ(Outcome(kTriangle, "new Uint32Array([3])", "new Uint32Array([0, 1, 2])", "new Int32Array([0])", "[0, 7]"),
            "Expected a Plenora entity");
}

TEST_F(LeasedNativesTest, ARefusedTryEraseEdgesKeepsTheOperation) {
  // A triangle moved into a group; its edges are not the root's, so the root refuses them.
  ASSERT_EQ(Call(scripting::natives::AddFace, {"0", "[[0, 0, 0], [1, 0, 0], [0, 1, 0]]", "false"}), "2");
  // Key 2 is the triangle just added, and the group gets the next key, 3.
  ASSERT_EQ(Call(scripting::natives::AddGroup, {"0", "[2]"}), "3");
  const model::Group group = model_.RootContext().Groups().at(0);
  // Taken before adopting, so it is the key the first of the group's edges will receive.
  const std::string first = std::to_string(state_.entities.size());
  for (const model::Edge& edge : group.Definition().Entities().Edges()) Adopt(edge);
  // The refusal comes back as the value false and not as an exception. There is deliberately no
  // Reopen before the next call, since that would hide an operation that had been abandoned.
  EXPECT_EQ(Call(scripting::natives::TryEraseEdges, {"0", "[" + first + "]"}), "false");
  // The refusal left the operation open: the next edit goes through, and nothing was erased.
  EXPECT_EQ(Call(scripting::natives::AddEdges, {"0", "[[5, 5, 0], [6, 5, 0]]"}), "1 items");
  // All three sides of the triangle are still in the group, including the one that was passed.
  EXPECT_EQ(group.Definition().Entities().Edges().size(), 3u);
  // Argument errors still throw.
  EXPECT_EQ(Call(scripting::natives::TryEraseEdges, {"0", "[2]"}), "eraseEdges requires Edge values");
}

TEST_F(LeasedNativesTest, CirclesAndBevelArgumentsNoPreludeGives) {
  // 24 corners of a regular polygon drawn as a circle: one arc curve around one face.
  std::string corners = "[";
  // Corner i lies on the unit circle at i times 15 degrees, so i = 6 is the point (0, 1), and 24
  // corners go round once. The numbers are worked out by the script engine. The comma after the
  // last corner adds no element, as JavaScript ignores a trailing comma in an array literal.
  for (int i = 0; i < 24; ++i) {
    corners +=
        "[Math.cos(" + std::to_string(i) + " * Math.PI / 12), Math.sin(" + std::to_string(i) + " * Math.PI / 12), 0],";
  }
  corners += "]";
  EXPECT_EQ(Call(scripting::natives::AddFace, {"0", corners, "true"}), "2");
  const model::Entities root = model_.RootContext();
  ASSERT_EQ(root.Faces().size(), 1u);
  ASSERT_EQ(root.Edges().size(), 24u);
  // The first edge's curve is the reference; the loop below requires each of the 24 edges to
  // report that same curve, not merely one of its own.
  const auto curve = root.Edges()[0].Curve();
  ASSERT_TRUE(curve.has_value());
  EXPECT_EQ(curve->Kind(), model::EntityKind::ArcCurve);
  for (const model::Edge& edge : root.Edges()) EXPECT_EQ(edge.Curve(), curve);
  // Committed because the refusals below abandon their operation; without this, the circle would
  // be undone with the first of them. The reset then leaves the optional empty, so Reopen starts a
  // new operation.
  ASSERT_TRUE(lease_.operation->Commit().has_value());
  lease_.operation.reset();
  Reopen();
  // The flag must be a real boolean: 1 is refused and not taken as true.
  EXPECT_EQ(Call(scripting::natives::AddFace, {"0", "[[0, 0, 5], [1, 0, 5], [0, 1, 5]]", "1"}), "Expected a boolean");

  // Key 2 is the face; the edges follow it, then the arc curve.
  AdoptRoot();
  // The next free key, which the Adopt below gives to the curve.
  const std::string arc = std::to_string(state_.entities.size());
  Adopt(*curve);
  EXPECT_EQ(Call(scripting::natives::ArcIsCircle, {arc}), "true");
  EXPECT_EQ(Call(scripting::natives::CurveEdges, {arc}), "24 items");
  // Key 2 is a valid entity but a face, so it is its type that is refused here.
  EXPECT_EQ(Call(scripting::natives::ArcRadius, {"2"}), "Entity has the wrong type for this operation");
  struct Row {
    const char* profile;
    const char* segments;
    const char* outcome;
  };
  // A profile given as the string '0' is not converted to a number. The segment rows test the
  // range on the raw number: NaN compares false with both limits, 1e300 fits no integer type, and
  // 0.5 lies below 1.
  const Row rows[] = {
      {"3", "1", "Unknown bevel profile"},
      {"-1", "1", "Unknown bevel profile"},
      {"NaN", "1", "Unknown bevel profile"},
      {"'0'", "1", "Expected a number"},
      {"0", "NaN", "Fillet segments must be between 1 and 64."},
      {"0", "1e300", "Fillet segments must be between 1 and 64."},
      {"0", "0.5", "Fillet segments must be between 1 and 64."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.profile) + " " + row.segments);
    Reopen();
    // Key 3 is the first edge of the circle, a proper edge, so the refusal can only come from the
    // profile or the segments.
    EXPECT_EQ(Call(scripting::natives::Bevel, {"0", "[3]", row.profile, "0.1", row.segments, "0", "0", "[]"}),
              row.outcome);
  }
}

}  // namespace

namespace {

/// A root holding a group "Box" (a triangle at x = 0) at the origin, two instances of a
/// definition "Chair" (a triangle at x = 5, the second moved by (10, 0, 0)), a definition
/// "Chair#2" and a material "Red".
model::Model ContainersModel() {
  // The root itself holds no loose geometry: each triangle sits inside a definition. Root counts
  // of edges and faces therefore start at zero in the tests that use this model.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  builder.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  const model::ComponentDefinition box = builder.AddDefinition("", {});
  scripting_testing::AddTriangle(builder, box.Entities(), 0);
  builder.AddGroup(builder.RootContext(), "Box", box, cgmath::Affine3<double>::Identity(), std::nullopt,
                   model::Visibility::Visible);
  const model::ComponentDefinition chair = builder.AddDefinition("Chair", {});
  scripting_testing::AddTriangle(builder, chair.Entities(), 5);
  builder.AddComponentInstance(builder.RootContext(), "first", chair, cgmath::Affine3<double>::Identity(), std::nullopt,
                               model::Visibility::Visible);
  // Both instances share the one Chair definition and differ only in placement, which lets the
  // tests check that makeUnique separates one and leaves the other alone.
  builder.AddComponentInstance(builder.RootContext(), "second", chair, cgmath::Affine3<double>::Translation({10, 0, 0}),
                               std::nullopt, model::Visibility::Visible);
  // Never placed; it is there to occupy the name, so that a copy of "Chair" has to move on to
  // "Chair#3".
  scripting_testing::AddTriangle(builder, builder.AddDefinition("Chair#2", {}).Entities(), 0);
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

// Reads and edits groups and instances in turn. The rows build on each other: a rename, a
// transform or a split definition in one row is what the next one finds, so they cannot be
// reordered.
TEST_F(FaceAndMeshNativesTest, DefinitionsInstancesAndGroups) {
  FakeTaskHost host(ContainersModel());
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The translation puts the group's origin at (1, 0, 0), and the quarter turn about z then takes
  // it to (0, 1, 0). In the opposite order it would end at (1, 0, 0). round removes the tiny
  // remainder that the cosine of Math.PI / 2 leaves in floating point. The definition getter is
  // taken from Group.prototype so that it can be called on a face, and later on the exploded
  // group, to show that it checks its receiver.
  ExpectRows(host,
             {
                 {"globalThis.g = e.ofType('Group')[0]; globalThis.chairs = e.ofType('ComponentInstance');"
                  " globalThis.round = (p) => p.toArray().map((x) => Math.round(x * 1e9) / 1e9);"
                  " [g.name, g.transformation.toArray(), g.definition.name, g.entities === g.definition.entities,"
                  " g.entities.ofType('Face').length]",
                  "[\"Box\", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], \"\", true, 1]\n"},
                 // A translation, then a rotation about z: the rotation comes after.
                 {"op(() => { g.transform(plenora.Transformation.translation([1, 0, 0]));"
                  " g.transform(plenora.Transformation.rotation([0, 0, 0], [0, 0, 1], Math.PI / 2)); });"
                  " round(g.transformation.origin)",
                  "[0, 1, 0]\n"},
                 // A zero scale is refused and the operation's earlier rename undone.
                 {"fails(() => { g.name = 'Renamed'; g.transformation = plenora.Transformation.scaling([1, 0, 1]); })",
                  "\"ModelError: container requires a finite invertible transform\"\n"},
                 {"[g.name, round(g.transformation.origin)]", "[\"Box\", [0, 1, 0]]\n"},
                 {"fails(() => { g.transformation = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]; })",
                  "\"TypeError: Expected a Transformation\"\n"},
                 {"fails(() => { g.name = 5; })", "\"TypeError: Expected a string\"\n"},
                 {"op(() => { g.material = m.materials[0]; }); const red = g.material === m.materials[0];"
                  " op(() => { g.material = null; }); [red, g.material]",
                  "[true, null]\n"},
                 {"const definition = Object.getOwnPropertyDescriptor(plenora.Group.prototype, 'definition').get;"
                  " [fails(() => definition.call(g.entities.ofType('Face')[0]))]",
                  "[\"TypeError: Expected a Group or ComponentInstance\"]\n"},
                 {"[chairs.map((c) => c.name), chairs[0].definition === chairs[1].definition,"
                  " round(chairs[1].transformation.origin)]",
                  "[[\"first\", \"second\"], true, [10, 0, 0]]\n"},
                 // "Chair#2" is taken, so the copy is "Chair#3"; the other instance keeps "Chair".
                 {"op(() => { chairs[0].makeUnique(); chairs[0].name = 'mine'; });"
                  " [chairs[0].definition.name, chairs[1].definition.name, chairs[0].name,"
                  " chairs[0].definition.entities.ofType('Face').length]",
                  "[\"Chair#3\", \"Chair\", \"mine\", 1]\n"},
                 {"const d = chairs[1].definition; op(() => { d.facingCamera = true; d.name = 'Seat'; });"
                  " [d.facingCamera, chairs[1].definition.name, fails(() => { d.facingCamera = 1; })]",
                  "[true, \"Seat\", \"TypeError: Expected a boolean\"]\n"},
                 // A copy shares "Seat"; made unique, it gets "Seat#2".
                 {"const copy = op(() => e.copyEntities(new plenora.Transformation(), [chairs[1]]))[0];"
                  " op(() => copy.makeUnique()); [copy.definition.name, chairs[1].definition.name]",
                  "[\"Seat#2\", \"Seat\"]\n"},
                 // An exploded group's key is refused as deleted.
                 {"op(() => e.explode([g])); [g.isDeleted, fails(() => definition.call(g))]",
                  "[true, \"ReferenceError: Entity has been deleted\"]\n"},
             });
}

}  // namespace

namespace {

/// Each row's text runs in one operation. A refused row must leave the model's exact dump as
/// it was before; an accepted row is judged by its printed outcome.
class CreationAndErasingTest : public FaceAndMeshNativesTest {
 protected:
  // edit becomes the body of an arrow function: text starting with a brace is a block and needs
  // its own return, while other text is an expression whose value is the outcome. refused must
  // match the expected outcome, because it picks both the wrapper and the dump check.
  struct EditRow {
    const char* edit;
    const char* outcome;
    bool refused = false;
  };
  void ExpectEdits(FakeTaskHost& host, std::initializer_list<EditRow> rows) {
    for (const EditRow& row : rows) {
      SCOPED_TRACE(row.edit);
      const model::detail::ModelState& state = *host.Model().State();
      // Counted before the edit and given to the second dump, so that both dumps cover the same
      // range of entities even if the refused edit had begun to create new ones.
      const std::uint64_t end = state.EntityCount();
      const std::string before = model::edit_testing::ExactDump(state);
      // A refused row goes through fails, which turns the error into text. An accepted row goes
      // through op, so an unexpected error shows up as a different outcome.
      EXPECT_EQ(Outcome(host, std::string(row.refused ? "fails(() => " : "op(() => ") + row.edit + ")"), row.outcome);
      if (row.refused) {
        // Comparing full dumps also catches a partly undone edit that entity counts would miss.
        EXPECT_EQ(model::edit_testing::ExactDump(state, end), before);
      }
    }
    const auto problem = model::detail::ValidateModel(*host.Model().State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
  }
};

// Pairs refused calls with accepted ones for groups, components, guides, texts, section planes and
// dimensions. square and made are kept as globals, and made's definition is placed a second time
// in a later row.
TEST_F(CreationAndErasingTest, ContainersAndAnnotations) {
  FakeTaskHost host(ContainersModel());
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // Grouping the square moves its face and 4 edges out of the root, which then has 0 edges, while
  // the script object for the face stays valid and identical. A group's definition is refused by
  // the model, whereas passing the group itself is stopped earlier by the type check, which is why
  // one is a ModelError and the other a TypeError.
  ExpectEdits(
      host,
      {
          {"{ const g = e.addGroup(); return [g.type, g.entities.length]; }", "[\"Group\", 0]\n"},
          {"{ globalThis.square = e.addFace([[0, 20, 0], [1, 20, 0], [1, 21, 0], [0, 21, 0]]);"
           " const g = e.addGroup([square]); return [g.entities.ofType('Face')[0] === square, square.isValid,"
           " g.entities.ofType('Edge').length, e.ofType('Edge').length]; }",
           "[true, true, 4, 0]\n"},
          {"{ const f = e.addFace([[0, 30, 0], [1, 30, 0], [0, 31, 0]]); globalThis.made = e.addComponent([f]);"
           " return [made.type, made.definition.name]; }",
           "[\"ComponentInstance\", \"Component\"]\n"},
          {"{ const i = e.addInstance(made.definition, plenora.Transformation.translation([0, 0, 5]));"
           " return [i.definition === made.definition, i.transformation.origin.z]; }",
           "[true, 5]\n"},
          {"e.addInstance(e.ofType('Group')[0].definition)",
           "\"ModelError: a group's definition can't be placed as a component\"\n", true},
          {"e.addInstance(e.ofType('Group')[0])", "\"TypeError: addInstance expects a ComponentDefinition\"\n", true},
          {"e.addGuideLine([0, 0, 0], [0, 0, 0])", "\"RangeError: A zero vector has no direction\"\n", true},
          {"[e.addGuidePoint([1, 2, 3]).type, e.addGuideLine([0, 0, 0], [0, 0, 2]).type]", "[\"Guide\", \"Guide\"]\n"},
          {"e.addText('', [0, 0, 0])",
           "\"ModelError: text requires a label, a finite point and leader and a valid style\"\n", true},
          {"e.addText('Note', [0, 0, 0], [1, 0, 0]).type", "\"Text\"\n"},
          {"e.addSectionPlane([0, 0, 0], [0, 0, 0])", "\"RangeError: A section plane needs a nonzero normal\"\n", true},
          {"e.addSectionPlane([0, 0, 1], [0, 0, 1], { name: 'Cut' }).type", "\"SectionPlane\"\n"},
          {"e.addDimension([0, 0, 0], [0, 0, 0], [0, 1, 0])",
           "\"ModelError: dimension requires two distinct finite points and a finite offset\"\n", true},
          {"e.addDimension([0, 0, 0], [2, 0, 0], [0, 1, 0], 'Width <>').type", "\"LinearDimension\"\n"},
      });
  // The text's default style and the new plane's state, read from the model.
  const model::Entities root = host.Model().RootContext();
  // Exactly one text and one plane: the refused calls above left nothing behind.
  ASSERT_EQ(root.Texts().size(), 1u);
  ASSERT_EQ(root.SectionPlanes().size(), 1u);
  const model::TextStyle style = root.Texts()[0].Style();
  EXPECT_EQ(style.font, "");
  EXPECT_EQ(style.size, 14.0);
  EXPECT_EQ(style.color, (model::Color{0.12f, 0.12f, 0.12f, 1.0f}));
  // Adding a section plane does not switch it on.
  EXPECT_FALSE(root.SectionPlanes()[0].IsActive());
}

TEST_F(CreationAndErasingTest, ScreenTextChecksItsPositionBeforeTheEdit) {
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The string '0.5' is refused and not converted. As the refusal is caught inside the body, the
  // second addScreenText must still succeed in the same operation, and the edge drawn before it
  // must still be valid.
  ExpectRows(host,
             {{"op(() => { const [a] = e.addEdges([[0, 0, 0], [1, 0, 0]]);"
               " let refusal; try { e.addScreenText('x', { x: '0.5', y: 0.5 }); } catch (x) { refusal = String(x); }"
               " return [refusal, e.addScreenText('Title', { x: 0.1, y: 0.2 }).type, a.isValid]; })",
               "[\"TypeError: Screen positions must be numbers\", \"Text\", true]\n"}});
}

// tri and line live on through the rows, so each edit starts from the last accepted one. The
// vertex row, for example, looks for (5, 0, 1) because the row before it raised the line by 1.
TEST_F(CreationAndErasingTest, ErasingTransformingAndCopying) {
  FakeTaskHost host;
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // Length 5 is one face, its 3 edges and the loose edge; vertices are not counted. Transforming
  // an empty list does nothing and says so with false. The mixed list is refused whole, so line is
  // still there for later rows. After the copy there are 3 + 3 + 1 edges, and 6 once the line is
  // erased. Erasing one edge of tri takes its face with it, which leaves only the copied face.
  ExpectEdits(
      host, {
                {"{ globalThis.tri = e.addFace([[0, 0, 0], [2, 0, 0], [0, 2, 0]]);"
                 " globalThis.line = e.addEdges([[5, 0, 0], [6, 0, 0]])[0]; return e.length; }",
                 "5\n"},
                {"e.transformEntities(plenora.Transformation.translation([0, 0, 1]), [])", "false\n"},
                {"[e.transformEntities(plenora.Transformation.translation([0, 0, 1]), [line]), line.start.position.z]",
                 "[true, 1]\n"},
                {"e.erase(e.vertices.find((v) => v.position.equals([5, 0, 1])))",
                 "\"ModelError: cannot erase a vertex referenced by an edge\"\n", true},
                {"e.eraseEdges([line, tri])", "\"TypeError: eraseEdges requires Edge values\"\n", true},
                // The copy lands moved; the source stays where it was.
                {"{ const copies = e.copyEntities(plenora.Transformation.translation([10, 0, 0]), [tri]);"
                 " const face = copies.find((x) => x.type === 'Face');"
                 " return [face.area, face.outerLoop.edges.map((x) => x.start.position.x).sort((a, b) => a - b),"
                 " tri.outerLoop.edges.map((x) => x.start.position.x).sort((a, b) => a - b)]; }",
                 "[2, [10, 10, 12], [0, 0, 2]]\n"},
                {"{ e.erase(line); return [line.isDeleted, e.ofType('Edge').length]; }", "[true, 6]\n"},
                {"e.erase(line)", "\"ReferenceError: Entity has been deleted\"\n", true},
                {"{ e.eraseEdges([tri.outerLoop.edges[0]]); return [tri.isDeleted, e.ofType('Face').length]; }",
                 "[true, 1]\n"},
            });
}

}  // namespace
