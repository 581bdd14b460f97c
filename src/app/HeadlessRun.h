// The windowless script run of "--background --run-script".
#pragma once

#include "app/AppOptions.h"

/// Runs the options' script once against the options' model (or an empty one in metres)
/// without a window, logging to standard error, where the script's printed lines go as it
/// prints them. Ctrl+C (SIGINT) stops the script (or skips it while the model loads); what it
/// printed stays. 0 when the script ran to completion, 130 when SIGINT stopped it, else 1;
/// a failure's message is logged once.
int RunHeadless(const AppOptions& options);
