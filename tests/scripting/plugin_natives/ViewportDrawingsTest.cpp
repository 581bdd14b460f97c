// Plugin drawings over the viewport, asked of every plugin with viewport hooks once a frame
// against a document session: which plugins give one and in what order, drawings shown again
// unchanged, hook errors as bounded notices, the size limit, time-outs and malformed drawings
// that turn a plugin's overlays off until it is started afresh, and a document that refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"
#include "plugincontract/PluginShapes.h"

namespace {

using scripting_testing::HostRunTest;

/// An overlay drawing the text `label`, or a text of `pad` setting characters when that is set;
/// one that `loops` loops for ever while its "loop" setting is true; "off" removes it.
std::string Drawing(const std::string& label, bool loops = false) {
  return "const remove = context.addOverlay((view) => {\n"
         "  if (" +
         std::string(loops ? "true" : "false") +
         " && context.settings.get('loop', false)) for (;;) {}\n"
         "  const pad = context.settings.get('pad', 0);\n"
         "  view.text([0, 0, 0], pad > 0 ? 'x'.repeat(pad) : '" +
         label +
         "'); });\n"
         "context.registerCommand({ id: 'off', title: 'Off', run() { remove(); } });\n";
}

/// Passes tasks on to `host`, refusing read tasks from the `refuseFrom`-th one on.
class RefusingHost : public document::TaskHost {
 public:
  RefusingHost(document::TaskHost& host, int refuseFrom) : host_(host), left_(refuseFrom) {}
  document::TaskResult RunTask(const document::Task& task) override { return host_.RunTask(task); }
  document::TaskResult ReadTask(const document::Task& task) override {
    if (--left_ <= 0)
      return std::unexpected(document::DocumentError{document::DocumentErrorCode::kUnavailable, "busy"});
    return host_.ReadTask(task);
  }
  document::TaskResult RunQuietTask(const document::Task& task) override { return host_.RunQuietTask(task); }
  document::TaskResult RunBackgroundTask(const document::Task& task) override { return host_.RunBackgroundTask(task); }

 private:
  document::TaskHost& host_;
  int left_;
};

class ViewportDrawingsTest : public HostRunTest {
 protected:
  std::vector<scripting::ViewportOutput> Draw(document::TaskHost& taskHost) {
    return plugins_.DrawViewport(taskHost, Limited(5000));
  }
  std::vector<scripting::ViewportOutput> Draw() { return Draw(session_); }
  /// "{plugin}:{first shape's text}" for each drawing, in order.
  static std::vector<std::string> Texts(const std::vector<scripting::ViewportOutput>& outputs) {
    std::vector<std::string> texts;
    for (const scripting::ViewportOutput& output : outputs) {
      const auto& shapes = output.viewport->shapes;
      texts.push_back(output.pluginId + ":" + (shapes.empty() ? std::string("-") : shapes[0].text));
    }
    return texts;
  }
};

TEST_F(ViewportDrawingsTest, DrawingsComeInRecordOrderFromPluginsWithHooksOnly) {
  Load({Plugin("a", ""), Plugin("b", Drawing("B")), Plugin("c", "")});
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(Texts(Draw()), std::vector<std::string>{"b:B"}) << "frame " << frame;
  }
}

TEST_F(ViewportDrawingsTest, RecordOrderHoldsWhateverPluginRunsFirst) {
  Load({Plugin("a", Drawing("A")), Plugin("b", ""), Plugin("c", Drawing("C"))});
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(Texts(Draw()), (std::vector<std::string>{"a:A", "c:C"})) << "frame " << frame;
  }
  EXPECT_EQ(Record(0).instance.lastOverlay->generation, 1u);
}

TEST_F(ViewportDrawingsTest, HooksTurnedOffGiveNoDrawingThoughALastOneIsKept) {
  Load({Plugin("a", Drawing("A"))});
  Frame();
  EXPECT_EQ(Texts(Draw()), std::vector<std::string>{"a:A"});
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "off", Limited(5000)).has_value());
  Frame();
  EXPECT_TRUE(Draw().empty());
  EXPECT_TRUE(Record(0).instance.lastOverlay.has_value());
}

