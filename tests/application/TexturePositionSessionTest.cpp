// Texture positioning through the session: a PositionTextureAction starts the tool on a
// textured face, and viewport presses, moves and releases drag its pins and its texture.
// Judged by the face's placement in the model (which texture coordinates its points show)
// and by the history entries; the context-menu commands, the ways to finish, the reset
// request and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/TextureFrame.h"
#include "model/support/EditSupport.h"

namespace application {
namespace {

using Kind = ViewportInputKind;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;
using testing::Key;
using testing::Pointer;

constexpr tools::ToolId kZoom = 7;
constexpr tools::ToolId kPositionTexture = 36;

// The face is the square (0, 0)-(4, 4) at z = 0 facing +z, so its default texture frame is
// x and y: the point (u, v, 0) shows the raw texture coordinates (u, v). The texture repeats
// every metre. Starting at (1.5, 2.5) puts the pins on the tile corners (1, 2), (2, 2),
// (1, 3) and (2, 3).
const P3 kStartPoint{1.5, 2.5, 0.0};
const std::array<P3, 4> kPins = {P3{1, 2, 0}, P3{2, 2, 0}, P3{1, 3, 0}, P3{2, 3, 0}};
const std::array<P2, 4> kPinUV = {P2{1, 2}, P2{2, 2}, P2{1, 3}, P2{2, 3}};
// On the face, away from every pin.
const P3 kOnTexture{3.2, 0.8, 0.0};

class TexturePositionSessionTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(session.SetCamera(model::Camera({2, 2, 10}, {2, 2, 0}, {0, 1, 0}, true, 45.0)).has_value());
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Face");
    ASSERT_TRUE(op.has_value());
    auto brick =
        model.CreateMaterial(*op, "Brick", {0.5f, 0.2f, 0.1f, 1.0f}, model::ImageTexture{{1, 2, 3, 4}, 1.0, 1.0});
    ASSERT_TRUE(brick.has_value());
    auto plain = model.CreateMaterial(*op, "Plain", {0.1f, 0.2f, 0.3f, 1.0f}, std::nullopt);
    ASSERT_TRUE(plain.has_value());
    const std::array<P3, 4> corners = {P3{0, 0, 0}, P3{4, 0, 0}, P3{4, 4, 0}, P3{0, 4, 0}};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(model.RootContext()
                      .AddEdge(*op, corners[i], corners[(i + 1) % 4], std::nullopt, model::FaceFill{true})
                      .has_value());
    }
    // An untextured face beside it.
    const std::array<P3, 4> side = {P3{5, 0, 0}, P3{6, 0, 0}, P3{6, 1, 0}, P3{5, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(model.RootContext()
                      .AddEdge(*op, side[i], side[(i + 1) % 4], std::nullopt, model::FaceFill{true})
                      .has_value());
    }
    for (const model::Face& f : model.RootContext().Faces()) {
      if (f.Normal()->z < 0) ASSERT_TRUE(f.Reverse(*op).has_value());
      const bool textured = f.Area(cgmath::Affine3<double>::Identity()) > 2.0;
      ASSERT_TRUE(f.SetMaterial(*op, textured ? *brick : *plain).has_value());
      (textured ? face : untextured) = f;
    }
    ASSERT_TRUE(op->Commit().has_value());
    ASSERT_TRUE(face.IsValid());
    ASSERT_TRUE(untextured.IsValid());
    Frame();
    // A tool to come back to.
    ASSERT_TRUE(session.Execute(SelectToolAction{kZoom}).has_value());
    Send(Pointer(Kind::MouseEnter, 400, 300));
  }

  void Send(const ViewportInput& input) { session.HandleViewportInput(input, kCaptureNone, kWidth, kHeight, 1.0f); }
  Pixel At(const P3& p) const { return *session.View().ProjectToScreen(p); }
  void Press(const P3& p) { Send(Pointer(Kind::MouseDown, At(p).x, At(p).y, ViewportButton::Left)); }
  void Release(const P3& p) { Send(Pointer(Kind::MouseUp, At(p).x, At(p).y, ViewportButton::Left)); }
  void Move(const P3& p) { Send(Pointer(Kind::MouseMove, At(p).x, At(p).y)); }
  void Click(const P3& p) {
    Press(p);
    Release(p);
  }
  /// A press at `from`, three moves ending at `to`, and a release there.
  void Drag(const P3& from, const P3& to) {
    Press(from);
    for (int step = 1; step <= 3; ++step) Move(from + (to - from) * (step / 3.0));
    Release(to);
  }

