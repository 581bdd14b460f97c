// Progress and log callbacks through which every stage of the reader reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "skpfile/ParseError.h"

namespace skpfile {

struct ParseProgress {
  ParseStage stage = ParseStage::header;
  std::uint64_t current = 0;  ///< items done
  std::uint64_t total = 0;    ///< items in all
};

enum class LogLevel : std::uint32_t {
  warning = 0,  ///< something unusual about the file; the parse went on
  info = 1,     ///< the start and the end of a parse
};

/// Both callbacks may be empty; they are called on the parsing thread, and an exception a
/// callback throws leaves the stage that called it.
struct ParseOptions {
  std::function<void(ParseProgress)> progress;
  std::function<void(LogLevel, std::string_view)> log;
};

/// Calls the progress callback once with {stage, current, total} when it is set.
void report_progress(const ParseOptions& options, ParseStage stage, std::uint64_t current,
                     std::uint64_t total);

/// Calls the log callback once when it is set.
void log(const ParseOptions& options, LogLevel level, const std::string& message);

}  // namespace skpfile