TEST_F(ViewportDrawingsTest, HookErrorsAreNoticesOnceAndTheRestOfTheDrawingApplies) {
  Load({Plugin("a",
               "context.addOverlay(() => { throw new Error('first'); });\n"
               "context.addSnapProvider(() => { throw new Error('second'); });\n" +
                   Drawing("A"))});
  Frame();
  EXPECT_EQ(Texts(Draw()), std::vector<std::string>{"a:A"});
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"Plugin a: An overlay was removed after it failed: first",
                                                   "Plugin a: A snap provider was removed after it failed: second"}));
  Frame();
  const std::vector<scripting::ViewportOutput> second = Draw();
  Frame();
  const std::vector<scripting::ViewportOutput> third = Draw();
  EXPECT_EQ(Texts(third), std::vector<std::string>{"a:A"});
  EXPECT_TRUE(TakeHeard().empty());
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(second[0].viewport, third[0].viewport) << "an unchanged text is not read again";
}

TEST_F(ViewportDrawingsTest, AFloodOfHookErrorsLeavesAtMostAHundredNotices) {
  Load({Plugin("a", "for (let i = 0; i < 100000; ++i) context.addOverlay(() => { throw 0; });\n" + Drawing("A"))});
  Frame();
  EXPECT_EQ(Texts(Draw()), std::vector<std::string>{"a:A"});
  EXPECT_EQ(TakeHeard().size(), 100u);
}

TEST_F(ViewportDrawingsTest, LongHookErrorsAreCutAtAWholeCharacter) {
  Load({Plugin("a", "context.addOverlay(() => { throw new Error('\\u00e9'.repeat(5000)); });\n" + Drawing("A"))});
  Frame();
  (void)Draw();
  const std::vector<std::string> notices = TakeHeard();
  ASSERT_EQ(notices.size(), 1u);
  const std::string ellipsis = "\xE2\x80\xA6";
  ASSERT_GT(notices[0].size(), ellipsis.size());
  EXPECT_LE(notices[0].size(), 4096u + ellipsis.size());
  EXPECT_GT(notices[0].size(), 4090u);
  EXPECT_EQ(notices[0].substr(notices[0].size() - ellipsis.size()), ellipsis);
  const std::string kept = notices[0].substr(0, notices[0].size() - ellipsis.size());
  EXPECT_EQ(kept.substr(kept.size() - 2), "\xC3\xA9") << "ends in a whole character";
}

TEST_F(ViewportDrawingsTest, ADrawingUpToTheLimitIsReadAndOneByteMoreTurnsTheOverlaysOff) {
  Load({Plugin("a", Drawing("A"))});
  Frame();
  ASSERT_EQ(Draw().size(), 1u);
  const std::uint64_t base = Record(0).instance.lastOverlayJson.size() - 1;  // without its one-letter text
  Record(0).settings.value["pad"] = scripting::kPluginDrawingBytes - base;
  Frame();
  ASSERT_EQ(Draw().size(), 1u);
  EXPECT_EQ(Record(0).instance.lastOverlayJson.size(), scripting::kPluginDrawingBytes);
  EXPECT_TRUE(TakeHeard().empty());

  Record(0).settings.value["pad"] = scripting::kPluginDrawingBytes - base + 1;
  Frame();
  EXPECT_TRUE(Draw().empty());
  EXPECT_TRUE(Record(0).viewportOff);
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"Plugin a: its overlays drew more than 8 MiB\nIts overlays are off "
                                                  "until it is turned off and on again or reloads"});
}

