// The recording's state and frame timing, its start, marks and finish.
#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "mcp/src/recording/RecordingState.h"

namespace mcp {

namespace {

// Start prepares a new Impl on the side and installs it only when every step has succeeded, so a
// refused start leaves the last recording's status readable. While a recording is active, FrameDue
// combines the forced flag with the slot grid, and Mark changes the text that later frames carry.
// Finish drains the writers, settles the frame durations, writes the storyboard and then clears
// the active flag, after which captures and marks are refused.
constexpr const char* kNotActive = "no recording is active";

void AppendError(std::string& error, const std::string& text) {
  if (!error.empty()) error += "; ";
  error += text;
}

// Going through `u8string` gives UTF-8 on every platform, where `string()` would use the native
// narrow encoding on Windows.
std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

// The hardware count may be 0 when unknown, hence the floor of one. Results: 1 gives 1, 6 gives 3,
// 9 gives 4, and from 10 up it stays at 4.
unsigned RecordingWriterThreads(unsigned hardwareThreads) {
  const unsigned n = std::max(hardwareThreads, 1u);
  return n < 10 ? std::max(n / 2, 1u) : 4u;
}

// Multiplying before dividing keeps the grid from drifting: at 30 fps slot 3 lies at 100 ms, less
// the 4, where adding up steps of 33 would reach 99.
std::int64_t Recording::Impl::SlotStartMs(std::uint64_t slot) const {
  return startMs + static_cast<std::int64_t>(slot) * 1000 / status.fps - 4;
}

Recording::Recording() : impl_(std::make_unique<Impl>()) {}
Recording::~Recording() = default;

bool Recording::IsActive() const { return impl_->status.active; }

bool Recording::FrameDue(std::int64_t nowMs) const {
  const Impl& s = *impl_;
  return s.status.active && (s.frameForced || nowMs >= s.SlotStartMs(s.frameSlot));
}

// Replaces any earlier text; Finish appends failures to it.
void Recording::SetFinishReason(std::string text) { impl_->status.error = std::move(text); }

// The duration runs with the clock while active; afterwards the value stored by Finish stands.
RecordingStatus Recording::Status(std::int64_t nowMs) const {
  RecordingStatus status = impl_->status;
  if (status.active) status.durationMs = nowMs - impl_->startMs;
  return status;
}

std::expected<void, std::string> Recording::Start(const Request& request, std::int32_t width, std::int32_t height,
                                                  const model::Camera& camera, bool includeInterface,
                                                  std::string version, std::int64_t nowMs) {
  if (impl_->status.active) return std::unexpected(std::string("a recording is already active"));
  if (width < 1 || height < 1 || request.fps < 1 || request.fps > 60) {
    return std::unexpected(std::string("recording requires valid dimensions and FPS from 1 to 60"));
  }
  // The threads start before any folder is made, so a failure here leaves nothing on disk. On each
  // later refusal the pool's destructor stops them.
  auto writers = std::make_unique<FrameWriters>();
  try {
    writers->StartThreads(RecordingWriterThreads(std::thread::hardware_concurrency()));
  } catch (const std::exception& error) {
    return std::unexpected(std::string("could not start recording frame writers: ") + error.what());
  }

  std::filesystem::path directory;
  // A NUL would end the path early in the system's calls, creating another folder.
  if (request.outputDirectory.find('\0') != std::string::npos) {
    return std::unexpected("could not resolve recording directory: " +
                           std::make_error_code(std::errc::invalid_argument).message());
  }
  if (!request.outputDirectory.empty()) {
    // Copying into `char8_t` makes the path read the request's bytes as UTF-8, independent of the
    // system's code page.
    const std::u8string text(request.outputDirectory.begin(), request.outputDirectory.end());
    std::error_code resolved;
    directory = std::filesystem::absolute(std::filesystem::path(text), resolved);
    if (resolved) return std::unexpected("could not resolve recording directory: " + resolved.message());
  }
  // "New" is decided by the creation itself, so a folder made by someone else between a
  // check and the creation is refused too.
  bool created = false;
  // An empty request leaves `directory` empty, so nothing is created and the refusal below
  // applies.
  if (!directory.empty()) {
    std::error_code made;
    const std::filesystem::path parent = directory.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, made);
    // For a folder that already exists `create_directory` returns false without an error, so the
    // return value has to be tested as well as `made`.
    if (!made) created = std::filesystem::create_directory(directory, made) && !made;
  }
  if (!created) return std::unexpected("recording requires a new output directory: " + PathText(directory));

