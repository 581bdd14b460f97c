// Drives the real application in its window under a display, as a user would: starts
// plenora_window_harness (the application with a command channel) on a project, sends X input
// with xdotool, waits on what the application reports rather than on time, and grabs the
// screen with xwd.
//
//   app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, folder, project, environment);
//   ASSERT_TRUE(app.WaitReady());                 // the document is open and drawn
//   app.MoveTo(480, 60); app.Press(2); app.MoveTo(840, 60); app.Release(2);
//   app.Sync();                                   // every input sent so far has been handled
//                                                 // (Ask and Grab sync first after input)
//   model::Camera camera = *app.Camera();
//   app.Grab(folder / "grab.ppm");
//   app.Ask("dump", path);  app.Ask("undo");       // model dump with the validator's verdict;
//                                                 // undo through DocumentSession::Execute
//   app.Ask("dumpto", "57 " + path);               // the same, undo's tombstones past 57 left out
//
// Verbs of Ask: "sync" (answers after two further frames), "camera" (eye, target, up, the
// perspective flag and the field of view), "pointer" (x, y in view units and the inside
// flag), "tool" (the current tool id), "modified" (0 or 1), "document" (the document's path;
// empty for a model never saved), "dump PATH" (the exact model dump,
// then "valid" or "invalid: MESSAGE"; answers "ok" and the entity count), "dumpto END PATH"
// (the same leaving out deleted records at or past END, as undo leaves them), "undo" ("ok" or "failed: MESSAGE"),
// "message" (the message line), "steps" (the names of the steps undo would take back, oldest
// first, joined by "|"; empty without any), "check" ("sound", or "unsound: WHY" from the
// drawing checks of model/support/DrawingChecks.h on the root context), "edges" (the root
// context's edges as "x y z x y z", joined by ";"), "faces" (the root context's faces by the
// corners of their outer loops, "x y z,x y z,...", joined by ";"), "selection" (the selected
// elements in selection order as "KIND ID", the kind one of "edge", "face", "group",
// "instance" or "kind N", joined by ";"; empty without any), "screen X Y Z" (the window position "x y" of
// the model point, in pixels at UI scale 1, or "none" when it does not project), "loading"
// ("1" while a file loads, the one verb answered then; "0" otherwise), "slowframes MS" (each
// later frame takes MS milliseconds more after the application's step, as on a starved
// machine; 0 ends it), "quit".
// Verbs for the tools that start by id and what they make or show: "usetool ID" (activates
// the tool of that id as the palette would: "ok" or "failed: MESSAGE"), "value" (the text of
// the current tool's value box; empty without one), "valuebox" (what the status bar's value box
// shows: "STATE|LABEL|TEXT|SUFFIX", the state 0 to 3), "status" (the current tool's status text),
// "tooltip" (the cursor tooltip), "groupfaces" (each root group as "ID:" and its faces by the
// world corners of their outer loops, "x y z,...", faces joined by ";", groups by "|"),
// "annotations" (the root context's texts and section planes, joined by ";": "text CONTENT
// screen FX FY", "text CONTENT at X Y Z leader X Y Z", "plane SYMBOL NAME active|inactive", an
// empty name as "-"), "viewsize" (the view's width and height in view units),
// "instancevertices" (each root component instance's definition vertices placed in the world,
// "x y z", joined by ";").
// Requests through the shell's dispatch, as the interface queues them: "exit" (the Exit
// command) and "answer N" (the unsaved-changes answer N: 0 Save, 1 Discard, 2 cancel); both
// answer "ok".
// "items LABEL": every such item of that frame in drawing order, rectangles joined by ";".
// "console": the script console's transcript, lines ended by "\n" (empty without scripting).
// "viewrect": where the view lies in the window, "x y width height" in window pixels.
// "item LABEL": where the last complete frame drew the interface item whose visible label
// (before any "##") is LABEL, "x y width height" in window pixels, or "none"; "itemexact
// LABEL" the same for the whole label, "##" part included; "nextitem LABEL" the item drawn
// right after that one (an unlabelled neighbour such as a combo); "itemlast LABEL" the last item with
// that visible label (a popup's own button); "itemcount LABEL" how many items
// have that visible label; "window NAME" the rectangle of the ImGui window of that exact name.
// File dialogs (WindowHarnessDialogs.cpp): "browser" (the browser's state, see BrowserState),
// "opendialog PURPOSE DOWNLOAD NAME FOLDER" (opens a dialog as the interface's callers do; a
// NAME of "-" is empty; "ok" or "refused"), "dialogresult" (the results the application took
// since the last ask, "PURPOSE PATH" each, "-" for none, joined by "|"; "none" without any),
// "activefield" (the text field holding the keyboard: "LABEL START END CURSOR", or "none").
// Plugins (WindowHarnessCoordinator.cpp), watched only when the environment gives
// PLENORA_HARNESS_PLUGIN_LIMIT_MS, the longest time limit of any plugin run; "no plugins"
// otherwise: the application's coordinator loads the built-in plugins and the folders of the
// data folder's "plugins" once the first model has settled. "plugins"
// (one line per plugin: "ID\ton|off\tERROR", "-" for no error, its line breaks as "\n"),
// "pluginnotices" (the notices the plugins showed since the last ask, one per line, their
// line breaks as "\n"; empty without any),
// "plugincommand ID COMMAND", "pluginenable ID 0|1", "plugingrant ID 0|1" (queued as the window
// queues them, run by the next frame's plugin step; "ok" or the request's failure) and
// "plugininstall PATH" (the package chosen as in the install dialog and confirmed; "ok", the
// install's failure, or the message line's sentence for a refused package).
// Plugin requests (WindowHarnessRequests.cpp), through the frame's dispatch as the interface
// queues them, each answering "ok" ("no plugins" without a coordinator): "pluginrequest
// command PLUGIN COMMAND", "... enable PLUGIN 0|1", "... reload 0|1", "... grant PLUGIN 0|1",
// "... format PLUGIN FORMAT 0|1" (1 for an export), "... install", "... confirm 0|1",
// "... catalog ADDRESS", "... input PLUGIN SURFACE GENERATION KEY bool|number|text VALUE" and
// "... surface PLUGIN SURFACE 0|1"; "extensions" (the plugins' part of the frame's state:
// "reload 0|1", "catalog ADDRESS", "plugin ID on|off granted G/P commands C" per plugin (then
// " error TEXT" when it did not load) and
// "surface PLUGIN/SURFACE GENERATION KIND open|closed WIDGETS" per surface, its top-level
// widgets as "LABEL=KEY" joined by "|", and "error PLUGIN/SURFACE TEXT" after a surface that
// failed to draw; one per line).
// The window has no manager: it sits at the screen's top-left corner, so window pixels are
// screen pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/support/PlenoraProcess.h"
#include "model/Camera.h"