  std::expected<void, document::DocumentError> Begin(const model::Face& target, const P3& point = kStartPoint) {
    ContextMenuHit hit;
    hit.point = {point.x, point.y, point.z};
    return session.Execute(PositionTextureAction{target, hit});
  }

  /// The raw texture coordinates the face shows at `p` now.
  P2 ShownAt(const P3& p) const { return model::TextureCoordinatesRaw(p, {0, 0, 1}, face.TexturePlacement()); }
  std::uint64_t UndoCount() { return session.GetModel().GetUndoCount(); }
  std::string Dump() { return model::edit_testing::ExactDump(*session.GetModel().State()); }

  model::Face face;
  model::Face untextured;
};

void ExpectShows(const P2& shown, const P2& expected, const char* what) {
  EXPECT_NEAR(shown.x, expected.x, 1e-6) << what;
  EXPECT_NEAR(shown.y, expected.y, 1e-6) << what;
}

TEST_F(TexturePositionSessionTest, DraggingAFixedPinIsOneHistoryEntryWithThePinsRoles) {
  struct Case {
    const char* name;
    bool freePins;
    std::size_t pin;
    P3 to;
    // Pins whose spot must keep showing their texture coordinates.
    std::array<bool, 4> held;
    bool turnsOrScales;  // the placement's linear part changes
  };
  const Case cases[] = {
      {"red moves the texture", false, 0, {1.4, 2.3, 0}, {false, false, false, false}, false},
      {"green turns and scales about red", false, 1, {2.3, 2.5, 0}, {true, false, false, false}, true},
      {"blue shears with red and green fixed", false, 2, {1.4, 3.2, 0}, {true, true, false, false}, true},
      {"yellow distorts with the others fixed", false, 3, {2.3, 3.3, 0}, {true, true, true, false}, true},
      {"a free red pin stretches with the others fixed", true, 0, {0.6, 1.7, 0}, {false, true, true, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Begin(face).has_value());
    ASSERT_EQ(session.CurrentToolId(), kPositionTexture);
    if (c.freePins) ASSERT_TRUE(session.Execute(TexturePositionCommandAction{7}).has_value());
    const std::uint64_t undoBefore = UndoCount();

    Drag(kPins[c.pin], c.to);

    EXPECT_EQ(UndoCount(), undoBefore + 1) << "three moves, one entry";
    EXPECT_EQ(session.GetModel().GetUndoName(), "Position Texture");
    ASSERT_TRUE(face.TexturePlacement().has_value());
    ExpectShows(ShownAt(c.to), kPinUV[c.pin], "the dragged pin's spot");
    for (std::size_t i = 0; i < 4; ++i) {
      if (c.held[i]) ExpectShows(ShownAt(kPins[i]), kPinUV[i], "a held pin");
    }
    if (!c.turnsOrScales) {
      // Moved, not turned: another point shows its old coordinates less the displacement.
      ExpectShows(ShownAt({3, 3, 0}), {3 - (c.to.x - kPins[0].x), 3 - (c.to.y - kPins[0].y)}, "translated");
    }
    EXPECT_EQ(session.CurrentToolId(), kPositionTexture) << "a drag does not finish";
    ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
    EXPECT_FALSE(face.TexturePlacement().has_value()) << "the entry undoes the whole drag";
    ASSERT_TRUE(session.Execute(TexturePositionCommandAction{0}).has_value());
  }
}

TEST_F(TexturePositionSessionTest, TheBluePinUsesThreePinsOnAnAffinePlacementAndFourOnADistortedOne) {
  model::Model& model = session.GetModel();
  for (const bool distorted : {false, true}) {
    SCOPED_TRACE(distorted ? "distorted" : "affine");
    std::optional<model::UvTransform> start;
    if (distorted) start = model::UvTransform{{1.0, 0.0, 0.002, 0.0, 1.0, 0.001, 0.0, 0.0, 1.0}};
    {
      auto op = model.BeginOperation("Setup");
      ASSERT_TRUE(op.has_value());
      ASSERT_TRUE(face.SetTexturePlacement(*op, start).has_value());
      if (op->HasChanges()) ASSERT_TRUE(op->Commit().has_value());
    }
    Frame();
    ASSERT_TRUE(Begin(face).has_value());
    // The tile around the start point, and where its corners are under the start placement.
    const P2 shown = model::TextureCoordinatesRaw(kStartPoint, {0, 0, 1}, start);
    const P2 corner{std::floor(shown.x), std::floor(shown.y)};
    const std::array<P2, 4> uv = {corner, P2{corner.x + 1, corner.y}, P2{corner.x, corner.y + 1},
                                  P2{corner.x + 1, corner.y + 1}};
    std::array<P3, 4> pins{};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<P3> at = model::PointAtTextureCoordinates(uv[i], {0, 0, 0}, {0, 0, 1}, start);
      ASSERT_TRUE(at.has_value());
      pins[i] = *at;
    }
    const P3 to = pins[2] + cgmath::Vector3<double>{0.3, 0.2, 0};
    Drag(pins[2], to);
    ASSERT_TRUE(face.TexturePlacement().has_value());
    ExpectShows(ShownAt(to), uv[2], "blue");
    ExpectShows(ShownAt(pins[0]), uv[0], "red");
    ExpectShows(ShownAt(pins[1]), uv[1], "green");
    if (distorted) {
      ExpectShows(ShownAt(pins[3]), uv[3], "yellow stays with four pins");
    } else {
      EXPECT_TRUE(model::IsAffineUvTransform(*face.TexturePlacement())) << "three pins give an affine placement";
    }
    ASSERT_TRUE(session.Execute(TexturePositionCommandAction{0}).has_value());
  }
}

