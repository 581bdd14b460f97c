// The session's framing and dispatch: each line as sent and the lines it answers, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "mcp/Session.h"
#include "scripting/ApiReference.h"
#include "support/Lines.h"

namespace {

using nlohmann::json;

// Each call uses a new session, so no queued call or partial line carries over from one case to
// the next. Only answers sent during Feed are returned; calls that were merely queued leave no
// trace here.
std::vector<std::string> Answer(mcp::Mode mode, std::string_view input) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mode);
  session.Feed(input);
  return lines.sent;
}

// The answers are written without their closing newline, which the loop adds. An empty list means
// that the line must stay unanswered.
struct Exchange {
  const char* line;
  std::vector<std::string> answers;
};

TEST(Session, AnswersEachEdgeCaseByteForByte) {
  // An answer's id is null when none could be read from the line or the one given is not usable.
  const std::string parse = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
  const std::string invalidNull = R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";
  // A blank but not empty line is a parse error, and so is invalid UTF-8. A wrong version still
  // gets its own id back if that id is usable. Arrays, fractions and booleans are not, and a batch
  // is refused as a whole. A null id is answered with null, whereas a missing id gets no answer. A
  // cancel notification stays unanswered even with an id, unless the id itself is invalid. The
  // final state_get is accepted, so it waits in the queue and sends nothing yet.
  const Exchange kCases[] = {
      {" ", {parse}},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"\xFF\",\"method\":\"ping\"}", {parse}},
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", {R"({"id":7,"jsonrpc":"2.0","result":{}})"}},
      {R"({"jsonrpc":"1.0","id":3,"method":"ping"})", {R"({"error":{"code":-32600,"message":"Invalid Request"},"id":3,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":2,"id":3,"method":"ping"})", {R"({"error":{"code":-32600,"message":"Invalid Request"},"id":3,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"1.0","id":[1],"method":"ping"})", {invalidNull}},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", {invalidNull}},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", {invalidNull}},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", {invalidNull}},
      {R"({"jsonrpc":"2.0","id":true,"method":"notifications/cancelled"})", {invalidNull}},
      {R"({"jsonrpc":"2.0","id":-4,"method":"ping"})", {R"({"id":-4,"jsonrpc":"2.0","result":{}})"}},
      {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", {R"({"id":"a","jsonrpc":"2.0","result":{}})"}},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", {R"({"id":null,"jsonrpc":"2.0","result":{}})"}},
      {R"({"jsonrpc":"2.0","method":"tools/list"})", {}},
      {R"({"jsonrpc":"2.0","id":2,"method":"notifications/cancelled","params":{"requestId":1}})", {}},
      {R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})", {R"({"error":{"code":-32601,"message":"Method not found"},"id":2,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":5}})", {R"({"error":{"code":-32602,"message":"Invalid params"},"id":2,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"run_script"}})",
       {R"({"error":{"code":-32602,"message":"Unknown tool: run_script is offered only when Plenora runs with --mcp=agent; this session uses --mcp=input"},"id":2,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"mouse_move","arguments":{"x":-1,"y":0}}})",
       {R"({"error":{"code":-32602,"message":"Invalid arguments for tool mouse_move: `x` must be at least 0, not -1"},"id":4,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"key","arguments":{"key":"ctrl+"}}})",
       {R"({"error":{"code":-32602,"message":"Invalid arguments for tool key: `ctrl+` names no key after its modifiers"},"id":4,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"state_get","arguments":null}})",
       {R"({"error":{"code":-32602,"message":"Invalid arguments for tool state_get: arguments must be an object, not null"},"id":4,"jsonrpc":"2.0"})"}},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"state_get"}})", {}},
  };
  for (const Exchange& c : kCases) {
    std::vector<std::string> expected;
    for (const std::string& answer : c.answers) expected.push_back(answer + "\n");
    EXPECT_EQ(Answer(mcp::Mode::Input, std::string(c.line) + "\n"), expected) << c.line;
  }
}

