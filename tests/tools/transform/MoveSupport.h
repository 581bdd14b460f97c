// The Move tool driven through its slots as the session drives it, on the transform tools'
// small scene or any bound model: pointer moves, clicks, keys and typed text, each followed
// by the query scene catching up with the model.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

#include "model/Entities.h"
#include "model/support/TopologySupport.h"
#include "tools/MoveTool.h"
#include "tools/transform/TransformSupport.h"

namespace tools::transform_testing {

inline void ExpectNear(const P3& a, const P3& b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

/// The world origin of a group.
inline P3 OriginOf(const model::DrawingElement& element) {
  return model::Group(element.State(), element.Id()).Transformation().Origin();
}

template <typename Scene>
struct MoveDriver {
  Scene& s;
  MoveTool& tool;

  ToolAnswer Event(const std::function<ToolAnswer(const ToolContext&)>& event) {
    const ToolAnswer answer = event(s.Context());
    s.CatchUp();
    return answer;
  }
  ToolAnswer Move(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnPointerMove(c, 0, at); });
  }
  ToolAnswer Press(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonDown(c, 0, at); });
  }
  ToolAnswer Release(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonUp(c, 0, at); });
  }
  ToolAnswer Click(Pixel at) {
    EXPECT_TRUE(Move(at).has_value());
    EXPECT_TRUE(Press(at).has_value());
    return Release(at);
  }
  ToolAnswer ClickAt(const P3& p) { return Click(s.ScreenOf(p)); }
  ToolAnswer Key(ToolKey key, bool repeat = false) {
    return Event([&](const ToolContext& c) { return tool.OnKeyDown(c, key, repeat, 0); });
  }
  ToolAnswer Type(std::string_view text) {
    ToolAnswer answer = ToolResult{};
    for (const char c : text) {
      answer =
          Event([&](const ToolContext& context) { return tool.OnCharacter(context, static_cast<unsigned char>(c)); });
    }
    return answer;
  }
  ToolAnswer TypeAndEnter(std::string_view text) {
    EXPECT_TRUE(Type(text).has_value());
    return Key(ToolKey::Enter);
  }
  void Draw() {
    s.view.ResetOverlay();
    tool.Draw(s.Context());
  }
};

/// The Move tool on the transform scene.
struct MoveRig {
  TransformScene s;
  MoveTool tool;
  MoveDriver<TransformScene> d{s, tool};
};

}  // namespace tools::transform_testing