namespace app_testing {

/// The environment of a run kept inside `scratch`: its data folder `scratch/data`, its Home
/// `scratch/home` without the user's XDG configuration, and the default recovery interval.
inline std::map<std::string, std::optional<std::string>> ScratchEnvironment(const std::filesystem::path& scratch) {
  return {{"PLENORA_DATA_DIR", (scratch / "data").string()},
          {"PLENORA_RECOVERY_SECONDS", std::nullopt},
          {"HOME", (scratch / "home").string()},
          {"XDG_CONFIG_HOME", std::nullopt}};
}

/// A launcher that runs the program as root without the capabilities that override file
/// permissions, so that a folder without read permission is unreadable to it as to a user.
inline std::vector<std::string> WithoutPermissionOverride() {
  return {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
          "--bounding-set=-dac_override,-dac_read_search"};
}

/// What the "browser" verb reports of the file dialog.
struct BrowserState {
  bool open = false;
  std::filesystem::path folder;
  std::string fileName;
  bool typedLocation = false;
  std::string newFolderError;
  std::vector<std::string> shown;  ///< the listed entries' names, in list order
  std::vector<std::string> bookmarks;
  std::string filter;
  std::filesystem::path rememberedFolder;
  std::array<double, 2> size{};
  std::string pendingReplace;  ///< "-" without a replace question
};

/// The view's centre in a 960 × 640 window with the interface's default layout: the view lies
/// between the 84 top rows, the 34-row status strip and the panel column from x = 617.
constexpr std::array<int, 2> kDefaultViewCentre{308, 345};

class WindowHarness {
 public:
  using Environment = std::map<std::string, std::optional<std::string>>;