TEST(Session, ApiReferenceIsAnsweredAtOnceInTheAgentMode) {
  // The first call leaves out the query and the second gives it the wrong type. Neither is left
  // waiting for a frame: both lines are there when Feed returns.
  const auto lines = Answer(mcp::Mode::Agent, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"api_reference"}})"
                                              "\n"
                                              R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"api_reference","arguments":{"query":3}}})"
                                              "\n");
  ASSERT_EQ(lines.size(), 2u);
  const json list = json::parse(lines[0]);
  // The expected text is looked up when the test runs, so changes to the declarations don't
  // require a change here.
  const std::string expected = scripting::LookUpApiReference(scripting::ApiDeclarations(), "");
  EXPECT_EQ(list["result"]["content"][0]["text"], expected);
  EXPECT_EQ(list["result"].size(), 2u) << "no isError and no structuredContent";
  EXPECT_EQ(lines[1],
            R"({"error":{"code":-32602,"message":"Invalid arguments for tool api_reference: `query` must be a string, not an integer"},"id":2,"jsonrpc":"2.0"})"
            "\n");
}

TEST(Session, InitializeAnswersAnAcceptedVersionOrTheLatest) {
  // A version the server accepts is echoed. The second one appears in the list that
  // server/discover gives, yet initialize does not accept it and answers its own latest. A version
  // of the wrong type and missing params lead to the same fallback rather than to an error.
  const std::pair<const char*, const char*> kVersions[] = {
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
      {R"({"protocolVersion":3})", "2025-11-25"},
      {nullptr, "2025-11-25"},
  };
  for (const auto& [params, version] : kVersions) {
    // The object is left open so that params can be appended; the closing brace is added when the
    // line is sent.
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"initialize")";
    if (params != nullptr) line += std::string(",\"params\":") + params;
    const auto lines = Answer(mcp::Mode::Input, line + "}\n");
    ASSERT_EQ(lines.size(), 1u);
    const json result = json::parse(lines[0])["result"];
    EXPECT_EQ(result["protocolVersion"], version);
    EXPECT_EQ(result["serverInfo"].dump(), R"({"name":"plenora","version":"0.1.0"})");
    EXPECT_EQ(result["capabilities"].dump(), R"({"tools":{"listChanged":false}})");
  }
  // These are exact byte counts, so any edit to the instruction text, even of one character, must
  // be matched here. The scripting rules add their own length, which lets them change without
  // touching 2242.
  EXPECT_EQ(mcp::ServerInstructions(mcp::Mode::Input).size(), 1889u);
  EXPECT_EQ(mcp::ServerInstructions(mcp::Mode::Agent).size(), 2242u + scripting::ScriptingRules().size());
  EXPECT_NE(mcp::ServerInstructions(mcp::Mode::Agent).find(scripting::ScriptingRules()), std::string::npos);
}

TEST(Session, DiscoverNamesTheServerUnderTheProtocolsMetaKey) {
  const auto lines = Answer(mcp::Mode::Agent, R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})"
                                              "\n");
  ASSERT_EQ(lines.size(), 1u);
  const json result = json::parse(lines[0])["result"];
  // The key contains a slash and is a single member name, not a path of nested objects.
  EXPECT_EQ(result["_meta"].dump(), R"({"io.modelcontextprotocol/serverInfo":{"name":"plenora","version":"0.1.0"}})");
  EXPECT_EQ(result["supportedVersions"].dump(), R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])");
  // The value is in milliseconds: 3600000 is one hour.
  EXPECT_EQ(result["ttlMs"], 3600000);
}

