// The application in its real, visible window, answering a test's commands between frames.
//   plenora_window_harness FOLDER [ARGUMENT...]
// opens a PROJECT given alone like `plenora PROJECT`; arguments that start with an option are
// plenora's own command line (an agent's "--mcp=agent --app-data DIR PROJECT"). Every frame
// it looks for FOLDER/command (written whole by renaming). Each command is one line "SERIAL
// VERB [ARGUMENT]"; the answer goes to FOLDER/reply as "SERIAL TEXT", also by renaming.
// Commands wait until the session is initialised and no load is running. See WindowHarness.h
// for the verbs. A watcher thread wakes an idle window when a command arrives, and the frames
// go on while a command is served.
#include <fmt/format.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/AppImpl.h"
#include "app/AppOptions.h"
#include "app/support/WindowHarnessDialogs.h"
#include "app/support/WindowHarnessCoordinator.h"
#include "app/support/WindowHarnessRequests.h"
#include "gui/TestItems.h"
#include "model/Occurrences.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "viewport/View.h"

namespace {

namespace fs = std::filesystem;

/// Frames a "sync" waits: one frame's event poll certainly runs after the command was written.
constexpr int kSyncFrames = 2;

std::string CameraText(const model::Camera& c) {
  const auto& e = c.GetEye();
  const auto& t = c.GetTarget();
  const auto& u = c.GetUp();
  return fmt::format("{:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {} {:.17g}", e.x, e.y,
                     e.z, t.x, t.y, t.z, u.x, u.y, u.z, c.IsPerspective() ? 1 : 0, c.GetFieldOfView());
}

/// The exact dump (deleted records at or past `tableEnd` left out), then a line "valid" or
/// "invalid: MESSAGE"; the answer names the entity count.
std::string WriteDump(const fs::path& path, const model::Model& model, std::optional<std::uint64_t> tableEnd) {
  const model::detail::ModelState& state = *model.State();
  std::string text = model::edit_testing::ExactDump(state, tableEnd.value_or(state.EntityCount()));
  const auto error = model::detail::ValidateModel(state, model::detail::HoleCheck::Complete);
  text += error ? "invalid: " + error->message + "\n" : std::string("valid\n");
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out ? fmt::format("ok {}", state.EntityCount()) : std::string("failed");
}

/// The names of the steps undo would take back, oldest first, joined by "|".
std::string StepNames(const model::Model& model) {
  const model::detail::History& history = *model.State()->history;
  std::string text;
  for (std::uint64_t i = 0; i < history.position; ++i) {
    if (i > 0) text += '|';
    text += history.entries[i].name;
  }
  return text;
}

/// "x y" in view units for the model point written in `argument` ("X Y Z"); "none" when it
/// does not project or the argument is not three numbers.
/// The window position of a model point: its view position from the view's corner.
std::string ScreenText(const application::DocumentSession& session, const std::string& argument) {
  std::istringstream in(argument);
  cgmath::Point3<double> point{};
  in >> point.x >> point.y >> point.z;
  if (!in) return "none";
  const std::optional<cgmath::Point2<float>> screen = session.View().ProjectToScreen(point);
  if (!screen) return "none";
  const application::ViewportRect area = session.GetViewportRect();
  const float scale = session.View().PixelScale();
  return fmt::format("{:.9g} {:.9g}", screen->x + area.x / scale, screen->y + area.y / scale);
}

std::string PointText(const cgmath::Point3<double>& p) { return fmt::format("{:.17g} {:.17g} {:.17g}", p.x, p.y, p.z); }

/// The root context's edges, "x y z x y z" each, joined by ";".
std::string EdgesText(const model::Model& model) {
  std::string text;
  for (const model::Edge& edge : model.RootContext().Edges()) {
    if (!text.empty()) text += ';';
    text += PointText(edge.Start().Position()) + ' ' + PointText(edge.End().Position());
  }
  return text;
}

/// The root context's faces by their outer loop's corners, "x y z,x y z,..." each, joined by ";".
std::string FacesText(const model::Model& model) {
  std::string text;
  for (const model::Face& face : model.RootContext().Faces()) {
    if (!text.empty()) text += ';';
    const auto loops = model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
    if (loops.empty()) continue;
    for (std::size_t i = 0; i < loops.front().size(); ++i) text += (i > 0 ? "," : "") + PointText(loops.front()[i]);
  }
  return text;
}

/// The selected elements in selection order, "KIND ID" each ("face 12", "edge 3", "group 40",
/// "instance 41", "dimension 7", else "kind N"), joined by ";".
std::string SelectionText(const model::Selection& selection) {
  std::string text;
  for (const model::DrawingElement& element : selection.Elements()) {
    if (!text.empty()) text += ';';
    switch (element.Kind()) {
      case model::EntityKind::Edge:
        text += "edge";
        break;
      case model::EntityKind::Face:
        text += "face";
        break;
      case model::EntityKind::Group:
        text += "group";
        break;
      case model::EntityKind::ComponentInstance:
        text += "instance";
        break;
      case model::EntityKind::LinearDimension:
        text += "dimension";
        break;
      default:
        text += fmt::format("kind {}", static_cast<std::uint32_t>(element.Kind()));
    }
    text += fmt::format(" {}", element.Id().GetValue());
  }
  return text;
}

/// The root context's texts and section planes, joined by ";": "text CONTENT screen FX FY",
/// "text CONTENT at X Y Z leader X Y Z", "plane SYMBOL NAME active|inactive" (an empty name
/// as "-"). Contents and names hold no ";".
std::string AnnotationsText(const model::Model& model) {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ";") + part; };
  for (const model::Text& label : model.RootContext().Texts()) {
    if (const std::optional<cgmath::Point2<double>> screen = label.ScreenPosition()) {
      add(fmt::format("text {} screen {:.17g} {:.17g}", label.Content(), screen->x, screen->y));
    } else {
      const cgmath::Vector3<double> leader = label.Leader();
      add(fmt::format("text {} at {} leader {}", label.Content(), PointText(label.Point()),
                      PointText({leader.x, leader.y, leader.z})));
    }
  }
  for (const model::SectionPlane& plane : model.RootContext().SectionPlanes()) {
    add(fmt::format("plane {} {} {}", plane.Symbol(), plane.Name().empty() ? "-" : plane.Name(),
                    plane.IsActive() ? "active" : "inactive"));
  }
  return text;
}