  /// `folder` holds the command channel and the process's output; it must exist. A
  /// `launcher` runs the program: its first word is started with the rest, then the program.
  WindowHarness(const std::string& program, const std::filesystem::path& folder,
                const std::optional<std::filesystem::path>& project, const Environment& environment,
                const std::vector<std::string>& launcher = {})
      : folder_(folder),
        process_(launcher.empty() ? program : launcher.front(), Arguments(launcher, program, folder, project),
                 Validating(environment), folder) {}
  WindowHarness(const WindowHarness&) = delete;
  WindowHarness& operator=(const WindowHarness&) = delete;
  /// A commit that left the model invalid ended the program (see Validating): the test fails.
  ~WindowHarness() {
    const std::string errors = process_.ErrorText();
    const std::size_t at = errors.find(kInvalidCommit);
    if (at != std::string::npos) {
      ADD_FAILURE() << errors.substr(at, errors.find('\n', at) - at);
    }
  }

  [[nodiscard]] bool Started() const { return process_.Started(); }
  PlenoraProcess& Process() { return process_; }

  /// Where the view lies in the window: x, y, width and height in window pixels.
  std::optional<std::array<double, 4>> ViewRect() {
    std::istringstream in(Ask("viewrect").value_or(""));
    std::array<double, 4> rect{};
    if (!(in >> rect[0] >> rect[1] >> rect[2] >> rect[3])) return std::nullopt;
    return rect;
  }
  /// The window pixel at the view's centre; none without an answer.
  std::optional<std::array<int, 2>> ViewCentre() {
    const std::optional<std::array<double, 4>> rect = ViewRect();
    if (!rect) return std::nullopt;
    return std::array<int, 2>{static_cast<int>((*rect)[0] + (*rect)[2] / 2),
                              static_cast<int>((*rect)[1] + (*rect)[3] / 2)};
  }

  /// Where the interface drew the item with that visible label: x, y, width and height in
  /// window pixels; none when no item of the last complete frame has it.
  std::optional<std::array<double, 4>> ItemRect(const std::string& label) {
    std::istringstream in(Ask("item", label).value_or(""));
    std::array<double, 4> rect{};
    if (!(in >> rect[0] >> rect[1] >> rect[2] >> rect[3])) return std::nullopt;
    return rect;
  }
  /// Every item of the last complete frame with that visible label, in drawing order.
  std::vector<std::array<double, 4>> ItemRects(const std::string& label) {
    std::vector<std::array<double, 4>> rects;
    std::istringstream in(Ask("items", label).value_or(""));
    std::string part;
    while (std::getline(in, part, ';')) {
      std::istringstream numbers(part);
      std::array<double, 4> rect{};
      if (numbers >> rect[0] >> rect[1] >> rect[2] >> rect[3]) rects.push_back(rect);
    }
    return rects;
  }
  /// Waits, frame by frame, until the interface draws an item with that visible label (a
  /// question opened by an X event shows a few frames after the event was sent); its
  /// rectangle, or none when it did not appear within `frames` syncs.
  std::optional<std::array<double, 4>> WaitForItem(const std::string& label, int frames = 200) {
    for (int i = 0; i < frames; ++i) {
      if (std::optional<std::array<double, 4>> rect = ItemRect(label)) return rect;
      if (!Sync()) return std::nullopt;
    }
    return std::nullopt;
  }
  /// Waits, frame by frame, until the interface no longer draws an item with that visible
  /// label (a click's answer closes a question a frame or two after the click is handled);
  /// false when it is still drawn after `frames` syncs.
  bool WaitForItemGone(const std::string& label, int frames = 200) {
    for (int i = 0; i < frames; ++i) {
      if (!ItemRect(label)) return true;
      if (!Sync()) return false;
    }
    return false;
  }
  /// Clicks the interface item with that visible label at its centre with the left button, as
  /// a user would; false when no such item is drawn.
  bool ClickItem(const std::string& label) {
    const std::optional<std::array<double, 4>> rect = ItemRect(label);
    if (!rect) return false;
    const int x = static_cast<int>((*rect)[0] + (*rect)[2] / 2);
    const int y = static_cast<int>((*rect)[1] + (*rect)[3] / 2);
    return MoveTo(x, y) && Sync() && Press(1) && Release(1);
  }

