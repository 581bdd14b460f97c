// The windowless script run of "--background --run-script".
#pragma once

#include "app/AppOptions.h"

/// Runs the options' script once against the options' model (or an empty one in metres)
/// without a window, logging to standard error. 0 when the script ran to completion, else 1.
int RunHeadless(const AppOptions& options);
