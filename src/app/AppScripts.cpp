// The frame's script step: the command-line script, the agent's script, a queued script file
// and console input, each run with its limits, its Esc check and the running-script title.
#include <utility>

#include "app/AppImpl.h"
#include "app/ScriptRunTitle.h"

namespace {

// Caps a queued script file and console input at one minute; the command-line and agent scripts
// bring limits of their own.
constexpr std::chrono::milliseconds kInteractiveLimit{60000};

/// Shows a script run's error on the message line. The runtime logged the job's own errors
/// (engine creation, the script's failure, its limits) with the run's output; its refusals and
/// the task host's failures are logged here.
void ShowScriptError(application::DocumentSession& session, const scripting::ScriptError& error) {
  switch (error.kind) {
    case 0:
    case 4:
    case 5:
    case 6:
      session.ShowLoggedMessage(error.message);
      break;
    default:
      session.ShowMessage(error.message);
      break;
  }
}

}  // namespace

// started_ reads the clock through the member hooks_, because the parameter has already been moved
// from; hooks_ must therefore be initialised before it.
ScriptRunTitle::ScriptRunTitle(std::string baseTitle, Hooks hooks)
    : base_title_(std::move(baseTitle)), hooks_(std::move(hooks)), started_(hooks_.nowNs()) {}

ScriptRunTitle::~ScriptRunTitle() {
  if (shown_) hooks_.setTitle(base_title_);
}

// Escape counts only after a poll has seen the key up, so a key still held from before the run
// does not stop it: with armed_ false, polls that see down, down, up, down return false, false,
// false, true. The title suffix is set only from here, so a run that is not polled keeps the base
// title however long it takes.
bool ScriptRunTitle::Poll() {
  if (!shown_ && hooks_.nowNs() - started_ >= kShowAfterNs) {
    shown_ = true;
    hooks_.setTitle(base_title_ + kRunningSuffix);
  }
  const bool down = hooks_.escapeDown();
  const bool stop = armed_ && down;
  armed_ = armed_ || !down;
  return stop;
}

// Hooks held in script_title_hooks replace the window's as a whole. Those built here capture this
// and test window at each call, because Cleanup sets it to null.
ScriptRunTitle::Hooks App::Impl::ScriptTitleHooks() {
  if (script_title_hooks) return *script_title_hooks;
  ScriptRunTitle::Hooks hooks;
  hooks.setTitle = [this](const std::string& title) {
    if (window != nullptr) window->SetTitle(title);
  };
  hooks.nowNs = [] { return SteadyNowNs(); };
  hooks.escapeDown = [this] { return window != nullptr && window->EscapeKeyDown(); };
  return hooks;
}

void App::Impl::StartScripting() {
  auto created = scripting::Runtime::Create();
  if (!created) {
    session.ShowMessage(created.error().message);
    return;
  }
  // The console is built on *scripts, so the runtime comes first here and goes last in
  // StopScripting. When creation fails both stay null, which is what the run methods test for.
  scripts = std::make_unique<scripting::Runtime>(std::move(*created));
  console = std::make_unique<ConsoleTranscript>(*scripts);
}

void App::Impl::StopScripting() {
  console.reset();
  scripts.reset();
}

void App::Impl::PresentScripts(application::PresentationState& presentation) const {
  presentation.scriptingAvailable = scripts != nullptr;
  // Without a console the remaining fields keep whatever the caller passed in.
  if (!console) return;
  presentation.consoleText = console->Text();
  presentation.consoleRevision = console->Revision();
  presentation.consoleContinuation = console->HasPendingInput();
  presentation.lastScriptRun = last_script_run;
}

void App::Impl::RunScripts() {
  if (plugins) {
    plugins->AnimateCamera();
    if (!pending_open && !session.IsLoading()) plugins->Load();
  }
  RunCommandLineScript();
  if (pending_agent_script.queued) {
    // Cleared before the run, so a request is tried once even when RunAgentScript returns early.
    pending_agent_script.queued = false;
    RunAgentScript(pending_agent_script.id);
  }
  if (queued_script) {
    // Moved out and reset before the run; a reset afterwards would also erase a script queued in
    // the meantime. Without a console the request is dropped.
    const QueuedScript queued = std::move(*queued_script);
    queued_script.reset();
    if (console) {
      auto ran = RunScriptFile(queued.script, kInteractiveLimit);
      if (!ran && queued.show_errors) ShowScriptError(session, ran.error());
    }
  }
  if (console && console->HasQueuedInput()) {
    WithScriptOptions(kInteractiveLimit,
                      [this](scripting::RunOptions options) { console->RunQueued(session, options); });
  }
  if (plugins) plugins->Update();
}

