// The GUI object: construction, start-up, setters, the frame's start and rendering, shutdown.
#include "gui/Gui.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <span>
#include <system_error>

#include "gui/Theme.h"
#include "gui/src/frame/GuiData.h"
#include "http/NetworkFetch.h"
#include "platform/DurableFile.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "render/gpu/Gpu.h"

namespace gui {
namespace {

// Default layout writer, installed by the constructor and exchangeable through SetLayoutWriter.
// The text goes out as raw bytes in one replacement of the whole file. A failure is logged here
// and also returned as false.
bool WriteLayoutFile(const std::filesystem::path& path, const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto written = platform::ReplaceFileContents(path, std::span<const std::uint8_t>(bytes, text.size()));
  if (!written) spdlog::warn("Could not save the window layout to '{}'.", path.string());
  return written.has_value();
}

/// Larger layout files are not read: a layout of every window ever shown stays far below.
constexpr std::uint64_t kLayoutSizeLimit = 64ull << 20;

/// The layout file's text; empty, with a log line, when it is not a regular file of text we
/// can read. A file holding a NUL byte, which no layout we write holds, is damaged: it is
/// moved aside under ".damaged".
std::string ReadLayoutFile(const std::filesystem::path& path) {
  std::error_code error;
  // A missing file is the normal first start, so it returns empty without a log line. The
  // error_code overload keeps a failing status query from throwing; such a path goes on to the
  // read below, whose failure is logged.
  if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) return {};
  auto bytes = platform::ReadRegularFile(path, kLayoutSizeLimit);
  if (!bytes) {
    const char* why = bytes.error() == platform::ReadFileError::TooLarge     ? "it is too large"
                      : bytes.error() == platform::ReadFileError::Folder     ? "it is a folder"
                      : bytes.error() == platform::ReadFileError::NotRegular ? "it is not a regular file"
                                                                             : "it cannot be read";
    spdlog::warn("Ignoring the window layout file '{}': {}; using the default layout.", path.string(), why);
    return {};
  }
  std::string text(bytes->begin(), bytes->end());
  if (text.find('\0') != std::string::npos) {
    std::filesystem::path aside = path;
    aside += ".damaged";
    // An earlier file of the ".damaged" name is replaced by this rename. If the rename fails, the
    // damaged file stays where it is, and the caller gets an empty layout either way.
    std::filesystem::rename(path, aside, error);
    if (error) {
      spdlog::warn(
          "Ignoring the damaged window layout file '{}' (it could not be kept aside: {}); using the default layout.",
          path.string(), error.message());
    } else {
      spdlog::warn("The window layout file was damaged; it is kept in '{}' and the default layout is used.",
                   aside.string());
    }
    return {};
  }
  return text;
}

// ImGui takes a bare pointer, so the text lives in a static string that stays valid until the next
// call. `user` is the ClipboardUserData set in Initialize; with no host the clipboard reads as
// empty.
const char* ClipboardGet(void* user) {
  static std::string text;
  auto* host = static_cast<WindowHost*>(user);
  text = host != nullptr ? host->ClipboardText() : std::string();
  return text.c_str();
}

void ClipboardSet(void* user, const char* text) {
  if (auto* host = static_cast<WindowHost*>(user)) host->SetClipboardText(text != nullptr ? text : "");
}

}  // namespace

Gui::Gui() : data_(std::make_unique<Data>()) { data_->layoutWriter = WriteLayoutFile; }

// Shutdown returns at once when it has already run or Initialize never did, so an explicit
// Shutdown before destruction does no harm.
Gui::~Gui() { Shutdown(); }

