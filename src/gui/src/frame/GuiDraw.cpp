// Gui::Draw: the frame's routines in their fixed order, the two document prompts, the
// viewport overlay, the dock space and the Diagnostics window.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "gui/About.h"
#include "gui/Dialogs.h"
#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "gui/WindowFit.h"
#include "gui/src/frame/GuiData.h"
#include "model/Model.h"

namespace gui {
namespace {

// These strings serve as both window title and popup id, so the IsPopupOpen, OpenPopup,
// FitNextWindow and BeginPopupModal calls for one prompt must share the same text.
constexpr const char* kReplacePrompt = "Replace project?";
constexpr const char* kUnsavedPrompt = "Unsaved changes";

// Packs 0..1 floats into ImGui's 8-bit RGBA colour. Values outside the range are clamped first,
// and the cast truncates: 1.2 becomes 255 and 0.5 becomes 127.
ImU32 LabelColor(const std::array<float, 4>& rgba) {
  const auto channel = [](float value) { return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
  return IM_COL32(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), channel(rgba[3]));
}

// Divides by 1024 × 1024 and keeps one decimal, so 1572864 bytes read "1.5 MiB".
std::string MiB(std::uint64_t bytes) { return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / 1048576.0); }

}  // namespace

// Runs one frame and hands back what the user asked for; the helpers append to the request list.
// The order matters: DrawDockSpace sets the viewport rectangle that the steps after it use, while
// DrawViewportOverlay runs earlier and still sees the previous frame's rectangle.
std::vector<AppRequest> Gui::Draw(const application::PresentationState& state, const model::Model* model,
                                  const std::optional<AutomationPresentation>& automation) {
  Data& d = *data_;
  ImGui::SetCurrentContext(d.context);
  // 1-3. The request list and the two document prompts.
  std::vector<AppRequest> requests;
  // Called ahead of the loading check, so a prompt can still be shown and answered while a model
  // loads.
  d.DrawPrompts(state, requests);
  // 4. While a model loads only the loading card is drawn.
  d.loading = state.loading;
  DrawLoadingOverlay({state.loading, state.loadingFileName});
  // The early return leaves the viewport rectangle and panel state as the last full frame left
  // them. A due layout save still has to happen on this path.
  if (d.loading) {
    d.SaveLayoutIfDue();
    return requests;
  }
  // 5. The pointers the frame describes.
  for (const CursorDescription& cursor : state.cursors) d.RegisterCursor(cursor);
  // 6-8. Textures, labels and the tooltip.
  d.DrawViewportOverlay(state);
  // 9. Menu bar.
  d.DrawMenus(state, requests, automation);
  // 10-13. The dock space and the 3D view's rectangle.
  d.DrawDockSpace();
  // Needs the rectangle DrawDockSpace has just stored, so it cannot move above that call.
  d.DrawViewUnavailable();
  // 14-15. The panels; Model Settings, Backdrop Color, Keyboard Shortcuts, the extension
  //        manager, the tool bar, the viewport context menu, Properties and Materials are
  //        drawn by their own windows; the text-edit request count is kept for Properties.
  d.DrawPanels(state, model, requests);
  // Stored only after DrawPanels has compared the old value with the new one; stored earlier, the
  // two would always match and Properties would never see a request. It is updated even when
  // Properties was not drawn, so a request from such a frame is not delivered later.
  d.lastTextEditRequests = state.textEditRequests;
  d.DrawBars(state, requests);
  // The plugins' tool options over the view, then their panels and dialogs.
  {
    // viewportRect is relative to the main viewport, while ImGui windows are placed in absolute
    // coordinates, so the origin is added back. With an origin of (100, 50), a view corner at (0,
    // 70) becomes (100, 120). Until the view has a rectangle, the whole display stands in for it.
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    const ImVec2 low = d.viewportValid ? d.viewportRect.min : ImVec2{0, 0};
    const ImVec2 high = d.viewportValid ? d.viewportRect.max : ImGui::GetIO().DisplaySize;
    ImPluginSurfaces::DrawToolOptions(state, low.x + origin.x, low.y + origin.y, high.x + origin.x, high.y + origin.y,
                                      requests);
    d.pluginSurfaces.Draw(state, requests);
  }
  // 16. Diagnostics.
  d.DrawDiagnostics(state);
  // 17. Panel state.
  d.panelState.Apply();
  // 18-20. Status bar, update window, notices and the modal dialogs: their own windows.
  //     The About dialog and the file dialog, after the other dialogs.
  {
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    const ImVec2 low = d.viewportValid ? d.viewportRect.min : ImVec2{0, 0};
    const ImVec2 high = d.viewportValid ? d.viewportRect.max : ImGui::GetIO().DisplaySize;
    d.updates.Draw({low.x + origin.x, low.y + origin.y}, {high.x + origin.x, high.y + origin.y});
    d.pluginNotice.Draw(state, low.x + origin.x, low.y + origin.y, high.x + origin.x, high.y + origin.y);
  }
  // Both members are passed by address, so the dialog can change the request flag and the link
  // failure it is given.
  DrawAbout(&d.aboutRequested, &d.aboutLinkFailure);
  // Runs after DrawPanels, which polls for results, so a choice completed during this call is
  // picked up there on the next frame.
  d.fileDialog.Draw();
  // 19-21. The modal dialogs, their preview and the modal dimming it turns off.
  ApplyFrameStyle(!d.DrawDialogs(state, model, requests));
  // 23. The agent's pointer over everything.
  d.DrawAgentPointer(automation);
  // 24. The feedback form; a new reply address is stored by the shell.
  d.feedback.Draw();
  if (std::optional<std::string> email = d.feedback.TakePendingText()) {
    requests.emplace_back(application::SetFeedbackEmailAction{std::move(*email)});
  }
  // 26.
  d.SaveLayoutIfDue();
  return requests;
}

