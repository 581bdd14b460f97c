// Fetching answer bodies from a server on this machine: the cost per byte of a 64 MiB body
// against a 1 MiB one (the goal: at most 1.5 times as much).
#include <atomic>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "http/NetworkFetch.h"
#include "http/support/LocalServer.h"

namespace {

void BM_FetchBody(benchmark::State& state) {
  const auto& server = http_testing::SharedServer();
  const auto size = static_cast<std::size_t>(state.range(0));
  http::FetchRequest request;
  request.url = server.Url("/bytes/" + std::to_string(size) + "?mode=length");
  const std::atomic<bool> cancelled{false};
  // The first answer warms the server's copy of the body.
  if (!http::FetchFromNetwork(request, cancelled)) state.SkipWithError("the server did not answer");
  for (auto _ : state) {
    const http::FetchResult result = http::FetchFromNetwork(request, cancelled);
    if (!result || result->body.size() != size) {
      state.SkipWithError("the fetch failed");
      break;
    }
    benchmark::DoNotOptimize(result->body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_FetchBody)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
