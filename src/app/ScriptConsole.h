// ConsoleTranscript: the script console's model. It gathers typed lines into complete
// inputs, queues them, runs them and script files through the script runtime, and keeps the
// visible transcript as one shared, immutable text.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "document/TaskHost.h"
#include "scripting/Runtime.h"
#include "scripting/ScriptError.h"

class ConsoleTranscript {
 public:
  /// The most bytes the transcript keeps; older whole lines go first.
  static constexpr std::size_t kMaxTextBytes = 0x40000;

  /// `runtime` must outlive the transcript.
  explicit ConsoleTranscript(scripting::Runtime& runtime);

  /// Echoes one typed line and gathers it into the open entry or queues a complete input.
  void SubmitLine(std::string_view line);
  /// Drops an open entry, echoes the block and queues it whole.
  void SubmitBlock(std::string_view block);
  /// Runs every queued input in order in the console engine and appends each run's output.
  void RunQueued(document::TaskHost& host, const scripting::RunOptions& options);
  /// Appends the file's header, runs the file, appends its output and returns its result.
  std::expected<void, scripting::ScriptError> RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                                      scripting::RunOptions options);
  /// Appends `text`, with a line break when it has none at its end.
  void Append(std::string_view text);
  /// Drops the open entry and empties the transcript; the queue stays.
  void Clear();

  [[nodiscard]] std::shared_ptr<const std::string> Text() const { return text_; }
  [[nodiscard]] std::uint64_t Revision() const { return revision_; }
  [[nodiscard]] bool HasPendingInput() const { return !pending_.empty(); }
  [[nodiscard]] bool HasQueuedInput() const { return !queue_.empty(); }

 private:
  scripting::Runtime* runtime_;
  std::shared_ptr<const std::string> text_;
  std::uint64_t revision_ = 0;
  std::string pending_;
  std::deque<std::string> queue_;
};
