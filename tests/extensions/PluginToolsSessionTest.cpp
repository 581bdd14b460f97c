// Plugin tool registration against the real document session: a restart while the tool is
// active leaves the new registration active, and none of the old adapter's queued events is
// handed to the plugin afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "extensions/CoordinatorLinks.h"
#include "extensions/PluginTools.h"

namespace extensions {
namespace {

using Kind = plugincontract::PluginToolEventKind;

class PluginToolsInSession : public application::SessionFixture {
 protected:
  void Sync(std::uint64_t generation) {
    const std::vector<PluginToolSource> plugins{{"p", true, generation, {{"t", "Tool", false}}}};
    tools.Restart(*link, plugins);
  }
  void Move(float x, float y) {
    session.HandleViewportInput(application::testing::Pointer(application::ViewportInputKind::MouseMove, x, y), 0,
                                kWidth, kHeight, 1.0f);
  }

  std::unique_ptr<CoordinatorSession> link = LinkDocumentSession(session);
  PluginTools tools;
};

TEST_F(PluginToolsInSession, ARestartedActiveToolStaysActiveAndGetsNoOldEvent) {
  Sync(1);
  const tools::ToolId first = *tools.Find("p", "t");
  ASSERT_TRUE(session.Execute(application::SelectToolAction{first}).has_value());
  Move(10, 10);
  Move(20, 10);

  Sync(2);
  const tools::ToolId second = *tools.Find("p", "t");
  EXPECT_NE(second, first);
  EXPECT_EQ(session.ActiveToolId(), second);
  // Only the new registration's activation: the old adapter's moves, cancel and deactivate
  // went with it.
  const std::vector<application::PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 1u);
  ASSERT_EQ(inputs[0].events.size(), 1u);
  EXPECT_EQ(inputs[0].events[0].kind, Kind::Activate);

  // Turned off: unregistered, the select tool active again.
  tools.Restart(*link, std::vector<PluginToolSource>{{"p", false, 2, {{"t", "Tool", false}}}});
  EXPECT_EQ(session.ActiveToolId(), kSelectToolId);
  EXPECT_TRUE(session.TakePluginToolInputs().empty());
}

}  // namespace
}  // namespace extensions