TEST(Session, FramesLinesAcrossChunks) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mcp::Mode::Input);
  // The chunks break in the middle of the object, at points where no JSON value is complete. Bytes
  // are held until a newline arrives.
  session.Feed(R"({"jsonrpc":"2.0",)");
  session.Feed(R"("id":1,"method")");
  EXPECT_TRUE(lines.sent.empty()) << "a partial line waits";
  // This chunk ends the first message with CR LF, adds two empty lines, sends a whole second
  // message and begins a third. The CR is stripped, empty lines are skipped without a parse error,
  // and the unfinished third waits, so exactly two answers appear.
  session.Feed(":\"ping\"}\r\n\r\n\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n{\"jsonrpc\"");
  ASSERT_EQ(lines.sent.size(), 2u);
  EXPECT_EQ(lines.sent[0], "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(lines.sent[1], "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(Session, QueuesAcceptedCallsWithSequenceNumbers) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mcp::Mode::Agent);
  // The middle call passes an argument that quit does not take. It is refused inside Feed and
  // never reaches the queue.
  session.Feed(R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"state_get"}})"
               "\n"
               R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"quit","arguments":{"x":1}}})"
               "\n"
               R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"run_script","arguments":{"source":"1"}}})"
               "\n");
  const std::vector<mcp::Request> requests = session.TakePendingRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].sequence, 1u);
  EXPECT_EQ(requests[0].kind, mcp::RequestKind::StateGet);
  EXPECT_EQ(requests[1].sequence, 2u) << "the refused call between them uses no number";
  EXPECT_EQ(requests[1].source, "1");
  // Taking the requests empties the queue but keeps the ids, because the later answer looks up its
  // id by sequence number. The pointer is checked for null before it is read.
  ASSERT_NE(session.PendingCallId(1), nullptr);
  EXPECT_EQ(*session.PendingCallId(1), "a");
  // Sequence number and id are unrelated: the second accepted call has sequence 2 and id 5.
  EXPECT_EQ(*session.PendingCallId(2), 5);
  // The one line sent so far is the refusal of the quit call.
  EXPECT_EQ(lines.sent.size(), 1u);
  EXPECT_TRUE(session.TakePendingRequests().empty());
}

TEST(Session, ALineOverTheBoundIsOneParseErrorAndItsRestIsDropped) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mcp::Mode::Input);
  const std::string chunk(8192, 'x');
  // The loop feeds more than 8192 bytes past the bound without a newline. The error therefore goes
  // out as soon as the line is too long, not at its end, and the chunks that follow add no second
  // one.
  for (std::size_t sent = 0; sent <= mcp::kMaxLineBytes + 8192; sent += chunk.size()) session.Feed(chunk);
  ASSERT_EQ(lines.sent.size(), 1u);
  EXPECT_EQ(lines.sent[0], R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                           "\n");
  // The newline ends the dropped line, and reading resumes right behind it, so the ping in the
  // same chunk is answered.
  session.Feed(chunk + "\n" + R"({"jsonrpc":"2.0","id":1,"method":"ping"})" + "\n");
  ASSERT_EQ(lines.sent.size(), 2u) << "the tail of the long line is dropped unanswered";
  EXPECT_EQ(lines.sent[1], "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(Session, ALineOfExactlyTheBoundIsRead) {
  mcp_test::Lines lines;
  mcp::Session session(lines.Writer(), mcp::Mode::Input);
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
  // The 2 stands for the closing quote and brace, so head, padding and ending add up to exactly
  // the bound. The newline is not part of that count, or this line would be refused.
  std::string line = head + std::string(mcp::kMaxLineBytes - head.size() - 2, 'p') + "\"}";
  ASSERT_EQ(line.size(), mcp::kMaxLineBytes);
  session.Feed(line + "\n");
  ASSERT_EQ(lines.sent.size(), 1u);
  // The extra member `pad` has no effect on the answer, so it can be used to fill the line.
  EXPECT_EQ(lines.sent[0], "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(Session, DeepNestingIsAParseErrorAndShallowNestingIsRead) {
  // The nesting sits inside the id, which therefore can't be read, and the error carries a null
  // id.
  const std::string deepId = R"({"jsonrpc":"2.0","method":"ping","id":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}\n";
  EXPECT_EQ(Answer(mcp::Mode::Input, deepId),
            std::vector<std::string>{R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                                     "\n"});
  // 64 levels in all (the message object and 63 arrays) are read; 65 are not.
  const auto nested = [](std::size_t arrays) {
    return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + std::string(arrays, '[') + std::string(arrays, ']') +
           "}\n";
  };
  EXPECT_EQ(Answer(mcp::Mode::Input, nested(63)), std::vector<std::string>{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"});
  // One array more makes 65 levels. The id 1 stands before the nested part, yet the answer has a
  // null id, because a line that fails to parse yields nothing at all.
  EXPECT_EQ(Answer(mcp::Mode::Input, nested(64)),
            std::vector<std::string>{R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                                     "\n"});
}

}  // namespace
