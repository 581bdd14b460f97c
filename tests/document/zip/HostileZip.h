// Archives that the zip reader must refuse, each with the message it must give, and a few
// sound archives; shared by the reader's tests and the replay through the fuzz entry point.
#pragma once

#include <string>
#include <vector>

#include "document/zip/RawZip.h"
#include "document/Zip.h"

namespace ziptest {

inline constexpr zip::ReadLimits kPluginLimits{4096, 268'435'456};
inline constexpr zip::ReadLimits kMaterialLimits{16, 41'943'040};
inline constexpr zip::ReadLimits kSkmLimits{64, 134'217'728};

struct HostileCase {
  std::string name;
  Bytes archive;
  zip::ReadLimits limits;
  bool convertBackslashes = false;
  std::string message;
};

const std::vector<HostileCase>& HostileCases();

/// Archives that read without complaint: single files, folders, descriptors, comments.
const std::vector<Bytes>& SoundArchives();

}  // namespace ziptest
