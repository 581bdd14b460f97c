/*
 * Shows a library of materials as tiles grouped by category and turns a click into a request to
 * select or create a material. Draw updates the library, settles the click that is waiting for a
 * download, and then draws the tiles; each tile advances its own thumbnail through GetPreview.
 * Downloads and decodes spread over many frames, so their progress lives in pending_ and slots_
 * and no call waits for them.
 */
#include "gui/ImMaterialLibrary.h"

#include <imgui.h>

#include <algorithm>
#include <unordered_map>

#include "gui/TestItems.h"
#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "materialfile/MaterialFormat.h"
#include "materialfile/ModelMaterials.h"

namespace gui {

// Returns entry indices with each category in one run. Categories come in the order of their first
// appearance, and entries keep their order within one. The categories Wood, Metal, Wood, Stone get
// the groups 0, 1, 0, 2 and the order 0, 2, 1, 3. The result holds indices because the library is
// addressed by them.
std::vector<std::size_t> LibraryDisplayOrder(std::span<const MaterialLibraryEntry> entries) {
  std::unordered_map<std::string_view, std::size_t> groupOf;
  std::vector<std::size_t> group(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A new category takes the current map size as its number, and a known one keeps its own. The
    // keys are views into entries, which must stay unchanged during the call.
    group[i] = groupOf.try_emplace(entries[i].category, groupOf.size()).first->second;
  }
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return group[a] < group[b]; });
  return order;
}

// Selects the first material of the model that matches the file and creates one only if none does,
// so using a tile again doesn't add a duplicate.
void UseOrAddLibraryMaterial(const materialfile::MaterialFile& file, const model::Model& model,
                             std::vector<AppRequest>& requests) {
  for (const model::Material& material : model.Materials()) {
    if (materialfile::MatchesModelMaterial(material, file)) {
      requests.emplace_back(application::SelectPaintMaterialAction{material});
      return;
    }
  }
  requests.emplace_back(application::CreateMaterialAction{materialfile::ToNewMaterial(file)});
}

// Previews are released through previews_, so that object has to outlive this one.
ImMaterialLibrary::~ImMaterialLibrary() {
  for (auto& [key, slot] : slots_) {
    if (slot.preview && previews_ != nullptr) previews_->ReleasePreview(*slot.preview);
  }
  slots_.clear();
  library_.reset();
}

void ImMaterialLibrary::SetLibrary(std::unique_ptr<MaterialLibrary> library) { library_ = std::move(library); }

// Advances one thumbnail by what is possible now: it collects a finished decode, or starts one
// once the bytes are there. Returns null until a preview exists, so a tile has to call this again
// on later frames.
const ImagePreview* ImMaterialLibrary::GetPreview(std::size_t index) {
  const MaterialLibraryEntry& entry = library_->GetEntries()[index];
  // The hash is part of the key, so an entry whose content changes under the same id gets a new
  // slot and not the old picture.
  PreviewSlot& slot = slots_[entry.id + "/" + entry.sha256];
  if (slot.task) {
    if (std::optional<PreviewOutcome> outcome = slot.task->TakeResult()) {
      slot.task.reset();
      // Counts down for failed decodes too; otherwise kMaxDecodes failures would block all later
      // ones.
      --decodesInFlight_;
      if (*outcome) {
        slot.preview = previews_ != nullptr ? previews_->MakePreview(**outcome) : ImagePreview{};
      } else {
        // Stays set for this slot, which keeps a broken thumbnail from being decoded again on
        // every frame.
        slot.failed = true;
      }
    }
  }
  if (!slot.task && !slot.preview && !slot.failed && decodesInFlight_ < kMaxDecodes) {
    if (const std::vector<std::uint8_t>* bytes = library_->RequestThumbnail(index); bytes && !bytes->empty()) {
      try {
        // The task owns a copy of the bytes and doesn't depend on the library's buffer. The
        // counter rises only after the task exists, so an exception leaves it correct.
        slot.task.emplace([copy = *bytes] { return DecodePreview(copy); });
        ++decodesInFlight_;
      } catch (const std::exception&) {
        slot.failed = true;
      }
    }
  }
  return slot.preview ? &*slot.preview : nullptr;
}

