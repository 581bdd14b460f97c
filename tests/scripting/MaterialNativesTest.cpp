// Materials, layers and face texturing from scripts: colours, textures and their limits,
// placements and pins, layer visibility and erasing.
#include <gtest/gtest.h>

#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "render/ImageCodec.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::FakeTaskHost;
using scripting_testing::ScriptingTest;

/// A 2 × 1 PNG as a JavaScript array literal.
std::string PngLiteral() {
  // Two pixels of four RGBA bytes each, so the buffer must hold 2 × 1 × 4 = 8 bytes: opaque red,
  // then opaque blue.
  drawing::ImageBitmap bitmap;
  bitmap.width = 2;
  bitmap.height = 1;
  bitmap.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
  const auto png = drawing::EncodePng(bitmap);
  // A failed encoding marks the test as failed but does not stop it. The empty fallback in the
  // loop then gives the literal "[]".
  if (!png) ADD_FAILURE() << png.error();
  std::string text = "[";
  // The comma after the last number is harmless: a JavaScript array literal ignores one trailing
  // comma, so the array's length equals the number of PNG bytes.
  for (std::uint8_t byte : png.value_or(std::vector<std::uint8_t>{})) text += std::to_string(byte) + ",";
  return text + "]";
}

// Gives the tests a console in which m, e, png and two helpers are already declared. op runs a
// body inside an operation named 'Edit' and returns its result. fails does the same but turns the
// thrown error into a string, so a row can compare a refusal like an ordinary value, or see 'no
// error' if nothing was thrown.
class MaterialNativesTest : public ScriptingTest {
 protected:
  // The declarations stay visible to later console inputs, which is why the rows can use them
  // without declaring them again. The closing 0 gives the input a known result, and a mismatch is
  // fatal, so the test body does not run on a half-prepared console.
  void SetUp() override {
    ScriptingTest::SetUp();
    ASSERT_EQ(Outcome(host_, std::string("const m = plenora.activeModel; const e = m.entities;"
                                         " const op = (body) => m.operation('Edit', body);"
                                         " const fails = (body) => { try { op(body); return 'no error'; }"
                                         " catch (x) { return String(x); } };"
                                         " const png = new Uint8Array(") +
                                 PngLiteral() + "); 0"),
              "0\n");
  }
  // Checks the model once more after the test body, before the base fixture is torn down. The
  // refused edits in the rows are covered too: a refusal that gave the right message but left the
  // model inconsistent would fail here.
  void TearDown() override {
    const auto problem = model::detail::ValidateModel(*host_.Model().State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
    ScriptingTest::TearDown();
  }
};

// Follows one material from creation to removal. The rows share mat and big through globalThis, so
// their order matters: a row moved or removed changes what the later ones find.
TEST_F(MaterialNativesTest, ColoursAndTextures) {
  // The value 1.0000001 exceeds 1 even after rounding to single precision, so it tests the upper
  // limit closely. The 0.1 reads back as Math.fround(0.1), because components are kept in single
  // precision, and a colour given without a gets alpha 1. Writing 0 into the image bytes changes
  // only that copy; the next read again starts with 137, the first byte of a PNG. The limit is 32
  // × 1024 × 1024 = 33554432 bytes. Width 2 near the end shows that the refused textures left the
  // large one in place.
  ExpectRows(
      host_,
      {
          {"fails(() => m.addMaterial(5))", "\"TypeError: Material names must be strings\"\n"},
          {"fails(() => m.addMaterial('x', { color: { r: 1.0000001, g: 0, b: 0 } }))",
           "\"RangeError: Color components must be from 0 to 1\"\n"},
          {"fails(() => m.addMaterial('x', { color: 'red' }))",
           "\"TypeError: Colors must be objects with r, g, b and optionally a\"\n"},
          {"globalThis.mat = op(() => m.addMaterial('Paint', { color: { r: 1, g: 0.1, b: 0, a: 0.5 } }));"
           " [mat.name, mat.color.r, mat.color.g === Math.fround(0.1), mat.color.a, Object.isFrozen(mat.color),"
           " mat.texture]",
           "[\"Paint\", 1, true, 0.5, true, null]\n"},
          {"op(() => { mat.color = { r: 1, g: 0, b: 0 }; }); mat.color.a", "1\n"},
          // A texture without sizes repeats every metre; its bytes read back as a new copy each time.
          {"op(() => { mat.texture = { image: png }; }); const t = mat.texture;"
           " [t.width, t.height, t.image.length === png.length, t.image.every((x, i) => x === png[i]),"
           " t.image !== mat.texture.image]",
           "[1, 1, true, true, true]\n"},
          {"mat.texture.image[0] = 0; mat.texture.image[0]", "137\n"},
          {"op(() => { mat.texture = null; }); mat.texture", "null\n"},
          // Exactly 32 MiB passes; one byte more, a zero width or a GIF are refused.
          {"globalThis.big = new Uint8Array(33554432); big.set(png);"
           " op(() => { mat.texture = { image: big, width: 2, height: 0.5 }; }); [mat.texture.width, "
           "mat.texture.image.length]",
           "[2, 33554432]\n"},
          {"const more = new Uint8Array(33554433); more.set(png); fails(() => { mat.texture = { image: more }; })",
           "\"RangeError: Textures need a positive size and an image of at most 32 MiB\"\n"},
          {"fails(() => { mat.texture = { image: png, width: 0 }; })",
           "\"RangeError: Textures need a positive size and an image of at most 32 MiB\"\n"},
          {"const gif = new Uint8Array([71, 73, 70, 56, 57, 97, 2, 0, 1, 0, 0, 0, 0, 59]);"
           " fails(() => { mat.texture = { image: gif.buffer }; })",
           "\"RangeError: Texture images must be PNG or JPEG files\"\n"},
          {"fails(() => { mat.texture = { image: [1, 2, 3] }; })",
           "\"TypeError: Textures need an image: the bytes of a PNG or JPEG file as a Uint8Array\"\n"},
          {"[mat.texture.width, op(() => m.addMaterial('Tiles', { texture: { image: png.buffer } })).texture.width]",
           "[2, 1]\n"},
          {"op(() => m.removeMaterial(mat)); [mat.isDeleted, m.materials.map((x) => x.name)]", "[true, [\"Tiles\"]]\n"},
      });
}

// Works on one 2 × 2 face in the plane z = 0 and one material, both kept on globalThis for the
// rows that follow.
TEST_F(MaterialNativesTest, FaceTexturing) {
  // Assigning a material leaves uvTransform null until a transform or pins are set. The transform
  // takes nine numbers and reads back frozen; null clears it. Five pins exceed the limit of four,
  // and two pins at the same point are refused although their uvs differ. With pins at x = 0 and x
  // = 1 mapped to u = 0 and u = 1, the point x = 0.5 gives u = 0.5; rounding to nine decimals
  // hides floating-point noise. In the last row the getter would erase the face, so face.isValid
  // being true proves that it did not run.
  ExpectRows(
      host_,
      {
          {"globalThis.face = op(() => e.addFace([[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]]));"
           " globalThis.mat = op(() => m.addMaterial('Tiles', { texture: { image: png, width: 2, height: 2 } }));"
           " op(() => { face.material = mat; }); [face.material === mat, face.uvTransform]",
           "[true, null]\n"},
          {"fails(() => { face.material = m; })", "\"TypeError: Expected a Material or null\"\n"},
          // Eight numbers are refused, and the rename before them is undone.
          {"fails(() => { mat.name = 'Renamed'; face.uvTransform = [1, 0, 0, 0, 1, 0, 0, 0]; })",
           "\"TypeError: Expected a Transformation\"\n"},
          {"mat.name", "\"Tiles\"\n"},
          {"op(() => { face.uvTransform = [2, 0, 0, 0, 2, 0, 0, 0, 1]; });"
           " [face.uvTransform.length, Object.isFrozen(face.uvTransform)]",
           "[9, true]\n"},
          {"op(() => { face.uvTransform = null; }); face.uvTransform", "null\n"},
          {"const pin = (x, y, u, v) => ({ point: [x, y, 0], uv: [u, v] });"
           " fails(() => face.positionTexture([pin(0, 0, 0, 0), pin(2, 0, 1, 0), pin(2, 2, 1, 1), pin(0, 2, 0, 1),"
           " pin(1, 1, 0.5, 0.5)]))",
           "\"ModelError: texture placement takes one to four pins\"\n"},
          {"fails(() => face.positionTexture([{ point: [1, 1, 0], uv: [0, 0] }, { point: [1, 1, 0], uv: [1, 0] }]))",
           "\"ModelError: texture pins must be distinct and not collinear\"\n"},
          // Two pins a repeat apart along x: the uv at a point follows them.
          {"op(() => face.positionTexture([{ point: [0, 0, 0], uv: [0, 0] }, { point: [1, 0, 0], uv: [1, 0] }]));"
           " const uv = face.uvAt([0.5, 0, 0]); [Object.isFrozen(uv), uv.map((x) => Math.round(x * 1e9) / 1e9)]",
           "[true, [0.5, 0]]\n"},
          // A getter in the point never runs while the native reads.
          {"const p = [0, 0, 0]; Object.defineProperty(p, 0, { get() { op(() => e.erase(face)); return 0; } });"
           " let refusal; try { face.uvAt(p); } catch (x) { refusal = String(x); } [refusal, face.isValid]",
           "[\"TypeError: Coordinates must be numbers\", true]\n"},
      });
}

// Takes one layer through creation, renaming, hiding, recolouring and removal, with an edge
// assigned to it on the way.
TEST_F(MaterialNativesTest, Layers) {
  // The refused 'yes' is caught inside the operation, and the rename and hiding after it must
  // still be committed, which the next row checks. Removing the layer does not remove the edge on
  // it: edge.layer becomes null and the edge can still be used as the wrong kind of argument in
  // the last row.
  ExpectRows(
      host_,
      {
          {"fails(() => m.addLayer(null))", "\"TypeError: Layer names must be strings\"\n"},
          {"globalThis.layer = op(() => m.addLayer('Walls')); [layer.name, layer.visible, layer.color.r]",
           "[\"Walls\", true, 0.5]\n"},
          // A non-boolean is refused before the edit, so the operation goes on.
          {"op(() => { let refusal; try { layer.visible = 'yes'; } catch (x) { refusal = String(x); }"
           " layer.name = 'Hidden walls'; layer.visible = false; return refusal; })",
           "\"TypeError: Layer visibility must be a boolean\"\n"},
          {"[layer.name, layer.visible]", "[\"Hidden walls\", false]\n"},
          {"op(() => { layer.color = { r: 0, g: 1, b: 0 }; }); [layer.color.g, layer.color.a]", "[1, 1]\n"},
          {"globalThis.edge = op(() => e.addEdges([[0, 0, 0], [1, 0, 0]]))[0]; op(() => { edge.layer = layer; });"
           " edge.layer === layer",
           "true\n"},
          {"op(() => m.removeLayer(layer)); [layer.isDeleted, edge.layer, m.layers.length]", "[true, null, 0]\n"},
          {"fails(() => m.removeLayer(edge))", "\"TypeError: removeLayer expects a Layer\"\n"},
      });
}

}  // namespace