TEST_F(TexturePositionSessionTest, AClickedPinIsPutDownWhereTheNextClickLands) {
  ASSERT_TRUE(Begin(face).has_value());
  const std::string before = Dump();
  const std::uint64_t undoBefore = UndoCount();
  Click(kPins[2]);  // picks up the blue pin
  const P3 spot{3.5, 3.5, 0};
  Move(spot);
  Click(spot);
  EXPECT_EQ(Dump(), before) << "placing a pin leaves the texture alone";
  EXPECT_EQ(UndoCount(), undoBefore);
  EXPECT_EQ(session.CurrentToolId(), kPositionTexture);

  // The blue pin now sits at the spot with the spot's coordinates: dragging it from there
  // keeps red and green and takes the spot's coordinates along.
  const P3 to{3.0, 3.8, 0};
  Drag(spot, to);
  ASSERT_TRUE(face.TexturePlacement().has_value());
  ExpectShows(ShownAt(to), {3.5, 3.5}, "the placed pin");
  ExpectShows(ShownAt(kPins[0]), kPinUV[0], "red");
  ExpectShows(ShownAt(kPins[1]), kPinUV[1], "green");
}

TEST_F(TexturePositionSessionTest, EscapeDuringADragPutsThePressPlacementIntoTheDragsEntry) {
  ASSERT_TRUE(Begin(face).has_value());
  const std::string before = Dump();
  const std::uint64_t undoBefore = UndoCount();
  Press(kOnTexture);
  for (int step = 1; step <= 3; ++step) Move(kOnTexture + cgmath::Vector3<double>{0.2 * step, 0.1 * step, 0});
  ASSERT_TRUE(face.TexturePlacement().has_value()) << "the drag moved the texture";
  EXPECT_EQ(UndoCount(), undoBefore + 1);
  Send(Key(ViewportKey::Escape));
  EXPECT_FALSE(face.TexturePlacement().has_value()) << "back to the placement of the press";
  EXPECT_EQ(UndoCount(), undoBefore + 1) << "inside the same entry";
  EXPECT_EQ(session.GetModel().GetUndoName(), "Position Texture");
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(session.CurrentToolId(), kZoom) << "Escape finishes";
}

TEST_F(TexturePositionSessionTest, ADragBackToTheDefaultMappingLeavesNoPlacement) {
  ASSERT_TRUE(Begin(face).has_value());
  const P3 there = kOnTexture + cgmath::Vector3<double>{-0.6, 0.5, 0};
  Drag(kOnTexture, there);
  ASSERT_TRUE(face.TexturePlacement().has_value());
  Drag(there, kOnTexture);
  EXPECT_FALSE(face.TexturePlacement().has_value());
}

