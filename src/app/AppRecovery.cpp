// Recovery: the autosave step on the open document, and the earlier sessions' files listed
// once after start-up.
#include <spdlog/spdlog.h>

#include "app/AppImpl.h"

void App::Impl::AutosaveRecovery() {
  if (!recovery) return;
  const bool loading = session.IsLoading();
  const bool modified = session.IsModified();
  AutosaveDocument document{.loading = loading, .modified = modified};
  if (!loading && modified && session.HasDocument()) {
    document.model_id = session.GetModel().GetId();
    document.history_revision = session.GetModel().GetHistoryRevision();
  }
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
  recovery_listing = recovery->List();
  // The dialog that offers them comes with the interface; until then the listing is logged.
  for (const recovery::RecoveryFile& file : recovery_listing) {
    spdlog::info("Recovery file {} of '{}' ({}) can be restored.", file.id, file.name, file.documentPath.string());
  }
}

recovery::RecoveryInfo App::Impl::MakeRecoveryInfo() const {
  return ::MakeRecoveryInfo(session.DocumentPath(), std::chrono::system_clock::now());
}
