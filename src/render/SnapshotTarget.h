// The offscreen target of snapshots: multisampled colour, its resolved image and depth, and
// the readback of the resolved pixels.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/gpu/Gpu.h"

namespace render {

class SnapshotTarget {
 public:
  /// The GPU objects and size of a target; all zero while released.
  struct Record {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t sample_count = 0;
    gpu::PixelFormat color_format = gpu::PixelFormat::None;
    gpu::Image msaa_color;      ///< "snapshot-msaa-color"
    gpu::Image resolved_color;  ///< "snapshot-resolved-color"
    gpu::Image depth;           ///< "snapshot-depth"
    gpu::View msaa_color_view;  ///< "snapshot-msaa-color-view"
    gpu::View resolve_view;     ///< "snapshot-resolve-view"
    gpu::View depth_view;       ///< "snapshot-depth-view"
  };

  SnapshotTarget();
  ~SnapshotTarget();
  SnapshotTarget(const SnapshotTarget&) = delete;
  SnapshotTarget& operator=(const SnapshotTarget&) = delete;

  /// Width and height in pixels; (0, 0) while released.
  [[nodiscard]] std::pair<std::int32_t, std::int32_t> Size() const;
  /// Destroys the GPU objects (where the GPU layer is still set up); the target can be
  /// created again.
  void Release();

  [[nodiscard]] const Record& Objects() const { return *record_; }
  [[nodiscard]] Record& Objects() { return *record_; }

 private:
  std::unique_ptr<Record> record_;
};

/// Makes the target's images for a size and sample count; an unchanged, valid target is kept.
/// Fails with "snapshot dimensions and sample count must be positive" or "failed to create
/// the snapshot render target" (the target is then released).
[[nodiscard]] std::expected<void, std::string> CreateSnapshotTarget(SnapshotTarget& target, std::int32_t width,
                                                                    std::int32_t height, std::int32_t sampleCount);

/// Begins "snapshot-pass": colour cleared to (0, 0, 0, 0) and resolved, depth cleared to 1.
void BeginSnapshotPass(const SnapshotTarget& target);
/// The same pass with the caller's action; the multisampled colour is never stored.
void BeginSnapshotPassWithAction(const SnapshotTarget& target, const gpu::PassAction& action);

/// The resolved pixels: RGBA8, width · 4 bytes a row, top row first. The pass must have
/// ended. Fails with "snapshot render target is not ready" before any target exists.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> ReadSnapshotPixels(const SnapshotTarget& target);

/// Shows the resolved pixels in the window, whose back buffer must be single-sampled and of the
/// target's size; false when it is not (nothing is shown then). The pass must have ended.
[[nodiscard]] bool PresentSnapshot(const SnapshotTarget& target, std::int32_t windowWidth, std::int32_t windowHeight);

}  // namespace render
