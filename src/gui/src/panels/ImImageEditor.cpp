/*
 * Runs the modal dialog that changes a material's image, repeat size and tint, or creates a new
 * image material. Opening it fills edit_ with a working copy, a chosen file is read and decoded by
 * a task, and Draw collects the result before it draws the popup. edit_ is the whole session and
 * is empty when none is running; it outlives the popup while the file dialog is open. Edits stay
 * in that copy until a button turns them into a request, so cancelling leaves the model as it was.
 */
#include "gui/ImImageEditor.h"

#include <imgui.h>

#include <cmath>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "gui/Dialogs.h"
#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "model/Units.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"

namespace gui {
namespace {

// NaN and infinity fail as well as zero and negative numbers. Testing for value <= 0 alone would
// let NaN through.
bool IsPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::string ImImageEditor::DecodeErrorMessage(image::DecodeError error) {
  switch (error) {
    case image::DecodeError::Unrecognised: return "Choose a PNG, JPEG or BMP image.";
    case image::DecodeError::TooLarge: return "Images can be at most 8192 \xC3\x97 8192 pixels.";
    case image::DecodeError::DecodeFailed: return "The image could not be read; the file may be damaged.";
  }
  // Reached only by a value outside the listed enumerators. Leaving out a default case lets the
  // compiler warn when a new enumerator isn't handled.
  return "The image could not be read.";
}

// Does the slow work of the load task. It gets by with the path and returns its result by value,
// so it touches nothing in the editor while Draw goes on.
ImImageEditor::LoadOutcome ImImageEditor::LoadImageFile(const std::filesystem::path& path) {
  const std::string name = platform::ToUtf8(path.filename());
  try {
    // A pipe or device is refused unread; the size is checked before anything is read.
    auto bytes = platform::ReadRegularFile(path, kMaxImageFileBytes + 1);
    if (!bytes) {
      switch (bytes.error()) {
        case platform::ReadFileError::TooLarge: return std::unexpected("Choose an image file of at most 32 MB.");
        case platform::ReadFileError::ReadFailed: return std::unexpected("Could not read " + name + ".");
        default: return std::unexpected("Could not open " + name + ".");
      }
    }
    if (bytes->empty()) return std::unexpected("Choose an image file of at most 32 MB.");
    PreviewOutcome preview = DecodePreview(*bytes);
    if (!preview) return std::unexpected(DecodeErrorMessage(preview.error()));
    // The file's own bytes travel along with the decoded preview, because they become the texture;
    // the preview is only for display.
    return LoadedImage{std::move(*bytes), name, platform::ToUtf8(path.stem()), std::move(*preview)};
  } catch (const std::bad_alloc&) {
    // File and decoded pixels can be large, so running out of memory is reported like other load
    // failures.
    return std::unexpected("There is not enough memory to open " + name + ".");
  }
}

void ImImageEditor::Close() {
  // This preview came from MakePreview and has to be released before edit_, which holds it, is
  // cleared. Previews from GetMaterialPreview aren't owned by the editor and aren't released here.
  if (edit_ && edit_->newImage && previews_ != nullptr) previews_->ReleasePreview(edit_->newImage->preview);
  edit_.reset();
  // Drops a load whose result hasn't been collected, so that it can't end up in a later session.
  loadTask_.reset();
  waitingForFile_ = false;
}

void ImImageEditor::Open(const model::Material& material, std::uint64_t modelId) {
  // Ends an earlier session first, which also releases its preview.
  Close();
  EditState edit;
  edit.material = material;
  edit.modelId = modelId;
  if (material.IsValid()) {
    edit.name = material.Name();
    const model::Color c = material.Color();
    edit.tint = {c.r, c.g, c.b, c.a};
    if (const std::shared_ptr<const model::ImageTexture> texture = material.Texture()) {
      edit.width = texture->width;
      edit.height = texture->height;
      if (const std::optional<drawing::ImageSize> size = drawing::ProbeImageSize(texture->image);
          size && size->width > 0 && size->height > 0) {
        // Stays unset when the image can't be probed. PixelSize then reports nothing and Draw
        // doesn't couple width and height.
        edit.currentPixelSize = std::array<std::int32_t, 2>{static_cast<std::int32_t>(size->width),
                                                            static_cast<std::int32_t>(size->height)};
        // Proportions count as kept within one percent of the height. An image of 400 by 200
        // pixels with width 2 expects height 1: a stored 1.005 is off by 0.005 and turns the
        // option on, while 1.2 is off by 0.2 and turns it off. Left on, it would undo a stretched
        // size at the first edit.
        const double expected = edit.width * size->height / size->width;
        edit.keepProportions = std::abs(expected - edit.height) <= 0.01 * edit.height;
      }
    }
  }
  if (edit.name.empty()) edit.name = "Unnamed material";
  edit_ = std::move(edit);
  openRequested_ = true;
}

// Returns whether the dialog opened. The chosen path arrives later through HandleFileDialogResult.
bool ImImageEditor::RequestImageFile(FileDialogService& dialogs) {
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::ChooseImageTexture;
  return dialogs.Open(std::move(request));
}

void ImImageEditor::OpenNew(std::uint64_t modelId, FileDialogService& dialogs) {
  Close();
  edit_ = EditState{};
  edit_->modelId = modelId;
  waitingForFile_ = RequestImageFile(dialogs);
  // For a new material the file dialog comes first and the popup waits for its answer. If the
  // dialog can't open, the popup appears at once.
  if (!waitingForFile_) openRequested_ = true;
}

void ImImageEditor::HandleFileDialogResult(const FileDialogResult& result) {
  // Close clears waitingForFile_, so an answer that arrives after its session has ended is
  // ignored.
  if (result.purpose != FileDialogPurpose::ChooseImageTexture || !edit_ || !waitingForFile_) return;
  waitingForFile_ = false;
  if (result.path) {
    loadingName_ = platform::ToUtf8(result.path->filename());
    // A second choice replaces a load still under way; only the latest file counts.
    loadTask_.reset();
    try {
      loadTask_.emplace([path = *result.path] { return LoadImageFile(path); });
    } catch (const std::exception&) {
      // The task itself can fail to start. The popup still opens and shows this message.
      edit_->error = "Could not read " + loadingName_ + ".";
    }
    openRequested_ = true;
    return;
  }
  // The file dialog was cancelled. A new material with nothing chosen or loading ends here, while
  // other sessions return to the popup with their values intact.
  if (!edit_->material && !edit_->newImage && !loadTask_) {
    Close();
    return;
  }
  openRequested_ = true;
}

std::optional<std::array<std::int32_t, 2>> ImImageEditor::PixelSize() const {
  if (!edit_) return std::nullopt;
  if (edit_->newImage) return std::array<std::int32_t, 2>{edit_->newImage->preview.sourceWidth,
                                                          edit_->newImage->preview.sourceHeight};
  return edit_->currentPixelSize;
}

void ImImageEditor::ApplyLoadedImage(LoadOutcome&& outcome) {
  if (!edit_) return;
  // A failed load changes nothing but the message; the earlier image, name and size remain.
  if (!outcome) {
    edit_->error = std::move(outcome.error());
    return;
  }
  edit_->error.clear();
  // Must come before newImage is overwritten, or the old preview could no longer be released.
  if (edit_->newImage && previews_ != nullptr) previews_->ReleasePreview(edit_->newImage->preview);
  ImagePreview preview = previews_ != nullptr ? previews_->MakePreview(outcome->preview) : ImagePreview{};
  edit_->newImage = NewImage{std::move(outcome->bytes), outcome->fileName, preview};
  if (!edit_->material && edit_->name.empty()) edit_->name = outcome->name;
  if (edit_->keepProportions && preview.sourceWidth > 0) {
    // The width stays and the height follows: width 2 with 800 by 600 pixels gives 600 / 800 * 2 =
    // 1.5.
    edit_->height = static_cast<double>(preview.sourceHeight) / preview.sourceWidth * edit_->width;
  }
}

// Shows a length stored in metres in the model's unit and returns true only when it stored a new
// one. With 0.001 metres per unit, 0.5 appears as 500, and an entered 250 is stored as 0.25.
// Rejected input leaves metres as it was.
bool ImImageEditor::RepeatLengthField(const char* label, double& metres, const model::UnitSettings& units) {
  const model::LengthUnitInfo unit = model::GetLengthUnitInfo(static_cast<model::LengthUnit>(units.length_unit));
  const std::string shown = fmt::format("{} ({})", label, unit.symbol);
  const std::string format = fmt::format("%.{}f", units.decimals);
  double value = metres / unit.metres_per_unit;
  ImGui::SetNextItemWidth(140.0f);
  if (!ImGui::InputDouble(shown.c_str(), &value, 0.0, 0.0, format.c_str())) return false;
  if (!IsPositiveFinite(value)) return false;
  const double stored = value * unit.metres_per_unit;
  // A valid entry can still overflow to infinity or shrink to zero in the multiplication, so the
  // product is tested again.
  if (!IsPositiveFinite(stored)) return false;
  metres = stored;
  return true;
}

void ImImageEditor::Draw(const application::PresentationState& state, FileDialogService& dialogs,
                         std::vector<AppRequest>& requests) {
  if (loadTask_) {
    // Collected before the popup test, so a load can finish while the popup is closed. The task is
    // dropped before the result is applied, which ends the loading line and allows confirming in
    // this same frame.
    if (std::optional<LoadOutcome> outcome = loadTask_->TakeResult()) {
      loadTask_.reset();
      ApplyLoadedImage(std::move(*outcome));
    }
  }
  // Open can be called from inside a table row, where the ID stack differs. Opening the popup here
  // gives it the same ID that BeginPopupModal looks up.
  if (openRequested_) {
    ImGui::OpenPopup(kPopupName);
    openRequested_ = false;
  }
  if (!ImGui::BeginPopupModal(kPopupName, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Valid only inside the begun popup. It clears edit_, so references into it dangle afterwards
  // and each caller returns at once.
  const auto end = [&] {
    Close();
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  };
  // The session belongs to one model. If that model is replaced or becomes read-only, the popup
  // closes without sending a request.
  if (!edit_ || !state.sessionEditable || edit_->modelId != state.modelId) return end();
  EditState& edit = *edit_;
  bool hasTexture = false;
  const ImagePreview* preview = edit.newImage ? &edit.newImage->preview : nullptr;
  if (edit.material) {
    if (!edit.material->IsValid()) return end();
    hasTexture = edit.material->HasTexture();
    ImGui::TextUnformatted(edit.name.c_str());
    Spacing();
    if (!preview && hasTexture && previews_ != nullptr) preview = previews_->GetMaterialPreview(*edit.material);
  } else {
    ImGui::SetNextItemWidth(260.0f);
    (void)TextField("Name", &edit.name);
    Spacing();
  }
  const bool hasImage = edit.newImage.has_value() || hasTexture;

  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({128, 128});
  DrawImagePreview(ImGui::GetWindowDrawList(), preview, at, 128.0f, edit.tint);
  ImGui::SameLine();
  ImGui::BeginGroup();
  if (loadTask_) {
    ImGui::TextDisabled("Loading %s...", loadingName_.c_str());
  } else if (edit.newImage) {
    ImGui::TextUnformatted(edit.newImage->fileName.c_str());
  } else if (!hasImage) {
    ImGui::TextDisabled("No image");
  }
  const std::optional<std::array<std::int32_t, 2>> pixels = PixelSize();
  if (!loadTask_ && pixels) ImGui::TextDisabled("%d \xC3\x97 %d px", (*pixels)[0], (*pixels)[1]);
  if (Button(hasImage ? "Replace image..." : "Choose image...")) {
    waitingForFile_ = RequestImageFile(dialogs);
    // Closes the popup but keeps edit_, so HandleFileDialogResult can bring it back with the same
    // values.
    if (waitingForFile_) ImGui::CloseCurrentPopup();
  }
  ImGui::EndGroup();

  Spacing();
  ImGui::TextUnformatted("Size of one repeat");
  const model::UnitSettings& units = state.modelUnits;
  const bool known = pixels && (*pixels)[0] > 0 && (*pixels)[1] > 0;
  // Height over width: 800 by 400 pixels give 0.5. Then entering width 2 sets the height to 1, and
  // entering height 3 sets the width to 6.
  const double ratio = known ? static_cast<double>((*pixels)[1]) / (*pixels)[0] : 1.0;
  if (edit.keepProportions) {
    if (RepeatLengthField("Width", edit.width, units) && known) edit.height = ratio * edit.width;
    if (RepeatLengthField("Height", edit.height, units) && known) edit.width = edit.height / ratio;
  } else {
    (void)RepeatLengthField("Width", edit.width, units);
    (void)RepeatLengthField("Height", edit.height, units);
  }
  if (known && ImGui::Checkbox("Keep image proportions", &edit.keepProportions) && edit.keepProportions) {
    edit.height = ratio * edit.width;
  }
  std::array<float, 4> tint = edit.tint;
  if (ImGui::ColorEdit4("Tint", tint.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaPreviewHalf)) {
    edit.tint = tint;
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Multiplies the image colors; white shows the image unchanged.");
  if (!edit.error.empty()) {
    Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(17));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
    ImGui::TextUnformatted(edit.error.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  Spacing();
  ImGui::Separator();
  Spacing();

  bool finished = false;
  if (edit.material && hasTexture) {
    if (Button("Remove image")) {
      requests.emplace_back(application::EditMaterialTextureAction{*edit.material, std::nullopt, edit.tint});
      finished = true;
    }
    ImGui::SameLine();
  }
  // Both lengths are tested again here, because a side computed from the other doesn't pass
  // through the checks of RepeatLengthField. The name matters only for a new material.
  const bool allowed = hasImage && !loadTask_ && (edit.material || !edit.name.empty()) &&
                       IsPositiveFinite(edit.width) && IsPositiveFinite(edit.height);
  const DialogButtonsResult buttons = DialogButtons({edit.material ? "Apply" : "Create", allowed});
  if (!finished && buttons.confirmed && allowed) {
    // allowed implies an image: without a new one hasTexture is true, and that is set only when
    // edit.material exists. The dereference below relies on this.
    model::ImageTexture texture;
    if (edit.newImage) {
      // Moving the bytes out is fine because finished ends the session in this same call.
      texture.image = std::move(edit.newImage->bytes);
    } else if (const std::shared_ptr<const model::ImageTexture> current = edit.material->Texture()) {
      texture.image = current->image;
    }
    texture.width = edit.width;
    texture.height = edit.height;
    if (edit.material) {
      requests.emplace_back(application::EditMaterialTextureAction{*edit.material, std::move(texture), edit.tint});
    } else {
      requests.emplace_back(
          application::CreateMaterialAction{application::NewMaterial{edit.name, std::move(texture), edit.tint, ""}});
    }
    finished = true;
  }
  const bool escape = ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGuiKey_Escape, true);
  if (finished || buttons.cancelled || escape) return end();
  ImGui::EndPopup();
}

}  // namespace gui
