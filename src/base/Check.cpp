// Reporting of failed checks.
#include "base/Check.h"

#include <cstdlib>
#include <memory>

#include <spdlog/async_logger.h>
#include <spdlog/spdlog.h>

namespace base {

void CheckFailed(std::string_view prefix, std::string_view file, int line,
                 std::string_view message) {
  if (auto logger = spdlog::default_logger()) {
    logger->critical("{} [{}:{}] {}", prefix, file, line, message);
    logger->flush();
    // An asynchronous logger only queues the flush; drain its worker before aborting so the
    // line is not lost.
    if (std::dynamic_pointer_cast<spdlog::async_logger>(logger)) {
      logger.reset();
      spdlog::shutdown();
    }
  }
  std::abort();
}

}  // namespace base