void App::Impl::RunCommandLineScript() {
  if (command_line_script_done || options.script_path.empty() || pending_open || session.IsLoading()) return;
  // A run blocks the window's frames: it starts once a frame has shown the model it works on
  // and the title names it.
  const bool installed = options.model_path.empty() || session.LoadStatus() == application::LoadStatus::Installed;
  // A load that did not end in Installed skips this wait, so its failure is handled at once
  // instead of waiting for a drawn frame.
  if (window != nullptr && console && installed && (!gui_drew_once || command_line_load_pending)) return;
  command_line_script_done = true;
  if (!installed) {
    exit_failure = true;
  } else if (console) {
    auto ran = RunScriptFile(options.script_path, options.script_timeout);
    if (!ran) {
      ShowScriptError(session, ran.error());
      exit_failure = true;
    }
  } else {
    exit_failure = true;
  }
  // exit_failure is shared with the rest of the application: one set earlier also drops the queued
  // captures and quits here, even when this script succeeded.
  if (exit_failure) {
    capture_queue.clear();
    if (window != nullptr) window->Quit();
  }
}

// Dereferences console, so callers must test it first. last_script_run is rewritten after each
// run, failed or not, and runCount rises so that two runs of the same file can be told apart. An
// error without a location leaves errorLine empty.
std::expected<void, scripting::ScriptError> App::Impl::RunScriptFile(const std::filesystem::path& path,
                                                                     std::optional<std::chrono::milliseconds> limit) {
  auto result = WithScriptOptions(
      limit, [&](scripting::RunOptions runOptions) { return console->RunFile(session, path, std::move(runOptions)); });
  ++last_script_run.runCount;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  last_script_run.path = error ? path : std::move(absolute);
  last_script_run.errorLine.reset();
  last_script_run.errorText.clear();
  if (!result && result.error().location) {
    last_script_run.errorLine = static_cast<std::uint32_t>(result.error().location->line);
    last_script_run.errorText = result.error().location->message;
  }
  return result;
}

// Wraps the source in a block, which keeps its let and const declarations local to one run. A
// strict directive only works ahead of other statements, so a source starting with one (12
// characters with its quotes) gets it repeated before the brace. Nothing adds a line in front, so
// error line numbers still match the source, and the newline before the closing brace keeps a
// trailing line comment from swallowing it.
std::string AgentScriptCode(std::string_view source) {
  const std::size_t start = source.find_first_not_of(" \t\n\r");
  std::string_view prefix = "{";
  if (start != std::string_view::npos && source.size() - start >= 12) {
    const std::string_view head = source.substr(start, 12);
    if (head == "\"use strict\"" || head == "'use strict'") prefix = "\"use strict\";{";
  }
  std::string code(prefix);
  code.append(source).append("\n}");
  return code;
}

void App::Impl::RunAgentScript(std::uint64_t id) {
  if (!agent) return;
  const std::optional<AgentScriptRequest> request = agent->ActiveScriptRequest();
  // The request may have ended or been replaced since it was queued; a stale id is dropped without
  // an answer.
  if (!request || request->id != id) return;
  if (!scripts) {
    agent->CompleteWithText(id, "Scripting is unavailable", true);
    return;
  }
  const std::uint64_t modelId = session.GetModel().GetId();
  const std::uint64_t revision = session.GetModel().GetRevision();
  const std::string code = AgentScriptCode(request->source);
  auto ran = WithScriptOptions(request->timeout, [&](scripting::RunOptions runOptions) {
    return scripts->RunConsole(session, code, std::move(runOptions), scripting::DocumentAccess::RunBackgroundTask);
  });
  const std::string output = scripts->ConsoleText();
  // Success does not complete the request here: the output is left in the shell_ fields under this
  // id. A failure is answered at once, with the error message only when the script printed
  // nothing.
  if (ran) {
    shell_request_id = id;
    shell_interaction = ShellInteraction{};
    shell_request_text = output;
    // A commit means the same model at another revision: model 7 going from revision 3 to 4
    // counts, while a script that replaced model 7 with model 8 does not.
    shell_interaction.committed = session.GetModel().GetId() == modelId && session.GetModel().GetRevision() != revision;
  } else {
    agent->CompleteWithText(id, output.empty() ? ran.error().message : output, true);
  }
}
