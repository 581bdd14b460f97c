// Making the session's documents: empty models, records, views and default cameras.
#include "application/SessionDocument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "scene/RenderSceneBuilder.h"

namespace application {
namespace {

// Keeps the model error's message but drops its kind: a failure passed through here gets kFailed,
// so callers can tell causes apart by the text alone.
document::DocumentError ModelFailure(const model::ModelError& error) {
  return {document::DocumentErrorCode::kFailed, error.message};
}

// Measures from the origin, not from the box centre, because the default camera looks at the
// origin. A box from (1, 0, 0) to (3, 4, 0) gives 5, from its corner (3, 4, 0).
double FarthestCornerFromOrigin(const cgmath::BBox3<double>& box) {
  double farthest = 0.0;
  for (const double x : {box.min.x, box.max.x}) {
    for (const double y : {box.min.y, box.max.y}) {
      for (const double z : {box.min.z, box.max.z}) {
        farthest = std::max(farthest, std::sqrt(x * x + y * y + z * z));
      }
    }
  }
  return farthest;
}

}  // namespace

SessionDocument::SessionDocument(model::Model model, const model::InstancePath& root, std::filesystem::path path)
    : document(std::move(model), std::move(path)), editContext(root) {
  // Read from the document, since the model parameter has already been moved from when the body
  // runs.
  modelId = document.Model().GetId();
}

std::expected<model::Model, document::DocumentError> MakeEmptyModel(const model::UnitSettings& units) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // The units go in while the builder is still open; a refusal returns before Finish.
  if (auto applied = builder.SetUnitSettings(units); !applied) return std::unexpected(ModelFailure(applied.error()));
  auto finished = builder.Finish();
  if (!finished) return std::unexpected(ModelFailure(finished.error()));
  return std::move(*finished);
}

std::unique_ptr<SessionDocument> MakeSessionDocument(model::Model model, const model::InstancePath& root,
                                                     std::filesystem::path path) {
  return std::make_unique<SessionDocument>(std::move(model), root, std::move(path));
}

std::expected<std::unique_ptr<SessionDocument>, document::DocumentError> CreateInitialDocument(
    const model::UnitSettings& units) {
  auto model = MakeEmptyModel(units);
  if (!model) return std::unexpected(model.error());
  // The root path is made from the model before the model is moved into the record below.
  auto root = model::InstancePath::Root(*model);
  if (!root) return std::unexpected(ModelFailure(root.error()));
  return MakeSessionDocument(std::move(*model), *root, {});
}

std::expected<OpenedDocument, std::string> OpenPendingDocument(PendingDocument pending,
                                                               const ViewGeometry& geometry) {
  auto root = model::InstancePath::Root(pending.model);
  if (!root) return std::unexpected("Could not create the root editing context: " + root.error().message);
  // Empties pending.model, so later steps reach the model through record->document.
  auto record = MakeSessionDocument(std::move(pending.model), *root, std::move(pending.path));
  if (pending.restored) record->document.ClearSaved();

  viewport::View view;
  view.SetSize(geometry.size, geometry.framebufferSize, geometry.pixelScale);
  // The queries have three states: an error ends the opening, a filled pointer is installed, and
  // an empty one makes the view bind the model itself.
  if (!pending.queries) return std::unexpected("Could not build viewport queries: " + pending.queries.error().message);
  if (*pending.queries) {
    view.InstallQueryScene(std::move(*pending.queries));
  } else if (auto bound = view.BindModel(record->document.Model()); !bound) {
    return std::unexpected("Could not build viewport queries: " + bound.error().message);
  }
  if (pending.camera) {
    view.Camera() = *pending.camera;
  } else {
    const viewport::PixelSize framebuffer = view.FramebufferSize();
    // A framebuffer without height counts as square, which avoids dividing by zero; 1600 by 800
    // gives 2.0.
    const double aspect = framebuffer.height < 1 ? 1.0 : double(framebuffer.width) / double(framebuffer.height);
    // Must run before FrameInVisibleRect, as it sets the whole view and would overwrite what that
    // call sets.
    FrameDefaultCamera(view.Camera(), pending.scene.bounds, aspect);
    ScreenRect visible = geometry.visible;
    FrameInVisibleRect(view.Camera(), pending.scene.bounds, static_cast<float>(view.Size().width),
                       static_cast<float>(view.Size().height), visible);
  }
  return OpenedDocument{std::move(record), std::move(view), std::move(pending.scene), std::move(pending.notices)};
}

std::expected<OpenedDocument, std::string> NewDocument(const ViewGeometry& geometry,
                                                       const model::UnitSettings& units) {
  auto model = MakeEmptyModel(units);
  if (!model) return std::unexpected(model.error().message);
  auto scene = scene::BuildRenderScene(*model, nullptr, nullptr, nullptr);
  if (!scene) return std::unexpected(scene.error().message);
  // A failure is not tested here: it travels inside the pending document, and OpenPendingDocument
  // reports it.
  auto queries = viewport::detail::BuildQueryScene(*model, nullptr, nullptr);
  return OpenPendingDocument(
      PendingDocument{std::move(*model), std::move(*scene), {}, {}, std::nullopt, false, std::move(queries)}, geometry);
}

// Backs the camera off until a sphere of radius r around the origin fits the narrower of the two
// view angles, with 15 percent to spare. With no box and an aspect of 1 or more, a is 22.5 degrees
// and d about 15.0; an aspect of 0.5 narrows a to about 11.7 degrees and moves d out to about
// 28.4.
void FrameDefaultCamera(model::Camera& camera, const std::optional<cgmath::BBox3<double>>& box, double aspect) {
  const double h = std::atan(std::max(aspect, 0.01) * 0.41421356237309503);
  // The floor of 0.01 keeps the distance above zero for a box that is just the origin.
  const double r = box ? std::max(FarthestCornerFromOrigin(*box), 0.01) : 5.0;
  const double a = std::min(2.0 * h, 0.7853981633974483) / 2.0;
  const double d = r / std::sin(a) * 1.15;
  // The three factors form a unit vector, so the eye lies exactly d from the origin, 15 degrees
  // above the ground plane.
  camera.SetView({0.6830127018922194 * d, -0.6830127018922194 * d, 0.25881904510252074 * d}, {0, 0, 0}, {0, 0, 1});
  camera.SetPerspective(true);
  camera.SetFieldOfView(45.0);
}

}  // namespace application
