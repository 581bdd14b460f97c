// The session's open document and how one is made: an empty model, the record, the view
// and the camera of a new or loaded document.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/CameraFraming.h"
#include "viewport/View.h"
#include "cgmath/BBox3.h"
#include "document/Document.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Camera.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/UnitSettings.h"
#include "render/RenderScene.h"
#include "render/ViewportError.h"
#include "viewport/QueryScene.h"

namespace application {

/// One entry of the hide history.
struct HideRecord {
  std::uint64_t revision = 0;  ///< the model revision after the hide's commit
  model::Entities context;     ///< where the elements were hidden
  std::vector<model::DrawingElement> elements;
};

/// The open document with its editing context and the session's per-document state.
struct SessionDocument {
  SessionDocument(model::Model model, const model::InstancePath& root, std::filesystem::path path);

  std::vector<HideRecord> hideHistory;  ///< oldest first
  std::uint64_t modelId = 0;            ///< the document model's identity at creation
  document::Document document;
  document::EditContext editContext;    ///< starts at the root with an empty selection
};

/// A document ready to be opened.
struct PendingDocument {
  model::Model model;
  drawing::RenderScene scene;  ///< built for the whole model
  std::filesystem::path path;  ///< empty for a new document
  std::vector<std::string> notices;
  std::optional<model::Camera> camera;  ///< the file's camera
  bool restored = false;                ///< read from a recovery file or mended on reading: counts as unsaved
  /// The query scene built beside the render scene, or its builder's error; bound to the view
  /// when the document is opened. A null scene is built when the document is opened.
  std::expected<std::unique_ptr<viewport::detail::QueryScene>, viewport::ViewportError> queries = nullptr;
};

/// What opening a pending document gives the session to install.
struct OpenedDocument {
  std::unique_ptr<SessionDocument> record;
  viewport::View view;
  drawing::RenderScene scene;
  std::vector<std::string> notices;
};

/// The view's geometry when a document is opened.
struct ViewGeometry {
  viewport::PixelSize size;
  viewport::PixelSize framebufferSize;
  float pixelScale = 1.0f;
  ScreenRect visible;  ///< the part of the view the panels leave free
};

/// An empty model in `units`; code 5 with the model's message when they are refused.
[[nodiscard]] std::expected<model::Model, document::DocumentError> MakeEmptyModel(const model::UnitSettings& units);

/// The first document of a session: an empty model in `units`, no file path.
[[nodiscard]] std::expected<std::unique_ptr<SessionDocument>, document::DocumentError> CreateInitialDocument(
    const model::UnitSettings& units);

[[nodiscard]] std::unique_ptr<SessionDocument> MakeSessionDocument(model::Model model, const model::InstancePath& root,
                                                                   std::filesystem::path path);

/// Opens `pending` (consumed either way) in a new view: the file's camera, else the default
/// camera fitted to the scene's bounds in the visible rectangle. A restored document counts as
/// modified. The view binds the pending query scene. Fails with "Could not create the root
/// editing context: " and the model's message, or "Could not build viewport queries: " and the
/// query scene builder's.
[[nodiscard]] std::expected<OpenedDocument, std::string> OpenPendingDocument(PendingDocument pending,
                                                                           const ViewGeometry& geometry);

/// An empty model in `units` with its render and query scenes, opened as a pending document;
/// the model's or the scene's message on failure.
[[nodiscard]] std::expected<OpenedDocument, std::string> NewDocument(const ViewGeometry& geometry,
                                                                   const model::UnitSettings& units);

/// Looks at the origin from 15 degrees above the ground at −45 degrees about z, perspective with
/// 45 degrees, far enough to see a sphere around the origin through the box's farthest corner
/// (radius 5 without a box) with a 15 % margin.
void FrameDefaultCamera(model::Camera& camera, const std::optional<cgmath::BBox3<double>>& box, double aspect);

}  // namespace application