/// Every vertex of every root component instance's definition placed by the instance, "x y z"
/// each, joined by ";", instances and vertices in id order.
std::string InstanceVerticesText(const model::Model& model) {
  std::string text;
  for (const model::ComponentInstance& instance : model.RootContext().Instances()) {
    const cgmath::Affine3<double> placement = instance.Transformation();
    for (const model::Vertex& vertex : instance.Definition().Entities().Vertices()) {
      text += (text.empty() ? "" : ";") + PointText(placement.ApplyPoint(vertex.Position()));
    }
  }
  return text;
}

/// Each root group as "ID:" and its faces by the corners of their outer loops placed in the
/// world, "x y z,x y z,...", faces joined by ";", groups by "|".
std::string GroupFacesText(const model::Model& model) {
  std::string text;
  for (const model::Group& group : model.RootContext().Groups()) {
    if (!text.empty()) text += '|';
    text += std::to_string(group.Id().GetValue()) + ":";
    const cgmath::Affine3<double> placement = group.Transformation();
    bool firstFace = true;
    for (const model::Face& face : group.Definition().Entities().Faces()) {
      const auto loops = model::FaceLoopPoints(face, placement);
      if (loops.empty()) continue;
      if (!firstFace) text += ';';
      firstFace = false;
      for (std::size_t i = 0; i < loops.front().size(); ++i) text += (i > 0 ? "," : "") + PointText(loops.front()[i]);
    }
  }
  return text;
}

/// Where the last complete frame drew the interface item with that visible label, as "x y
/// width height" in window pixels; "none" when no item has it.
std::string ItemText(const std::string& label, float dpiScale) {
  const std::optional<gui::RegisteredItem> item = gui::FindItemByLabel(label);
  if (!item) return "none";
  return fmt::format("{:.9g} {:.9g} {:.9g} {:.9g}", item->min.x * dpiScale, item->min.y * dpiScale,
                     (item->max.x - item->min.x) * dpiScale, (item->max.y - item->min.y) * dpiScale);
}

