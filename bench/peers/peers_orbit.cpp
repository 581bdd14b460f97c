// Our side of the orbit pair in bench/peers: the city opened in a document session as the
// window opens it, its scene uploaded to the renderer, the whole city in view (Zoom Extents), then frames while
// the camera turns about the vertical through the view's centre. Each frame is what the
// window's frame does for the view: the session's update, its view model, the model drawn into
// a multisampled target of the given size, waited for until the GPU is done.
//
//   peers_orbit <file.plen> <frames> <degrees> <width> <height> [<last-frame.png>]
//
// Prints one line "OURS {json}" with the frame times in seconds, the main thread's CPU time and
// the whole process's in each, and the counts of the model;
// with a picture path, writes the last frame there to be looked at.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "application/DocumentSession.h"
#include "model/Camera.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "render/FrameSnapshot.h"
#include "render/RenderScene.h"
#include "render/Renderer.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "support/SurfacelessContext.h"
#include "support/WindowFrame.h"

namespace {

// The window's sample count.
constexpr int kSamples = 4;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "peers_orbit: %s\n", what.c_str());
  std::exit(1);
}

// `camera` turned by `radians` about the vertical through its target.
model::Camera Turned(const model::Camera& camera, double radians) {
  const cgmath::Point3<double> target = camera.GetTarget();
  const cgmath::Vector3<double> arm = camera.GetEye() - target;
  const double c = std::cos(radians), s = std::sin(radians);
  const cgmath::Vector3<double> turned{c * arm.x - s * arm.y, s * arm.x + c * arm.y, arm.z};
  return model::Camera(target + turned, target, {0, 0, 1}, camera.IsPerspective(), camera.GetFieldOfView());
}

std::string Counts(const model::Model& model) {
  const model::Entities& root = model.RootContext();
  std::map<std::size_t, std::size_t> sizes;
  for (const model::Face& face : root.Faces()) ++sizes[face.OuterLoop().EdgeUses().size()];
  std::string text = "\"faces\": " + std::to_string(root.Faces().size()) +
                     ", \"edges\": " + std::to_string(root.Edges().size()) +
                     ", \"vertices\": " + std::to_string(root.Vertices().size()) + ", \"sizes\": {";
  for (const auto& [corners, count] : sizes) {
    if (text.back() != '{') text += ", ";
    text += "\"" + std::to_string(corners) + "\": " + std::to_string(count);
  }
  return text + "}";
}

// The CPU time of the calling thread: the software renderer shades vertices and sets up
// primitives there, so it bounds the frame whatever the rasterising threads do.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The CPU time of every thread of the process.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) Fail("usage: peers_orbit <file.plen> <frames> <degrees> <width> <height> [<png>]");
  const std::filesystem::path path = argv[1];
  const int frames = std::atoi(argv[2]);
  const double degrees = std::atof(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  if (frames < 1 || width < 1 || height < 1) Fail("frames, width and height must be positive");

  if (!benchsupport::MakeSurfacelessContext()) Fail("no OpenGL 4.1 core context");
  if (!render::gpu::Setup({.sampleCount = kSamples})) Fail("the GPU layer does not start");
  render::Renderer renderer;
  if (!renderer.Initialize(kSamples)) Fail("the renderer does not start");
  render::SnapshotTarget target;
  if (auto made = render::CreateSnapshotTarget(target, width, height, kSamples); !made) Fail(made.error());

  benchsupport::UploadingPresenter presenter(renderer);
  application::DocumentSession session{presenter};
  if (!session.Initialize()) Fail("the session does not start");
  if (!session.Open(path)) Fail("the file does not open: " + session.Message());
  while (session.IsLoading() || !session.PresentedScene()) {
    session.Update(width, height, 1.0f);
    if (session.LoadStatus() == application::LoadStatus::Failed) Fail(session.Message());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (session.LoadStatus() != application::LoadStatus::Installed) Fail(session.Message());

  const auto frame = [&](const model::Camera& camera) {
    if (!session.SetCamera(camera)) Fail("the camera is refused");
    benchsupport::DrawSessionFrame(session, renderer, target, width, height);
  };

  // The whole city in view, as Zoom Extents shows it; its first frame is drawn untimed, as
  // Blender's side draws its own.
  if (!session.Execute(application::ZoomExtentsAction{})) Fail("Zoom Extents failed: " + session.Message());
  model::Camera camera = session.GetCamera();
  frame(camera);
  const double step = degrees * 3.14159265358979323846 / 180.0;
  std::vector<double> seconds, threadSeconds, processSeconds;
  for (int i = 0; i < frames; ++i) {
    const double cpu = ThreadCpuSeconds();
    const double all = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    camera = Turned(camera, step);
    frame(camera);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    threadSeconds.push_back(ThreadCpuSeconds() - cpu);
    processSeconds.push_back(ProcessCpuSeconds() - all);
  }
  if (argc == 7) {
    if (auto written = render::WritePngSnapshot(target, argv[6], render::AlphaMode::AsDrawn); !written) {
      Fail(written.error());
    }
  }
  const auto list = [](const std::vector<double>& values) {
    std::string text;
    for (const double value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
    return text;
  };
  std::printf("OURS {\"frame_seconds\": [%s], \"main_thread_cpu_seconds\": [%s], \"cpu_seconds\": [%s], %s}\n",
              list(seconds).c_str(), list(threadSeconds).c_str(), list(processSeconds).c_str(),
              Counts(session.GetModel()).c_str());
  target.Release();
  renderer.ReleaseResources();
  return 0;
}
