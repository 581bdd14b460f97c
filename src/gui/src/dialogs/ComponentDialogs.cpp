/*
 * Runs two modal dialogs, one naming a new component and one choosing how many segments to divide
 * edges into. Draw turns the presentation state and the input into requests appended to the
 * caller's list; it changes no model itself. Each Draw also resets and sets previewing_, from
 * which TakeResult derives the preview for the frame, so TakeResult reflects the latest Draw.
 * SamePreview compares two such previews by value.
 */
#include "gui/ComponentDialogs.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "gui/Dialogs.h"
#include "gui/WindowFit.h"
#include "model/Model.h"

namespace gui {
namespace {

// Text made only of blanks gives an empty string. For "  Door " the first and last kept positions
// are 2 and 5, so 5 - 2 + 1 = 4 characters remain.
std::string Trimmed(const std::string& text) {
  constexpr const char* kBlanks = " \t\n\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Key repeats count as presses too, because the second argument is true.
bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(key, true); }

}  // namespace

// The set of names is rebuilt only when the model's ID or revision differs from the pair stored
// with it, so drawing each frame doesn't walk the definitions. This relies on the revision
// changing whenever a definition is added, removed or renamed.
bool ImCreateComponentDialog::NameTaken(const model::Model& model, const std::string& name) {
  const std::pair<std::uint64_t, std::uint64_t> now{model.GetId(), model.GetRevision()};
  if (namesOf_ != now) {
    names_.clear();
    for (const model::ComponentDefinition& definition : model.Definitions()) names_.insert(definition.Name());
    namesOf_ = now;
    ++nameReads_;
  }
  return names_.contains(name);
}

void ImCreateComponentDialog::Draw(const application::PresentationState& state, const model::Model& model,
                                   std::vector<AppRequest>& requests, const std::optional<ImVec2>& anchor) {
  const bool shown = state.pendingComponentName.has_value();
  // The popup is opened on the change from no pending name to one. After a request is sent the
  // name may still be pending in the next frame, and wasShown_ keeps the dialog from reopening.
  const bool first = shown && !wasShown_;
  if (first) {
    name_ = *state.pendingComponentName;
    ImGui::OpenPopup(kTitle);
  }
  wasShown_ = shown;
  // Cleared ahead of the early returns, so a dialog that isn't drawn offers no preview.
  previewing_ = false;
  PlaceDialogNearAnchor(anchor);
  FitNextWindow(kTitle);
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // The pending name was withdrawn from outside, so the popup closes without sending a request.
  if (!shown) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  if (first) ImGui::SetKeyboardFocusHere(0);
  ImGui::SetNextItemWidth(300);
  const bool entered =
      ImGui::InputText("Name", &name_, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
  const std::string trimmed = Trimmed(name_);
  // An empty name skips the lookup and so shows no message, but canCreate still refuses it.
  const bool unique = trimmed.empty() || !NameTaken(model, trimmed);
  if (!unique) ImGui::TextUnformatted("A component with that name already exists.");
  const bool canCreate = state.hasSelection && !trimmed.empty() && unique;
  previewing_ = state.hasSelection;
  const DialogButtonsResult buttons = DialogButtons({"Create", canCreate, true, nullptr});
  // Enter with an unusable name falls through to the last branch and leaves the dialog open.
  if ((entered || buttons.confirmed) && canCreate) {
    requests.emplace_back(application::MakeComponentAction{trimmed});
  } else if (buttons.cancelled || Pressed(ImGuiKey_Escape)) {
    requests.emplace_back(application::CancelMakeComponentAction{});
  } else {
    ImGui::EndPopup();
    return;
  }
  previewing_ = false;
  ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

std::optional<application::DialogPreview> ImCreateComponentDialog::TakeResult() const {
  if (!previewing_) return std::nullopt;
  return application::ComponentDialogPreview{};
}

void ImDivideDialog::Draw(const application::PresentationState& state, std::vector<AppRequest>& requests,
                          const std::optional<ImVec2>& anchor) {
  // The request is consumed here, so the popup is opened once per request.
  const bool first = openRequested;
  openRequested = false;
  if (first) ImGui::OpenPopup(kTitle);
  previewing_ = false;
  PlaceDialogNearAnchor(anchor);
  FitNextWindow(kTitle);
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!state.canDivide) {
    // Reset so that the next opening loads typed_ from segments_ rather than keeping a half-typed
    // value.
    fieldActive_ = false;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  if (first) ImGui::SetKeyboardFocusHere(0);
  // The field edits a copy, stored when editing ends, so the preview keeps still while typing.
  if (!fieldActive_) typed_ = segments_;
  ImGui::SetNextItemWidth(120);
  (void)ImGui::InputInt("Segments", &typed_, 0, 0, ImGuiInputTextFlags_AutoSelectAll);
  const bool deactivated = ImGui::IsItemDeactivated();
  fieldActive_ = ImGui::IsItemActive();
  // Stored only when the field is left; until then the preview uses the previous count.
  if (deactivated) segments_ = typed_;
  // Enter counts only in the frame in which it ends editing, after typed_ has reached segments_.
  const bool enterCommit = deactivated && (Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeypadEnter));
  // A typed 1 becomes 2 and 5000 becomes 1000. The lower bound also keeps the unsigned casts from
  // seeing a negative number.
  segments_ = std::clamp(segments_, 2, 1000);
  previewing_ = true;
  const DialogButtonsResult buttons = DialogButtons({"Divide", true, true, nullptr});
  if (buttons.confirmed || enterCommit) {
    requests.emplace_back(application::DivideEdgesAction{static_cast<std::uint32_t>(segments_)});
  } else if (!buttons.cancelled && !Pressed(ImGuiKey_Escape)) {
    ImGui::EndPopup();
    return;
  }
  previewing_ = false;
  fieldActive_ = false;
  ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

std::optional<application::DialogPreview> ImDivideDialog::TakeResult() const {
  if (!previewing_) return std::nullopt;
  return application::DivisionPreview{static_cast<std::uint32_t>(segments_)};
}

// Two empty previews are equal. The index check comes first, so the std::get calls on b cannot
// throw. Alternatives other than the two handled here are equal as soon as their types match.
bool SamePreview(const std::optional<application::DialogPreview>& a,
                 const std::optional<application::DialogPreview>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->index() != b->index()) return false;
  if (const auto* division = std::get_if<application::DivisionPreview>(&*a)) {
    return division->count == std::get<application::DivisionPreview>(*b).count;
  }
  if (const auto* text = std::get_if<application::Text3dDialogPreview>(&*a)) {
    const auto& other = std::get<application::Text3dDialogPreview>(*b);
    return text->text == other.text && text->edited == other.edited && text->screenPoint == other.screenPoint;
  }
  return true;
}

}  // namespace gui
