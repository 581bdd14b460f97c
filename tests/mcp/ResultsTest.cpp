// Tool results: cut output, the structured content, and each answer sent once.
#include <gtest/gtest.h>

#include "mcp/Results.h"
#include "mcp/Session.h"
#include "support/Lines.h"

namespace {

using nlohmann::json;

// The limit is 20000 bytes, and output of exactly that length passes through with no notice.
TEST(ToolResults, TruncateOutputCutsAtACharacterBoundary) {
  EXPECT_EQ(mcp::TruncateOutput(std::string(20000, 'a')), std::string(20000, 'a'));
  const std::string notice = " bytes. Print less, for example counts, a slice or a summary, or filter the collection.]\n";
  // One byte over the limit is enough: the first 20000 bytes stay, and the notice follows on a new
  // line with the shown and total counts.
  EXPECT_EQ(mcp::TruncateOutput(std::string(20001, 'a')),
            std::string(20000, 'a') + "\n[Output truncated: showed 20000 of 20001" + notice);
  // The three bytes of the euro sign sit at offsets 19999 to 20001, so a cut at 20000 would split
  // them. The cut moves back to 19999, and the total is 19999 + 3 + 2 = 20004.
  const std::string straddling = std::string(19999, 'a') + "\xE2\x82\xAC" + "bb";
  EXPECT_EQ(mcp::TruncateOutput(straddling), std::string(19999, 'a') + "\n[Output truncated: showed 19999 of 20004" + notice);
  // A run of continuation bytes holds no place where a character starts, so the cut moves all the
  // way back and shows 0 bytes.
  EXPECT_EQ(mcp::TruncateOutput(std::string(20001, '\x80')), "\n[Output truncated: showed 0 of 20001" + notice);
}

TEST(ToolResults, InteractionResultWritesFixedAndPresentMembers) {
  mcp::InteractionResult quit;
  quit.renderedFrame = 7;
  // Unset optional members are left out altogether, while committed, handled and renderedFrame are
  // written even at their defaults.
  EXPECT_EQ(mcp::MakeInteractionResult(quit).dump(), R"({"committed":false,"handled":false,"renderedFrame":7})");

  mcp::InteractionResult full;
  full.state = mcp::InteractionState{};
  full.camera = model::Camera();
  full.captureSize = {{640, 480}};
  full.recording = mcp::RecordingStatus{};
  const json content = mcp::MakeInteractionResult(full);
  // The keys come out in alphabetical order because nlohmann::json sorts object members, so this
  // text doesn't depend on the order in which they are set.
  EXPECT_EQ(content["state"].dump(),
            R"({"activeTool":"","copyMode":false,"editPath":"Model","guidance":"","inferenceLock":"none","measurementLabel":"","measurementText":"","modified":false,"revision":0,"selectionCount":0,"undoCount":0,"units":"m"})");
  EXPECT_NE(content.dump().find("\"fieldOfView\":45.0"), std::string::npos);
  EXPECT_EQ(content["captureSize"].dump(), R"({"height":480,"width":640})");
  EXPECT_EQ(content["includeInterface"], true);
  EXPECT_EQ(content["recording"]["error"], "");
  EXPECT_FALSE(content.contains("error"));

  mcp::InteractionState loading;
  loading.loading = true;
  // A mode named twice keeps its last value: Guides starts true and ends false, and the JSON holds
  // it once.
  loading.modes = {{"Guides", true}, {"Copy", false}, {"Guides", false}};
  full.state = loading;
  const json state = mcp::MakeInteractionResult(full)["state"];
  EXPECT_EQ(state["loading"], true);
  EXPECT_EQ(state["modes"].dump(), R"({"Copy":false,"Guides":false})");
}

TEST(ToolResults, EachCallIsAnsweredOnceAndInvalidTextBecomesAReplacementCharacter) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mcp::Mode::Input);
  session.Feed(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"state_get"}})"
               "\n"
               R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"camera_get"}})"
               "\n");
  // Results are addressed by sequence number, which counts accepted calls from 1. Here the numbers
  // happen to equal the ids.
  ASSERT_EQ(session.TakePendingRequests().size(), 2u);
  // These three bytes encode a surrogate, which UTF-8 forbids. Each byte becomes its own U+FFFD,
  // hence three replacement characters in the line below.
  mcp::MakeTextResult(session, 1, "lone \xED\xA0\x80 surrogate");
  mcp::MakeTextResult(session, 1, "again");
  mcp::InteractionResult result;
  result.output = "printed";
  mcp::MakeToolResult(session, 2, result);
  // The first answer used up the call, so this repeat sends nothing, just like the second text
  // result for call 1.
  mcp::MakeToolResult(session, 2, result);
  ASSERT_EQ(lines.sent.size(), 2u);
  EXPECT_EQ(lines.sent[0],
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"lone \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
            "surrogate\",\"type\":\"text\"}],\"isError\":true,\"resultType\":\"complete\"}}\n");
  EXPECT_NO_THROW((void)json::parse(lines.sent[0]));
  EXPECT_EQ(lines.sent[1],
            R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"printed","type":"text"}],"resultType":"complete","structuredContent":{"committed":false,"handled":false,"output":"printed","renderedFrame":0}}})"
            "\n");
}

TEST(ToolResults, ImageResultsCarryBase64AndNoTextItem) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mcp::Mode::Input);
  session.Feed(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"screenshot"}})"
               "\n");
  ASSERT_EQ(session.TakePendingRequests().size(), 1u);
  // The 1 is the sequence number, not the id, which is 3. Four bytes encode to eight base64
  // characters, the last two being padding.
  mcp::MakeImageResult(session, 1, {0x89, 'P', 'N', 'G'}, mcp::InteractionResult{});
  ASSERT_EQ(lines.sent.size(), 1u);
  EXPECT_EQ(json::parse(lines.sent[0])["result"]["content"].dump(),
            R"([{"data":"iVBORw==","mimeType":"image/png","type":"image"}])");
}

}  // namespace
