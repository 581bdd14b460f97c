// The online services in the real window against local test services: nothing offered or
// sent without their addresses; the update offer at the view's top right and its Download
// through the desktop's opener; the feedback form's picture of the window, the report the
// service receives and the stored reply address; the usage statistics from start to exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "base/Version.h"
#include "http/support/LocalServer.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::WindowHarness;

/// The scratch run's environment with the three service addresses as given (none: unset).
WindowHarness::Environment ServiceEnvironment(const fs::path& scratch, std::optional<std::string> updates,
                                              std::optional<std::string> feedback,
                                              std::optional<std::string> analytics) {
  // An absent address is still assigned rather than skipped, so whatever the scratch environment
  // or the shell running the tests holds for that key is replaced.
  WindowHarness::Environment environment = app_testing::ScratchEnvironment(scratch);
  environment["PLENORA_UPDATES_URL"] = std::move(updates);
  environment["PLENORA_FEEDBACK_URL"] = std::move(feedback);
  environment["PLENORA_ANALYTICS_URL"] = std::move(analytics);
  // Cleared here so that a value in the surrounding shell cannot switch the statistics off; the
  // switched-off case sets its own value on the returned map.
  environment["PLENORA_ANALYTICS"] = std::nullopt;
  // Loopback requests go past any proxy the machine configures. Both spellings are set because
  // programs differ in which one they read.
  environment["NO_PROXY"] = "127.0.0.1,localhost";
  environment["no_proxy"] = "127.0.0.1,localhost";
  return environment;
}

/// The Help menu's entries that only a service brings, as the open menu draws them.
std::vector<std::string> ServiceEntries(WindowHarness& app) {
  // Opens the Help menu, takes "About Plenora..." as the sign that it is drawn, collects the
  // labels that have a rectangle and closes the menu again. The result follows the order of the
  // list below, so callers can compare it with a literal vector. The menu must be closed on entry
  // and is closed again on return.
  std::vector<std::string> shown;
  EXPECT_TRUE(app.ClickItem("Help") && app.WaitForItem("About Plenora..."));
  for (const char* label : {"Report a Bug or Send Feedback...", "Send Anonymous Usage Statistics",
                            "Check for Updates...", "Check for Updates Automatically"}) {
    if (app.ItemRect(label)) shown.emplace_back(label);
  }
  EXPECT_TRUE(app.Key("Escape") && app.WaitForItemGone("About Plenora..."));
  return shown;
}

