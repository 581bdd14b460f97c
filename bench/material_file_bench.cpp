// Checking and decoding a library material as the library client does on a download: SHA-256
// of the downloaded bytes, then the material file reader taking the download's buffer over,
// for a 1 MiB and a 32 MiB image (goal: per byte within 1.5x). Each iteration gets a fresh
// download, made with the timer stopped.
#include <benchmark/benchmark.h>

#include "document/Sha256.h"
#include "materialfile/MaterialFormat.h"

namespace {

std::vector<std::uint8_t> MaterialOfImage(std::size_t imageBytes) {
  materialfile::MaterialFile file;
  file.name = "Oak";
  std::vector<std::uint8_t> image(imageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  file.image = materialfile::MaterialImage{"image.jpg", std::move(image), 1.0, 1.0};
  file.thumbnail.assign(4096, 7);
  return materialfile::WriteMaterialFile(file).value();
}

void BM_CheckAndDecodeMaterial(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = MaterialOfImage(static_cast<std::size_t>(state.range(0)));
  const std::string sha = util::Sha256Hex(bytes);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint8_t> download = bytes;
    state.ResumeTiming();
    const bool matches = util::Sha256Hex(download) == sha;
    auto decoded = materialfile::ReadMaterialFile(std::move(download));
    if (!matches || !decoded) state.SkipWithError("the material did not check or decode");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CheckAndDecodeMaterial)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
