// The script console drawn alone: opening on new output, the history, the disabled input,
// the quick second Enter and the output's context menu; and opened from the Scripting menu of
// the whole interface, its input taking the typed line.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <string_view>

#include "gui/ScriptConsole.h"
#include "platform/KeyCodes.h"
#include "support/GuiHarness.h"

namespace {

std::vector<std::string> SentLines(const std::vector<gui::AppRequest>& requests) {
  std::vector<std::string> lines;
  for (const gui::AppRequest& request : requests) {
    if (const auto* line = std::get_if<application::SubmitConsoleLineAction>(&request)) lines.push_back(line->line);
  }
  return lines;
}

struct ConsoleFixture : ::testing::Test {
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  gui::ImScriptConsole console;
  application::PresentationState state;
  std::vector<gui::AppRequest> queued;

  ConsoleFixture() {
    state.scriptingAvailable = true;
    state.canEdit = true;
    harness.extra = [this] { console.Draw(state, queued); };
  }
  void Output(std::string text) {
    state.consoleText = std::make_shared<const std::string>(std::move(text));
    ++state.consoleRevision;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) (void)harness.Frame(state);
  }
  /// Opens the console with its input focused, as the menu entry does.
  void OpenFocused() {
    console.GetMenuEntry().action();
    Frames(3);
  }
  void TypeLine(std::string_view text) {
    harness.Type(text, state);
    (void)harness.Key(platform::key::kEnter, state);
  }
};

TEST_F(ConsoleFixture, NewOutputOpensWithoutFocusAndClearDoesNotReopen) {
  // An unrelated window holds the focus; the console opened by output leaves it there.
  harness.extra = [this] {
    ImGui::Begin("Other");
    ImGui::TextUnformatted("other");
    ImGui::End();
    console.Draw(state, queued);
  };
  Frames(2);
  ImGui::SetWindowFocus("Other");
  Frames(1);
  Output("> 1 + 1\n2\n");
  Frames(1);
  EXPECT_TRUE(console.open);
  EXPECT_FALSE(console.scrollToBottom);  // the scroll happened in the drawn frame
  Frames(1);
  ASSERT_NE(GImGui->NavWindow, nullptr);
  EXPECT_STREQ(GImGui->NavWindow->Name, "Other");

  console.open = false;
  Output("");
  Frames(2);
  EXPECT_FALSE(console.open);
  Output("more\n");
  Frames(1);
  EXPECT_TRUE(console.open);
}

TEST_F(ConsoleFixture, ALongTranscriptKeepsItsWholeHeightAndWidestLineAndEndsInView) {
  // 5,000 lines, one of them far wider than the rest: only the lines in view are drawn, yet
  // the output keeps the scroll range of all of them and follows new output to the end.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += i == 2500 ? std::string(400, 'w') + "\n" : "line " + std::to_string(i) + "\n";
  Output(text);
  Frames(3);
  ImGuiWindow* output = nullptr;
  for (ImGuiWindow* window : GImGui->Windows) {
    if (std::string_view(window->Name).find("/Output") != std::string_view::npos) output = window;
  }
  ASSERT_NE(output, nullptr);
  const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
  EXPECT_GE(output->ContentSize.y, 5000 * lineHeight - 1);
  EXPECT_LE(output->ContentSize.y, 5002 * lineHeight);
  EXPECT_GE(output->ContentSize.x, ImGui::CalcTextSize(std::string(400, 'w').c_str()).x - 1);
  EXPECT_GE(output->Scroll.y, output->ScrollMax.y - 1);
  EXPECT_GT(output->ScrollMax.y, 0);
}

TEST_F(ConsoleFixture, HiddenWithoutScriptingEvenWithOutput) {
  state.scriptingAvailable = false;
  Output("text\n");
  Frames(2);
  EXPECT_FALSE(console.open);
  EXPECT_EQ(console.seenRevision, 0u);
}

