// Planning one face's push/pull: a prepared face and a distance give a stamped plan of what
// publishing it would change, without writing to the model (declared in model/FaceExtrusion.h).
#pragma once

#include <expected>
#include <memory>

#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/FaceExtrusion.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/extrusion/ExtrusionRecords.h"