void ImMaterialLibrary::DrawTile(std::size_t index, const application::PresentationState& state,
                                 const model::Model& model, std::vector<AppRequest>& requests) {
  const MaterialLibraryEntry& entry = library_->GetEntries()[index];
  ImGui::PushID(entry.id.c_str());
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 end{p.x + kTileSize, p.y + kTileSize};
  const bool clicked = ImGui::InvisibleButton(entry.name.c_str(), {kTileSize, kTileSize});
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const materialfile::MaterialFile* file = library_->GetMaterial(index);
  const ImagePreview* preview = GetPreview(index);
  // A material known to have no image is filled with its color. Until its file is there, or when
  // it has an image, the thumbnail stands in.
  if (file == nullptr || file->image) {
    DrawImagePreview(draw, preview, p, kTileSize, {1, 1, 1, 1});
  } else {
    draw->AddRectFilled(p, end,
                        ImGui::ColorConvertFloat4ToU32({file->color[0], file->color[1], file->color[2], file->color[3]}));
  }
  const bool downloading = library_->IsDownloading(index);
  if (downloading) {
    draw->AddRectFilled(p, end, ImGui::GetColorU32(ImGuiCol_ModalWindowDimBg));
    const ImVec2 text = ImGui::CalcTextSize("...");
    draw->AddText({p.x + (kTileSize - text.x) / 2, p.y + (kTileSize - text.y) / 2}, ImGui::GetColorU32(ImGuiCol_Text),
                  "...");
  }
  const bool matches = file != nullptr && state.paintMaterial && state.paintMaterial->IsValid() &&
                       materialfile::MatchesModelMaterial(*state.paintMaterial, *file);
  if (matches) {
    // Inset half a pixel more than ImGui's own, so that both rows of the line are whole pixels
    // inside the tile.
    draw->AddRect({p.x + 0.5f, p.y + 0.5f}, {end.x - 0.5f, end.y - 0.5f}, ThemeColorU32(6), 0.0f, 0, 2.0f);
  } else if (hovered) {
    draw->AddRect(p, end, ThemeColorU32(6), 0.0f, 0, 1.0f);
  }
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip) && ImGui::BeginTooltip()) {
    Heading(entry.name);
    const std::string credit = materialfile::CreditText(entry.credit);
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    if (!credit.empty()) ImGui::TextUnformatted(credit.c_str());
    if (downloading) ImGui::TextUnformatted("Downloading...");
    ImGui::PopStyleColor();
    ImGui::EndTooltip();
  }
  if (clicked) {
    error_.clear();
    if (file == nullptr) {
      // The click is remembered with its model, and Draw completes it once the file has arrived.
      // There is one pending_, so a later click replaces an earlier one.
      pending_ = entry.id;
      pendingModelId_ = state.modelId;
      library_->LoadMaterial(index);
    } else {
      // Forgets an earlier click still downloading, which would otherwise change the selection
      // again when it finished.
      pending_.reset();
      UseOrAddLibraryMaterial(*file, model, requests);
    }
  }
  ImGui::PopID();
}

void ImMaterialLibrary::Draw(const application::PresentationState& state, const model::Model& model,
                             std::vector<AppRequest>& requests) {
  if (!library_) {
    Text("No material library is set up.", TextTone::Muted);
    return;
  }
  library_->Update();
  // A download that was started for one model must not add its material to another.
  if (pending_ && pendingModelId_ != state.modelId) pending_.reset();
  for (auto& [id, message] : library_->TakeErrors()) {
    // Errors are taken for all entries, but only the one the user is waiting for is shown.
    if (pending_ && *pending_ == id) {
      pending_.reset();
      error_ = "Couldn't download the material: " + message;
    }
  }
  const std::span<const MaterialLibraryEntry> entries = library_->GetEntries();
  if (pending_) {
    const auto found = std::ranges::find(entries, *pending_, &MaterialLibraryEntry::id);
    // The entry can vanish when the library's list changes. The index is looked up by id on each
    // frame for the same reason.
    if (found == entries.end()) {
      pending_.reset();
    } else if (const materialfile::MaterialFile* file =
                   library_->GetMaterial(static_cast<std::size_t>(found - entries.begin()))) {
      pending_.reset();
      UseOrAddLibraryMaterial(*file, model, requests);
    }
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Right edge of the tile area, measured at the start of each category. A tile joins the current
  // row when the last tile's right edge, the spacing and one tile width still fit: with a last
  // edge at 200, spacing 8 and tiles of 80 the sum is 288, which fits a row ending at 300 but not
  // one ending at 280.
  float rowRight = 0;
  const std::string* category = nullptr;
  for (const std::size_t index : LibraryDisplayOrder(entries)) {
    const MaterialLibraryEntry& entry = entries[index];
    if (category == nullptr || *category != entry.category) {
      SectionSeparator(entry.category.empty() ? std::string_view("Other") : std::string_view(entry.category));
      rowRight = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      category = &entry.category;
    } else if (ImGui::GetItemRectMax().x + spacing + kTileSize <= rowRight) {
      ImGui::SameLine();
    }
    DrawTile(index, state, model, requests);
  }
  if (!error_.empty()) Text(error_, TextTone::Error);
  // The state is shown beneath the tiles and doesn't replace them, so entries already known can be
  // used while loading or offline.
  switch (library_->GetState()) {
    case LibraryState::Offline: {
      const char* line = entries.empty() ? "Materials appear when Plenora can reach its library."
                                         : "Offline: showing the materials saved on this computer.";
      Text(line, TextTone::Muted);
      RegisterTextItem(line);
      break;
    }
    case LibraryState::Loading: Text("Loading materials...", TextTone::Muted); break;
    case LibraryState::Ready: break;
  }
}

}  // namespace gui