/// The script console's transcript as the console window shows it; empty without one.
std::string ConsoleText(const App::Impl& app) {
  if (!app.console) return {};
  const std::shared_ptr<const std::string> text = app.console->Text();
  return text ? *text : std::string();
}

/// Every interface item of the last complete frame with that visible label (or whole label),
/// in drawing order, as "x y width height" in window pixels joined by ";".
std::string ItemsText(const std::string& label, float dpiScale) {
  std::string text;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    const std::string_view whole = item.label;
    std::string_view visible = whole.substr(0, whole.find("##"));
    while (!visible.empty() && visible.front() == ' ') visible.remove_prefix(1);
    if (whole.empty() || (visible != label && whole != label)) continue;
    if (!text.empty()) text += ';';
    text += fmt::format("{:.9g} {:.9g} {:.9g} {:.9g}", item.min.x * dpiScale, item.min.y * dpiScale,
                        (item.max.x - item.min.x) * dpiScale, (item.max.y - item.min.y) * dpiScale);
  }
  return text;
}

struct Harness {
  fs::path folder;
  std::uint64_t frame = 0;
  std::string pendingSerial;
  int syncFramesLeft = -1;
  /// What "slowframes" adds to each frame after the application's step.
  std::chrono::milliseconds slowFrames{0};
  bool itemsRecorded = false;

  void Reply(const std::string& serial, const std::string& text) const {
    const fs::path temporary = folder / "reply.tmp";
    {
      std::ofstream out(temporary, std::ios::binary);
      out << serial << ' ' << text << '\n';
    }
    fs::rename(temporary, folder / "reply");
  }

  /// Asks for a frame whenever a command file lands in the folder, until stopped.
  std::thread watcher;
  std::atomic<bool> stopWatching{false};

