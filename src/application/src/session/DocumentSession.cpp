// The document session: lifecycle, loading, installing, replacing, saving and synchronising.
#include "application/DocumentSession.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "application/DocumentLoading.h"
#include "application/SceneSteps.h"
#include "application/SessionDocument.h"
#include "application/src/session/SessionData.h"
#include "base/Check.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/FaceRepair.h"
#include "tools/PasteTool.h"
#include "tools/SelectTool.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;

// Runs on the loader thread that StartFileLoad starts. For a recovered document the bytes come
// from `path`, but the result carries the original path and the restored mark: reading recovery
// file A for original B gives a document that answers to B. A failed load passes through
// unchanged, as it holds no document to relabel.
LoadResult RunLoadTask(const std::filesystem::path& path, const std::optional<std::filesystem::path>& originalPath) {
  LoadResult loaded = LoadDocumentFile(path);
  if (loaded && originalPath) {
    loaded->path = *originalPath;
    loaded->restored = true;
  }
  return loaded;
}

/// What installing a document replaces; members are destroyed scenes first, the model last.
struct ReplacedDocument {
  // C++ destroys members in reverse order of declaration, so the order of these three lines is
  // what keeps the model alive until the view and scenes are gone. Reordering them changes the
  // teardown.
  std::unique_ptr<SessionDocument> record;
  viewport::View view;
  RetiredScenes scenes;

  ReplacedDocument(RetiredScenes retired, viewport::View oldView, std::unique_ptr<SessionDocument> oldRecord)
      : record(std::move(oldRecord)), view(std::move(oldView)), scenes(std::move(retired)) {}
};

}  // namespace

// ---- Edit host ------------------------------------------------------------------------------

void DocumentSession::Data::CancelToolOperation(tools::CancelReason reason) {
  // Ends the user's unfinished interaction before the model is saved or replaced, or after
  // visibility changed. The reason is handed to the tool: FocusLost from the loading, installing
  // and saving paths, History from SynchronizeScenes. Routing, click tracking and the context
  // target are cleared with it, so that nothing begun before carries over.
  importPlacement.ClearWarnings();
  tools.CancelCurrent(MakeToolContext(), reason);
  routing.ForgetInteraction();
  ClickTracker::Reset(clicks);
  contextTarget.reset();
}

// Refuses a nested call. Without a document SynchronizeScenes reports success, and so does this.
// The error text is the session's current message, which SynchronizeScenes has just set when the
// rebuild supplied one.
std::expected<void, DocumentError> DocumentSession::Data::Synchronize() {
  if (synchronizing || !SynchronizeScenes(SyncMode::Changes)) return Fail(DocumentErrorCode::kSyncFailed, message);
  return {};
}

// The id is looked up before anything is touched, so an unknown tool leaves the typed text and
// click state as they were. When the activation itself fails, both have already been cleared.
std::expected<void, DocumentError> DocumentSession::Data::ActivateTool(tools::ToolId id) {
  if (tools.FindDescriptor(id) == nullptr) return Fail(DocumentErrorCode::kInvalidArgument, "Tool is not registered");
  toolText.clear();
  routing.ForgetInteraction();
  ClickTracker::Reset(clicks);
  if (auto activated = tools.Activate(MakeToolContext(), id); !activated) {
    return Fail(DocumentErrorCode::kInvalidArgument, std::move(activated.error().message));
  }
  return {};
}

namespace {

// Shared by both paste entry points: turns a tool error into a document error and keeps its text.
std::expected<void, DocumentError> PasteAnswer(std::expected<void, tools::ToolError> begun) {
  if (!begun) return Fail(DocumentErrorCode::kInvalidArgument, std::move(begun.error().message));
  return {};
}

}  // namespace

// Places the clipboard content with the transform stored beside it and default options.
// BeginPasteAt differs in starting from the identity transform and taking its grip point,
// operation name and hint from the request.
std::expected<void, DocumentError> DocumentSession::Data::BeginPaste(const ClipboardContent& content) {
  if (!content.payload) return Fail(DocumentErrorCode::kInvalidArgument, "Nothing to paste");
  routing.ForgetInteraction();
  return PasteAnswer(tools.BeginPaste(MakeToolContext(), model::EntitySnapshot(content.payload), content.transform,
                                      routing.lastPointer, tools::PlacementOptions{}));
}

