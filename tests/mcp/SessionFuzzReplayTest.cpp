// The session's fuzz entry point over the edge-case corpus and damaged copies of it: it aborts
// when an answer is not one JSON line or a line is answered twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int AgentSessionFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const char* const kCorpus[] = {
    " ",
    "{\"jsonrpc\":\"2.0\",\"id\":\"\xFF\",\"method\":\"ping\"}",
    "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}",
    "{\"jsonrpc\":\"1.0\",\"id\":[[[1]]],\"method\":\"ping\"}",
    "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]",
    "{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"tools/list\"}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\"}}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"server/discover\"}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"key\",\"arguments\":{\"key\":\"ctrl++b\"}}}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"camera_set\",\"arguments\":{\"camera\":{\"eye\":[0,0,0,0]}}}}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"api_reference\",\"arguments\":{\"query\":\"Model\"}}}",
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"run_script\",\"arguments\":{\"source\":\"\xED\xA0\x80\"}}}",
    "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"mouse_click\",\"arguments\":{\"x\":1,\"y\":1,\"modifiers\":[\"shift\",\"shift\"]}}}",
};

/// Each entry whole, cut short, with one byte changed, and all of them as one stream; in both
/// modes and several chunk sizes (the first byte).
std::vector<std::string> Inputs() {
  std::vector<std::string> inputs;
  std::string stream;
  for (const char* entry : kCorpus) {
    const std::string line = std::string(entry) + "\r\n";
    stream += line;
    for (const char mode : {'\x01', '\x85', '\x3f'}) {
      inputs.push_back(mode + line);
      inputs.push_back(mode + line.substr(0, line.size() / 2));
      for (std::size_t at = 0; at < line.size(); at += 7) {
        std::string changed = line;
        changed[at] = static_cast<char>(changed[at] ^ 0x5A);
        inputs.push_back(mode + changed);
      }
    }
  }
  inputs.push_back('\x07' + stream);
  inputs.push_back('\x87' + stream + stream.substr(0, 40));
  inputs.push_back("\x01" + std::string(200, '[') + "\n");
  return inputs;
}

TEST(SessionFuzzReplay, EdgeCasesAndDamagedCopiesAnswerEachLineAtMostOnce) {
  const std::vector<std::string> inputs = Inputs();
  ASSERT_GT(inputs.size(), 100u);
  for (const std::string& input : inputs) {
    EXPECT_EQ(AgentSessionFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
  }
}

}  // namespace