TEST_F(ConsoleFixture, HistoryStoresLinesOnceAndBrowses) {
  OpenFocused();
  TypeLine("a = 1");
  Frames(3);
  TypeLine("a = 1");
  Frames(3);
  TypeLine("b");
  Frames(3);
  (void)harness.Key(platform::key::kEnter, state);  // an empty line
  Frames(3);
  EXPECT_EQ(SentLines(queued), (std::vector<std::string>{"a = 1", "a = 1", "b", ""}));
  EXPECT_EQ(console.history, (std::vector<std::string>{"a = 1", "b"}));

  (void)harness.Key(platform::key::kUp, state);
  EXPECT_EQ(console.input, "b");
  (void)harness.Key(platform::key::kUp, state);
  (void)harness.Key(platform::key::kUp, state);  // already at the oldest entry
  EXPECT_EQ(console.input, "a = 1");
  EXPECT_EQ(console.historyPosition, 0u);
  (void)harness.Key(platform::key::kDown, state);
  EXPECT_EQ(console.input, "b");
  (void)harness.Key(platform::key::kDown, state);  // past the newest: empty
  EXPECT_EQ(console.input, "");
  (void)harness.Key(platform::key::kDown, state);
  EXPECT_EQ(console.input, "");
  EXPECT_EQ(console.historyPosition, 2u);
}

TEST_F(ConsoleFixture, NotEditableDisablesTheInput) {
  OpenFocused();
  state.canEdit = false;
  Frames(1);
  TypeLine("x");
  Frames(3);
  EXPECT_TRUE(SentLines(queued).empty());
  EXPECT_EQ(console.input, "");
}

TEST_F(ConsoleFixture, QuickSecondEnterSendsTheEmptyLine) {
  OpenFocused();
  TypeLine("{");
  state.consoleContinuation = true;
  (void)harness.Key(platform::key::kEnter, state);  // within the two grace frames
  EXPECT_EQ(SentLines(queued), (std::vector<std::string>{"{", ""}));
  EXPECT_TRUE(console.history == std::vector<std::string>{"{"});
}

TEST_F(ConsoleFixture, AKeyTypedInTheFrameAfterEnterGoesIntoTheNextLine) {
  OpenFocused();
  harness.Type("a", state);
  gui_test::KeyThenCharacterNextFrame(harness, platform::key::kEnter, 'b', state);
  Frames(3);
  EXPECT_EQ(console.input, "b");
  (void)harness.Key(platform::key::kEnter, state);
  EXPECT_EQ(SentLines(queued), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ConsoleFixture, CopyAllAndClearFromTheOutputMenu) {
  OpenFocused();
  harness.host.clipboard = "old";
  const std::optional<gui::RegisteredItem> input = gui::FindItemByLabel("##Input");
  ASSERT_TRUE(input.has_value());
  const ImVec2 output{input->Centre().x, input->min.y - 40};
  gui_test::PressMouse(harness, output, platform::MouseButton::Right);
  Frames(1);
  (void)harness.Click("Copy All", state);
  EXPECT_EQ(harness.host.clipboard, "");

  Output("line\n");
  Frames(1);
  gui_test::PressMouse(harness, output, platform::MouseButton::Right);
  Frames(1);
  queued.clear();
  (void)harness.Click("Clear", state);
  const bool cleared = std::any_of(queued.begin(), queued.end(), [](const gui::AppRequest& request) {
    return std::holds_alternative<application::ClearConsoleAction>(request);
  });
  EXPECT_TRUE(cleared);
}

// Through the whole interface: the menu that opened the console still holds the navigation
// when the field asks for the keyboard.
TEST(ConsoleInGui, TheScriptingMenuOpensTheConsoleWithItsInputTakingTheKeys) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  state.ready = state.hasDocument = state.canEdit = state.sessionEditable = true;
  state.scriptingAvailable = true;
  for (int i = 0; i < 3; ++i) (void)harness.Frame(state);
  (void)harness.Click("Scripting", state);
  (void)harness.Frame(state);
  (void)harness.Click("\xEE\x80\x85  Script Console", state);
  for (int i = 0; i < 3; ++i) (void)harness.Frame(state);
  harness.Type("1 + 2", state);
  const std::vector<gui::AppRequest> entered = harness.Key(platform::key::kEnter, state);
  EXPECT_EQ(SentLines(entered), (std::vector<std::string>{"1 + 2"}));
}

}  // namespace