std::expected<void, DocumentError> DocumentSession::Data::BeginPasteAt(
    std::shared_ptr<const model::EntitySnapshot::Data> payload, PasteRequest request) {
  if (!payload) return Fail(DocumentErrorCode::kInvalidArgument, "Nothing to paste");
  routing.ForgetInteraction();
  tools::PlacementOptions options{std::move(request.gripPoint), std::move(request.operationName),
                                  std::move(request.hint)};
  return PasteAnswer(tools.BeginPaste(MakeToolContext(), model::EntitySnapshot(std::move(payload)),
                                      cgmath::Affine3<double>::Identity(), routing.lastPointer, std::move(options)));
}

// ---- State ----------------------------------------------------------------------------------

SessionFlags DocumentSession::Data::Flags() const {
  // `loadPending` follows the future, not the thread: it stays true after the file has been read,
  // until TakeFinishedLoad or AbandonLoad empties the slot.
  SessionFlags flags;
  flags.initialized = initialized;
  flags.taskRunning = taskRunning;
  flags.synchronizing = synchronizing;
  flags.loadPending = load.future.has_value();
  flags.hasDocument = documentState != nullptr;
  flags.editLocked = sceneSync.IsStale();
  return flags;
}

// The serial rises even when the text is the same as before, so a reader comparing serials notices
// a message shown twice in a row.
void DocumentSession::Data::ShowMessage(std::string text) {
  spdlog::error("{}", text);
  message = std::move(text);
  ++messageSerial;
}

ViewGeometry DocumentSession::Data::CurrentViewGeometry() const {
  // The view is laid out in the interface's rectangle, so all of it is free.
  const viewport::PixelSize size = view.Size();
  // A view of 800 by 600 gives the rectangle 0, 0, 800, 600.
  const ScreenRect visible{0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)};
  return ViewGeometry{size, view.FramebufferSize(), view.PixelScale(), visible};
}

// Keeps the canvas size and scale so that SetViewportRect can repeat the layout between frames
// without being given them again.
float DocumentSession::Data::LayOutView(std::int32_t width, std::int32_t height, float uiScale) {
  canvasWidth = width;
  canvasHeight = height;
  canvasScale = uiScale;
  viewArea = LayOutViewArea(width, height, viewportRect);
  return ApplyViewSize(view, viewArea.width, viewArea.height, uiScale);
}

// ---- Replacement and loading ----------------------------------------------------------------

std::expected<void, DocumentError> DocumentSession::Data::RequestReplacement(DocumentReplacement replacement) {
  // One replacement may wait at a time; a second is refused rather than overwriting the first,
  // whose question to the user is still open.
  if (pendingReplacement) {
    return Fail(DocumentErrorCode::kUnavailable, "Resolve the pending document replacement first");
  }
  if (auto access = CheckSessionAccess(Availability(), AccessKind::Ready); !access) return access;
  // With unsaved changes the request is parked and success returned, so success does not mean that
  // a load has started; HasPendingReplacement tells the two apart. ResolvePendingReplacement later
  // starts or drops it.
  if (documentState->document.IsModified()) {
    CancelToolOperation(tools::CancelReason::FocusLost);
    pendingReplacement = std::move(replacement);
    return {};
  }
  return StartLoad(std::move(replacement));
}

// The two kinds finish at different times. A file load returns once its thread is running and is
// installed by a later Update; a new document is already installed when this returns.
std::expected<void, DocumentError> DocumentSession::Data::StartLoad(DocumentReplacement replacement) {
  if (auto* open = std::get_if<OpenReplacement>(&replacement)) return StartFileLoad(std::move(*open));
  return StartNewDocument();
}