// Both prompts are driven by the shell's state. While replaceProjectName stays non-empty, a closed
// prompt is opened again on the next frame, so an answer settles the matter only once the shell
// has acted on the request and cleared the name.
void Gui::Data::DrawPrompts(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  // "Replace project?" asks while the shell names a project a save would replace.
  if (!state.replaceProjectName.empty() && !ImGui::IsPopupOpen(kReplacePrompt)) ImGui::OpenPopup(kReplacePrompt);
  // ImGui applies next-window settings to the window begun next, so this has to sit directly
  // before BeginPopupModal.
  FitNextWindow(kReplacePrompt);
  if (ImGui::BeginPopupModal(kReplacePrompt, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("Replace existing project %s?", state.replaceProjectName.c_str());
    const DialogButtonsResult answer = DialogButtons({"Replace", true, true, nullptr});
    if (answer.confirmed) {
      requests.emplace_back(application::ConfirmOverwriteAction{true});
      ImGui::CloseCurrentPopup();
    } else if (answer.cancelled || ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
      // Cancelling is reported as well as confirming, so the shell hears about either outcome.
      requests.emplace_back(application::ConfirmOverwriteAction{false});
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // "Unsaved changes" waits until no other popup is open; Escape does not answer it.
  if (state.unsavedChangesPrompt &&
      !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    // The Replace prompt opened earlier in this call already counts as an open popup. When both
    // prompts are due, Replace is therefore asked first and this one waits for a frame with no
    // popup open.
    ImGui::OpenPopup(kUnsavedPrompt);
  }
  FitNextWindow(kUnsavedPrompt);
  if (ImGui::BeginPopupModal(kUnsavedPrompt, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted("Save changes to this project before continuing?");
    const DialogButtonsResult answer = DialogButtons({"Save", true, true, "Discard"});
    // Stays empty on frames without an answer, which keeps the popup open. Save gives 0, Discard
    // gives 1 and cancelling gives 2; the receiver of ResolveDiscardAction has to read the numbers
    // the same way.
    std::optional<std::uint32_t> choice;
    if (answer.confirmed) {
      choice = 0;
    } else if (answer.secondary) {
      choice = 1;
    } else if (answer.cancelled) {
      choice = 2;
    }
    if (choice) {
      requests.emplace_back(application::ResolveDiscardAction{*choice});
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// Draws the images, labels and tooltip that belong to the 3D view. The images and labels go to the
// background draw list, which ImGui renders beneath its windows, so panels cover them.
void Gui::Data::DrawViewportOverlay(const application::PresentationState& state) {
  ImDrawList& background = *ImGui::GetBackgroundDrawList();
  // 6. Textures not drawn since the last frame go; then this frame's images.
  textures.EvictUnused();
  for (const application::ViewportImage& image : state.viewportImages) {
    const std::optional<TextureHandle> handle = textures.Get(image.image);
    // An image without a texture handle is left out of this frame; the others are still drawn.
    if (!handle) continue;
    // The white tint leaves the texture's own colours unchanged, and only its alpha carries the
    // opacity: 0.5 gives 127, and anything above 1 gives 255.
    const int alpha = static_cast<int>(std::clamp(image.opacity, 0.0f, 1.0f) * 255.0f);
    for (const application::ImageQuad& quad : image.quads) {
      const auto point = [&](std::size_t i) { return ImVec2{quad.points[i].x, quad.points[i].y}; };
      const auto uv = [&](std::size_t i) { return ImVec2{quad.uv[i].x, quad.uv[i].y}; };
      background.AddImageQuad(ToImTextureId(*handle), point(0), point(1), point(2), point(3), uv(0), uv(1), uv(2),
                              uv(3), IM_COL32(255, 255, 255, alpha));
    }
  }
  // 7. Labels.
  for (const application::ViewportLabel& label : state.viewportLabels) {
    background.AddText({label.position.x, label.position.y}, LabelColor(label.color), label.text.c_str());
  }
  // 8. The tooltip follows the pointer and stays 4 points inside the view, clear of the
  //    panels (inside the display before the view has a place).
  if (!state.cursorTooltip.empty()) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // A negative wrap width turns wrapping off, so only line breaks in the text itself start a new
    // line.
    const ImVec2 text = ImGui::CalcTextSize(state.cursorTooltip.c_str(), nullptr, false, -1.0f);
    // The window size is worked out by hand because the position below depends on it in this same
    // frame. Text 100 wide with a padding of 8 gives a window 116 wide.
    const ImVec2 size{text.x + 2 * style.WindowPadding.x, text.y + 2 * style.WindowPadding.y};
    const ImVec2 low = viewportValid ? viewportRect.min : ImVec2{0, 0};
    const ImVec2 high = viewportValid ? viewportRect.max : ImGui::GetIO().DisplaySize;
    // Limits one axis of the position. With a view from 0 to 800 and a side of 116, the limit is
    // 680: a wanted 714 becomes 680 and a wanted -10 becomes 4. If the tooltip is larger than the
    // view, the limit falls back to lowSide + 4, so its start stays visible and its far end runs
    // over.
    const auto place = [](float wanted, float lowSide, float highSide, float side) {
      const float limit = std::max(highSide - side - 4.0f, lowSide + 4.0f);
      return wanted > limit ? limit : std::max(wanted, lowSide + 4.0f);
    };
    // The offset of 14 and 18 puts the tooltip to the right of and below the pointer, so the
    // pointer does not cover the text.
    ImGui::SetNextWindowPos({place(state.pointer.x + 14, low.x, high.x, size.x),
                             place(state.pointer.y + 18, low.y, high.y, size.y)},
                            ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    if (ImGui::BeginTooltip()) ImGui::TextUnformatted(state.cursorTooltip.c_str());
    ImGui::EndTooltip();
  }
}

// Splits the main viewport into the bar rows and the dock area, lets the layout arrange the
// panels, and records what is left for the 3D view. The overlay, plugin surfaces, dialogs and
// notices take their placement from that record.
void Gui::Data::DrawDockSpace() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float top = ImGui::GetFrameHeight() + kToolBarHeight;
  // The dock area begins under the menu and tool bars and ends above the status bar. With a
  // viewport 900 high, 70 for the top bars and 30 for the status bar, it is 800 high. The minimum
  // of 1 keeps the height positive when the window is smaller than its bars.
  const DockRect dock{{viewport->Pos.x, viewport->Pos.y + top},
                      {viewport->Pos.x + viewport->Size.x,
                       viewport->Pos.y + top + std::max(1.0f, viewport->Size.y - top - kStatusBarHeight)}};
  // The rows the menu bar, the tool bar and the status bar hold, in the window's background
  // colour until their bars are drawn over them.
  ImDrawList& background = *ImGui::GetBackgroundDrawList();
  const ImU32 empty = ThemeColorU32(0);
  background.AddRectFilled(viewport->Pos, {dock.max.x, dock.min.y}, empty);
  background.AddRectFilled({viewport->Pos.x, dock.max.y}, {dock.max.x, viewport->Pos.y + viewport->Size.y}, empty);
  // The reset has to come before Arrange for this frame's rectangles to reflect it. The flag is
  // cleared at the end, so one request resets the layout once.
  if (resetLayout) layout.Reset(true);
  // Arrange works in absolute coordinates. The viewport position is subtracted from its result
  // below, and code that places windows adds it back.
  const DockRect view = layout.Arrange(dock, viewport->Size.x);
  // The splitter between the view and the column belongs to the layout, not the view.
  viewportRect = {{view.min.x - viewport->Pos.x, view.min.y - viewport->Pos.y},
                  {view.max.x - viewport->Pos.x, view.max.y - viewport->Pos.y}};
  // From here on viewportRect may be used; until this first runs, callers fall back to the display
  // size or do without an anchor.
  viewportValid = true;
  resetLayout = false;
}

// Covers the view's area with a message when viewUnavailable holds a reason. An empty reason means
// there is nothing to report.
void Gui::Data::DrawViewUnavailable() {
  if (viewUnavailable.empty() || !viewportValid) return;
  // NoInputs lets the mouse pass through the message, NoBringToFrontOnFocus keeps it from rising
  // over the panels, and NoSavedSettings keeps it out of the stored layout.
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoInputs;
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  const ImVec2 min{viewportRect.min.x + origin.x, viewportRect.min.y + origin.y};
  const ImVec2 size{viewportRect.Width(), viewportRect.Height()};
  ImGui::SetNextWindowPos(min, ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  // Begin reads the background colour and border size, so both are pushed before it and popped
  // only after End.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeColorU32(0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  if (ImGui::Begin(kViewUnavailableWindow, nullptr, kFlags)) {
    // Two centred lines: what is missing as a heading, then why in muted text.
    const float wrap = std::max(size.x - 48.0f, 80.0f);
    struct Line {
      std::string_view text;
      ImFont* font;
      bool muted;
    };
    // The second line only views viewUnavailable's characters, which is enough because the array
    // does not outlive this call. A null font means the current one is used.
    const std::array<Line, 2> lines{{{"The 3D view could not start", FontFor(FontRole::Heading, 16.0f), false},
                                     {viewUnavailable, nullptr, true}}};
    // Measures with the same font and wrap width the drawing loop uses; otherwise the centring
    // would be off. The wrap width leaves 24 on each side but does not go below 80, so a view 600
    // wide wraps at 552.
    const auto measure = [&](const Line& line) {
      if (line.font != nullptr) ImGui::PushFont(line.font);
      const ImVec2 extent = ImGui::CalcTextSize(line.text.data(), line.text.data() + line.text.size(), false, wrap);
      if (line.font != nullptr) ImGui::PopFont();
      return extent;
    };
    // Starts with one item spacing for the gap ImGui puts between the two lines. A total of 60 in
    // a view 400 high then starts the text at 170.
    float height = ImGui::GetStyle().ItemSpacing.y;
    for (const Line& line : lines) height += measure(line).y;
    ImGui::SetCursorPosY(std::max((size.y - height) / 2, 0.0f));
    for (const Line& line : lines) {
      ImGui::SetCursorPosX(std::max((size.x - measure(line).x) / 2, 0.0f));
      if (line.font != nullptr) ImGui::PushFont(line.font);
      if (line.muted) ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
      // The wrap position is an x coordinate inside the window, not a width, so the cursor's own x
      // is added to give the line the width it was measured with.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
      ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
      ImGui::PopTextWrapPos();
      if (line.muted) ImGui::PopStyleColor();
      if (line.font != nullptr) ImGui::PopFont();
    }
  }
  // ImGui requires End for each Begin, even when Begin returned false.
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

// Draws the docked panels and passes file dialog results to the panel that asked for them.
// Materials, Properties and the gallery need a model and are skipped without one.
void Gui::Data::DrawPanels(const application::PresentationState& state, const model::Model* model,
                           std::vector<AppRequest>& requests) {
  outliner.Draw(state, requests);
  scenes.Draw(state, requests);
  layers.Draw(state, model, requests);
  softenEdges.Draw(state, requests);
  // One file dialog is shared by several users. Each takes only results whose purpose it
  // recognises, leaving others for their owner, and does so before drawing so that the panel shows
  // the outcome in the same frame.
  if (std::optional<FileDialogResult> result = fileDialog.TakeResultIf(&ImMaterials::HandlesDialogPurpose)) {
    materials.HandleFileDialogResult(*result);
  }
  if (model != nullptr) materials.Draw(state, *model, &materialsOpen, fileDialog, requests);
  if (model != nullptr && state.activeContext.selection != nullptr) {
    // Editing needs both the active context and the session to allow it. The text-edit flag is
    // true only when the count has changed since the last frame: going from 3 to 4 gives true
    // once, then Draw stores 4.
    properties.Draw(*model, *state.activeContext.selection, &propertiesOpen, requests,
                    state.activeContext.editable && state.sessionEditable,
                    state.textEditRequests != lastTextEditRequests,
                    [&state, &requests] { ImPluginSurfaces::DrawPropertiesSections(state, requests); });
  }
  console.Draw(state, requests);
  if (std::optional<FileDialogResult> result = fileDialog.TakeResultIf(&ImScriptEditor::HandlesDialogPurpose)) {
    editor.HandleFileDialogResult(*result, requests);
  }
  editor.Draw(state, fileDialog, requests);
  if (model != nullptr) gallery.Draw(*model);
  extensions.Draw(ExtensionsViewOf(state), requests);
}

// Draws the modal dialogs and reports whether one of them has a preview. Draw passes the negated
// answer to ApplyFrameStyle, so the dimming is off while a preview is shown.
bool Gui::Data::DrawDialogs(const application::PresentationState& state, const model::Model* model,
                            std::vector<AppRequest>& requests) {
  // Dialogs that take an anchor get the view's top left corner relative to the main viewport, or
  // none before the view has been laid out.
  const std::optional<ImVec2> anchor = viewportValid ? std::optional<ImVec2>(viewportRect.min) : std::nullopt;
  if (model != nullptr) createComponent.Draw(state, *model, requests, anchor);
  divide.Draw(state, requests, anchor);
  exportImage.Draw(requests);
  exportAnimation.Draw(requests);
  importOptions.Draw(requests);
  text3d.Draw(model != nullptr ? model->UnitSettings() : model::UnitSettings{}, requests, anchor);
  recovery.Draw(requests);
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  const std::array<float, 4> view{viewportRect.min.x + origin.x, viewportRect.min.y + origin.y,
                                  viewportRect.max.x + origin.x, viewportRect.max.y + origin.y};
  // The first dialog with a preview wins, in the order divide, text, component; the later ones are
  // not asked in that frame. The text dialog also needs the view rectangle, so it is asked only
  // when that rectangle is valid.
  std::optional<application::DialogPreview> preview = divide.TakeResult();
  if (!preview && viewportValid) preview = text3d.TakeResult(view);
  if (!preview) preview = createComponent.TakeResult();
  // A request goes out only when the preview changes, including the change back to none. The
  // sequence none, A, A, none sends two requests: A, then an empty one that clears it.
  if (!SamePreview(preview, lastPreview)) {
    lastPreview = preview;
    requests.emplace_back(application::SetDialogPreviewAction{preview});
  }
  return preview.has_value();
}

// Shows read-only figures about the document, the undo history and the frame rate; it adds no
// requests.
void Gui::Data::DrawDiagnostics(const application::PresentationState& state) {
  if (!diagnosticsOpen) return;
  // FirstUseEver applies only when ImGui has no stored placement for the window, so a position the
  // user chose is kept.
  ImGui::SetNextWindowPos({20, ImGui::GetFrameHeight() + 52}, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize({330, 260}, ImGuiCond_FirstUseEver);
  if (layout.BeginPanel(kDiagnosticsWindow, &diagnosticsOpen)) {
    ImGui::TextDisabled("DOCUMENT");
    ImGui::PushFont(FontFor(FontRole::Text, 20.0f));
    // Mixing a temporary with a const string makes the conditional yield a new string in both
    // cases. Binding it to a const reference keeps it alive to the end of the block.
    const std::string& title = state.documentFileName.empty() ? std::string("Untitled model") : state.documentFileName;
    // The name goes through "%s" so that a percent sign in it is printed and not read as a format.
    ImGui::TextWrapped("%s", title.c_str());
    ImGui::PopFont();
    ImGui::Spacing();
    if (state.sceneStatistics) {
      ImGui::SeparatorText("Geometry");
      // Unlike End, EndTable may be called only when BeginTable returned true.
      if (ImGui::BeginTable("Scene statistics", 2, ImGuiTableFlags_SizingStretchSame)) {
        // The labels are matched to sceneStatistics by index, so their order must follow the order
        // of that array.
        constexpr const char* kRows[] = {"Meshes", "Instances", "Triangles", "Edges"};
        for (std::size_t i = 0; i < 4; ++i) {
          ImGui::TableNextRow();
          ImGui::TableSetColumnIndex(0);
          ImGui::TextDisabled("%s", kRows[i]);
          ImGui::TableSetColumnIndex(1);
          ImGui::TextUnformatted(fmt::format("{}", (*state.sceneStatistics)[i]).c_str());
        }
        ImGui::EndTable();
      }
    }
    ImGui::SeparatorText("Undo History");
    const application::HistoryLimits& limits = state.historyLimits;
    if (ImGui::BeginTable("History statistics", 2, ImGuiTableFlags_SizingStretchSame)) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextDisabled("Steps");
      ImGui::TableSetColumnIndex(1);
      // A limit of 0 means there is none and only the count is shown: "12 of 100" with a limit,
      // "12" without. The memory row follows the same rule.
      const std::string steps = limits.entries != 0 ? fmt::format("{} of {}", state.undoCount, limits.entries)
                                                    : fmt::format("{}", state.undoCount);
      ImGui::TextUnformatted(steps.c_str());
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextDisabled("Memory");
      ImGui::TableSetColumnIndex(1);
      const std::string memory =
          limits.bytes != 0 ? fmt::format("{} of {}", MiB(state.undoBytes), MiB(limits.bytes)) : MiB(state.undoBytes);
      ImGui::TextUnformatted(memory.c_str());
      ImGui::EndTable();
    }
    if (limits.entries != 0 || limits.bytes != 0) {
      ImGui::TextDisabled("The oldest undo steps are dropped past these limits.");
    }
    if (!state.importWarnings.empty()) {
      ImGui::SeparatorText("Warnings");
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(15));
      for (const std::string& warning : state.importWarnings) ImGui::TextWrapped("%s", warning.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Separator();
    // ImGui's Framerate is a rolling average over recent frames, so it lags behind sudden changes.
    ImGui::TextDisabled("Viewport  /  %.0f fps", ImGui::GetIO().Framerate);
  }
  layout.EndPanel();
}

void Gui::Data::DrawAgentPointer(const std::optional<AutomationPresentation>& automation) {
  if (!automation || !automation->pointer) return;
  const float scale = lastFrame.dpiScale > 0 ? lastFrame.dpiScale : 1.0f;
  const ImVec2 position{(*automation->pointer)[0] / scale, (*automation->pointer)[1] / scale};
  ImGui::RenderMouseCursor(position, 1.0f, ImGuiMouseCursor_Arrow, IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255),
                           IM_COL32(0, 0, 0, 48));
}

// Writes the window layout when ImGui flags it as changed. Draw calls this on both of its return
// paths.
void Gui::Data::SaveLayoutIfDue() {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.WantSaveIniSettings) return;
  // ImGui leaves clearing this flag to the application. It is cleared even when saving is turned
  // off, so the request does not stay pending.
  io.WantSaveIniSettings = false;
  if (!saveLayout || layoutFile.empty()) return;
  std::size_t size = 0;
  // The returned buffer belongs to ImGui and is reused by later saves, so the writer is given its
  // own string copy.
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  if (layoutWriter) (void)layoutWriter(layoutFile, std::string(text, size));
}

}  // namespace gui
