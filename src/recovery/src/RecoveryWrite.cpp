// Writing a window's recovery copy and description, at once or on a background thread.
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "document/ProjectFile.h"
#include "platform/DurableFile.h"
#include "recovery/src/Description.h"
#include "recovery/src/StoreState.h"

namespace recovery {
namespace {

WriteResult Refused(std::string message) { return std::unexpected(std::move(message)); }

/// The description goes through "<id>.json.tmp", which only this store's writes use, so a
/// leftover of a failed write is simply replaced.
WriteResult WriteDescription(const std::filesystem::path& description, const RecoveryInfo& info) {
  const std::string text = FormatDescription(info);
  std::filesystem::path temporary = description;
  temporary += ".tmp";
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  const auto written = platform::WriteNewFile(
      temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) {
    std::filesystem::remove(temporary, ignored);
    return Refused("Could not write the recovery file's description");
  }
  // The description's own name is touched only here, once the whole text is in the temporary, so a
  // failure before this point leaves the previous description as it was.
  if (!platform::ReplaceFile(temporary, description)) {
    std::filesystem::remove(temporary, ignored);
    return Refused("Could not replace the recovery file's description");
  }
  return {};
}

}  // namespace

WriteResult WriteRecoveryFiles(const RecoveryStore::Impl& state, std::span<const std::uint8_t> bytes,
                               const RecoveryInfo& info) {
  try {
    // A failed copy returns before the description is touched; if only the description fails, the
    // new copy stays beside whatever description was there.
    if (auto copied = document::WriteProjectFile(RecoveryPath(state.folder, state.id, ".plen"), bytes);
        !copied) {
      return Refused("Could not write the recovery file: " + copied.error());
    }
    return WriteDescription(RecoveryPath(state.folder, state.id, ".json"), info);
  } catch (const std::exception& e) {
    // Left uncaught on the background thread, the exception would come out of get() in
    // WaitForWrite, which the destructor reaches through Close.
    return Refused(std::string("Could not write the recovery file: ") + e.what());
  }
}

void RecoveryStore::WaitForWrite() {
  Impl& state = State();
  // get() blocks until the write ends and leaves the future invalid; its result replaces one kept
  // earlier that nobody polled.
  if (state.pendingWrite.valid()) state.keptResult = state.pendingWrite.get();
}

// Never blocks, and hands each result out once: empty while the write runs, then its result, then
// empty again.
std::optional<WriteResult> RecoveryStore::PollWrite() {
  Impl& state = State();
  if (state.pendingWrite.valid() &&
      state.pendingWrite.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    state.keptResult = state.pendingWrite.get();
  }
  return std::exchange(state.keptResult, std::nullopt);
}

bool RecoveryStore::HasPendingWrite() const {
  const Impl& state = State();
  return state.pendingWrite.valid() || state.keptResult.has_value();
}

WriteResult RecoveryStore::WriteNow(std::span<const std::uint8_t> bytes, const RecoveryInfo& info) {
  // Two writes of one store would share the same files and temporary, so the background one must
  // end first; its result stays for PollWrite.
  WaitForWrite();
  Impl& state = State();
  // Set before writing, since even a failed write may leave a file; only Discard clears it.
  state.written = true;
  return WriteRecoveryFiles(state, bytes, info);
}

void RecoveryStore::BeginWrite(std::vector<std::uint8_t> bytes, RecoveryInfo info) {
  WaitForWrite();
  Impl& state = State();
  state.written = true;
  try {
    // The launch policy matters: a deferred task would never report ready to PollWrite. The task
    // owns its bytes and info but refers to the state, so Close waits before freeing that.
    state.pendingWrite = std::async(
        std::launch::async, [&state, bytes = std::move(bytes), info = std::move(info)] {
          return WriteRecoveryFiles(state, bytes, info);
        });
  } catch (const std::system_error& e) {
    // No thread could be started: the failure is the write's result, reported by PollWrite.
    state.keptResult = Refused(std::string("Could not write the recovery file: ") + e.what());
  }
}

}  // namespace recovery