// Percent-encodes text for use as a query value: letters, digits, '.', '-' and '_' stay, other
// bytes become '%' and two upper-case hex digits. {"a" turns into %7B%22a%22. Without it an '&' or
// '#' in an answer would end the value early.
std::string Percent(const std::string& text) {
  std::string out;
  // Read as unsigned because isalnum is undefined for negative values, and because a sign-extended
  // byte would print more than two hex digits.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      // Room for '%', two digits and the terminating zero.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

/// A stand-in "xdg-open" first on PATH that appends its arguments to `log`.
void AddRecordingOpener(WindowHarness::Environment& environment, const fs::path& bin, const fs::path& log) {
  fs::create_directories(bin);
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before it is made executable and run. "$*" joins the arguments with spaces, which gives one
  // log line per call.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  environment["PATH"] = bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
}

// Returns the file's bytes unchanged, or an empty string when it cannot be opened. The download
// test relies on that to poll for a log that does not exist yet.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OnlineServicesWindowTest, WithoutAddressesNothingIsOfferedAndNothingIsSent) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  // The server is shared with the other tests and may already hold requests, so the test compares
  // counts instead of expecting zero.
  const std::size_t before = server.Requests().size();
  const testing_support::ScratchFolder scratch("online-none");
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt,
                    ServiceEnvironment(scratch.path(), std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  EXPECT_TRUE(ServiceEntries(app).empty());
  EXPECT_FALSE(app.ItemRect("Feedback")) << "the status bar's button";
  EXPECT_FALSE(app.WindowRect("Update available"));
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  // Counted after the process has ended, so a request sent while quitting would show up too.
  EXPECT_EQ(server.Requests().size(), before);
  // No service also means no settings of one: neither file may appear in the data folder.
  EXPECT_FALSE(fs::exists(scratch.path() / "data" / "analytics.txt"));
  EXPECT_FALSE(fs::exists(scratch.path() / "data" / "updates.txt"));
}

TEST(OnlineServicesWindowTest, AnOfferFoundAtStartUpShowsAtTheViewsTopRightAndDownloadOpensIt) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  const testing_support::ScratchFolder scratch("online-updates");
  const fs::path channel = scratch.path() / "channel";
  const fs::path opened = scratch.path() / "opened.txt";
  fs::create_directories(channel);
  // The offer depends on 0.26 being ahead of the program's own version; the check dialog's test
  // answers with the own version and gets no Download button.
  const std::string answer =
      R"({"version":"0.26","download_url":"https://downloads.example/plenora-0.26","notes_url":"http://notes.example/0.26"})";
  WindowHarness::Environment environment = ServiceEnvironment(
      scratch.path(), server.Url("/respond?status=200&body=" + Percent(answer)), std::nullopt, std::nullopt);
  // Must come before the harness starts, since the process is given the environment at its launch.
  AddRecordingOpener(environment, scratch.path() / "bin", opened);
  WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, environment);
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  EXPECT_EQ(ServiceEntries(app), (std::vector<std::string>{"Check for Updates...", "Check for Updates Automatically"}));

  // The start-up check runs beside the interface, so its answer may arrive after the window is
  // ready. Waiting for this button ensures the panel is there before its rectangle is read.
  ASSERT_TRUE(app.WaitForItem("Skip this version"));
  const std::optional<std::array<double, 4>> panel = app.WindowRect("Update available");
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(panel && view);
  // Rectangles are left, top, width and height. The panel's right edge lies 12 px inside the
  // view's: a view starting at 100 and 800 wide ends at 900, so the panel has to end at 888, give
  // or take a pixel.
  EXPECT_NEAR((*panel)[0] + (*panel)[2], (*view)[0] + (*view)[2] - 12, 1.0);
  EXPECT_NEAR((*panel)[1], (*view)[1] + 12, 1.0);
  EXPECT_LE((*panel)[2], 460.0);
  // The notes address was not https: the offer has no "What's new".
  EXPECT_TRUE(app.ItemRect("Download") && app.ItemRect("Not now"));
  EXPECT_FALSE(app.ItemRect("What's new"));
  ASSERT_TRUE(app.Grab(scratch.path() / "offer.ppm"));
  const std::optional<app_testing::GrabImage> grab = app_testing::ReadGrab(scratch.path() / "offer.ppm");
  ASSERT_TRUE(grab);
  // The panel is drawn there: its border's row differs from the view beside it.
  const int borderY = static_cast<int>((*panel)[1]);
  const int midX = static_cast<int>((*panel)[0] + (*panel)[2] / 2);
  // Compares a pixel 6 px below the panel's top with one 6 px above it. The upper one falls in the
  // 12 px gap between panel and view edge, so it still shows the view.
  EXPECT_NE(grab->Rgb(midX, borderY + 6), grab->Rgb(midX, borderY - 6));

  ASSERT_TRUE(app.ClickItem("Download"));
  EXPECT_TRUE(app.WaitForItemGone("Skip this version"));
  std::string text;
  // The opener is a process of its own and may write after the panel has gone, so the log is
  // polled for up to 500 times 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && text.empty(); ++i) {
    text = ReadText(opened);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(text, "https://downloads.example/plenora-0.26\n");
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST(OnlineServicesWindowTest, TheOfferNeedsAViewOf264PixelsAndWithoutNotesHasThreeButtons) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  const testing_support::ScratchFolder scratch("online-narrow");
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  const std::string answer = R"({"version":"0.26","download_url":"https://downloads.example/plenora-0.26"})";
  WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt,
                    ServiceEnvironment(scratch.path(), server.Url("/respond?status=200&body=" + Percent(answer)),
                                       std::nullopt, std::nullopt));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  // The offer has to be up before the view is narrowed, or its absence at 263 px would prove
  // nothing.
  ASSERT_TRUE(app.WaitForItem("Skip this version"));
  for (const char* button : {"Download", "Skip this version", "Not now"}) {
    EXPECT_TRUE(app.ItemRect(button)) << button;
  }
  EXPECT_FALSE(app.ItemRect("What's new")) << "an offer without notes";

  // 264 px is the 240 px the panel may take here plus the 12 px margin on either side; at 263 px
  // only 239 would be left.
  ASSERT_TRUE(ResizeViewTo(app, 264)) << "the view is " << (*app.ViewRect())[2] << " wide";
  const std::optional<std::array<double, 4>> panel = app.WindowRect("Update available");
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(panel && view) << "264 px leave room for the panel";
  EXPECT_LE((*panel)[2], 240.0);
  EXPECT_NEAR((*panel)[0] + (*panel)[2], (*view)[0] + (*view)[2] - 12, 1.0);
  EXPECT_TRUE(app.ItemRect("Download"));

  ASSERT_TRUE(ResizeViewTo(app, 263));
  EXPECT_FALSE(app.WindowRect("Update available")) << "263 px are too narrow";
  EXPECT_FALSE(app.ItemRect("Download"));

  // The offer is hidden, not withdrawn: a wider view shows it again.
  ASSERT_TRUE(ResizeViewTo(app, 264));
  EXPECT_TRUE(app.WindowRect("Update available"));
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