  void Watch(platform::Window window) {
    const int notify = inotify_init1(IN_CLOEXEC);
    if (notify < 0) return;
    if (inotify_add_watch(notify, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
      close(notify);
      return;
    }
    alignas(inotify_event) char buffer[4096];
    while (!stopWatching.load()) {
      pollfd ready{notify, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t length = read(notify, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string_view(event->name) == "command") window.RequestFrame();
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(notify);
  }
  void StartWatching(platform::Window& window) {
    if (watcher.joinable()) return;
    watcher = std::thread([this, window] { Watch(window); });
    // A command written before the watch began.
    if (fs::exists(folder / "command")) window.RequestFrame();
  }
  void StopWatching() {
    stopWatching.store(true);
    if (watcher.joinable()) watcher.join();
  }

  void Step(App::Impl& app, platform::Window& window) {
    ++frame;
    StartWatching(window);
    Serve(app, window);
    // A sync counts frames, and what a command changed must be drawn.
    if (syncFramesLeft > 0 || served) window.RequestFrame();
    served = false;
    if (slowFrames.count() > 0) std::this_thread::sleep_for(slowFrames);
  }

  bool served = false;

  // Answers a waiting "loading" command with "1" and leaves any other for after the load.
  void AnswerWhileLoading() {
    const fs::path command = folder / "command";
    if (!fs::exists(command)) return;
    std::ifstream in(command);
    std::string serial, verb;
    in >> serial >> verb;
    in.close();
    if (verb != "loading") return;
    fs::remove(command);
    Reply(serial, "1");
  }

  void Serve(App::Impl& app, platform::Window& window) {
    if (!itemsRecorded && app.gui.IsInitialized()) {
      // From the next frame on, the interface's items are found by label.
      gui::SetItemRegistryEnabled(true);
      itemsRecorded = true;
    }
    app_testing::WatchFileDialogResults(app);
    // A sync counts its frames once every input that reached the window has been handled.
    if (syncFramesLeft > 0 && !app.HasPendingInput() && --syncFramesLeft == 0) {
      Reply(pendingSerial, fmt::format("frame {}", frame));
      syncFramesLeft = -1;
    }
    // Plugin requests are answered once the frame's plugin step has run them.
    if (app_testing::HarnessPluginPump* plugins = app_testing::FindHarnessPlugins(app)) {
      for (const auto& [answered, text] : plugins->TakeAnswers()) Reply(answered, text);
    }
    if (!app.session_initialized || app.pending_open || app.session.IsLoading() || syncFramesLeft > 0) {
      // Every other command waits for the load; "loading" says that one is under way.
      if (app.session.IsLoading()) AnswerWhileLoading();
      return;
    }
    const fs::path command = folder / "command";
    if (!fs::exists(command)) return;
    std::ifstream in(command);
    std::string line;
    std::getline(in, line);
    in.close();
    fs::remove(command);
    served = true;
    std::istringstream words(line);
    std::string serial, verb, argument;
    words >> serial >> verb;
    std::getline(words >> std::ws, argument);
    application::DocumentSession& session = app.session;
    if (verb == "sync") {
      pendingSerial = serial;
      syncFramesLeft = kSyncFrames;
    } else if (verb == "camera") {
      Reply(serial, CameraText(session.GetCamera()));
    } else if (verb == "pointer") {
      Reply(serial, fmt::format("{:.9g} {:.9g} {}", session.Pointer().x, session.Pointer().y,
                                session.Pointer().inside ? 1 : 0));
    } else if (verb == "tool") {
      Reply(serial, std::to_string(session.CurrentToolId()));
    } else if (verb == "modified") {
      Reply(serial, session.IsModified() ? "1" : "0");
    } else if (verb == "document") {
      Reply(serial, session.DocumentPath().string());
    } else if (verb == "dump") {
      Reply(serial, WriteDump(argument, session.GetModel(), std::nullopt));
    } else if (verb == "dumpto") {
      std::istringstream parts(argument);
      std::uint64_t tableEnd = 0;
      std::string path;
      parts >> tableEnd;
      std::getline(parts >> std::ws, path);
      Reply(serial, WriteDump(path, session.GetModel(), tableEnd));
    } else if (verb == "undo") {
      auto undone = session.Execute(application::UndoAction{});
      Reply(serial, undone ? std::string("ok") : "failed: " + undone.error().message);
    } else if (verb == "steps") {
      Reply(serial, StepNames(session.GetModel()));
    } else if (verb == "check") {
      const std::optional<std::string> problem = model::testing::FindUnsoundness(*session.GetModel().State());
      Reply(serial, problem ? "unsound: " + *problem : std::string("sound"));
    } else if (verb == "edges") {
      Reply(serial, EdgesText(session.GetModel()));
    } else if (verb == "faces") {
      Reply(serial, FacesText(session.GetModel()));
    } else if (verb == "selection") {
      Reply(serial, SelectionText(session.GetSelection()));
    } else if (verb == "screen") {
      Reply(serial, ScreenText(session, argument));
    } else if (verb == "message") {
      Reply(serial, session.Message());
    } else if (verb == "loading") {
      Reply(serial, "0");
    } else if (verb == "drop") {
      // As the window delivers a file dropped on it.
      platform::WindowEvent event;
      event.type = platform::EventType::FilesDropped;
      event.dropped_files = {argument};
      app.OnEvent(event);
      Reply(serial, "ok");
    } else if (verb == "quit") {
      Reply(serial, "ok");
      window.Quit();
    } else if (verb == "slowframes") {
      slowFrames = std::chrono::milliseconds(std::clamp(std::atoi(argument.c_str()), 0, 5000));
      Reply(serial, "ok");
    } else if (verb == "usetool") {
      // A tool without a shortcut, by id, as the palette or a menu picks it.
      auto used = session.Execute(
          application::SelectToolAction{static_cast<tools::ToolId>(std::strtoul(argument.c_str(), nullptr, 10))});
      Reply(serial, used ? std::string("ok") : "failed: " + used.error().message);
    } else if (verb == "value") {
      Reply(serial, session.ToolValueText());
    } else if (verb == "valuebox") {
      const application::PresentationState shown = session.GetPresentationState();
      Reply(serial, fmt::format("{}|{}|{}|{}", shown.valueBoxState, shown.valueLabel, shown.valueText, shown.valueSuffix));
    } else if (verb == "annotations") {
      Reply(serial, AnnotationsText(session.GetModel()));
    } else if (verb == "viewsize") {
      const viewport::PixelSize size = session.View().Size();
      Reply(serial, fmt::format("{} {}", size.width, size.height));
    } else if (verb == "instancevertices") {
      Reply(serial, InstanceVerticesText(session.GetModel()));
    } else if (verb == "status") {
      Reply(serial, session.ToolStatusText());
    } else if (verb == "tooltip") {
      Reply(serial, session.View().CursorTooltip());
    } else if (verb == "groupfaces") {
      Reply(serial, GroupFacesText(session.GetModel()));
    } else if (verb == "exit" || verb == "answer") {
      // Requests as the interface queues them, through the frame's dispatch.
      std::vector<gui::AppRequest> requests;
      if (verb == "exit") {
        requests.emplace_back(application::ExitAction{});
      } else {
        requests.emplace_back(application::ResolveDiscardAction{static_cast<std::uint32_t>(std::stoul(argument))});
      }
      app.DispatchRequests(requests);
      Reply(serial, "ok");
    } else if (verb == "items") {
      Reply(serial, ItemsText(argument, window.DpiScale()));
    } else if (verb == "console") {
      Reply(serial, ConsoleText(app));
    } else if (verb == "item") {
      Reply(serial, ItemText(argument, window.DpiScale()));
    } else if (verb == "viewrect") {
      // Where the view lies in the window.
      const application::ViewportRect area = session.GetViewportRect();
      Reply(serial, fmt::format("{:.9g} {:.9g} {:.9g} {:.9g}", area.x, area.y, area.width, area.height));
    } else if (verb == "plugins" || verb == "pluginnotices" || verb == "plugincommand" || verb == "pluginenable" ||
               verb == "plugingrant" || verb == "pluginreload" || verb == "plugininstall") {
      app_testing::HarnessPluginPump* plugins = app_testing::FindHarnessPlugins(app);
      if (plugins == nullptr) {
        Reply(serial, "no plugins");
      } else if (verb == "plugins") {
        Reply(serial, plugins->Describe());
      } else if (verb == "pluginnotices") {
        Reply(serial, plugins->TakeNotices());
      } else if (verb == "pluginreload") {
        Reply(serial, plugins->SetReloadOnChange(argument));
      } else {
        // Run by the next frame's plugin step, which answers it.
        std::istringstream parts(argument);
        std::string pluginId;
        std::string rest = argument;  // the install's path, spaces and all
        if (verb != "plugininstall") {
          parts >> pluginId;
          std::getline(parts >> std::ws, rest);
        }
        plugins->Queue(serial, verb, pluginId, rest);
      }
    } else if (std::optional<std::string> answer = app_testing::AnswerPluginRequestVerb(app, verb, argument)) {
      Reply(serial, *answer);
    } else if (std::optional<std::string> answer =
                   app_testing::AnswerDialogVerb(app, window.DpiScale(), verb, argument)) {
      Reply(serial, *answer);
    } else {
      Reply(serial, "unknown");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Harness harness;
  harness.folder = argv[1];
  AppOptions options;
  if (argc >= 3 && std::string_view(argv[2]).starts_with("--")) {
    // plenora's own command line, the program's name first.
    std::vector<const char*> arguments{argv[0]};
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    options = ParseAppOptions(static_cast<int>(arguments.size()), arguments.data());
  } else if (argc >= 3) {
    options.model_path = argv[2];
  }
  platform::WindowDesc desc = MakeAppDesc(std::move(options));
  desc.init = [](platform::Window& window) {
    OnWindowInit(window);
    app_testing::InstallHarnessPlugins(TheApp()->GetImpl());
  };
  desc.frame = [&harness](platform::Window& window) {
    OnWindowFrame(window);
    harness.Step(TheApp()->GetImpl(), window);
  };
  desc.cleanup = [&harness](platform::Window& window) {
    harness.StopWatching();
    OnWindowCleanup(window);
  };
  if (!platform::RunWindow(desc)) return 3;
  const int code = TheApp()->ExitCode();
  DestroyApp();
  return code;
}
