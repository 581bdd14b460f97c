// Runs the application in a hidden window for the recovery tests.
//   edit PROJECT DUMP  opens PROJECT, draws one line through the session, writes the model's
//                      project bytes to DUMP, prints "edited" and runs until it is killed.
//   close-saved PROJECT DUMP, close-unsaved PROJECT DUMP
//                      as edit, then once the recovery copy is on disk saves the project (or
//                      not) and closes the window in the same frame.
//   restore DUMP       lists and claims the recovery file of an earlier run, opens it as
//                      recovered, writes the model's bytes to DUMP, prints "modified" and the
//                      document's path, and closes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "app/App.h"
#include "app/AppImpl.h"
#include "document/ProjectWriter.h"
#include "model/Entities.h"

namespace {

bool WriteDump(const std::filesystem::path& path, const model::Model& model) {
  const auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return static_cast<bool>(out);
}

bool DrawLine(application::DocumentSession& session) {
  model::Model& model = session.GetModel();
  auto operation = model.BeginOperation("Line");
  if (!operation) return false;
  if (!model.RootContext().AddEdge(*operation, {0, 0, 2}, {1, 0, 2}, std::nullopt, model::FaceFill{})) return false;
  return operation->Commit().has_value();
}

/// One step a frame; true once the mode's work is done.
struct Harness {
  std::string mode;
  std::filesystem::path dump;
  bool done = false;
  bool edited = false;
  bool restoring = false;

  void Step(App::Impl& app, platform::Window& window) {
    if (done || !app.session_initialized || app.pending_open || app.session.IsLoading()) return;
    if (mode != "restore") {
      if (!edited) {
        edited = true;
        if (!DrawLine(app.session) || !WriteDump(dump, app.session.GetModel())) return Fail(window, "edit");
        std::puts("edited");
        std::fflush(stdout);
        if (mode == "edit") done = true;
        return;
      }
      // The description is written last: once it exists the copy is complete.
      if (!app.recovery || !std::filesystem::exists(recovery::RecoveryPath(app.recovery_folder, app.recovery->Id(), ".json"))) {
        return;
      }
      done = true;
      if (mode == "close-saved") {
        if (auto saved = app.session.Save(app.session.DocumentPath()); !saved) return Fail(window, saved.error().message);
      }
      window.Quit();
      return;
    }
    if (!restoring) {
      restoring = true;
      if (!app.recovery) return Fail(window, "no recovery store");
      const auto listed = app.recovery->List();
      if (listed.size() != 1) return Fail(window, "listed " + std::to_string(listed.size()));
      auto entry = app.recovery->Claim(listed.front());
      if (!entry) return Fail(window, entry.error());
      if (auto opened = app.session.OpenRecovered(entry->file.projectPath, entry->file.documentPath); !opened) {
        return Fail(window, opened.error().message);
      }
      claimed.emplace(std::move(*entry));
      return;
    }
    done = true;
    if (!WriteDump(dump, app.session.GetModel())) return Fail(window, "dump");
    std::printf("modified %d\npath %s\n", app.session.IsModified() ? 1 : 0, app.session.DocumentPath().c_str());
    std::fflush(stdout);
    window.Quit();
  }
  void Fail(platform::Window& window, const std::string& what) {
    std::printf("failed: %s\n", what.c_str());
    std::fflush(stdout);
    done = true;
    window.Quit();
  }

  std::optional<recovery::RecoveryEntry> claimed;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Harness harness;
  harness.mode = argv[1];
  harness.dump = argv[argc - 1];
  AppOptions options;
  if (harness.mode != "restore" && argc == 4) options.model_path = argv[2];
  platform::WindowDesc desc = MakeAppDesc(std::move(options));
  desc.visibility = platform::WindowVisibility::Hidden;
  desc.frame = [&harness](platform::Window& window) {
    OnWindowFrame(window);
    const bool working = !harness.done;
    harness.Step(TheApp()->GetImpl(), window);
    // What a step changed is seen by the next frame, which comes without waiting for input.
    if (working) window.RequestFrame();
  };
  if (!platform::RunWindow(desc)) return 3;
  const int code = TheApp()->ExitCode();
  harness.claimed.reset();
  DestroyApp();
  return code;
}
