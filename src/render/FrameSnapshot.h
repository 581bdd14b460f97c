// The record of one viewport frame that the renderer draws: camera, sizes, display switches
// and the frame's overlay lists.
#pragma once

#include <cstdint>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Camera.h"
#include "render/Environment.h"
#include "render/SharedList.h"
#include "render/ViewOverlay.h"

namespace drawing {

struct FrameSnapshot {
  model::Camera camera;
  std::uint32_t framebuffer_width = 0;   ///< framebuffer pixels
  std::uint32_t framebuffer_height = 0;
  std::int32_t framebuffer_x = 0;        ///< the view's top-left corner in the target, framebuffer pixels
  std::int32_t framebuffer_y = 0;
  std::int32_t view_width = 0;           ///< view pixels; overlay and line sizes use them
  std::int32_t view_height = 0;
  float pixel_scale = 1.0f;              ///< framebuffer pixels per view pixel, at least 0.01
  std::uint64_t model_id = 0;            ///< the model state shown; 0 for none
  std::uint64_t revision = 0;
  cgmath::Affine3<double> edit_path_transformation;  ///< world transformation of the open edit path
  std::vector<std::uint64_t> edit_path_ids;          ///< instance ids of the edit path, root first

  bool show_hidden_geometry = false;
  bool show_hidden_objects = false;
  bool section_cuts = true;   ///< section planes clip and their cut outlines show
  bool section_fills = true;  ///< cut fills show
  bool show_axes = true;
  bool hide_sky = false;      ///< a transparent background
  bool show_view_items = true;
  bool show_frame_annotation_items = true;
  bool show_guides = true;

  Environment sky_settings;                ///< the backdrop
  cgmath::Affine3<double> axes_settings;   ///< the drawing axes frame of the reference axes

  std::vector<viewport::OverlayItem> view_items;
  std::vector<viewport::OverlayItem> frame_annotation_items;
  std::vector<viewport::OverlayItem> guide_items;
  /// Kept by the recording between frames and shared with it.
  viewport::SharedList<viewport::OverlayItem> label_items;
  std::vector<viewport::OverlayItem> boundary_items;
};

}  // namespace drawing