/// The update service's next answer, read by the server when the check of that turn comes.
void QueueAnswer(const http_testing::LocalServer& server, const std::string& name, int turn, const std::string& answer) {
  // One file per turn, such as "checks123.0" for the first check and "checks123.1" for the second.
  // The content is a status, a space and the body.
  const fs::path path = server.SavedPath(name + "." + std::to_string(turn));
  // Written under another name and then renamed within the same folder, so the server never finds
  // a half-written answer under the name it looks for. The temporary stream is closed before the
  // rename.
  std::ofstream(path.string() + ".part", std::ios::binary) << answer;
  fs::rename(path.string() + ".part", path);
}

/// The check dialog's pixels in a grab, or empty when the dialog is not drawn.
std::vector<std::uint32_t> DialogPixels(WindowHarness& app, const fs::path& grabPath) {
  // An empty result stands for a missing dialog and also for a grab that could not be made or
  // read. Callers sync first, so that the rectangle and the grab describe the same settled state.
  const std::optional<std::array<double, 4>> dialog = app.WindowRect("Check for Updates");
  if (!dialog || !app.Grab(grabPath)) return {};
  const std::optional<app_testing::GrabImage> grab = app_testing::ReadGrab(grabPath);
  if (!grab) return {};
  std::vector<std::uint32_t> pixels;
  // Both bounds are cut to whole pixels and the end is left out: a top of 10.5 and a height of 20
  // give rows 10 to 29. Pixels are stored row by row, so equal vectors mean the same size and the
  // same picture.
  for (int y = static_cast<int>((*dialog)[1]); y < static_cast<int>((*dialog)[1] + (*dialog)[3]); ++y) {
    for (int x = static_cast<int>((*dialog)[0]); x < static_cast<int>((*dialog)[0] + (*dialog)[2]); ++x) {
      pixels.push_back(grab->Rgb(x, y));
    }
  }
  return pixels;
}

/// Whether the check dialog holds a button of that label (the offer's panel may hold its own).
bool DialogHas(WindowHarness& app, const std::string& label) {
  const std::optional<std::array<double, 4>> dialog = app.WindowRect("Check for Updates");
  if (!dialog) return false;
  // A label can occur several times on screen. One occurrence counts only when its whole rectangle
  // lies in the dialog's; touching the border is still inside.
  for (const std::array<double, 4>& item : app.ItemRects(label)) {
    if (item[0] >= (*dialog)[0] && item[1] >= (*dialog)[1] && item[0] + item[2] <= (*dialog)[0] + (*dialog)[2] &&
        item[1] + item[3] <= (*dialog)[1] + (*dialog)[3]) {
      return true;
    }
  }
  return false;
}

