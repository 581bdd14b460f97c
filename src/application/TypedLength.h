// Typed lengths as the application reads them: the grammar lives in the model layer.
#pragma once

#include "model/TypedLength.h"