TEST_F(TexturePositionSessionTest, CommandsFlipTurnResetAndToggleWithoutTouchingTheModelForTheToggle) {
  ASSERT_TRUE(Begin(face).has_value());
  const std::string before = Dump();
  const std::uint64_t undoBefore = UndoCount();
  ASSERT_TRUE(session.Execute(TexturePositionCommandAction{7}).has_value());
  EXPECT_EQ(Dump(), before) << "the toggle changes no model data";
  EXPECT_EQ(UndoCount(), undoBefore);

  // The tile's centre (1.5, 2.5) keeps its coordinates under every flip and turn; a corner
  // goes where the command sends it.
  struct Case {
    std::uint32_t command;
    P2 cornerShownAtRed;  // what the red pin's spot shows afterwards
  };
  // A quarter turn turns the texture counter-clockwise: the red corner's spot then shows
  // what lay a quarter turn clockwise from it.
  const Case cases[] = {{2, {2, 2}}, {3, {1, 3}}, {4, {1, 3}}, {5, {2, 3}}, {6, {2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(session.Execute(TexturePositionCommandAction{c.command}).has_value());
    EXPECT_EQ(session.GetModel().GetUndoName(), "Position Texture");
    ASSERT_TRUE(face.TexturePlacement().has_value());
    ExpectShows(ShownAt(kStartPoint), {1.5, 2.5}, "the centre");
    ExpectShows(ShownAt(kPins[0]), c.cornerShownAtRed, "the red corner");
    ASSERT_TRUE(session.Execute(TexturePositionCommandAction{1}).has_value());  // Reset
    EXPECT_FALSE(face.TexturePlacement().has_value());
  }
  EXPECT_EQ(session.CurrentToolId(), kPositionTexture);
}

TEST_F(TexturePositionSessionTest, EnterDoneAndAClickOutsideReturnToThePreviousTool) {
  struct Case {
    const char* name;
    std::function<void()> finish;
  };
  const Case cases[] = {
      {"Enter", [this] { Send(Key(ViewportKey::Enter)); }},
      {"Done", [this] { ASSERT_TRUE(session.Execute(TexturePositionCommandAction{0}).has_value()); }},
      {"a click outside",
       [this] {
         Click({-3, 5, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Begin(face).has_value());
    ASSERT_EQ(session.CurrentToolId(), kPositionTexture);
    c.finish();
    EXPECT_EQ(session.CurrentToolId(), kZoom);
  }
  // A click on the texture does not finish.
  ASSERT_TRUE(Begin(face).has_value());
  Click(kOnTexture);
  EXPECT_EQ(session.CurrentToolId(), kPositionTexture);
}

TEST_F(TexturePositionSessionTest, AnUndoKeepsPositioningGoingAndAnErasedFaceLeavesNothingToDrag) {
  ASSERT_TRUE(Begin(face).has_value());
  Drag(kOnTexture, kOnTexture + cgmath::Vector3<double>{0.4, 0.3, 0});
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_EQ(session.CurrentToolId(), kPositionTexture) << "the face is still there";
  // The tool goes on after the undo: the next drag is a new entry of its own.
  const std::uint64_t undoBefore = UndoCount();
  Drag(kOnTexture, kOnTexture + cgmath::Vector3<double>{0.4, 0.3, 0});
  EXPECT_EQ(UndoCount(), undoBefore + 1);
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());

  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());  // the faces themselves
  ASSERT_FALSE(face.IsValid());
  // Stale positioning: presses and drags change nothing, Escape still finishes.
  const std::string before = Dump();
  const std::uint64_t undoGone = UndoCount();
  Drag(kOnTexture, kOnTexture + cgmath::Vector3<double>{0.4, 0.3, 0});
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(UndoCount(), undoGone);
  Send(Key(ViewportKey::Escape));
  EXPECT_EQ(session.CurrentToolId(), kZoom);
}

TEST_F(TexturePositionSessionTest, RefusalsAndTheResetRequest) {
  const std::string before = Dump();
  auto refused = Begin(untextured);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (document::DocumentError{document::DocumentErrorCode::kInvalidArgument,
                                                      "Only a face with a textured material can be positioned."}));
  EXPECT_EQ(session.CurrentToolId(), kZoom);
  EXPECT_EQ(Dump(), before);

  // A command while another tool is current is a quiet success.
  ASSERT_TRUE(session.Execute(TexturePositionCommandAction{2}).has_value());
  EXPECT_EQ(Dump(), before);

  // Reset of a face without placement: no undo step.
  const std::uint64_t undoBefore = UndoCount();
  ASSERT_TRUE(session.Execute(ResetTexturePositionAction{face}).has_value());
  EXPECT_EQ(UndoCount(), undoBefore);

  // With a placement: one step that clears it.
  ASSERT_TRUE(Begin(face).has_value());
  Drag(kOnTexture, kOnTexture + cgmath::Vector3<double>{0.4, 0.3, 0});
  ASSERT_TRUE(face.TexturePlacement().has_value());
  const std::uint64_t undoDragged = UndoCount();
  ASSERT_TRUE(session.Execute(ResetTexturePositionAction{face}).has_value());
  EXPECT_FALSE(face.TexturePlacement().has_value());
  EXPECT_EQ(UndoCount(), undoDragged + 1);
  EXPECT_EQ(session.GetModel().GetUndoName(), "Reset Texture Position");
}

}  // namespace
}  // namespace application