void Gui::Initialize(int /*sampleCount*/, const GuiOptions& options, const std::filesystem::path& layoutFile,
                     bool saveLayout, WindowHost* host) {
  Data& d = *data_;
  // Stored ahead of the check below: a repeated call on an initialized GUI updates the options and
  // ignores its other arguments.
  d.options = options;
  if (d.initialized) return;
  d.layoutFile = layoutFile;
  d.saveLayout = saveLayout;
  d.host = host;
  IMGUI_CHECKVERSION();
  d.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(d.context);
  d.windowSettings.Install();
  ImGuiIO& io = ImGui::GetIO();
  // The layout file is read once here and written only by us, through a temporary sibling,
  // so that a write cut short never leaves it truncated.
  io.IniFilename = nullptr;
  io.BackendPlatformName = "plenora";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  io.GetClipboardTextFn = ClipboardGet;
  io.SetClipboardTextFn = ClipboardSet;
  io.ClipboardUserData = host;

  d.panelState.Register("Properties", &d.propertiesOpen);
  d.panelState.Register("Materials", &d.materialsOpen);
  d.panelState.Register("Outliner", &d.outliner.open);
  d.panelState.Register("Scenes", &d.scenes.open);
  d.panelState.Register("Layers", &d.layers.open);
  d.panelState.Register("Soften Edges", &d.softenEdges.open);
  // This and the other ini handlers must be in place before the layout text is loaded further
  // down, because ImGui skips sections that no handler claims.
  d.panelState.RegisterIniHandler();
  // The default layout's tabs, in order; Materials and Soften Edges join the lower area when
  // opened.
  constexpr DockLayout::DefaultTab kTab = DockLayout::DefaultTab::Open;
  d.layout.AddPanel(kOutlinerWindow, &d.outliner.open, DockArea::Upper, kTab);
  d.layout.AddPanel(kDiagnosticsWindow, &d.diagnosticsOpen, DockArea::Upper, kTab);
  d.layout.AddPanel(kScenesWindow, &d.scenes.open, DockArea::Upper, kTab);
  d.layout.AddPanel(kLayersWindow, &d.layers.open, DockArea::Upper, kTab);
  d.layout.AddPanel(kPropertiesWindow, &d.propertiesOpen, DockArea::Lower, kTab);
  d.layout.AddPanel(kMaterialsWindow, &d.materialsOpen, DockArea::Lower);
  d.layout.AddPanel(kSoftenEdgesWindow, &d.softenEdges.open, DockArea::Lower);
  d.layout.RegisterIniHandler();
  d.fileDialog.RegisterIniHandler();
  d.editor.RegisterIniHandler();

  ApplyTheme(0);
  LoadFonts();
  if (render::gpu::IsValid()) {
    d.rendererReady = ImGui_ImplOpenGL3_Init("#version 410");
    d.uploader.target = &d.glUploader;
  } else {
    // Without a GPU the atlas is still built, so frames can be laid out and drawn.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels is what builds the atlas, and ImGui needs a built one before its first
    // frame. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    d.uploader.target = &d.memoryUploader;
  }
  IconAtlas::Publish(&d.icons);

  const std::string layout = ReadLayoutFile(layoutFile);
  if (!layout.empty()) ImGui::LoadIniSettingsFromMemory(layout.data(), layout.size());
  // Without a saved layout the default one; its tabs open unless the file said which
  // panels are open.
  if (!d.layout.SettingsRead()) d.layout.Reset(!d.panelState.SettingsRead());
  // Set only once everything above is ready, since Render and Shutdown take this flag as leave to
  // touch the context.
  d.initialized = true;
  SetPluginTextureCache(&d.textures);
}

bool Gui::OpenFileDialog(FileDialogRequest request) { return data_->fileDialog.Open(std::move(request)); }

std::optional<FileDialogResult> Gui::TakeFileDialogResult() { return data_->fileDialog.TakeResult(); }

// Takes a result only when neither the script editor nor the materials panel handles its purpose,
// so the shell doesn't consume an answer meant for one of them.
std::optional<FileDialogResult> Gui::TakeShellFileDialogResult() {
  return data_->fileDialog.TakeResultIf(
      [](FileDialogPurpose purpose) {
        return !ImScriptEditor::HandlesDialogPurpose(purpose) && !ImMaterials::HandlesDialogPurpose(purpose);
      });
}

void Gui::OpenAbout() { data_->aboutRequested = true; }

void Gui::SetMaterialLibrary(std::string_view address, const std::filesystem::path& cacheFolder) {
  std::unique_ptr<MaterialLibrarySource> source;
  if (address.starts_with("http://") || address.starts_with("https://")) {
    std::unique_ptr<http::Fetcher> fetcher = http::MakeWorkerFetcher();
    if (!fetcher) return;
    source = MakeHttpLibrarySource(std::move(fetcher), std::string(address));
  } else {
    source = MakeFolderLibrarySource(platform::PathFromUtf8(address));
  }
  if (!source) return;
  data_->materials.SetLibrary(std::make_unique<MaterialLibrary>(std::move(source), cacheFolder));
}

void Gui::ShowViewUnavailable(std::string reason) { data_->viewUnavailable = std::move(reason); }

void Gui::ShowImportOptions(std::filesystem::path path, ImportPrompt prompt) {
  data_->importOptions.Open(std::move(path), std::move(prompt));
}

void Gui::ShowRecoveryDialog(std::vector<RecoveryListEntry> entries) { data_->recovery.Open(std::move(entries)); }

FileDialogService& Gui::FileDialogs() { return data_->fileDialog; }