  auto state = std::make_unique<Impl>();
  state->status.active = true;
  state->status.outputDirectory = PathText(directory);
  state->status.storyboard = PathText(directory / "storyboard.json");
  state->status.inputLog = PathText(directory / "inputs.jsonl");
  state->status.fps = static_cast<std::int32_t>(request.fps);
  state->directory = directory;
  state->inputLog.open(directory / "inputs.jsonl", std::ios::binary | std::ios::trunc);
  if (!state->inputLog.is_open()) return std::unexpected(std::string("could not open recording input log"));
  state->storyboard = StoryboardHeader(request.title, width, height, state->status.fps, includeInterface, version,
                                       camera);
  state->writers = std::move(writers);
  state->startMs = nowMs;
  state->frameForced = true;
  impl_ = std::move(state);
  return {};
}

std::expected<void, std::string> Recording::Mark(const Request& request, std::int64_t nowMs) {
  Impl& s = *impl_;
  if (!s.status.active) return std::unexpected(std::string(kNotActive));
  s.caption = request.caption;
  s.label = request.label;
  if (request.clearKeys) s.keys.clear();
  // Keeps the position and buttons but turns the latest input into a plain move, so frames after
  // the mark do not repeat an earlier click.
  if (!s.pointer.is_null()) s.pointer["kind"] = "mouse_move";
  s.storyboard["markers"].push_back({{"caption", request.caption},
                                     {"duration_ms", request.durationMs},
                                     {"label", request.label},
                                     {"timestamp_ms", nowMs - s.startMs}});
  s.frameForced = true;
  return {};
}

std::expected<void, std::string> Recording::Finish(std::int64_t nowMs) {
  Impl& s = *impl_;
  if (!s.status.active) return std::unexpected(std::string(kNotActive));
  // The list of failed frames is complete only once no job is queued or being written.
  const FrameWriters::Outcome outcome = s.writers->Drain();
  // The finish reason may already contain this text, if the caller passed on the error of a
  // refused capture; it is not added twice.
  if (outcome.error && s.status.error.find(*outcome.error) == std::string::npos) {
    AppendError(s.status.error, *outcome.error);
  }
  // Closing must come before dropping: if the last frame failed, its time is merged into the one
  // before, and a later close would overwrite that sum.
  CloseLastFrame(nowMs);
  DropFailedFrames(outcome.failedFrames);
  s.status.durationMs = nowMs - s.startMs;
  s.storyboard["duration_ms"] = s.status.durationMs;
  s.storyboard["error"] = s.status.error;

  // Closing writes out what is still buffered, so the fail state is read afterwards; it also still
  // holds a failure from an earlier event.
  s.inputLog.close();
  const bool logFailed = s.inputLog.fail();
  // Starts as true so that a file that cannot be opened counts as a failure.
  bool storyboardFailed = true;
  try {
    // The serialiser refuses text that is not UTF-8 before anything is written.
    const std::string text = s.storyboard.dump(2) + '\n';
    std::ofstream file(s.directory / "storyboard.json", std::ios::binary | std::ios::trunc);
    if (file.is_open()) {
      file << text;
      // Closed explicitly because the destructor would swallow an error from the last write.
      file.close();
      storyboardFailed = file.fail();
    }
  } catch (const nlohmann::json::exception&) {
    storyboardFailed = true;
  }
  // Cleared on success and failure alike, so a failed finish cannot be repeated and a new Start is
  // possible.
  s.status.active = false;
  if (logFailed || storyboardFailed) {
    AppendError(s.status.error, "could not finalize recording artifacts");
    return std::unexpected(s.status.error);
  }
  // Lost frames still make the result an error, although the storyboard has been written without
  // them.
  if (outcome.error) return std::unexpected(s.status.error);
  return {};
}

}  // namespace mcp
