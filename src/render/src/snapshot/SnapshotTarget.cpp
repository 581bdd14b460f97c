// Creating, passing into and reading back the snapshot target.
#include "render/SnapshotTarget.h"

namespace render {

// Owns the GPU objects of an offscreen snapshot: multisampled colour and depth images, a
// single-sample image the colour resolves into, and a view of each. Creation must succeed before a
// pass is begun, and drawing reaches the resolved image through the pass's resolve attachment.
// Readback and presenting use that resolved image alone. All the functions share the one Record,
// which Release resets so that the target can be created again.
SnapshotTarget::SnapshotTarget() : record_(std::make_unique<Record>()) {}

SnapshotTarget::~SnapshotTarget() { Release(); }

// The size recorded by the last successful creation, which the encoders need to interpret the
// pixels.
std::pair<std::int32_t, std::int32_t> SnapshotTarget::Size() const { return {record_->width, record_->height}; }

void SnapshotTarget::Release() {
  if (!record_) return;
  Record& r = *record_;
  // Without a running GPU layer the handles are just forgotten, as there is nothing left to
  // destroy them through.
  if (gpu::IsValid()) {
    // Views go before the images they refer to. Testing each id lets a partly built target be
    // released too.
    if (r.depth_view.id) gpu::Destroy(r.depth_view);
    if (r.resolve_view.id) gpu::Destroy(r.resolve_view);
    if (r.msaa_color_view.id) gpu::Destroy(r.msaa_color_view);
    if (r.depth.id) gpu::Destroy(r.depth);
    if (r.resolved_color.id) gpu::Destroy(r.resolved_color);
    if (r.msaa_color.id) gpu::Destroy(r.msaa_color);
  }
  // Overwrites the Record in place, so references to it stay usable and a second Release finds no
  // old handles.
  r = Record{};
}

std::expected<void, std::string> CreateSnapshotTarget(SnapshotTarget& target, std::int32_t width,
                                                      std::int32_t height, std::int32_t sampleCount) {
  if (sampleCount <= 0 || width <= 0 || height <= 0) {
    return std::unexpected(std::string("snapshot dimensions and sample count must be positive"));
  }
  SnapshotTarget::Record& r = target.Objects();
  // Repeating a call with the same size and sample count, say 800 x 600 at 4, keeps the existing
  // objects; changing any of the three rebuilds them all.
  if (r.width == width && r.height == height && r.sample_count == sampleCount && r.resolved_color.id != 0 &&
      gpu::IsValid(r.resolved_color)) {
    return {};
  }
  target.Release();
  const gpu::Environment& environment = gpu::QueryEnvironment();
  // Colour and depth share the sample count because they are attached to the same pass; the
  // resolve image below has one sample.
  r.msaa_color = gpu::MakeImage({.usage = gpu::ImageUsage::ColorAttachment, .width = width, .height = height,
                                 .format = environment.colorFormat, .sampleCount = sampleCount, .data = {},
                                 .label = "snapshot-msaa-color"});
  r.resolved_color = gpu::MakeImage({.usage = gpu::ImageUsage::ResolveAttachment, .width = width, .height = height,
                                     .format = environment.colorFormat, .sampleCount = 1, .data = {},
                                     .label = "snapshot-resolved-color"});
  r.depth = gpu::MakeImage({.usage = gpu::ImageUsage::DepthStencilAttachment, .width = width, .height = height,
                            .format = environment.depthFormat, .sampleCount = sampleCount, .data = {},
                            .label = "snapshot-depth"});
  r.msaa_color_view = gpu::MakeView(
      {.kind = gpu::ViewKind::ColorAttachment, .image = r.msaa_color, .label = "snapshot-msaa-color-view"});
  r.resolve_view = gpu::MakeView(
      {.kind = gpu::ViewKind::ResolveAttachment, .image = r.resolved_color, .label = "snapshot-resolve-view"});
  r.depth_view = gpu::MakeView(
      {.kind = gpu::ViewKind::DepthStencilAttachment, .image = r.depth, .label = "snapshot-depth-view"});
  // Checked together at the end, so one failed object discards the whole set and no half-built
  // target remains.
  const bool made = gpu::IsValid(r.msaa_color) && gpu::IsValid(r.resolved_color) && gpu::IsValid(r.depth) &&
                    gpu::IsValid(r.msaa_color_view) && gpu::IsValid(r.resolve_view) && gpu::IsValid(r.depth_view);
  if (!made) {
    target.Release();
    return std::unexpected(std::string("failed to create the snapshot render target"));
  }
  // Written only after success, so a failed attempt can't match the reuse test of the next call.
  r.width = width;
  r.height = height;
  r.sample_count = sampleCount;
  r.color_format = environment.colorFormat;
  return {};
}

namespace {

// Binds the target's views to the caller's action. Everything in the action is kept except the
// store setting of the first colour attachment, which is overridden.
gpu::Pass SnapshotPass(const SnapshotTarget& target, const gpu::PassAction& action) {
  const SnapshotTarget::Record& r = target.Objects();
  gpu::Pass pass;
  pass.action = action;
  pass.action.colors[0].store = gpu::StoreAction::DontCare;  // only the resolved image keeps it
  pass.attachments.colors[0] = r.msaa_color_view;
  pass.attachments.resolves[0] = r.resolve_view;
  pass.attachments.depthStencil = r.depth_view;
  pass.label = "snapshot-pass";
  return pass;
}

}  // namespace

void BeginSnapshotPass(const SnapshotTarget& target) {
  gpu::PassAction action;
  // Starts from fully transparent black, so pixels nothing draws on end up with alpha 0.
  action.colors[0] = {.load = gpu::LoadAction::Clear, .store = gpu::StoreAction::DontCare, .clear = {0, 0, 0, 0}};
  // Clears depth to 1, the far end of the usual depth range. Storing it lets a later pass on the
  // target load it.
  action.depth = {.load = gpu::LoadAction::Clear, .store = gpu::StoreAction::Store, .clear = 1.0f};
  action.stencil = {.load = gpu::LoadAction::Load, .store = gpu::StoreAction::Store};
  gpu::BeginPass(SnapshotPass(target, action));
}

// For callers that choose their own load and clear settings. Like BeginSnapshotPass it only begins
// the pass; ending it is up to the caller.
void BeginSnapshotPassWithAction(const SnapshotTarget& target, const gpu::PassAction& action) {
  gpu::BeginPass(SnapshotPass(target, action));
}

std::expected<std::vector<std::uint8_t>, std::string> ReadSnapshotPixels(const SnapshotTarget& target) {
  const SnapshotTarget::Record& r = target.Objects();
  // Covers a target with no resolved image as well as a handle the GPU layer no longer recognises.
  if (r.resolved_color.id == 0 || !gpu::IsValid(r.resolved_color)) {
    return std::unexpected(std::string("snapshot render target is not ready"));
  }
  auto pixels = gpu::ReadImagePixels(r.resolved_color);
  if (!pixels) return std::unexpected("could not read back the snapshot: " + pixels.error());
  // The GL layer reads RGBA whatever the image's format, so no channel swap is needed.
  return pixels;
}

// Returns false without a resolved image; otherwise the result is that of the copy, which is given
// the window's size, not the snapshot's.
bool PresentSnapshot(const SnapshotTarget& target, std::int32_t windowWidth, std::int32_t windowHeight) {
  const SnapshotTarget::Record& r = target.Objects();
  if (r.resolved_color.id == 0) return false;
  return gpu::CopyImageToWindow(r.resolved_color, windowWidth, windowHeight);
}

}  // namespace render
