// Running the full validator after every commit: a check for debug and test runs.
#pragma once

#include <string_view>

#include "model/ModelError.h"

namespace model {

/// Told the committed operation's name and the validator's first problem.
using CommitValidationFailure = void (*)(std::string_view operation, const ModelError& problem);

/// From now on every commit of every model in the process runs the full validator over the
/// model afterwards and calls `onFailure` when it refuses it; null (the default) turns the
/// check off. Set it before models are edited, not while another thread commits. A full
/// validation costs a pass over the whole model, so release runs leave it off.
void ValidateEveryCommit(CommitValidationFailure onFailure);

}  // namespace model
