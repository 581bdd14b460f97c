// Building the feedback form's multipart body with a model file attached: the cost per byte
// should not grow with the model (1 MiB against 50 MiB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "http/FeedbackClient.h"

namespace {

void BM_MultipartBody(benchmark::State& state) {
  feedback::FeedbackReport report;
  report.message = "The push tool stops at the second face.";
  report.email = "me@example.org";
  report.platform = "linux";
  report.viewport_width = 1600;
  report.viewport_height = 900;
  report.screenshot_png.assign(400 * 1024, 0x5A);
  report.model_file.resize(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < report.model_file.size(); ++i) {
    report.model_file[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  }
  report.model_file_name = "house.plen";
  for (auto _ : state) {
    http::Request request = feedback::BuildMultipartBody(report, "http://127.0.0.1/feedback",
                                                         feedback::NewBoundary());
    benchmark::DoNotOptimize(request.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MultipartBody)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
