// The error phrases of failed network exchanges, shared by fetches and posts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/HttpExchange.h"

namespace http::detail {

inline constexpr const char* kNotAUrl = "the address is not a valid URL";
inline constexpr const char* kNotHttp = "only http and https addresses can be fetched";

/// The phrase for `error`; `limit` is the body limit named by the size message.
[[nodiscard]] std::string ExchangeErrorText(const platform::ExchangeError& error,
                                            std::uint64_t limit);

}  // namespace http::detail