  /// Double-clicks the item with that visible label at its centre; false when none is drawn.
  bool DoubleClickItem(const std::string& label) {
    const std::optional<std::array<double, 4>> rect = ItemRect(label);
    if (!rect) return false;
    const int x = static_cast<int>((*rect)[0] + (*rect)[2] / 2);
    const int y = static_cast<int>((*rect)[1] + (*rect)[3] / 2);
    return MoveTo(x, y) && Sync() && Burst("click --repeat 2 --delay 80 1");
  }
  /// Clicks the item whose whole label ("##" part included) is `label`; false when none is drawn.
  bool ClickItemExact(const std::string& label) { return ClickCentre(Ask("itemexact", label)); }
  /// Clicks the item drawn right after the one whose whole label is `label`.
  bool ClickNextItem(const std::string& label) { return ClickCentre(Ask("nextitem", label)); }
  /// Clicks the last item drawn with that visible label (the innermost popup's); false when none is.
  bool ClickLastItem(const std::string& label) { return ClickCentre(Ask("itemlast", label)); }
  /// The rectangle of the ImGui window of that exact name; none when it is not drawn.
  std::optional<std::array<double, 4>> WindowRect(const std::string& name) {
    std::istringstream in(Ask("window", name).value_or(""));
    std::array<double, 4> rect{};
    if (!(in >> rect[0] >> rect[1] >> rect[2] >> rect[3])) return std::nullopt;
    return rect;
  }
  /// The file dialog's state; none without an answer.
  std::optional<BrowserState> Browser() {
    const std::optional<std::string> text = Ask("browser");
    if (!text) return std::nullopt;
    std::vector<std::string> fields;
    std::istringstream in(*text);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() != 11) return std::nullopt;
    const auto split = [](const std::string& joined) {
      std::vector<std::string> parts;
      std::istringstream items(joined);
      for (std::string part; std::getline(items, part, '|');) parts.push_back(part);
      return parts;
    };
    BrowserState state;
    state.open = fields[0] == "1";
    state.folder = fields[1];
    state.fileName = fields[2];
    state.typedLocation = fields[3] == "1";
    state.newFolderError = fields[4];
    state.shown = split(fields[5]);
    state.bookmarks = split(fields[6]);
    state.filter = fields[7];
    state.rememberedFolder = fields[8];
    std::istringstream size(fields[9]);
    size >> state.size[0] >> state.size[1];
    state.pendingReplace = fields[10];
    return state;
  }

