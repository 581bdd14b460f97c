// Recovery: the autosave step on the open document, the earlier sessions' files listed once
// after start-up, and a restored file taken over once its document has loaded.
#include <spdlog/spdlog.h>

#include "app/AppImpl.h"
#include "document/ProjectFile.h"

AutosaveDocument App::Impl::CurrentAutosaveDocument() {
  const bool loading = session.IsLoading();
  const bool modified = session.IsModified();
  AutosaveDocument document{.loading = loading, .modified = modified};
  if (!loading && modified && session.HasDocument()) {
    document.model_id = session.GetModel().GetId();
    document.history_revision = session.GetModel().GetHistoryRevision();
  }
  return document;
}

void App::Impl::AutosaveRecovery() {
  if (!recovery) return;
  const AutosaveDocument document = CurrentAutosaveDocument();
  const AutosaveServices services{
      .encode = [this] { return session.EncodeRecovery(); },
      .describe = [this] { return MakeRecoveryInfo(); },
      .show_message = [this](std::string text) { session.ShowMessage(std::move(text)); },
      .now_ns = [] { return SteadyNowNs(); },
  };
  ::AutosaveRecovery(autosave, *recovery, document, last_input_ns, services);
}

void App::Impl::OfferRecoveryFiles() {
  if (recovery_offered || !gui_drew_once || pending_open || session.IsLoading()) return;
  recovery_offered = true;
  if (!recovery) return;
  std::vector<std::filesystem::path> keptAside;
  recovery_listing = recovery->List(keptAside);
  for (const std::filesystem::path& aside : keptAside) {
    spdlog::warn("The description of a recovery file could not be read; the file is kept in '{}'.", aside.string());
  }
  std::vector<gui::RecoveryListEntry> entries;
  entries.reserve(recovery_listing.size());
  for (const recovery::RecoveryFile& file : recovery_listing) {
    spdlog::info("Recovery file {} of '{}' ({}) can be restored.", file.id, file.name, file.documentPath.string());
    const std::u8string path = file.documentPath.u8string();
    entries.push_back({file.id, file.name, std::string(path.begin(), path.end()), file.savedAt});
  }
  if (shell_gui && !entries.empty()) shell_gui->ShowRecoveryDialog(std::move(entries));
}

void App::Impl::CheckRestoredRecovery() {
  if (!restored_recovery || session.IsLoading() || session.HasPendingReplacement()) return;
  recovery::RecoveryEntry entry = std::move(*restored_recovery);
  restored_recovery.reset();
  // A restore that replaced nothing, or nowhere to keep its copy: the claim is released (the
  // entry's destruction keeps its files for a later session).
  if (!session.HasDocument() || session.GetModel().GetId() == restored_recovery_model || !recovery) {
    // A copy that cannot be read is kept aside, so that later sessions no longer offer it.
    if (session.LoadStatus() == application::LoadStatus::Failed && !document::ReadProjectFile(entry.file.projectPath)) {
      if (const auto aside = recovery::KeepDamagedRecoveryEntry(entry)) {
        spdlog::warn("The recovery file could not be read; it is kept in '{}'.", aside->string());
      }
    }
    return;
  }
  auto bytes = session.EncodeRecovery();
  if (!bytes) return;
  if (auto written = recovery->WriteNow(*bytes, MakeRecoveryInfo()); !written) {
    spdlog::warn("Keeping the restored recovery file: {}", written.error());
    return;
  }
  autosave.written = true;
  autosave.written_model = session.GetModel().GetId();
  autosave.written_revision = session.GetModel().GetHistoryRevision();
  autosave.dirty_since_ns.reset();
  autosave.last_attempt_ns = SteadyNowNs();
  recovery::DiscardRecoveryEntry(entry);
}

recovery::RecoveryInfo App::Impl::MakeRecoveryInfo() const {
  return ::MakeRecoveryInfo(session.DocumentPath(), std::chrono::system_clock::now());
}