std::expected<void, DocumentError> DocumentSession::Data::StartFileLoad(OpenReplacement replacement) {
  loadStatus = application::LoadStatus::Failed;
  if (load.future) return Fail(DocumentErrorCode::kUnavailable, "A load is already in progress");
  // Copied here for LoadingPath, because the replacement's own path is moved into the thread
  // below.
  load.path = replacement.path;
  try {
    // The future has to be taken before the promise moves into the lambda, after which this
    // function can no longer reach it.
    std::promise<LoadResult> result;
    std::future<LoadResult> future = result.get_future();
    load.thread = std::jthread([result = std::move(result), path = std::move(replacement.path),
                                original = std::move(replacement.originalPath)]() mutable {
      // An exception leaving a thread's function would end the program. Storing it in the promise
      // instead carries it to the `get` in TakeFinishedLoad, on the session's side.
      try {
        result.set_value(RunLoadTask(path, original));
      } catch (...) {
        result.set_exception(std::current_exception());
      }
    });
    // Stored once the thread exists. If starting it throws, the slot stays empty, the path is
    // cleared below, and the session does not appear to be loading.
    load.future = std::move(future);
  } catch (const std::exception& e) {
    load.path.clear();
    return Fail(DocumentErrorCode::kUnavailable, std::string("Could not start loading: ") + e.what());
  }
  // Comes after the thread has started, so a load that could not start does not interrupt the tool
  // from here.
  CancelToolOperation(tools::CancelReason::FocusLost);
  // Input the plugin tools had queued was meant for the model being replaced.
  DropPluginToolInputEvents();
  loadStatus = application::LoadStatus::Running;
  return {};
}

// Runs entirely on the calling thread and leaves `loadStatus` alone. The error code tells the
// stages apart: kFailed when the document could not be made, kSyncFailed when it could not be
// installed.
std::expected<void, DocumentError> DocumentSession::Data::StartNewDocument() {
  auto opened = NewDocument(CurrentViewGeometry(), newModelUnits);
  if (!opened) return Fail(DocumentErrorCode::kFailed, std::move(opened.error()));
  if (auto installed = InstallDocument(std::move(*opened)); !installed) {
    return Fail(DocumentErrorCode::kSyncFailed, std::move(installed.error()));
  }
  spdlog::info("Created a new document.");
  return {};
}

// Presenting the new scene is the one step here that reports an error, so it comes first: until it
// succeeds, the current document, view and tools are untouched and the session can carry on with
// them. The scope marks the session as synchronizing, which makes Update, Shutdown and
// SynchronizeScenes turn back if they are called meanwhile.
std::expected<void, std::string> DocumentSession::Data::InstallDocument(OpenedDocument prepared) {
  const FlagScope scope(synchronizing);
  auto presented = sceneSync.PresentLoaded(std::move(prepared.scene));
  if (!presented) return std::unexpected("Could not render the model: " + presented.error());
  CancelToolOperation(tools::CancelReason::FocusLost);
  // What plugins queued or drew belonged to the replaced model.
  DropPluginToolInputEvents();
  queuedDeletions.clear();
  // The tool was cancelled above while its own model was still in place. From here `documentState`
  // is the new document, and `replaced` keeps the old one alive until the release at the end, so
  // that whatever still refers to it is reset first.
  std::unique_ptr<SessionDocument> replaced = std::exchange(documentState, std::move(prepared.record));
  scenePlayer.Stop();
  // The paint material belongs to the replaced model: it can never resolve again, and no
  // handle of that model may be resolved here while it is being destroyed.
  editState.paint.ForgetMaterial();
  // The display options start over with the new document; the axes keep their setting.
  prepared.view.SetShowsAxes(view.ShowsAxes());
  // After the swap `prepared.view` holds the old view, which is why it is the one handed to the
  // release thread below. The axes setting has to be copied before this line.
  std::swap(view, prepared.view);
  // The new view holds no plugin items: the next drawings are installed afresh.
  pluginOverlays.clear();
  // Needs both the new record and the new view in place, so it follows the exchange and the swap.
  StartOverForModel(*documentState, view);
  navigation.SetEditPath(documentState->editContext, view, documentState->editContext.path);
  selectionOverlay = {};
  frameRecords.Reset();
  // The replaced document, its view and its scenes go to the release thread together.
  release.Release(ReplacedDocument{std::move(*presented), std::move(prepared.view), std::move(replaced)});
  // What loading and the replaced document freed goes back to the system after them.
  release.ReturnFreedMemory();
  importWarnings = std::move(prepared.notices);
  // Notices from project files and warnings from imports arrive in the same list; the document's
  // path decides how they are worded in the log.
  const bool project = document::IsProjectPath(documentState->document.Path());
  for (const std::string& warning : importWarnings) {
    if (project) {
      spdlog::warn("Project load notice: {}", warning);
    } else {
      spdlog::warn(".skp import warning: {}", warning);
    }
  }
  return {};
}