  /// Sends one command and waits for its answer; none when the application ended or did not
  /// answer in time.
  /// Input sent since the last sync is handled first, so that the answer always sees it (an X
  /// event can reach the application a frame after a command written right behind it).
  std::optional<std::string> Ask(const std::string& verb, const std::string& argument = {},
                                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (inputUnsynced_ && verb != "sync") (void)Sync();
    const std::string serial = std::to_string(++serial_);
    const std::filesystem::path temporary = folder_ / "command.tmp";
    {
      std::ofstream out(temporary);
      out << serial << ' ' << verb << (argument.empty() ? "" : " " + argument) << '\n';
    }
    std::filesystem::rename(temporary, folder_ / "command");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && process_.Running()) {
      const std::string reply = ReadFile(folder_ / "reply");
      if (reply.rfind(serial + " ", 0) == 0) {
        std::string text = reply.substr(serial.size() + 1);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  /// Drops one file on the window, through the application's own drop path.
  bool DropFile(const std::filesystem::path& path) { return Ask("drop", path.string()) == "ok"; }

  /// The session is initialised, the project is installed and frames are running.
  bool WaitReady() { return Sync(); }
  /// Every input sent before the call has reached the session.
  bool Sync() {
    inputUnsynced_ = false;
    return Ask("sync").has_value();
  }

  std::optional<model::Camera> Camera() {
    const std::optional<std::string> text = Ask("camera");
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    double v[9]{};
    int perspective = 0;
    double fov = 0.0;
    for (double& value : v) in >> value;
    in >> perspective >> fov;
    if (!in) return std::nullopt;
    return model::Camera({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, perspective != 0, fov);
  }

  /// The window pixel (rounded) where the model point shows; none when it does not project.
  std::optional<std::array<int, 2>> ScreenOf(double x, double y, double z) {
    std::ostringstream point;
    point.precision(17);
    point << x << ' ' << y << ' ' << z;
    const std::optional<std::string> text = Ask("screen", point.str());
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    double sx = 0.0, sy = 0.0;
    in >> sx >> sy;
    if (!in) return std::nullopt;
    return std::array<int, 2>{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))};
  }

  /// Input as a user gives it, through the X server. Buttons: 1 left, 2 middle, 3 right;
  /// keys by their X names ("z", "shift", "Escape").
  /// The display keeps the pointer where the last program left it, and a synced move to where
  /// the pointer already is waits for a motion that never comes; such a move steps off by one
  /// pixel first, so the program still sees the pointer arrive.
  bool MoveTo(int x, int y) {
    const std::string to = std::to_string(x) + " " + std::to_string(y);
    if (PointerAt() == std::array<int, 2>{x, y}) {
      const std::string beside = std::to_string(x > 0 ? x - 1 : x + 1) + " " + std::to_string(y);
      return Xdotool("mousemove --sync " + beside + " mousemove --sync " + to);
    }
    return Xdotool("mousemove --sync " + to);
  }
  bool Press(int button) { return Xdotool("mousedown " + std::to_string(button)); }
  bool Release(int button) { return Xdotool("mouseup " + std::to_string(button)); }
  bool KeyDown(const std::string& key) { return Xdotool("keydown " + key); }
  bool KeyUp(const std::string& key) { return Xdotool("keyup " + key); }
  bool Key(const std::string& key) { return Xdotool("key " + key); }
  /// Types `text` (no single quotes) as key presses.
  bool Type(const std::string& text) {
    if (text.find('\'') != std::string::npos) return false;
    return Xdotool("type --delay 15 '" + text + "'");
  }
  /// Several inputs in one xdotool call ("mousemove 10 20 key --delay 0 1 Return"), so that
  /// they reach the application close together, often within one frame.
  bool Burst(const std::string& arguments) { return Xdotool(arguments); }
  /// One wheel step away from the user (+1) is button 4; towards the user (−1) button 5.
  bool Wheel(int steps) {
    const int button = steps > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(steps); ++i) {
      if (!Xdotool("click " + std::to_string(button))) return false;
    }
    return true;
  }
  /// A drag with the button from `from` to `to` in `steps` moves, each waited for.
  bool Drag(int button, std::array<int, 2> from, std::array<int, 2> to, int steps = 4) {
    if (!MoveTo(from[0], from[1]) || !Sync() || !Press(button)) return false;
    for (int i = 1; i <= steps; ++i) {
      if (!MoveTo(from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps)) return false;
    }
    return Release(button) && Sync();
  }

