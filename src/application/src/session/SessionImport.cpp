// The session's side of a placed import: beginning it, polling it each frame and handing the
// prepared component to the Paste tool.
#include <cctype>

#include "application/src/session/SessionData.h"
#include "platform/PathText.h"

namespace application {
namespace {

constexpr tools::ToolId kPasteTool = 15;

// Lower case without the dot when 1 to 8 letters or digits, else "other".
std::string FormatLabel(const std::filesystem::path& path) {
  std::string extension = platform::ToUtf8(path.extension());
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  if (extension.empty() || extension.size() > 8) return "other";
  for (char& c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return "other";
    c = static_cast<char>(std::tolower(byte));
  }
  return extension;
}

}  // namespace

std::expected<void, document::DocumentError> DocumentSession::Data::BeginImport(const ImportFileAction& action) {
  if (!documentState || !Availability().editable) {
    return Fail(document::DocumentErrorCode::kUnavailable, "Open a document that can be edited to import into it");
  }
  const model::Model& model = documentState->document.Model();
  if (auto begun = importPlacement.Begin(action.path, action.options, model, documentState->editContext.path);
      !begun) {
    return std::unexpected(std::move(begun.error()));
  }
  CancelToolOperation(tools::CancelReason::Reselected);
  importFormatLabel = FormatLabel(action.path);
  return {};
}

void DocumentSession::Data::StepImport() {
  const model::Model* model = documentState ? &documentState->document.Model() : nullptr;
  const model::InstancePath* context = documentState ? &documentState->editContext.path : nullptr;
  std::optional<ImportPlacement::Prepared> finished = importPlacement.Poll(model, context);
  if (finished && documentState && Availability().editable) {
    routing.ForgetInteraction();
    // The paste made from the tool's copy of the snapshot is found through the shared data,
    // so the scene build after it takes the prepared meshes instead of building them again.
    std::shared_ptr<const model::EntitySnapshot::Data> carried;
    PreparedMeshes meshes;
    if (finished->has_value() && !(*finished)->meshes.empty()) {
      carried = (*finished)->snapshot.SharedData();
      meshes = (*finished)->meshes;
    }
    auto placed = importPlacement.BeginPlacement(std::move(*finished), tools, MakeToolContext(), routing.lastPointer);
    if (placed) {
      ++counters.imports;
      counters.lastImportKind = importFormatLabel;
      if (carried) sceneSync.CarryMeshes(std::move(carried), std::move(meshes));
    } else {
      ShowMessage(std::move(placed.error()));
    }
  }
  ForgetImportWarnings();
}

void DocumentSession::Data::ForgetImportWarnings() {
  if (tools.CurrentToolId() == kPasteTool) return;
  importPlacement.ClearWarnings();
  // Placed or given up: the scene build after the paste has already taken its meshes.
  sceneSync.DropCarriedMeshes();
}

bool DocumentSession::IsPreparingImport() const { return data_->importPlacement.IsPreparing(); }

const std::vector<std::string>& DocumentSession::PlacementWarnings() const {
  return data_->importPlacement.Warnings();
}

}  // namespace application
