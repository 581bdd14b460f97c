// The session's import desk: one preparation at a time off the main thread, polled each frame,
// and the prepared component handed to the Paste tool.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/PrepareImport.h"
#include "cgmath/Point3.h"
#include "document/DocumentError.h"
#include "import/ImportOptions.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "tools/Tool.h"

namespace tools {
class Tools;
}  // namespace tools

namespace application {

inline constexpr const char* kImportPlacementPrompt =
    "Click to place imported component. Esc cancels; Shift or arrows lock inference.";

class ImportPlacement {
 public:
  using Prepared = std::expected<PendingImport, std::string>;
  /// The preparation; it may read the cancel flag it is given.
  using Task = std::function<Prepared(const std::atomic<bool>& cancel)>;

  ImportPlacement() = default;
  ImportPlacement(const ImportPlacement&) = delete;
  ImportPlacement& operator=(const ImportPlacement&) = delete;
  /// Sets the cancel flag and waits for a running preparation.
  ~ImportPlacement();

  /// Starts preparing the file for the model's active context. Code 5 "A load is already in
  /// progress" while one runs, or "Could not start loading: ..." when no thread starts.
  [[nodiscard]] std::expected<void, document::DocumentError> Begin(const std::filesystem::path& path,
                                                                   const ImportOptions& options,
                                                                   const model::Model& model,
                                                                   const model::InstancePath& activeContext);
  [[nodiscard]] std::expected<void, std::string> StartTask(const std::filesystem::path& path, Task task);

  /// A finished result still wanted: the same model and active context as at Begin, and not
  /// cancelled; a result not wanted is dropped silently. Never blocks.
  [[nodiscard]] std::optional<Prepared> Poll(const model::Model* model, const model::InstancePath* activeContext);
  /// The finished result, or nothing while the preparation runs or when none was started.
  [[nodiscard]] std::optional<Prepared> TakeResult();

  /// Hands a prepared import to the Paste tool with its anchor, "Import <format>" and the hint.
  [[nodiscard]] std::expected<void, std::string> BeginPlacement(Prepared result, tools::Tools& tools,
                                                               const tools::ToolContext& context,
                                                               cgmath::Point2<float> pointer);

  /// Esc while preparing: the result will be dropped and the reading stops early.
  void Cancel();
  /// Waits for a running preparation and drops its result.
  void Reset();

  [[nodiscard]] bool IsPreparing() const { return task_.has_value(); }
  [[nodiscard]] bool IsCancelled() const { return cancelled_; }
  [[nodiscard]] const std::vector<std::string>& Warnings() const { return warnings_; }
  void ClearWarnings() { warnings_.clear(); }

 private:
  std::optional<std::future<Prepared>> task_;
  std::filesystem::path path_;
  std::optional<model::InstancePath> targetContext_;
  std::uint64_t modelId_ = 0;
  bool cancelled_ = false;
  std::vector<std::string> warnings_;
  /// Shared with the running task, which may outlive a Reset that gave up waiting.
  std::shared_ptr<std::atomic<bool>> cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace application
