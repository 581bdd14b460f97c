// The viewport context menu in the real window, opened by right clicks as a user gives them
// (press, a short hold, release): on a face drawn with the Rectangle tool, on a group, on an
// edge, on a 3D text, on empty ground, on an Outliner row, on a section plane and on a
// textured face. Each opens at
// the pointer with the entries that apply; an entry of every group is chosen, and what it did
// is judged by the harness's answers (undo's steps, the selection, the current tool) and by
// the items the interface draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "application/Text3dOptions.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "render/ImageCodec.h"
#include "scene/SectionPlaneOutline.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;
using Rect = std::array<double, 4>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

/// A 2 x 2 checker of brick red and mortar grey.
std::vector<std::uint8_t> CheckerPng() {
  drawing::ImageBitmap bitmap{2, 2, {170, 60, 40, 255, 200, 200, 200, 255, 200, 200, 200, 255, 170, 60, 40, 255}};
  auto png = drawing::EncodePng(bitmap);
  EXPECT_TRUE(png.has_value());
  return png.value_or(std::vector<std::uint8_t>{});
}

// Where the model's things lie on the ground (z = 0), in metres.
const P3 kTexturedCentre{-3.5, 0.5, 0};  // the textured face (-5, -1)-(-2, 2) at the root
const P3 kTexturedEdge{-3.5, -1, 0};     // the middle of its front edge
const P3 kShedCentre{3, 2, 0};           // the group "Shed": a face (2, 1)-(4, 3)
const P3 kTextCentre{0, 4, 0};           // the 3D text: a face (-1, 3.5)-(1, 4.5)
const P3 kEmptyGround{0, 1, 0};          // nothing there
const P3 kDrawFrom{-1, -1.5, 0};         // the rectangle the test draws
const P3 kDrawTo{1, -0.5, 0};
const P3 kDrawnCentre{0, -1, 0};
// An inactive section plane right of everything, facing +x.
const cgmath::Plane3<double> kSectionPlane{{5.5, 0, 0}, {1, 0, 0}};