// Polled by Update once a frame. The wait of zero seconds only asks whether the result is there,
// so an unfinished load costs the frame nothing and gives nullopt. A finished one is handed out
// once.
std::optional<LoadResult> DocumentSession::Data::TakeFinishedLoad() {
  if (!load.future || !load.future->valid()) return std::nullopt;
  if (load.future->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  // The slot is emptied before the result is read, so a load that ended in an exception is no
  // longer pending either, and a new one can be started.
  std::future<LoadResult> finished = std::move(*load.future);
  load.future.reset();
  load.path.clear();
  // The value is there; the thread may still be ending.
  release.Release(std::move(load.thread));
  // `get` rethrows what the loader thread stored; it becomes an error of the same form as an
  // unreadable file, and InstallLoaded handles both in one place.
  try {
    return finished.get();
  } catch (const std::exception& e) {
    return LoadResult(std::unexpected(std::string(e.what())));
  }
}

void DocumentSession::Data::InstallLoaded(LoadResult result) {
  // Failed stands until the document is in place, so the early returns and the catch below need
  // not set it. Each of them shows a message instead, since no caller is waiting for an answer.
  loadStatus = application::LoadStatus::Failed;
  if (!result) {
    ShowMessage("Could not load the model: " + result.error());
    return;
  }
  try {
    auto opened = OpenPendingDocument(std::move(*result), CurrentViewGeometry());
    if (!opened) {
      ShowMessage(std::move(opened.error()));
      return;
    }
    if (auto installed = InstallDocument(std::move(*opened)); !installed) {
      ShowMessage(std::move(installed.error()));
      return;
    }
    loadStatus = application::LoadStatus::Installed;
    const document::Document& document = documentState->document;
    // Counts a file as an import when it has a path, is not a project file and opened unmodified.
    // The kind is the lower-case extension: "House.SKP" counts as "skp", while an extension of
    // more than eight characters counts as "other".
    if (!document.Path().empty() && !document::IsProjectPath(document.Path()) && !document.IsModified()) {
      ++counters.imports;
      counters.lastImportKind = FileKind(document.Path());
    }
    // The logger takes plain char text, so the UTF-8 bytes are viewed as such. The string needs a
    // name here because the view passed to the log points into it.
    const std::u8string path = document.Path().u8string();
    spdlog::info("Loaded model '{}'.", std::string_view(reinterpret_cast<const char*>(path.data()), path.size()));
  } catch (const std::exception& e) {
    ShowMessage(std::string("Could not load the model: ") + e.what());
  }
}

// Waits for a running load rather than stopping it, so Shutdown can take as long as the rest of
// the file does. The result is dropped unread.
void DocumentSession::Data::AbandonLoad() {
  if (load.future) {
    std::future<LoadResult> running = std::move(*load.future);
    load.future.reset();
    try {
      if (running.valid()) (void)running.get();
    } catch (const std::exception&) {
      // an abandoned load's failure concerns nobody
    }
  }
  // The result can be ready a moment before its thread has ended, so the thread is joined
  // separately.
  if (load.thread.joinable()) load.thread.join();
  load.path.clear();
}

// ---- Saving and recovery ----------------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, DocumentError> DocumentSession::Data::EncodeDocument() {
  // The caller must have checked that a document is open. The camera is the view's current one, so
  // the file reopens as the user last saw it. Nothing is written to disk and the document's path
  // stays as it is.
  auto bytes = document::WriteProject(documentState->document.Model(), view.Camera());
  if (!bytes) return Fail(DocumentErrorCode::kFailed, std::move(bytes.error()));
  return std::move(*bytes);
}

// ---- Synchronisation --------------------------------------------------------------------------

