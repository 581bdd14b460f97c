// Fuzz entry point: the window layout file ("plenora_gui.ini" in the data folder) over
// arbitrary bytes, read by the interface at start-up and laid out for two frames without a
// window or GPU. Whatever it holds, the interface starts and writes a layout it reads again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "application/PresentationState.h"
#include "gui/Gui.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "layout_file_fuzz: %s\n", what);
  std::abort();
}

/// A folder of this process's own, the data folder of each run.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("plenora-layout-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  // Registered once the path is made, so it runs before the path is destroyed.
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove_all(Folder(), ignored);
                                    }) == 0;
  static_cast<void>(removedAtExit);
  return folder;
}

/// Starts the interface over `layout`, lays out two frames and shuts it down; the layouts it
/// wrote, in order.
std::vector<std::string> Run(const std::filesystem::path& layout) {
  std::vector<std::string> written;
  gui::Gui gui;
  gui.SetLayoutWriter([&](const std::filesystem::path&, const std::string& text) {
    written.push_back(text);
    return true;
  });
  gui.Initialize(1, {}, layout, true, nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    (void)gui.Draw(application::PresentationState{}, nullptr, std::nullopt);
    gui.Render();
  }
  gui.Shutdown();
  return written;
}

void Write(const std::filesystem::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path layout = Folder() / "plenora_gui.ini";
  std::filesystem::path aside = layout;
  aside += ".damaged";
  std::error_code error;
  std::filesystem::remove(aside, error);
  Write(layout, reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> written = Run(layout);
  // What the interface writes it reads again, whole.
  if (!written.empty()) {
    const std::string& last = written.back();
    if (last.find('\0') != std::string::npos) Fail("a written layout holds a NUL byte");
    std::filesystem::remove(aside, error);
    Write(layout, last.data(), last.size());
    Run(layout);
    if (std::filesystem::exists(aside)) Fail("a written layout was taken for a damaged one");
  }
  std::filesystem::remove(layout, error);
  std::filesystem::remove(aside, error);
  return 0;
}