model::Model MenuModel() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::Entities root = b.RootContext();
  const model::Material brick =
      b.AddMaterial("Brick", {0.7f, 0.25f, 0.15f, 1.0f}, model::ImageTexture{CheckerPng(), 1.0, 1.0});
  AddPolygonFace(b, root, Rectangle(-5, -1, -2, 2, 0), {}, brick);
  const model::ComponentDefinition shed = b.AddDefinition("", {});
  AddPolygonFace(b, shed.Entities(), Rectangle(2, 1, 4, 3, 0));
  b.AddGroup(root, "Shed", shed, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  const model::ComponentDefinition text = b.AddDefinition("3D Text", {});
  AddPolygonFace(b, text.Entities(), Rectangle(-1, 3.5, 1, 4.5, 0));
  const application::Text3dOptions settings{"Hi", 1.0, 0.0, false, ""};
  EXPECT_TRUE(b.SetDefinitionPluginData(text, std::string(application::kText3dPluginId),
                                        application::WriteText3dSettings(settings))
                  .has_value());
  b.AddComponentInstance(root, "", text, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  b.AddSectionPlane(root, kSectionPlane, "A", "A", model::SectionActivity::Inactive, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The harness's window.
constexpr double kWindowWidth = 960;
constexpr double kWindowHeight = 640;

/// The entries every menu on a selection holds.
const std::vector<std::string> kSelectionEntries{"Properties", "Zoom Selection", "Erase",           "Copy",
                                                 "Hide",       "Deselect All",   "Invert Selection"};

class ContextMenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testing_support::ScratchFolder>("context-menu-window");
    const fs::path project = scratch_->path() / "menus.plen";
    // From the front and above, the model in the view's upper half so that menus fit below.
    app_testing::WriteProjectAt(project, MenuModel(), model::Camera({0, -9, 11}, {0, -1.5, 0}, {0, 0, 1}, true, 45.0));
    channel_ = scratch_->path() / "channel";
    fs::create_directories(channel_);
    app_ = std::make_unique<app_testing::WindowHarness>(PLENORA_WINDOW_HARNESS, channel_, project,
                                                        app_testing::ScratchEnvironment(scratch_->path()));
    ASSERT_TRUE(app_->WaitReady()) << app_testing::ReadFile(channel_ / "stderr.txt");
  }
  void TearDown() override {
    if (!app_) return;
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

  std::array<int, 2> Screen(const P3& p) {
    const std::optional<std::array<int, 2>> at = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(at.has_value()) << p.x << " " << p.y << " " << p.z;
    return at.value_or(std::array<int, 2>{0, 0});
  }
  void MoveTo(const std::array<int, 2>& at) {
    if (pointer_ == at) return;  // a synchronous move to where the pointer is would wait forever
    ASSERT_TRUE(app_->MoveTo(at[0], at[1]));
    ASSERT_TRUE(app_->Sync());
    pointer_ = at;
  }
  void Click(const std::array<int, 2>& at) {
    MoveTo(at);
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }
  void Key(const std::string& key) {
    ASSERT_TRUE(app_->Key(key));
    ASSERT_TRUE(app_->Sync());
  }
  /// A right click as a hand gives it: the button held 120 ms.
  void RightClick(const std::array<int, 2>& at) {
    MoveTo(at);
    ASSERT_TRUE(app_->Press(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_TRUE(app_->Release(3));
    ASSERT_TRUE(app_->Sync());
    menuAt_ = at;
  }

  /// The rectangle of the open menu's entry with that label: an item drawn at the menu's left
  /// edge. None when the menu has no such entry.
  std::optional<Rect> Entry(const std::string& label) {
    for (const Rect& r : app_->ItemRects(label)) {
      if (std::abs(r[0] - menuLeft_) <= 1 && r[1] >= menuTop_ - 1) return r;
    }
    return std::nullopt;
  }
  /// Waits for the menu to show the `shown` entries in one column, its top entry first and its
  /// bottom one last, then checks that it lies at the pointer. No `absent` entry is in it.
  void ExpectMenuWith(const std::vector<std::string>& shown, const std::vector<std::string>& absent) {
    ASSERT_FALSE(shown.empty());
    const auto findColumn = [&]() -> bool {
      for (const Rect& first : app_->ItemRects(shown.front())) {
        menuLeft_ = first[0];
        menuTop_ = 0;
        bool all = true;
        double top = first[1], right = first[0] + first[2], bottom = first[1] + first[3];
        for (const std::string& label : shown) {
          const std::optional<Rect> r = Entry(label);
          all = all && r.has_value();
          if (!r) break;
          top = std::min(top, (*r)[1]);
          right = std::max(right, (*r)[0] + (*r)[2]);
          bottom = std::max(bottom, (*r)[1] + (*r)[3]);
        }
        if (!all) continue;
        menuTop_ = top;
        menuRight_ = right;
        menuBottom_ = bottom;
        return true;
      }
      return false;
    };
    bool found = false;
    for (int i = 0; i < 60 && !found; ++i) {
      found = findColumn();
      if (!found) ASSERT_TRUE(app_->Sync());
    }
    if (!found) {
      for (const std::string& label : shown) {
        std::string where;
        for (const Rect& r : app_->ItemRects(label))
          where += " (" + std::to_string(r[0]) + "," + std::to_string(r[1]) + ")";
        ADD_FAILURE() << label << ":" << where;
      }
    }
    ASSERT_TRUE(found) << "no menu with all of its entries, \"" << shown.front() << "\" first, after a right click at "
                       << menuAt_[0] << " " << menuAt_[1];
    // The entries lie a window padding in from the popup's corner. A menu that would leave the
    // window opens to the pointer's left or above it instead, or is moved in to fit.
    constexpr double kPadding = 24;
    const auto near = [&](double value, double mark) { return value >= mark - kPadding && value <= mark + kPadding; };
    const bool besidePointer = near(menuLeft_, menuAt_[0]) || near(menuRight_, menuAt_[0]) ||
                               (menuLeft_ < menuAt_[0] && menuRight_ >= kWindowWidth - kPadding);
    EXPECT_TRUE(besidePointer) << "menu from x " << menuLeft_ << " to " << menuRight_ << ", pointer x " << menuAt_[0];
    // A menu taller than the room under the pointer (above the status bar) is moved up to fit
    // and still spans the pointer's row.
    constexpr double kStatusBar = 34;
    const bool movedUp = menuTop_ < menuAt_[1] && menuBottom_ > menuAt_[1] &&
                         menuBottom_ - menuTop_ > kWindowHeight - kStatusBar - menuAt_[1] - 2 * kPadding;
    const bool belowPointer = near(menuTop_, menuAt_[1]) || near(menuBottom_, menuAt_[1]) || movedUp ||
                              (menuTop_ < menuAt_[1] && menuBottom_ >= kWindowHeight - 2 * kPadding);
    EXPECT_TRUE(belowPointer) << "menu from y " << menuTop_ << " to " << menuBottom_ << ", pointer y " << menuAt_[1];
    for (const std::string& label : absent) EXPECT_FALSE(Entry(label)) << "not for this target: " << label;
  }
  /// Clicks the open menu's entry; for a submenu's entry, `parent` is clicked first.
  void Choose(const std::string& label, const std::string& parent = {}) {
    if (!parent.empty()) {
      const std::optional<Rect> opener = Entry(parent);
      ASSERT_TRUE(opener) << parent;
      Click(Centre(*opener));
      ASSERT_TRUE(app_->WaitForItem(label)) << label;
      const std::optional<Rect> item = app_->ItemRect(label);
      ASSERT_TRUE(item) << label;
      Click(Centre(*item));
    } else {
      const std::optional<Rect> item = Entry(label);
      ASSERT_TRUE(item) << label;
      Click(Centre(*item));
    }
    ASSERT_TRUE(app_->Sync());
  }
  static std::array<int, 2> Centre(const Rect& r) {
    return {static_cast<int>(r[0] + r[2] / 2), static_cast<int>(r[1] + r[3] / 2)};
  }
  std::string Steps() { return app_->Ask("steps").value_or("no answer"); }
  std::string Selection() { return app_->Ask("selection").value_or("no answer"); }
  /// The menu is gone: no entry of it drawn any more.
  void ExpectMenuClosed(const std::string& entry) {
    for (int i = 0; i < 20 && Entry(entry); ++i) ASSERT_TRUE(app_->Sync());
    EXPECT_FALSE(Entry(entry)) << "the menu is still open";
  }

  std::unique_ptr<testing_support::ScratchFolder> scratch_;
  fs::path channel_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::optional<std::array<int, 2>> pointer_;
  std::array<int, 2> menuAt_{};
  // The open menu's column of entries, as the last ExpectMenuWith found it.
  double menuLeft_ = -1e9;
  double menuTop_ = -1e9;
  double menuRight_ = 0;
  double menuBottom_ = 0;
};

TEST_F(ContextMenuWindowTest, AFaceDrawnInTheWindowAGroupAndEmptyGroundEachOpenTheirMenu) {
  // The face: drawn with the Rectangle tool, then right-clicked with Select.
  Key("r");
  Click(Screen(kDrawFrom));
  Click(Screen(kDrawTo));
  const std::string drawn = Steps();
  ASSERT_EQ(drawn, "Draw rectangle");
  Key("space");
  ASSERT_EQ(app_->Ask("tool"), "3");
  RightClick(Screen(kDrawnCentre));
  EXPECT_TRUE(Selection().starts_with("face ")) << Selection();
  std::vector<std::string> shown = kSelectionEntries;
  shown.insert(shown.end(), {"Cut", "Make Component...", "Make Group", "Select", "Undo Draw rectangle"});
  ExpectMenuWith(shown, {"Explode", "Edit Group", "Close Group", "Texture", "Paste", "Edit 3D Text...", "Done"});
  Choose("Make Group");
  EXPECT_EQ(Steps(), drawn + "|Make Group");
  EXPECT_TRUE(Selection().starts_with("group ")) << Selection();

  // The new group: its own entries; Edit Group opens it, and inside, Close Group leaves it.
  RightClick(Screen(kDrawnCentre));
  ExpectMenuWith({"Properties", "Explode", "Edit Group", "Undo Make Group"}, {"Close Group", "Select"});
  Choose("Edit Group");
  EXPECT_EQ(Selection(), "") << "entering empties the selection";
  RightClick(Screen(kDrawnCentre));
  EXPECT_TRUE(Selection().starts_with("face ")) << "inside, the face is hit: " << Selection();
  ExpectMenuWith({"Properties", "Erase", "Make Group", "Close Group", "Undo Make Group"}, {"Edit Group", "Explode"});
  Choose("Close Group");
  RightClick(Screen(kDrawnCentre));
  EXPECT_TRUE(Selection().starts_with("group ")) << "back at the root, the group is hit: " << Selection();
  ExpectMenuWith({"Properties", "Edit Group", "Undo Make Group"}, {"Close Group"});
  Key("Escape");
  ExpectMenuClosed("Edit Group");

  // Empty ground: nothing is selected, so only the undo entry applies; it takes the step back.
  RightClick(Screen(kEmptyGround));
  EXPECT_EQ(Selection(), "");
  ExpectMenuWith({"Undo Make Group"}, {"Erase", "Properties", "Deselect All", "Hide", "Texture"});
  Choose("Undo Make Group");
  EXPECT_EQ(Steps(), drawn);

  // Escape closes an open menu, and the next click reaches the view.
  RightClick(Screen(kShedCentre));
  ExpectMenuWith({"Properties", "Edit Group", "Explode", "Redo Make Group"}, {});
  Key("Escape");
  ExpectMenuClosed("Edit Group");
  Click(Screen(kDrawnCentre));
  EXPECT_TRUE(Selection().starts_with("face ")) << Selection();
}

TEST_F(ContextMenuWindowTest, AnEdgeATextAnOutlinerRowAndASectionPlaneOpenTheirMenus) {
  // An edge: the edge alone is selected and its entries show; Hide hides it as one step.
  RightClick(Screen(kTexturedEdge));
  const std::string edge = Selection();
  ASSERT_TRUE(edge.starts_with("edge ") && edge.find(';') == std::string::npos) << edge;
  std::vector<std::string> shown = kSelectionEntries;
  shown.insert(shown.end(), {"Divide...", "Soften/Smooth Edges", "Select"});
  ExpectMenuWith(shown, {"Texture", "Edit Group"});
  Choose("Hide");
  EXPECT_EQ(Steps(), "Hide");

  // The 3D text: "Edit 3D Text..." opens its dialog; Erase takes it away as one step.
  RightClick(Screen(kTextCentre));
  EXPECT_TRUE(Selection().starts_with("instance ")) << Selection();
  ExpectMenuWith({"Edit 3D Text...", "Properties", "Erase", "Edit Component", "Undo Hide"}, {"Texture", "Divide..."});
  Choose("Edit 3D Text...");
  ASSERT_TRUE(app_->WaitForItem("Cancel")) << "the 3D Text dialog opens";
  ASSERT_TRUE(app_->ClickItem("Cancel"));
  ASSERT_TRUE(app_->WaitForItemGone("Cancel"));
  RightClick(Screen(kTextCentre));
  ExpectMenuWith({"Edit 3D Text...", "Erase", "Undo Hide"}, {});
  Choose("Erase");
  EXPECT_EQ(Steps(), "Hide|Delete selection");
  EXPECT_EQ(Selection(), "");

  // An Outliner row: the menu opens at the pointer over the panel, for the row's group.
  const std::optional<Rect> row = app_->WaitForItem("Shed");
  ASSERT_TRUE(row);
  RightClick(Centre(*row));
  EXPECT_TRUE(Selection().starts_with("group ")) << Selection();
  ExpectMenuWith({"Properties", "Explode", "Edit Group", "Hide", "Undo Delete selection"}, {"Texture"});
  Choose("Explode");
  EXPECT_EQ(Steps(), "Hide|Delete selection|Explode");
  const std::string parts = Selection();
  EXPECT_TRUE(parts.find("face ") != std::string::npos && parts.find("group") == std::string::npos)
      << "the group's face and edges are left selected: " << parts;

  // A section plane, right-clicked on the top side of its outline: its own entries; Reverse
  // turns it as one step, and Active Cut shows it active from the next menu on.
  const model::Model built = MenuModel();
  const scene::SectionPlaneOutline outline =
      scene::BuildAnnotationGeometry(kSectionPlane, built.RootContext().Bounds(), cgmath::Affine3<double>::Identity());
  P3 top = outline.corners[0];
  for (int i = 0; i < 4; ++i) {
    const P3& p = outline.corners[i];
    const P3& q = outline.corners[(i + 1) % 4];
    if (p.z > 0 && q.z > 0) top = p + (q - p) * 0.5;
  }
  RightClick(Screen(top));
  const std::string plane = Selection();
  EXPECT_FALSE(plane.empty() || plane.find(';') != std::string::npos) << "the plane alone: " << plane;
  ExpectMenuWith({"Properties", "Erase", "Active Cut", "Reverse", "Align View", "Undo Explode"}, {"Edit Group"});
  Choose("Reverse");
  EXPECT_EQ(Steps(), "Hide|Delete selection|Explode|Reverse section plane");
  RightClick(Screen(top));
  ExpectMenuWith({"Properties", "Active Cut", "Undo Reverse section plane"}, {});
  Choose("Active Cut");
  EXPECT_EQ(Steps(), "Hide|Delete selection|Explode|Reverse section plane|Activate section plane");
}

TEST_F(ContextMenuWindowTest, TheTextureEntriesStartThePositionTextureToolAndResetItsPlacement) {
  RightClick(Screen(kTexturedCentre));
  EXPECT_TRUE(Selection().starts_with("face ")) << Selection();
  ExpectMenuWith({"Properties", "Erase", "Texture", "Make Group", "Select"}, {"Done", "Fixed Pins"});
  Choose("Position", "Texture");
  ASSERT_EQ(app_->Ask("tool"), "36") << "Position Texture is current";

  // A drag across the face moves the texture: one step.
  const std::array<int, 2> from = Screen({-4.3, 1.3, 0});
  const std::array<int, 2> to = Screen({-4.0, 1.0, 0});
  ASSERT_TRUE(app_->Drag(1, from, to));
  pointer_ = to;
  EXPECT_EQ(Steps(), "Position Texture");

  // While it is current, a right click offers its own options; Done returns to Select.
  RightClick(Screen(kTexturedCentre));
  ExpectMenuWith({"Done", "Reset", "Flip", "Rotate", "Fixed Pins", "Undo Position Texture"},
                 {"Erase", "Texture", "Properties"});
  Choose("Done");
  EXPECT_EQ(app_->Ask("tool"), "3");

  // The face has a placement of its own now: Reset Position takes it back as one step.
  RightClick(Screen(kTexturedCentre));
  ExpectMenuWith({"Properties", "Texture", "Undo Position Texture"}, {});
  Choose("Reset Position", "Texture");
  EXPECT_EQ(Steps(), "Position Texture|Reset Texture Position");

  // Started again, Escape ends the positioning and Select is current.
  RightClick(Screen(kTexturedCentre));
  ExpectMenuWith({"Properties", "Texture", "Undo Reset Texture Position"}, {});
  Choose("Position", "Texture");
  ASSERT_EQ(app_->Ask("tool"), "36");
  Key("Escape");
  EXPECT_EQ(app_->Ask("tool"), "3");
}

}  // namespace
