// Archives over the legacy writer's bytes, and the message of a read that fails.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "LegacyWriter.h"
#include "skpfile/src/legacy/Archive.h"

namespace skptest {

/// An archive at the start of the written bytes, with the entity flags of the version.
inline skpfile::detail::Archive ArchiveOf(const LegacyWriter& w) {
  skpfile::detail::Archive a(w.bytes(), w.version());
  if (w.version() >= 17) a.entity_flags = skpfile::detail::EntityFlags::present;
  return a;
}

/// The message of the exception `read` throws, or "no failure".
inline std::string FailureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

}  // namespace skptest
