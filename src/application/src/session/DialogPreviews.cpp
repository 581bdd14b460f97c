// The dialog previews: shapes built from the preview record, drawn over the model.
#include "application/src/session/DialogPreviews.h"

#include "application/src/session/SessionData.h"

#include <cmath>

namespace application::detail {

void AddDialogPreview(DialogPreviewShape& shape, const DialogPreview&, const model::Model&, const model::Selection&,
                      const viewport::View&, cgmath::Point2<float>, TextOutlineCache&) {
  shape = {};
}

void AddText(DialogPreviewShape&, const Text3dDialogPreview&, const model::Model&, const viewport::View&,
             cgmath::Point2<float>, TextOutlineCache&) {}

void DrawPreviewShape(viewport::ViewOverlay&, const DialogPreviewShape&, const viewport::View&) {}

void AddLoopWireframe(std::vector<cgmath::Point3<double>>& wireframe, std::span<const cgmath::Point2<double>> loop,
                      bool upright, double depth) {
  // cos(0.5): a corner turning by more than half a radian gets a side segment.
  constexpr double kSideCornerCosine = 0.8775825618903728;
  const auto map = [upright](const cgmath::Point2<double>& p) {
    return upright ? cgmath::Point3<double>{p.x, 0.0, p.y} : cgmath::Point3<double>{p.x, p.y, 0.0};
  };
  const cgmath::Vector3<double> offset = upright ? cgmath::Vector3<double>{0.0, depth, 0.0}
                                                 : cgmath::Vector3<double>{0.0, 0.0, depth};
  const std::size_t n = loop.size();
  for (std::size_t i = 0; i < n; ++i) {
    const cgmath::Point2<double>& here = loop[i];
    const cgmath::Point2<double>& next = loop[(i + 1) % n];
    const cgmath::Point2<double>& prev = loop[(i + n - 1) % n];
    wireframe.push_back(map(here));
    wireframe.push_back(map(next));
    if (!(depth > 0.0)) continue;
    wireframe.push_back(map(here) + offset);
    wireframe.push_back(map(next) + offset);
    const double ax = here.x - prev.x;
    const double ay = here.y - prev.y;
    const double bx = next.x - here.x;
    const double by = next.y - here.y;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    if (lengths > 0.0 && lengths * kSideCornerCosine > ax * bx + ay * by) {
      wireframe.push_back(map(here));
      wireframe.push_back(map(here) + offset);
    }
  }
}

void DialogPreviewCache::AppendTo(viewport::ViewOverlay&, const DialogPreview&, const model::Model&,
                                  const model::Selection&, const viewport::View&, cgmath::Point2<float>,
                                  TextOutlineCache&) {}

void DialogPreviewCache::Reset() {
  key_.reset();
  shape_ = {};
}

void AppendDialogPreview(drawing::FrameSnapshot&, std::optional<DialogPreview>&, std::uint64_t, const model::Model&,
                         const model::Selection&, const viewport::View&, cgmath::Point2<float>, DialogPreviewCache&,
                         TextOutlineCache&) {}

}  // namespace application::detail

namespace application {

void DocumentSession::Data::AppendDialogPreview(drawing::FrameSnapshot&) {}

}  // namespace application
