// Death tests read standard error: route the default logger there inside the dying child.
#pragma once

#include <memory>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace model::testing {

inline void LogToStderr() {
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "death", std::make_shared<spdlog::sinks::stderr_sink_st>()));
}

}  // namespace model::testing
