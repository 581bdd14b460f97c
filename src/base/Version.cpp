/*
 * Hands out the version text that the build defines as PLENORA_VERSION.
 */
#include "base/Version.h"

#ifndef PLENORA_VERSION
#error "PLENORA_VERSION comes from the build's project version"
#endif

namespace base {

std::string_view Version() { return PLENORA_VERSION; }

}  // namespace base