  /// The whole screen as a PPM file.
  bool Grab(const std::filesystem::path& path) {
    if (inputUnsynced_ && !Sync()) return false;
    const std::string command = "xwd -root -silent | xwdtopnm > '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 && std::filesystem::file_size(path) > 0;
  }

 private:
  /// A left click at the centre of a rectangle answer "x y width height".
  bool ClickCentre(const std::optional<std::string>& answer) {
    std::istringstream in(answer.value_or(""));
    std::array<double, 4> rect{};
    if (!(in >> rect[0] >> rect[1] >> rect[2] >> rect[3])) return false;
    return MoveTo(static_cast<int>(rect[0] + rect[2] / 2), static_cast<int>(rect[1] + rect[3] / 2)) && Sync() &&
           Press(1) && Release(1);
  }
  /// What the program writes when a commit leaves a model the validator refuses.
  static constexpr std::string_view kInvalidCommit = "plenora: invalid model after ";

  /// `environment` with the full validation after every commit turned on, unless it says.
  static Environment Validating(Environment environment) {
    environment.try_emplace("PLENORA_VALIDATE_COMMITS", "1");
    return environment;
  }
  static std::vector<std::string> Arguments(const std::vector<std::string>& launcher, const std::string& program,
                                            const std::filesystem::path& folder,
                                            const std::optional<std::filesystem::path>& project) {
    std::vector<std::string> arguments;
    if (!launcher.empty()) {
      arguments.assign(launcher.begin() + 1, launcher.end());
      arguments.push_back(program);
    }
    arguments.push_back(folder.string());
    if (project) arguments.push_back(project->string());
    return arguments;
  }
  /// Where the display's pointer is, from `xdotool getmouselocation`; none when unreadable.
  static std::optional<std::array<int, 2>> PointerAt() {
    FILE* pipe = popen("xdotool getmouselocation 2>/dev/null", "r");
    if (pipe == nullptr) return std::nullopt;
    int x = 0, y = 0;
    const int read = std::fscanf(pipe, "x:%d y:%d", &x, &y);
    pclose(pipe);
    if (read != 2) return std::nullopt;
    return std::array<int, 2>{x, y};
  }

  bool Xdotool(const std::string& arguments) {
    inputUnsynced_ = true;
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::filesystem::path folder_;
  PlenoraProcess process_;
  std::uint64_t serial_ = 0;
  bool inputUnsynced_ = false;
};

/// What `command` prints, the last line feed dropped.
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

/// The X id of the first top-level window whose title starts with "Plenora"; empty without one.
inline std::string PlenoraWindow() {
  return CommandOutput("xdotool search --maxdepth 1 --name '^Plenora' 2>/dev/null | head -n 1");
}

/// The title of that window, as the window system reports it; empty when there is none.
inline std::string PlenoraTitle() {
  const std::string id = PlenoraWindow();
  if (id.empty()) return {};
  return CommandOutput("xdotool getwindowname " + id + " 2>/dev/null");
}

/// Waits up to 30 s for the title to read `expected`; returns the last title read. A program
/// that ended first fails the test with its error output.
inline std::string WaitForTitle(const std::string& expected, PlenoraProcess& process) {
  std::string title;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && process.Running()) {
    title = PlenoraTitle();
    if (title == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (title != expected && !process.Running()) {
    ADD_FAILURE() << "plenora ended before its title read \"" << expected << "\":\n" << process.ErrorText();
  }
  return title;
}

}  // namespace app_testing
