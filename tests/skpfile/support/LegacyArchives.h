// Archives over the legacy writer's bytes, and the message of a read that fails.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "LegacyWriter.h"
#include "skpfile/src/legacy/Archive.h"

namespace skptest {

/// An archive at the start of the written bytes, with the entity flags of the version.
inline skpfile::detail::Archive ArchiveOf(const LegacyWriter& w) {
  skpfile::detail::Archive a(w.bytes(), w.version());
  if (w.version() >= 17) a.entity_flags = skpfile::detail::EntityFlags::present;
  return a;
}

template <typename T>
inline constexpr bool kIsLegacyResult = false;
template <typename T>
inline constexpr bool kIsLegacyResult<skpfile::detail::LegacyResult<T>> = true;

/// The message of the failure of `read`, or "no failure": the error it returns (as the
/// exception the walk would carry, so that `E` tells a read past the end apart) or the
/// exception it throws.
template <typename E = std::exception, typename Read>
std::string FailureOf(const Read& read) {
  try {
    if constexpr (kIsLegacyResult<std::invoke_result_t<const Read&>>) {
      const auto result = read();
      if (!result) std::rethrow_exception(skpfile::detail::legacy_exception(result.error()));
    } else {
      read();
    }
  } catch (const E& e) {
    return e.what();
  }
  return "no failure";
}

/// The value of a read that must succeed; a failure fails the test with its message.
template <typename T>
T Read(skpfile::detail::LegacyResult<T> read) {
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
  return read ? std::move(*read) : T{};
}

}  // namespace skptest
