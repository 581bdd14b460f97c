/*
 * Draws the scenes window and turns its buttons, list and fields into requests; the scenes
 * themselves are never changed here. On each Draw, Follow first brings the selection in line with
 * the presentation state, then come the toolbar, the list and, with a scene selected, its details.
 * The selection is an index together with the scene's name, because an index alone would point at
 * another scene after a move or a deletion. Code that sets one must set the other.
 */
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "gui/Panels.h"
#include "gui/Theme.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/src/panels/PanelWindow.h"

namespace gui {
namespace {

const TextFieldOptions kCommitOnEnter{"", true};

}  // namespace

// The order matters: a new model clears the old selection, a newly current scene then sets it, and
// the last step checks the index against the names.
void ImScenes::Follow(const application::PresentationState& state) {
  const std::vector<std::string>& names = state.sceneNames;
  if (state.modelId != lastModelId_) {
    lastModelId_ = state.modelId;
    selectedIndex_.reset();
    // Forgetting the last current scene lets the next block select the new model's current scene
    // even if its index equals the old one.
    lastCurrentScene_.reset();
    if (!names.empty()) open = true;
  }
  // Only a change moves the selection. A scene picked by hand stays selected while the current
  // scene stays the same, and also when there is no current scene any more.
  if (state.currentScene != lastCurrentScene_) {
    lastCurrentScene_ = state.currentScene;
    if (state.currentScene && *state.currentScene < names.size()) {
      selectedIndex_ = *state.currentScene;
      selectedName_ = names[*state.currentScene];
    }
  }
  // Finds a scene that moved. With B selected at 1 in A, B, C, a move to A, C, B leaves C at 1, so
  // the search by name sets the index to 2. Among equal names the first one wins, but only if the
  // old position no longer holds that name.
  if (selectedIndex_ && (*selectedIndex_ >= names.size() || names[*selectedIndex_] != selectedName_)) {
    const auto found = std::find(names.begin(), names.end(), selectedName_);
    if (found != names.end()) {
      selectedIndex_ = static_cast<std::uint64_t>(found - names.begin());
    } else {
      // The name is gone, for example after a deletion.
      selectedIndex_.reset();
    }
  }
}

void ImScenes::Draw(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  // Runs before the check of `open`, because a model with scenes opens the window here.
  Follow(state);
  if (!open) return;
  PlaceColumnPanel();
  const PanelWindow window(layout_, kWindowName, &open);
  if (!window.shown) return;
  const bool disabled = !state.sessionEditable || state.loading;
  BeginDisabled(disabled);
  if (Button("Add Scene", ButtonKind::Primary)) requests.emplace_back(application::AddSceneAction{});
  ItemTooltip("Save the current view and visible layers as a new scene.");
  ImGui::SameLine();
  BeginDisabled(!selectedIndex_);
  // The test of selectedIndex_ guards the dereference whatever the button returns.
  if (Button("Update") && selectedIndex_) requests.emplace_back(application::UpdateSceneAction{*selectedIndex_});
  ItemTooltip("Save the current view, and the visible layers when it saves layers, to the selected scene.");
  ImGui::SameLine();
  if (Button("Delete") && selectedIndex_) requests.emplace_back(application::DeleteSceneAction{*selectedIndex_});
  ItemTooltip("Remove the selected scene.");
  EndDisabled();
  ImGui::SameLine();
  // Playing takes at least two scenes. Stop is not bound to that count, so playback can be ended
  // even if scenes are deleted meanwhile.
  BeginDisabled(!state.scenesPlaying && state.sceneNames.size() < 2);
  if (state.scenesPlaying) {
    if (Button("Stop")) requests.emplace_back(application::StopScenesAction{});
    ItemTooltip("Stop playing the scenes.");
  } else {
    if (Button("Play")) requests.emplace_back(application::PlayScenesAction{});
    ItemTooltip("Glide through the scenes in order, again and again. Navigating stops it.");
  }
  EndDisabled();
  EndDisabled();
  Spacing();
  ImGui::Separator();
  DrawList(state, requests);
  if (selectedIndex_) DrawDetails(state, requests);
}

void ImScenes::DrawList(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Room for the two rows DrawDetails adds below the list. With rows of 24 and a spacing of 4 the
  // list ends 52 above the bottom. A further row there needs more room here.
  const float reserved = selectedIndex_ ? 2 * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y : 0.0f;
  if (ImGui::BeginChild("Scene list", {0, -reserved})) {
    const std::vector<std::string>& names = state.sceneNames;
    if (names.empty()) {
      IconLabel(4, "Save views as scenes",
                "Scenes keep camera views and visible layers to return to. Set up a view and add one.");
    } else {
      BeginDisabled(!state.sessionEditable || state.loading);
      const float fontSize = ImGui::GetFontSize();
      ImGuiListClipper clipper;
      // The clipper works out the visible rows from this height, so it must equal the height of
      // the Selectable below plus the item spacing.
      clipper.Begin(static_cast<int>(names.size()), fontSize + style.ItemSpacing.y);
      while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
          const auto i = static_cast<std::uint64_t>(row);
          // All rows share the label "##scene"; the row number keeps their ids apart, even for
          // scenes of the same name.
          ImGui::PushID(row);
          // Taken before the Selectable moves the cursor, since the bar and the name are painted
          // over that item.
          const ImVec2 top = ImGui::GetCursorScreenPos();
          if (ImGui::Selectable("##scene", selectedIndex_ == i, 0, {0, fontSize})) {
            selectedIndex_ = i;
            selectedName_ = names[i];
            requests.emplace_back(application::ShowSceneAction{i, std::nullopt});
          }
          if (ImGui::BeginDragDropSource()) {
            // ImGui copies the index, so the payload doesn't depend on this loop variable.
            ImGui::SetDragDropPayload(kScenePayload, &i, sizeof i);
            ImGui::TextUnformatted(names[i].c_str());
            ImGui::EndDragDropSource();
          }
          if (ImGui::BeginDragDropTarget()) {
            if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kScenePayload)) {
              std::uint64_t from = 0;
              if (payload->DataSize == static_cast<int>(sizeof from)) {
                std::memcpy(&from, payload->Data, sizeof from);
                // Dropping row 0 on row 2 sends {0, 2}; dropping a row on itself sends nothing.
                // The selection is left alone, as Follow finds the moved scene by name.
                if (from != i) requests.emplace_back(application::MoveSceneAction{from, i});
              }
            }
            ImGui::EndDragDropTarget();
          }
          const bool current = state.currentScene == i;
          ImDrawList& drawList = *ImGui::GetWindowDrawList();
          // The bar marks the scene the camera shows, which can differ from the highlighted
          // selection.
          if (current) drawList.AddRectFilled(top, {top.x + 3.0f, ImGui::GetItemRectMax().y}, ThemeColorU32(6));
          drawList.AddText({top.x + 3.0f + style.ItemInnerSpacing.x, top.y}, ImGui::GetColorU32(ImGuiCol_Text),
                           names[i].c_str());
          ItemTooltip(current ? "The camera shows this scene. Drag to reorder." : "Show this scene. Drag to reorder.");
          ImGui::PopID();
        }
      }
      EndDisabled();
    }
  }
  ImGui::EndChild();
}