void Gui::SetLayoutWriter(LayoutWriter writer) { data_->layoutWriter = std::move(writer); }
void Gui::SetEnvironment(const drawing::Environment& environment) { data_->environment = environment; }
void Gui::SetShortcuts(std::map<std::string, std::string> shortcuts) { data_->shortcuts = std::move(shortcuts); }

// Only records the choice. NewFrame applies it before the next ImGui frame begins, so the style
// doesn't change halfway through a frame, and of several calls between frames the last one counts.
void Gui::SetTheme(std::uint32_t mode, bool systemUsesLight) {
  data_->themeMode = mode;
  data_->systemUsesLight = systemUsesLight;
  data_->themeChangePending = true;
}

// The field is an optional: until this is called it is empty, which is distinct from false.
void Gui::SetRecoveryFilesEnabled(bool enabled) { data_->recoveryFilesEnabled = enabled; }
void Gui::SetUsageStatisticsEnabled(bool enabled) { data_->usageStatisticsEnabled = enabled; }

void Gui::SetFeedbackService(feedback::FeedbackClient client, std::string platform) {
  data_->feedback.SetService(std::move(client), std::move(platform));
}
void Gui::SetFeedbackEmail(std::string email) { data_->feedback.SetEmail(std::move(email)); }
void Gui::SetUpdateChecker(std::unique_ptr<updates::UpdateChecker> checker) {
  data_->updates.SetChecker(std::move(checker));
}

void Gui::CaptureFeedbackScreenshot(std::expected<drawing::ImageBitmap, std::string> capture,
                                    std::filesystem::path modelPath) {
  Data& d = *data_;
  // A capture that the feedback dialog did not ask for is dropped here.
  if (!d.feedback.IsRequested()) return;
  if (d.initialized) ImGui::SetCurrentContext(d.context);
  d.feedback.CaptureScreenshot(std::move(capture), std::move(modelPath));
}

ImFeedback& Gui::Feedback() { return data_->feedback; }
ImUpdates& Gui::Updates() { return data_->updates; }