TEST(OnlineServicesWindowTest, TheCheckDialogFollowsEachStateAndEscapeResetsIt) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  const testing_support::ScratchFolder scratch("online-check");
  const fs::path channel = scratch.path() / "channel";
  const fs::path opened = scratch.path() / "opened.txt";
  fs::create_directories(channel);
  // The process id keeps this run's queue apart from answers left by other runs on the same
  // server.
  const std::string queue = "checks" + std::to_string(::getpid());
  WindowHarness::Environment environment =
      ServiceEnvironment(scratch.path(), server.Url("/queue/" + queue), std::nullopt, std::nullopt);
  AddRecordingOpener(environment, scratch.path() / "bin", opened);
  WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, environment);
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  // Counts the requests whose path is exactly this queue's; each comparison adds 0 or 1.
  const auto checks = [&] {
    std::size_t count = 0;
    for (const http_testing::SeenRequest& request : server.Requests()) count += request.path == "/queue/" + queue;
    return count;
  };
  const auto openDialog = [&] {
    EXPECT_TRUE(app_testing::ClickMenuPath(app, {"Help", "Check for Updates..."}));
    EXPECT_TRUE(app.WaitForItem("Close"));
  };
  // Waits until Close is gone before asking for the window, because the key takes effect only in a
  // later frame.
  const auto escape = [&] {
    EXPECT_TRUE(app.Key("Escape"));
    EXPECT_TRUE(app.WaitForItemGone("Close"));
    EXPECT_FALSE(app.WindowRect("Check for Updates"));
  };
  // The "up to date" answer is built from the program's own version, so the case stays true when
  // that version changes.
  const std::string own(base::Version());
  // The start-up check waits on the server: the dialog says it is checking, with Close alone.
  openDialog();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  // The reference picture for the rest of the test. No answer has been queued yet, so the check
  // cannot have finished and the dialog must be in its waiting state.
  const std::vector<std::uint32_t> checking = DialogPixels(app, scratch.path() / "checking.ppm");
  // Fatal, because with an empty reference the comparisons below would no longer tell the waiting
  // state from the others.
  ASSERT_FALSE(checking.empty());
  EXPECT_TRUE(DialogHas(app, "Close"));
  EXPECT_FALSE(DialogHas(app, "Download"));
  // Closing the dialog does not end the pending start-up check: the first case's opening still
  // waits on it and receives turn 0.
  escape();

  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> buttons;
  };
  // Each answer is what QueueAnswer writes. The cases share one running program, so they also show
  // that nothing of one result carries over to the next opening.
  const std::vector<Case> cases = {
      {"up to date", R"(200 {"version":")" + own + R"(","download_url":"https://d.example/get"})", {"Close"}},
      {"newer", R"(200 {"version":"99.0","download_url":"https://d.example/get/99.0","notes_url":"https://d.example/notes"})",
       {"Download", "What's new", "Close"}},
      {"failed", "500 {}", {"Close"}},
  };
  std::vector<std::vector<std::uint32_t>> shown;
  // Goes up once per answer and has to match the order in which checks reach the server: 0 for the
  // start-up check, then 1 and 2 for those started by the second and third openings.
  int turn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each opening starts from a reset state: checking again, drawn as the first time (the
    // first one on the start-up check, which still waits).
    openDialog();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
    EXPECT_EQ(DialogPixels(app, scratch.path() / "again.ppm"), checking) << "\"Checking for updates...\" again";
    // Queued only after the waiting picture has been compared; an earlier answer could replace
    // that state before the grab.
    QueueAnswer(server, queue, turn++, c.answer);
    std::vector<std::uint32_t> pixels;
    // The answer reaches the dialog some frames later, so grabs are repeated up to 300 times until
    // one shows a drawn dialog that differs from the waiting one.
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(app.Sync());
      pixels = DialogPixels(app, scratch.path() / "state.ppm");
      if (!pixels.empty() && pixels != checking) break;
    }
    EXPECT_NE(pixels, checking) << "the answer changes what the dialog says";
    for (const std::string& button : c.buttons) EXPECT_TRUE(DialogHas(app, button)) << button;
    // With Close as the sole expected button, the update's Download must be missing from the
    // dialog, even if the offer's panel shows one elsewhere.
    if (c.buttons.size() == 1) {
      EXPECT_FALSE(DialogHas(app, "Download"));
    }
    // Compares with each earlier state, so the three cases make three pairs: second with first,
    // third with both.
    for (const std::vector<std::uint32_t>& other : shown) EXPECT_NE(pixels, other) << "each state says its own text";
    shown.push_back(pixels);
    escape();
  }
  // Three openings after the first make only two new checks, because the first of them joins the
  // start-up check that is still waiting: 1 + 2 = 3.
  EXPECT_EQ(checks(), 3u) << "the start-up check, then one per opening after an answer";
  EXPECT_FALSE(fs::exists(opened)) << "nothing was opened";
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

/// The messages the statistics service received under `prefix`, as "PATH" or "events:NAME".
std::vector<std::string> StatisticsMessages(const http_testing::LocalServer& server, const std::string& prefix) {
  // Keeps the order in which the server lists the requests. With the prefix "/keep/x/", a request
  // to "/keep/x/events" whose body is {"event":"app_launched"} becomes "events:app_launched".
  std::vector<std::string> messages;
  for (const http_testing::SeenRequest& request : server.RequestsFor(prefix)) {
    std::string path = request.path.substr(prefix.size());
    if (path == "events") {
      // Parsed with exceptions off: a malformed body gives a value that is no object and is listed
      // as "events:?", so the comparison fails with a readable list instead of an exception.
      const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
      path += ":" + (body.is_object() ? body.value("event", std::string("?")) : std::string("?"));
    }
    // Heartbeats depend on how long the run takes, so they are dropped to let callers compare an
    // exact list.
    if (path != "sessions/heartbeat") messages.push_back(path);
  }
  return messages;
}

