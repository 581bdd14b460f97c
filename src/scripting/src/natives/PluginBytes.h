// Bytes between plugins and the host: data arguments that may be text or bytes, and new
// Uint8Arrays holding a copy of host bytes.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "scripting/src/natives/Call.h"

namespace scripting {

/// Argument `index` as bytes: a string gives its UTF-8 bytes (a lone surrogate as U+FFFD),
/// anything else must be a Uint8Array or an ArrayBuffer (TypeError "Expected a Uint8Array or
/// ArrayBuffer"). A copy, so script code may run afterwards.
[[nodiscard]] std::string ArgDataBytes(const Call& call, std::uint64_t index);

/// A new Uint8Array over a new buffer holding a copy of `bytes`; JS_EXCEPTION when the engine
/// is out of memory, with its exception pending.
[[nodiscard]] JSValue MakeUint8Array(const Call& call, std::string_view bytes);

}  // namespace scripting