bool DocumentSession::Data::SynchronizeScenes(SyncMode mode) {
  // A nested call fails, whereas having no document, or nothing to take, counts as success.
  if (synchronizing) return false;
  if (!documentState) return true;
  const FlagScope scope(synchronizing);
  auto taken = TakeModelChanges(*documentState, view, sceneSync, mode);
  if (!taken) return true;
  // A change set may come without a list of model changes. The overlay, presentation and label
  // caches are then told nothing, and RevalidateEditPath receives null.
  if (taken->changes) {
    const model::Model& model = documentState->document.Model();
    viewport::NoteModelChanges(selectionOverlay, model, *taken->changes);
    presentation.NoteModelChanges(model, documentState->editContext.selection, *taken->changes);
    NoteLabelChanges(frameRecords, model, *taken->changes);
  }
  if (taken->visibilityChanged) CancelToolOperation(tools::CancelReason::History);
  CountEdit(*taken);
  // The change may have removed something the edit path runs through, so the path is checked
  // before RebuildScenes reads the navigation and the edit context.
  RevalidateEditPath(taken->changes ? &*taken->changes : nullptr);
  SyncOutcome outcome = RebuildScenes(*taken, sceneSync, *documentState, view, navigation, message);
  // Message and result are independent: a rebuild may succeed and still have something to tell the
  // user.
  if (outcome.message) ShowMessage(std::move(*outcome.message));
  return outcome.ok;
}

void DocumentSession::Data::CountEdit(const TakenChanges& taken) {
  if (!taken.changes) return;
  const model::Model& model = documentState->document.Model();
  // Counts a change when the model stands at its history revision: 12 against 12 goes on, 13
  // against 12 does not.
  if (model.GetRevision() != model.GetHistoryRevision()) return;
  const std::optional<std::string> name = model.GetUndoName();
  // Imports are left out by the name of their undo step. The trailing space matters: "Import
  // House" is skipped, "Imported" would be counted, and so is a step without a name.
  if (name && name->starts_with("Import ")) return;
  ++counters.edits;
}

// ---- Public operations ------------------------------------------------------------------------

DocumentSession::DocumentSession(ScenePresenter& presenter, SceneBuilder builder, QuerySceneBuilder queryBuilder)
    : data_(std::make_unique<Data>(presenter, std::move(builder), std::move(queryBuilder))) {}

// Defined here because deleting through the unique_ptr needs the complete Data type, which
// SessionData.h provides.
DocumentSession::~DocumentSession() = default;

// Invalid units are ignored and the earlier ones kept. The setting applies to documents created
// from now on, not to the open one.
void DocumentSession::SetNewModelUnits(const model::UnitSettings& units) {
  if (units.IsValid()) data_->newModelUnits = units;
}

// Builds the session in the order its parts depend on each other: document, scenes, camera, then
// tools. A failure after the document exists goes through Shutdown, so no half-built session
// remains and the call can be repeated. `initialized` is set last.
std::expected<void, DocumentError> DocumentSession::Initialize() {
  Data& d = *data_;
  if (d.synchronizing) return Fail(DocumentErrorCode::kUnavailable, "Scene synchronization is in progress");
  if (d.initialized) return Fail(DocumentErrorCode::kAlreadyInitialized, "Session is already initialized");
  auto created = CreateInitialDocument(d.newModelUnits);
  if (!created) return std::unexpected(std::move(created.error()));
  d.documentState = std::move(*created);
  if (!d.SynchronizeScenes(SyncMode::FullRebuild)) {
    Shutdown();
    return Fail(DocumentErrorCode::kNotInitialized, d.message);
  }
  FrameDefaultCamera(d.view.Camera(), std::nullopt, 1.0);
  // Tools are registered and Select activated in a separate registry, which replaces the current
  // one only when both have worked.
  tools::Tools fresh;
  if (auto registered = fresh.RegisterBuiltinTools(d.editState.paint); !registered) {
    Shutdown();
    return Fail(DocumentErrorCode::kInvalidArgument, std::move(registered.error().message));
  }
  if (auto activated = fresh.Activate(d.MakeToolContext(), tools::SelectTool::kId); !activated) {
    Shutdown();
    return Fail(DocumentErrorCode::kInvalidArgument, "Could not select Select: " + activated.error().message);
  }
  // The replaced registry took any plugin tools registered before with it.
  d.tools = std::move(fresh);
  d.pluginTools.clear();
  d.routing = {};
  d.initialized = true;
  return {};
}