/// A small closed mesh as an ASCII STL file: a tetrahedron 40 mm across.
void WriteTetrahedronStl(const fs::path& path) {
  const std::array<std::array<double, 3>, 4> corner{{{0, 0, 0}, {40, 0, 0}, {0, 40, 0}, {0, 0, 40}}};
  // Each face lists its corners counter-clockwise as seen from outside. Face 0, 2, 1 gives (0, 40,
  // 0) x (40, 0, 0), which points to -z, away from the solid. The order matters because the
  // normals written below are zero and carry no direction.
  const std::array<std::array<int, 3>, 4> faces{{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}};
  std::ofstream out(path);
  out << "solid part\n";
  for (const std::array<int, 3>& face : faces) {
    out << " facet normal 0 0 0\n  outer loop\n";
    for (const int i : face) out << "   vertex " << corner[i][0] << ' ' << corner[i][1] << ' ' << corner[i][2] << '\n';
    out << "  endloop\n endfacet\n";
  }
  out << "endsolid part\n";
}

TEST(OnlineServicesWindowTest, UsageStatisticsReportTheFirstStepsInOrderAndStopAtExit) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  const testing_support::ScratchFolder scratch("online-statistics");
  const fs::path channel = scratch.path() / "channel";
  const fs::path project = scratch.path() / "box.plen";
  const fs::path stl = scratch.path() / "part.stl";
  fs::create_directories(channel);
  app_testing::WriteProjectAt(project, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              std::nullopt);
  WriteTetrahedronStl(stl);
  // The scratch folder's name keeps this run's messages apart on the shared server. The trailing
  // slash serves to cut the prefix off the paths; the address handed to the program goes without
  // it.
  const std::string prefix = "/keep/" + scratch.path().filename().string() + "/";
  WindowHarness app(PLENORA_WINDOW_HARNESS, channel, project,
                    ServiceEnvironment(scratch.path(), std::nullopt, std::nullopt,
                                       server.Url(prefix.substr(0, prefix.size() - 1))));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  EXPECT_EQ(ServiceEntries(app), std::vector<std::string>{"Send Anonymous Usage Statistics"});
  // Makes sure the launch has been reported before anything is drawn, so that the later events
  // follow it.
  ASSERT_TRUE(server.WaitForRequest(prefix + "events"));
  app_testing::DrawALine(app);
  ASSERT_TRUE(app.Key("ctrl+s"));
  // The save may finish after the key press returns. Importing earlier would change the model
  // again and "modified" might never be seen as 0.
  for (int i = 0; i < 200 && app.Ask("modified") != "0"; ++i) ASSERT_TRUE(app.Sync());
  // A failed ASSERT inside the helper only returns from the helper; the wrapper ends this test as
  // well.
  ASSERT_NO_FATAL_FAILURE(app_testing::ImportAndPlace(app, stl));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Draw line|Import STL") << "the import was placed";
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  // The list is read after the exit, so the final "sessions/stop" has arrived. The exact
  // comparison also shows that each first step is reported once and in the order it was done.
  EXPECT_EQ(StatisticsMessages(server, prefix),
            (std::vector<std::string>{"sessions/start", "events:app_launched", "events:app_geometry_created",
                                      "events:app_project_saved", "events:app_file_imported", "sessions/stop"}));
  EXPECT_TRUE(fs::exists(scratch.path() / "data" / "analytics.txt"));
}

