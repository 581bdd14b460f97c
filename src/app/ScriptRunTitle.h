// ScriptRunTitle: the window title of one script run. After a second of running it shows the
// running-script suffix; Poll reports an Escape press made during the run; the title comes
// back when the record ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ScriptRunTitle {
 public:
  /// Suffix shown while a script runs longer than a second.
  static constexpr const char* kRunningSuffix = " \u2014 Running script, press Esc to stop";
  static constexpr std::int64_t kShowAfterNs = 1'000'000'000;

  struct Hooks {
    std::function<void(const std::string&)> setTitle;
    std::function<std::int64_t()> nowNs;  ///< steady-clock nanoseconds
    std::function<bool()> escapeDown;     ///< the key is down and the window has the focus
  };

  ScriptRunTitle(std::string baseTitle, Hooks hooks);
  ScriptRunTitle(const ScriptRunTitle&) = delete;
  ScriptRunTitle& operator=(const ScriptRunTitle&) = delete;
  ~ScriptRunTitle();

  /// True when the user asks to stop: Escape is down after it was seen up during this run.
  [[nodiscard]] bool Poll();

 private:
  std::string base_title_;
  Hooks hooks_;
  std::int64_t started_ = 0;
  bool armed_ = false;
  bool shown_ = false;
};