// Also serves Initialize as its way back from a partial start, so it must cope with parts that
// were never set up. During synchronization it does nothing.
void DocumentSession::Shutdown() {
  Data& d = *data_;
  if (d.synchronizing) return;
  d.scenePlayer.Stop();
  d.importPlacement.Cancel();
  d.importPlacement.Reset();
  d.editState.Reset();
  d.pendingReplacement.reset();
  d.AbandonLoad();
  // Tools are cleared while the document still exists, because they are given a context made from
  // the session.
  d.tools.Clear(d.MakeToolContext());
  d.pluginTools.clear();
  d.routing = {};
  // Lets the release thread finish with earlier documents before the current one is destroyed
  // here.
  d.release.Finish();
  d.documentState.reset();
  d.navigation.Reset();
  d.sceneSync.Reset();
  d.view.UnbindModel();
  d.selectionOverlay = {};
  d.frameRecords.Reset();
  d.importWarnings.clear();
  d.initialized = false;
}

void DocumentSession::Update(std::int32_t framebufferWidth, std::int32_t framebufferHeight, float uiScale) {
  Data& d = *data_;
  if (d.synchronizing) return;
  // A document this frame replaces is destroyed once the frame is done.
  const BackgroundRelease::Hold hold(d.release);
  // Laid out first, so that a document installed later in this frame is opened for the current
  // view size.
  d.LayOutView(framebufferWidth, framebufferHeight, uiScale);
  d.StepPlayback();
  d.StepImport();
  // The frame ends after a load is taken, whether or not it could be installed; ordinary
  // synchronization resumes with the next Update.
  if (std::optional<LoadResult> finished = d.TakeFinishedLoad()) {
    d.InstallLoaded(std::move(*finished));
    return;
  }
  (void)d.SynchronizeScenes(SyncMode::Frame);
}

// Success means accepted: the load may be running, or waiting for an answer about unsaved changes.
std::expected<void, DocumentError> DocumentSession::Open(const std::filesystem::path& path) {
  return data_->RequestReplacement(OpenReplacement{path, std::nullopt});
}

std::expected<void, DocumentError> DocumentSession::OpenRecovered(const std::filesystem::path& recoveryPath,
                                                                  const std::filesystem::path& originalPath) {
  return data_->RequestReplacement(OpenReplacement{recoveryPath, originalPath});
}

std::expected<void, DocumentError> DocumentSession::RequestReplacement(DocumentReplacement replacement) {
  return data_->RequestReplacement(std::move(replacement));
}

bool DocumentSession::HasPendingReplacement() const { return data_->pendingReplacement.has_value(); }

std::expected<void, DocumentError> DocumentSession::ResolvePendingReplacement(bool proceed) {
  Data& d = *data_;
  if (!d.pendingReplacement) return {};
  if (!proceed) {
    d.pendingReplacement.reset();
    return {};
  }
  // Checked before the replacement is taken out, so a refusal leaves it pending and the user's
  // answer can be given again.
  if (auto access = CheckSessionAccess(d.Availability(), AccessKind::Ready); !access) return access;
  // Taken out before the load starts, so a start that fails leaves nothing pending to block the
  // next request.
  DocumentReplacement replacement = std::move(*d.pendingReplacement);
  d.pendingReplacement.reset();
  return d.StartLoad(std::move(replacement));
}

std::expected<void, DocumentError> DocumentSession::Save(const std::filesystem::path& path) {
  Data& d = *data_;
  // The name is checked before the tool is cancelled or the model mended, so an unusable one costs
  // the user nothing.
  auto target = document::ValidateProjectFilename(path);
  if (!target) return Fail(DocumentErrorCode::kFailed, std::move(target.error()));
  if (auto access = CheckSessionAccess(d.Availability(), AccessKind::DocumentReady); !access) return access;
  d.CancelToolOperation(tools::CancelReason::FocusLost);
  // What the edits changed since the last save is checked first, and faces a rounding bent
  // out of their plane are mended, so that the file always opens again.
  if (auto mended = model::MendChangedContexts(d.documentState->document.Model()); !mended) {
    return Fail(DocumentErrorCode::kFailed, "Cannot save an invalid model: " + mended.error().message);
  } else {
    for (const std::string& notice : model::FaceMendNotices(*mended)) spdlog::warn("{} before saving", notice);
  }
  if (auto saved = document::SaveProjectFile(*target, d.documentState->document.Model(), d.view.Camera()); !saved) {
    return Fail(DocumentErrorCode::kFailed, std::move(saved.error()));
  }
  // The document takes the new path once the file is written; after a failed save it keeps the old
  // one.
  d.documentState->document.SetPath(std::move(*target));
  ++d.counters.saves;
  return {};
}