// Needs a selected scene: the index is read without a check.
void ImScenes::DrawDetails(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  const std::uint64_t index = *selectedIndex_;
  if (index >= state.sceneNames.size()) return;
  // The ids hold the scene's index and the model, so a half-typed name isn't carried over to
  // another scene or model.
  ImGui::PushID(static_cast<int>(index));
  ImGui::PushID(fmt::format("{}", state.modelId).c_str());
  BeginDisabled(!state.sessionEditable || state.loading);
  if (BeginPropertyTable("Scene name", 92.0f)) {
    std::string name = state.sceneNames[index];
    // An empty name is ignored and the scene keeps its old one.
    if (TextField("Name", &name, kCommitOnEnter) && !name.empty()) {
      // Follow looks for this name once the rename shows in the state; with the old name it would
      // drop the selection. The copy must come before the move below.
      selectedName_ = name;
      requests.emplace_back(application::RenameSceneAction{index, std::move(name)});
    }
    ItemTooltip("Press Enter to rename. Escape cancels.");
    // The list of flags may be shorter than the list of names. The checkbox is then left out.
    if (index < state.sceneSavesLayers.size()) {
      bool saves = state.sceneSavesLayers[index];
      if (Checkbox("Save layers", &saves)) {
        requests.emplace_back(application::SetSceneSavesLayersAction{index, saves});
      }
      ItemTooltip(state.sceneSavesLayers[index] ? "Showing this scene shows and hides layers as Update last saved them."
                                                : "Save which layers are visible now, and show them with this scene.");
    }
    EndPropertyTable();
  }
  EndDisabled();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace gui