TEST_F(ViewportDrawingsTest, ATimeOutTurnsOneOverlayOffWhileTheOthersAreDrawn) {
  Load({Plugin("a", Drawing("A")), Plugin("b", Drawing("B", true)), Plugin("c", Drawing("C"))});
  Frame();
  ASSERT_EQ(Draw().size(), 3u);
  // Each frame visits another plugin first; b times out in every position.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    Frame();
    Record(1).settings.value["loop"] = true;
    Record(1).viewportOff = false;
    EXPECT_EQ(Texts(Draw()), (std::vector<std::string>{"a:A", "c:C"}));
    EXPECT_TRUE(Record(1).viewportOff);
    EXPECT_FALSE(Record(1).instance.lastOverlay.has_value()) << "the restart starts its drawings afresh";
    const std::vector<std::string> notices = TakeHeard();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Plugin b: ", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("The plugin was restarted"), std::string::npos) << notices[0];
    const std::string off = "\nIts overlays are off until it is turned off and on again or reloads";
    EXPECT_EQ(notices[0].substr(notices[0].size() - off.size()), off);
  }
  EXPECT_EQ(Record(1).status.generation, 4u);

  Frame();
  EXPECT_EQ(Texts(Draw()), (std::vector<std::string>{"a:A", "c:C"})) << "off after the restart";
  EXPECT_TRUE(TakeHeard().empty());
  Record(1).settings.value["loop"] = false;
  ASSERT_TRUE(plugins_.SetEnabled(session_, "b", false, Limited(5000)).has_value());
  ASSERT_TRUE(plugins_.SetEnabled(session_, "b", true, Limited(5000)).has_value());
  Frame();
  EXPECT_EQ(Texts(Draw()), (std::vector<std::string>{"a:A", "b:B", "c:C"}));
}

// A drawing text the prelude would never write, handed over in place of its own: the errors
// it lists are notices, then the malformed drawing is one more, the plugin's overlays are off
// while the other plugin is still drawn, and turning the plugin off and on brings them back.
TEST_F(ViewportDrawingsTest, AMalformedDrawingTurnsItsOverlaysOff) {
  // The overlay hands `answer`, when set, to the next JSON.stringify: the prelude's writer.
  const std::string answering =
      "const answer = context.settings.get('answer', null);\n"
      "if (answer !== null) { const real = JSON.stringify;\n"
      "  JSON.stringify = () => { JSON.stringify = real; return answer; }; }\n";
  Load({Plugin("a", "context.addOverlay(() => {\n" + answering + "});\n" + Drawing("A")), Plugin("b", Drawing("B"))});
  const std::string off = "\nIts overlays are off until it is turned off and on again or reloads";
  const std::string malformed = "Plugin a: its overlays drew something malformed: ";
  struct Case {
    std::string text;
    std::vector<std::string> errors;  ///< the notices of its "errors", in order
  };
  const std::vector<Case> cases = {
      {"[1]", {}},
      {"{", {}},
      {R"({"errors":["first",2,"second"],"items":[{"id":1}]})", {"Plugin a: first", "Plugin a: second"}},
      {R"({"snaps":[{"kind":"point","points":[]}],"errors":"not a list"})", {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    Frame();
    ASSERT_EQ(Texts(Draw()), (std::vector<std::string>{"a:A", "b:B"}));
    Record(0).settings.value["answer"] = row.text;
    Frame();
    EXPECT_EQ(Texts(Draw()), std::vector<std::string>{"b:B"});
    EXPECT_TRUE(Record(0).viewportOff);
    const std::expected<plugincontract::PluginViewport, std::string> parsed = plugincontract::ParseOverlay(row.text);
    ASSERT_FALSE(parsed.has_value());
    std::vector<std::string> notices = row.errors;
    notices.push_back(malformed + parsed.error() + off);
    EXPECT_EQ(TakeHeard(), notices);

    // Off in later frames, whatever the plugin would draw now.
    Record(0).settings.value.erase("answer");
    Frame();
    EXPECT_EQ(Texts(Draw()), std::vector<std::string>{"b:B"});
    EXPECT_TRUE(TakeHeard().empty());
    ASSERT_TRUE(plugins_.SetEnabled(session_, "a", false, Limited(5000)).has_value());
    ASSERT_TRUE(plugins_.SetEnabled(session_, "a", true, Limited(5000)).has_value());
  }
  EXPECT_EQ(plugincontract::ParseOverlay("[1]").error(), "A plugin's overlay drawing is not a JSON object");
}

TEST_F(ViewportDrawingsTest, ADocumentRefusingMidFrameEmptiesTheFrame) {
  Load({Plugin("a", Drawing("A")), Plugin("b", Drawing("B"))});
  Frame();
  ASSERT_EQ(Draw().size(), 2u);
  Frame();
  RefusingHost refusing(session_, 2);
  EXPECT_TRUE(Draw(refusing).empty());
  EXPECT_TRUE(TakeHeard().empty());
  EXPECT_FALSE(Record(0).viewportOff);
  EXPECT_FALSE(Record(1).viewportOff);
}

}  // namespace