// Unlike Save, this neither cancels the running tool nor mends faces, so taking a recovery copy
// does not disturb the user's work.
std::expected<std::vector<std::uint8_t>, DocumentError> DocumentSession::EncodeRecovery() {
  if (auto access = CheckSessionAccess(data_->Availability(), AccessKind::DocumentReady); !access) {
    return std::unexpected(std::move(access.error()));
  }
  return data_->EncodeDocument();
}

bool DocumentSession::IsModified() const { return data_->documentState && data_->documentState->document.IsModified(); }

SessionFlags DocumentSession::Flags() const { return data_->Flags(); }
SessionAvailability DocumentSession::Availability() const { return data_->Availability(); }

std::expected<void, DocumentError> DocumentSession::CheckAccess(AccessKind kind) const {
  return CheckSessionAccess(data_->Availability(), kind);
}

bool DocumentSession::HasDocument() const { return data_->documentState != nullptr; }

// An open document is a precondition. The reference belongs to that document, so do not keep it
// across an Update, which may install another, or a Shutdown.
model::Model& DocumentSession::GetModel() {
  CHECK(data_->documentState != nullptr, "no document is open");
  return data_->documentState->document.Model();
}

model::Selection& DocumentSession::GetSelection() {
  CHECK(data_->documentState != nullptr, "no document is open");
  return data_->documentState->editContext.selection;
}

std::filesystem::path DocumentSession::DocumentPath() const {
  return data_->documentState ? data_->documentState->document.Path() : std::filesystem::path();
}

std::filesystem::path DocumentSession::OpenedDocumentPath() const {
  return data_->documentState ? data_->documentState->document.OpenedPath() : std::filesystem::path();
}

bool DocumentSession::IsLoading() const { return data_->load.future.has_value(); }
application::LoadStatus DocumentSession::LoadStatus() const { return data_->loadStatus; }
std::filesystem::path DocumentSession::LoadingPath() const { return data_->load.path; }
const viewport::View& DocumentSession::View() const { return data_->view; }
viewport::View& DocumentSession::View() { return data_->view; }
const std::optional<drawing::RenderScene>& DocumentSession::PresentedScene() const {
  return data_->sceneSync.HeldScene();
}
const std::vector<std::string>& DocumentSession::ImportWarnings() const { return data_->importWarnings; }
UsageCounters DocumentSession::UsageCounters() const { return data_->counters; }
tools::ToolId DocumentSession::CurrentToolId() const { return data_->tools.CurrentToolId(); }
tools::ToolId DocumentSession::ActiveToolId() const { return data_->tools.ActiveToolId(); }
// Returns a copy, so the text stays valid when the tool changes; it is empty when no tool is
// current.
std::string DocumentSession::ToolValueText() const {
  const tools::Tool* tool = data_->tools.CurrentTool();
  return tool ? tool->ValueBox().text : std::string{};
}
std::string DocumentSession::ToolStatusText() const {
  const tools::Tool* tool = data_->tools.CurrentTool();
  return tool == nullptr ? std::string{} : std::string(tool->StatusText());
}
void DocumentSession::SetViewportRect(std::optional<ViewportRect> rect) {
  // The rectangle is stored even when the layout has to wait; the next Update then applies it.
  Data& d = *data_;
  d.viewportRect = rect;
  // Before the first frame there is no canvas to lay the view out in.
  if (d.canvasWidth > 0 && d.canvasHeight > 0 && !d.synchronizing) {
    d.LayOutView(d.canvasWidth, d.canvasHeight, d.canvasScale);
  }
}

void DocumentSession::ShowMessage(std::string text) { data_->ShowMessage(std::move(text)); }
// For text the caller has already logged: does what ShowMessage does, without a second log entry.
void DocumentSession::ShowLoggedMessage(std::string text) {
  data_->message = std::move(text);
  ++data_->messageSerial;
}
const std::string& DocumentSession::Message() const { return data_->message; }
std::uint64_t DocumentSession::MessageSerial() const { return data_->messageSerial; }

EditHost& DocumentSession::Host() { return *data_; }

}  // namespace application
