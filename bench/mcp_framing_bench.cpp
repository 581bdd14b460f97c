// The agent session framing one long "ping" line that arrives in 8 KiB reads, as the runtime
// hands them over: a 1 MiB and a 16 MiB line (the longest the session reads), then its line
// feed and the answer. The goal: the 16 MiB line costs within 1.5x of the 1 MiB line per byte.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "mcp/Session.h"

namespace {

/// A ping whose params pad it to exactly `bytes` bytes before its line feed.
std::string PingLine(std::size_t bytes) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")";
  const std::string tail = "\"}}";
  return head + std::string(bytes - head.size() - tail.size(), 'p') + tail + "\n";
}

void BM_SessionFramesLongLine(benchmark::State& state) {
  const std::string line = PingLine(static_cast<std::size_t>(state.range(0)) << 20);
  constexpr std::size_t kChunk = 8192;
  std::size_t answers = 0;
  mcp::Session session([&answers](std::string_view) { ++answers; }, mcp::Mode::Agent);
  for (auto _ : state) {
    const std::string_view bytes(line);
    for (std::size_t offset = 0; offset < bytes.size(); offset += kChunk) session.Feed(bytes.substr(offset, kChunk));
  }
  if (answers != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a line went unanswered");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_SessionFramesLongLine)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