TEST(OnlineServicesWindowTest, StatisticsSwitchedOffOrAHangingServiceAtExit) {
  // The two blocks share only the server. Each has its own scratch folder and program, and both
  // are gone before the next block starts.
  const http_testing::LocalServer& server = http_testing::SharedServer();
  {
    // Switched off in any letter case: no reporter, no menu entry, no settings file.
    const testing_support::ScratchFolder scratch("online-statistics-off");
    const fs::path channel = scratch.path() / "channel";
    fs::create_directories(channel);
    // No trailing slash, so that a request to the bare address and one to a path below it both
    // match.
    const std::string prefix = "/keep/" + scratch.path().filename().string();
    WindowHarness::Environment environment =
        ServiceEnvironment(scratch.path(), std::nullopt, std::nullopt, server.Url(prefix));
    environment["PLENORA_ANALYTICS"] = "No";
    WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, environment);
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    EXPECT_TRUE(ServiceEntries(app).empty());
    EXPECT_EQ(app.Ask("quit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
    EXPECT_TRUE(server.RequestsFor(prefix).empty());
    EXPECT_FALSE(fs::exists(scratch.path() / "data" / "analytics.txt"));
  }
  {
    // A service that never answers: the exit still ends, its wait bounded.
    const testing_support::ScratchFolder scratch("online-statistics-hang");
    const fs::path channel = scratch.path() / "channel";
    fs::create_directories(channel);
    std::string silent = server.SilentUrl();
    silent.pop_back();
    WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt,
                      ServiceEnvironment(scratch.path(), std::nullopt, std::nullopt, silent));
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    EXPECT_EQ(app.Ask("quit"), "ok");
    // Twice the usual limit, to leave room for the time the program itself waits for the silent
    // service.
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(60)).code, 0);
    EXPECT_FALSE(app.Process().Running());
  }
}

TEST(OnlineServicesWindowTest, ASnapshotRunOrAnInputAgentReportsNothingAndChecksNoUpdate) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  const testing_support::ScratchFolder scratch("online-headless");
  const fs::path project = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(project, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              std::nullopt);
  // The agent's one call, read from a file on standard input: quit.
  const fs::path calls = scratch.path() / "calls.jsonl";
  // One JSON message on one line; the newline ends it. The temporary stream closes the file before
  // the shell reads it.
  std::ofstream(calls) << R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"quit"}})" << '\n';
  struct Case {
    const char* name;
    const char* folder;                  ///< the run's own scratch folder
    std::vector<std::string> arguments;  ///< after the program
  };
  // Each run gets its own folder, so the checks for settings files below look at what that run
  // alone wrote.
  const Case kCases[] = {
      {"snapshot", "snapshot", {"--snapshot-viewport", (scratch.path() / "view.png").string(), project.string()}},
      {"input agent", "agent", {"--mcp=input", project.string()}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path run = scratch.path() / c.folder;
    fs::create_directories(run);
    // The updates and statistics addresses both begin with this prefix, so the single RequestsFor
    // below covers both services.
    const std::string prefix = "/keep/" + scratch.path().filename().string() + "-" + run.filename().string();
    WindowHarness::Environment environment =
        ServiceEnvironment(run, server.Url(prefix + "-updates"), std::nullopt, server.Url(prefix + "-statistics"));
    // Passed as a variable so that the path needs no quoting inside the shell script.
    environment["CALLS"] = calls.string();
    // Standard input a pipe from the calls file; the program and its arguments as words of their own.
    std::vector<std::string> arguments{"-c", "cat \"$CALLS\" | \"$0\" \"$@\"", PLENORA_EXE};
    // With "sh -c", the first word after the script becomes $0, here the program, and the rest
    // become "$@". Each argument thus arrives whole even if it contains spaces.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    app_testing::PlenoraProcess process("/bin/sh", arguments, environment, run);
    const app_testing::ProcessResult result = process.Wait(std::chrono::seconds(60));
    // A pipeline's status is that of its last command, so this is the program's exit code and not
    // that of cat.
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(server.RequestsFor(prefix).empty());
    EXPECT_FALSE(fs::exists(run / "data" / "analytics.txt"));
    EXPECT_FALSE(fs::exists(run / "data" / "updates.txt"));
  }
  // Shows that the snapshot run did its work, so its silence towards the services does not come
  // from an early stop.
  EXPECT_TRUE(fs::exists(scratch.path() / "view.png")) << "the snapshot was taken";
}

}  // namespace

namespace {

/// An RGBA image as png_pixels.py writes it.
struct Rgba {
  // Width and height count pixels; `pixels` holds four bytes for each, row after row without
  // padding.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  [[nodiscard]] std::array<int, 4> At(int x, int y) const {
    // In an image 10 wide, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92. Coordinates are not
    // checked, so callers have to stay within width and height.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
};

std::optional<Rgba> DecodePng(const fs::path& png, const fs::path& raw) {
  const std::string command = "python3 '" + std::string(PLENORA_SOURCE_DIR) + "/tests/http/support/png_pixels.py' '" +
                              png.string() + "' '" + raw.string() + "'";
  // A script that fails, a file too short for the header and a length that does not fit the size
  // all give an empty result.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  const std::string bytes = ReadText(raw);
  if (bytes.size() < 8) return std::nullopt;
  Rgba image;
  // The first 8 bytes are width and height, 32 bits each in the machine's own byte order; memcpy
  // avoids reading integers from an unaligned address.
  std::memcpy(&image.width, bytes.data(), 4);
  std::memcpy(&image.height, bytes.data() + 4, 4);
  image.pixels.assign(bytes.begin() + 8, bytes.end());
  // Ties the buffer to the header: with this equality, each coordinate inside the stated size
  // indexes existing bytes. The multiplication is done in size_t so that it cannot wrap at 32
  // bits.
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) return std::nullopt;
  return image;
}