// Starts a frame, after Initialize has created the context. Theme, display size and fonts are
// settled before ImGui::NewFrame, which lays out with them; the click and Escape handling comes
// after it because it works on the input that call has just processed.
void Gui::NewFrame(const FrameDescription& frame) {
  Data& d = *data_;
  d.lastFrame = frame;
  ImGui::SetCurrentContext(d.context);
  if (d.themeChangePending) {
    d.themeChangePending = false;
    // Mode 1 gives theme 1, mode 2 follows the system, and other values give theme 0. For example,
    // mode 2 with systemUsesLight false gives 0.
    ApplyTheme(d.themeMode == 1 ? 1 : d.themeMode == 2 ? (d.systemUsesLight ? 1 : 0) : 0);
  }
  ImGuiIO& io = ImGui::GetIO();
  const float scale = frame.dpiScale > 0 ? frame.dpiScale : 1.0f;
  // ImGui lays out in scaled units while the frame is described in pixels: 2880 x 1800 at scale 2
  // becomes 1440 x 900, and the framebuffer scale of 2 restores the pixels when drawing.
  io.DisplaySize = {static_cast<float>(frame.width) / scale, static_cast<float>(frame.height) / scale};
  io.DisplayFramebufferScale = {scale, scale};
  // ImGui requires a positive time step after its first frame, so a zero or negative duration
  // counts as a sixtieth of a second.
  io.DeltaTime = frame.duration > 0 ? static_cast<float>(frame.duration) : 1.0f / 60.0f;
  // A frame that was begun and never rendered (its pass failed) is ended first.
  if (ImGui::GetCurrentContext()->WithinFrameScope) ImGui::EndFrame();
  // On a display of another scale the lettering is made again at its pixel density.
  if (d.fontDensity != scale) {
    d.fontDensity = scale;
    // Drops the font texture made from the old atlas; ImGui_ImplOpenGL3_NewFrame below creates the
    // device objects again from the new one. The atlas may only be cleared between frames, which
    // is why an unfinished frame is ended first.
    if (d.rendererReady) ImGui_ImplOpenGL3_DestroyDeviceObjects();
    io.Fonts->Clear();
    LoadFonts(scale);
    if (!d.rendererReady) {
      unsigned char* pixels = nullptr;
      int width = 0, height = 0;
      io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
  }
  if (d.rendererReady) ImGui_ImplOpenGL3_NewFrame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Must be read before ImGui::NewFrame, which resets the request.
  d.keyboardAsked = g.WantCaptureKeyboardNextFrame;
  const int queued = g.InputEventsQueue.Size;
  ImGui::NewFrame();
  // ImGui may leave part of its queue for later frames, so the handled events are the difference
  // in queue size: 5 before and 2 after adds 3.
  d.inputHandled += static_cast<std::uint64_t>(queued - g.InputEventsQueue.Size);
  const bool resized = io.DisplaySize.x != d.lastDisplaySize.x || io.DisplaySize.y != d.lastDisplaySize.y;
  d.lastDisplaySize = io.DisplaySize;
  // Back to 0 when this frame consumed an event or the display size changed, otherwise one more.
  // The first frame normally counts as a resize, as the last size starts at zero.
  d.framesSinceInput = queued != g.InputEventsQueue.Size || resized ? 0 : d.framesSinceInput + 1;
  // Has to follow ImGui::NewFrame, which sets the click counts this corrects, and precede the
  // widgets that read them.
  d.clicks.Recount();
  d.CloseMenusOnEscape();
}

// Turns the view's rectangle from ImGui units back into pixels, with the same scale fallback as
// NewFrame: an x of 300 at scale 1.5 becomes 450.
ViewportRect Gui::GetViewportRect() const {
  const Data& d = *data_;
  const float scale = d.lastFrame.dpiScale > 0 ? d.lastFrame.dpiScale : 1.0f;
  return {d.viewportRect.min.x * scale, d.viewportRect.min.y * scale, d.viewportRect.Width() * scale,
          d.viewportRect.Height() * scale, d.viewportValid};
}

const drawing::Environment& Gui::GetEnvironment() const { return data_->environment; }

void Gui::Render() {
  Data& d = *data_;
  if (!d.initialized) return;
  ImGui::SetCurrentContext(d.context);
  // ImGui::Render ends the frame, so a second call without a new NewFrame stops here.
  if (!ImGui::GetCurrentContext()->WithinFrameScope) return;
  ImGui::Render();
  if (d.rendererReady) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // Comes after drawing because the draw data may still refer to textures queued for release.
  d.glUploader.ReleaseQueued();
}

bool Gui::ConfirmQuit() { return data_->editor.HoldCloseForUnsavedScript(); }

void Gui::ResetLayout() { data_->resetLayout = true; }

// The order matters: settings are saved while the context exists, textures are released while the
// uploader still has its target, and the renderer goes before the context. With a renderer, the
// OpenGL context must still be current.
void Gui::Shutdown() {
  Data& d = *data_;
  if (!d.initialized) return;
  ImGui::SetCurrentContext(d.context);
  // Changes still waiting for ImGui's saving delay are written now.
  d.panelState.Apply();
  if (d.context->SettingsDirtyTimer > 0.0f) {
    d.context->SettingsDirtyTimer = 0.0f;
    ImGui::GetIO().WantSaveIniSettings = true;
  }
  d.SaveLayoutIfDue();
  d.ReleaseCursors();
  d.fileDialog.Close();
  SetPluginTextureCache(nullptr);
  // Withdrawn only if these icons are still the published ones, so an atlas published by someone
  // else stays.
  if (IconAtlas::Published() == &d.icons) IconAtlas::Publish(nullptr);
  d.toolBarIcons.Clear();
  d.icons.ClearTextures();
  d.textures.Clear();
  d.feedback.ReleaseScreenshot();
  d.glUploader.DestroyAll();
  if (d.rendererReady) ImGui_ImplOpenGL3_Shutdown();
  d.rendererReady = false;
  // From here the switch refuses uploads and ignores Destroy, so members destroyed later can't
  // reach a GL uploader through it.
  d.uploader.target = nullptr;
  ImGui::DestroyContext(d.context);
  d.context = nullptr;
  d.initialized = false;
}

bool Gui::IsInitialized() const { return data_->initialized; }
DockLayout& Gui::Layout() { return data_->layout; }
PanelState& Gui::Panels() { return data_->panelState; }
GuiTextureCache& Gui::Textures() { return data_->textures; }

// The returned pointer refers to the live flag inside Data, so writing through it opens or closes
// the panel. Diagnostics is handled apart because Initialize does not register it with panelState.
// An unknown name gives null.
bool* Gui::PanelFlag(std::string_view name) {
  Data& d = *data_;
  if (name == "Diagnostics") return &d.diagnosticsOpen;
  for (const PanelState::Entry& entry : d.panelState.Entries()) {
    if (entry.name == name) return entry.flag;
  }
  return nullptr;
}

// Empty both for an unknown id and for a registered entry that holds no cursor; IsCursorRegistered
// tells the two apart.
std::optional<platform::CustomCursor> Gui::CursorFor(std::uint32_t id) const {
  const auto found = data_->cursors.find(id);
  return found == data_->cursors.end() ? std::nullopt : found->second.cursor;
}

bool Gui::IsCursorRegistered(std::uint32_t id) const { return data_->cursors.contains(id); }

}  // namespace gui
