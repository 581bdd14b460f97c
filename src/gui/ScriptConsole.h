// The script console window: shows the shell's transcript and sends each typed line, and a
// "Clear", to the shell as requests; it runs nothing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/MenuEntry.h"

namespace gui {

class ImScriptConsole {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x85  Script Console###Script Output";

  bool open = false;
  std::uint64_t seenRevision = 0;
  bool scrollToBottom = false;
  bool focusInput = false;
  std::string input;
  std::vector<std::string> history;   ///< oldest first, unbounded, not saved
  std::uint64_t historyPosition = 0;  ///< history.size() while not browsing
  std::int32_t enterGraceFrames = 0;

  [[nodiscard]] MenuEntry GetMenuEntry();
  void Draw(const application::PresentationState& state, std::vector<AppRequest>& requests);

  /// Stores the line in the history (once, never empty) and queues it; `input` is emptied.
  void Submit(std::vector<AppRequest>& requests);
  /// One history step: -1 back (Up), +1 forward (Down). Returns the field's new text when
  /// the position moved.
  [[nodiscard]] std::optional<std::string> Browse(int step);

 private:
  void DrawInput(const application::PresentationState& state, std::vector<AppRequest>& requests);
  /// Finds where the transcript's lines start and how wide the widest is, once per text.
  void MeasureLines(const std::string& text);
  void DrawTranscript(const std::string& text);

  /// The transcript the line starts were found for: its revision and size, and the font size.
  std::uint64_t measuredRevision = ~std::uint64_t{0};
  std::size_t measuredSize = 0;
  float measuredFontSize = 0;
  std::vector<std::size_t> lineStarts;
  float widestLine = 0;
};

}  // namespace gui
