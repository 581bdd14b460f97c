// Publishing a planned push/pull of one face into the model inside the active operation
// (declared in model/FaceExtrusion.h).
#pragma once

#include <expected>
#include <memory>

#include "model/Entity.h"
#include "model/FaceExtrusion.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/src/extrusion/ExtrusionRecords.h"
