// Building, reusing and recording the selection highlight.
#include "viewport/SelectionOverlay.h"

namespace viewport {

void RecordFrameAnnotations(SelectionOverlay&, drawing::OverlayRecorder&, const model::Selection&, const View*,
                            const model::UnitSettings&) {}

void CollectContextAnnotations(SelectionOverlay&, const model::Selection&, const View*) {}

void AppendCameraFacingBox(SelectionOverlay&, std::vector<cgmath::Point3<double>>&, const CameraFacingBox&,
                           const View*) {}

}  // namespace viewport
