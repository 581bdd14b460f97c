// The script console's transcript, input gathering and runs.
#include "app/ScriptConsole.h"

#include <algorithm>
#include <utility>

namespace {

bool IsBlank(std::string_view text, std::string_view blanks) {
  return text.find_first_not_of(blanks) == std::string_view::npos;
}

}  // namespace

// text_ points to a string from the start, so Append and Clear can dereference it unchecked.
ConsoleTranscript::ConsoleTranscript(scripting::Runtime& runtime)
    : runtime_(&runtime), text_(std::make_shared<const std::string>()) {}

// Builds a new string rather than changing the shared one, so a holder of an earlier Text() keeps
// its content.
void ConsoleTranscript::Append(std::string_view text) {
  if (text.empty()) return;
  std::string next;
  next.reserve(text_->size() + text.size() + 1);
  next.append(*text_).append(text);
  if (next.back() != '\n') next.push_back('\n');
  if (next.size() > kMaxTextBytes) {
    // Keep whole lines: the kept text starts after the first line break of the last window.
    const std::size_t windowStart = next.size() - kMaxTextBytes;
    // The line break ensured above makes this search succeed, so lineBreak + 1 cannot wrap to 0.
    // For 262,154 bytes the window starts at byte 10 and the text is cut after the first break
    // from there on.
    const std::size_t lineBreak = next.find('\n', windowStart);
    next.erase(0, lineBreak + 1);
  }
  text_ = std::make_shared<const std::string>(std::move(next));
  ++revision_;
}

void ConsoleTranscript::SubmitLine(std::string_view line) {
  std::string echo = pending_.empty() ? "> " : "... ";
  echo.append(line);
  Append(echo);
  if (IsBlank(line, " \t")) {
    if (!pending_.empty()) {
      // An open entry ends with the line break added below; that goes, and the entry is queued
      // even if still incomplete.
      pending_.pop_back();
      queue_.push_back(std::exchange(pending_, std::string{}));
    }
    return;
  }
  pending_.append(line);
  if (runtime_->IsCompleteConsoleInput(pending_)) {
    queue_.push_back(std::exchange(pending_, std::string{}));
  } else {
    pending_.push_back('\n');
  }
}

void ConsoleTranscript::SubmitBlock(std::string_view block) {
  const std::size_t last = block.find_last_not_of(" \t\n");
  if (last == std::string_view::npos) return;
  // Cuts after the last line with content but keeps that line's trailing blanks: "a\n b  \n\n"
  // becomes "a\n b  ". With no later break, end is npos and the block stays whole.
  const std::size_t end = block.find('\n', last);
  const std::string_view cut = block.substr(0, end);
  // A blank block has returned by now, leaving the open entry as it was.
  pending_.clear();
  std::string echo;
  std::size_t start = 0;
  bool first = true;
  while (start <= cut.size()) {
    const std::size_t lineEnd = std::min(cut.find('\n', start), cut.size());
    echo.append(first ? "> " : "... ").append(cut.substr(start, lineEnd - start)).push_back('\n');
    first = false;
    start = lineEnd + 1;
  }
  Append(echo);
  queue_.emplace_back(cut);
}

void ConsoleTranscript::RunQueued(document::TaskHost& host, const scripting::RunOptions& options) {
  while (!queue_.empty()) {
    const std::string input = std::move(queue_.front());
    queue_.pop_front();
    (void)runtime_->RunConsole(host, input, options, scripting::DocumentAccess{});
    Append(runtime_->ConsoleText());
  }
}

std::expected<void, scripting::ScriptError> ConsoleTranscript::RunFile(document::TaskHost& host,
                                                                       const std::filesystem::path& path,
                                                                       scripting::RunOptions options) {
  const std::u8string name = path.filename().u8string();
  Append("// Running " + std::string(name.begin(), name.end()));
  auto result = runtime_->RunFile(host, path, std::move(options));
  // Appended whether or not the run succeeded, and before the result is returned.
  Append(runtime_->ConsoleText());
  return result;
}

void ConsoleTranscript::Clear() {
  pending_.clear();
  // An empty transcript keeps its revision, since nothing visible changes.
  if (text_->empty()) return;
  text_ = std::make_shared<const std::string>();
  ++revision_;
}
