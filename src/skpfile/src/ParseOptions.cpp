// Delivers progress and log lines to the parse options' callbacks.
#include "skpfile/ParseOptions.h"

namespace skpfile {

void report_progress(const ParseOptions& options, ParseStage stage, std::uint64_t current,
                     std::uint64_t total) {
  if (options.progress) options.progress(ParseProgress{stage, current, total});
}

void log(const ParseOptions& options, LogLevel level, const std::string& message) {
  if (options.log) options.log(level, message);
}

}  // namespace skpfile