TEST(OnlineServicesWindowTest, TheFeedbackFormSendsTheWindowsPictureWithItsDrawingAndTheSavedModel) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  const testing_support::ScratchFolder scratch("online-feedback");
  const fs::path channel = scratch.path() / "channel";
  const fs::path project = scratch.path() / "box.plen";
  fs::create_directories(channel);
  app_testing::WriteProjectAt(project, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              std::nullopt);
  std::string name = "report-" + scratch.path().filename().string();
  // The name goes into the service's address and into a saved file's name, so only letters, digits
  // and hyphens are kept.
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; });
  WindowHarness app(PLENORA_WINDOW_HARNESS, channel, project,
                    ServiceEnvironment(scratch.path(), std::nullopt, server.Url("/save/" + name), std::nullopt));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  EXPECT_EQ(ServiceEntries(app), std::vector<std::string>{"Report a Bug or Send Feedback..."});
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(view);
  EXPECT_TRUE(app.ItemRect("Feedback")) << "the status bar's button";

  // The window just before the form opens, with the menu closed.
  ASSERT_TRUE(app.ClickItem("Help") && app.WaitForItem("Report a Bug or Send Feedback..."));
  const std::optional<std::array<double, 4>> entry = app.ItemRect("Report a Bug or Send Feedback...");
  ASSERT_TRUE(entry);
  ASSERT_TRUE(app.Key("Escape") && app.WaitForItemGone("About Plenora..."));
  // The pointer rests where it will be when the entry is clicked.
  const int entryX = static_cast<int>((*entry)[0] + (*entry)[2] / 2);
  const int entryY = static_cast<int>((*entry)[1] + (*entry)[3] / 2);
  ASSERT_TRUE(app.MoveTo(entryX, entryY));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Grab(scratch.path() / "before.ppm"));
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Help", "Report a Bug or Send Feedback..."}));
  // The pen tool belongs to the form, so its appearance tells that the form is open and has its
  // picture.
  ASSERT_TRUE(app.WaitForItem("Pen"));
  EXPECT_FALSE(app.ItemRect("Report a Bug or Send Feedback...")) << "the form is modal";

  // A pen click in the canvas's middle.
  std::istringstream canvasText(app.Ask("itemexact", "##canvas").value_or(""));
  std::array<double, 4> canvas{};
  // A missing item gives an empty answer, on which the extraction fails and the test stops. The
  // four numbers are left, top, width and height.
  ASSERT_TRUE(canvasText >> canvas[0] >> canvas[1] >> canvas[2] >> canvas[3]);
  // Cut to whole pixels, since the pointer moves in whole pixels. The same two values later give
  // the dot's place in the picture.
  const int clickX = static_cast<int>(canvas[0] + canvas[2] / 2);
  const int clickY = static_cast<int>(canvas[1] + canvas[3] / 2);
  // A press and release without movement leaves a single dot. The chain stops at the first step
  // that fails.
  ASSERT_TRUE(app.MoveTo(clickX, clickY) && app.Sync() && app.Press(1) && app.Release(1) && app.Sync());

  // The sync between click and typing lets the field take the focus before the first character
  // arrives.
  ASSERT_TRUE(app.ClickItemExact("##message") && app.Sync() && app.Type("It broke") && app.Sync());
  ASSERT_TRUE(app.ClickItemExact("##email") && app.Sync() && app.Type("me@example.com") && app.Sync());
  ASSERT_TRUE(app.ClickItem("Attach model file (box.plen)") && app.Sync());
  ASSERT_TRUE(app.ClickItem("Send"));
  const fs::path body = server.SavedPath(name);
  const fs::path type = server.SavedPath(name + ".type");
  // Waits up to 500 times 20 ms, about 10 seconds. The ".type" file is taken as the sign of a
  // complete report: the body is read later without a wait of its own.
  for (int i = 0; i < 500 && !fs::exists(type); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(type));
  // The form closes by itself after the thanks.
  EXPECT_TRUE(app.WaitForItemGone("Pen", 600));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);

  // Python's email parser splits the parts; the model is the file's bytes.
  const fs::path parts = scratch.path() / "parts";
  fs::create_directories(parts);
  // The saved content type is passed along because it names the boundary between the parts. The
  // script writes each part to a file named after its field, which the checks below read.
  const std::string split = "python3 '" + std::string(PLENORA_SOURCE_DIR) + "/tests/http/support/split_multipart.py' '" +
                            body.string() + "' '" + ReadText(type) + "' '" + parts.string() + "' > '" +
                            (scratch.path() / "parts.jsonl").string() + "'";
  ASSERT_EQ(std::system(split.c_str()), 0) << split;
  EXPECT_EQ(ReadText(parts / "message"), "It broke");
  EXPECT_EQ(ReadText(parts / "email"), "me@example.com");
  EXPECT_EQ(ReadText(parts / "platform"), "linux");
  // The project was never edited in this run, so the attached model must equal the file on disk
  // byte for byte.
  EXPECT_EQ(ReadText(parts / "model"), ReadText(project));
  const std::optional<Rgba> picture = DecodePng(parts / "screenshot", scratch.path() / "screenshot.raw");
  ASSERT_TRUE(picture);
  EXPECT_EQ(ReadText(parts / "viewport"), std::to_string(picture->width) + "x" + std::to_string(picture->height));

  // The picture is the window as it was, within 1 a channel, the view's anti-aliased edges
  // included (the window's frames are resolved as the snapshot is); left out are only the
  // burnt-in dot and the hover under the pointer.
  const std::optional<app_testing::GrabImage> before = app_testing::ReadGrab(scratch.path() / "before.ppm");
  ASSERT_TRUE(before);
  // The loop below walks the picture's size and reads the grab at the same coordinates, so the
  // picture must not be larger.
  ASSERT_LE(static_cast<int>(picture->width), before->width);
  ASSERT_LE(static_cast<int>(picture->height), before->height);
  // Canvas pixels per picture pixel. A picture 1280 wide on a canvas 640 wide gives 0.5, so a
  // click 320 px into the canvas lands at picture column 640.
  const double scale = canvas[2] / picture->width;
  const double dotX = (clickX - canvas[0]) / scale;
  const double dotY = (clickY - canvas[1]) / scale;
  int differing = 0;
  int largest = 0;
  std::string first;
  for (int y = 0; y < static_cast<int>(picture->height); ++y) {
    for (int x = 0; x < static_cast<int>(picture->width); ++x) {
      // Skips a square around the dot whose half side is 4 canvas pixels converted to picture
      // pixels, plus 2 for soft edges: 4 / 0.5 + 2 = 10 at a scale of 0.5.
      if (std::abs(x - dotX) < 4 / scale + 2 && std::abs(y - dotY) < 4 / scale + 2) continue;
      // The tool button under the pointer may show its hover, and its tooltip below and right
      // of the pointer, in one of the two.
      if (x > entryX - 40 && x < entryX + 320 && y > entryY - 30 && y < entryY + 70) continue;
      const std::array<int, 4> got = picture->At(x, y);
      const app_testing::Pixel want = before->At(x, y);
      // A pixel that is not fully opaque counts as the largest possible difference. Otherwise the
      // worst of the three colour channels decides: (200, 10, 10) against (199, 10, 14) gives 4
      // and is counted.
      int difference = got[3] == 255 ? 0 : 255;
      for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(got[c] - want[c]));
      if (difference <= 1) continue;
      // The place is kept for the first difference only, to make the failure message useful.
      if (differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      largest = std::max(largest, difference);
    }
  }
  EXPECT_EQ(differing, 0) << "pixels off by more than 1, the largest by " << largest << ", the first at " << first;
  // The dot's middle has the pen's colour unblended and opaque, which shows that the drawing was
  // burnt into the picture that was sent.
  EXPECT_EQ(picture->At(static_cast<int>(dotX), static_cast<int>(dotY)), (std::array<int, 4>{255, 77, 77, 255}));

  // The reply address is stored once.
  const nlohmann::json preferences =
      nlohmann::json::parse(ReadText(scratch.path() / "data" / "preferences.json"), nullptr, false);
  // Checked after the program has exited. A missing or malformed file gives a value that is no
  // object and fails here rather than throwing.
  ASSERT_TRUE(preferences.is_object());
  EXPECT_EQ(preferences.value("feedbackEmail", std::string()), "me@example.com");
}

}  // namespace
