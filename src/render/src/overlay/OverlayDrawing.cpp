// The overlay passes: world items, points, infinite lines and screen items.
#include "render/OverlayDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <type_traits>
#include <vector>

#include "render/ModelShader.h"
#include "render/OverlayLineClip.h"
#include "render/OverlayLinePatterns.h"

namespace render::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Infinite lines are clipped, dashed and drawn in groups of at most this many, which bounds the
// temporary vectors; 600 lines make groups of 256, 256 and 88.
constexpr std::size_t kInfiniteLineChunk = 256;
// The style word that selects the stipple drawing instead of the blended fill, for world and
// screen triangles alike.
constexpr std::uint32_t kStippledFill = 1;
constexpr float kPointLineWidth = 1.0f;
// Keeps the arms of a dot from having zero length: a segment without length has no direction, and
// the quad line shader drops those shorter than 1e-4 pixels.
constexpr double kDotHalfArmPixels = 0.01;
// Pixels a stamp may reach beyond its shape's bounds and still be drawn: edge smoothing.
constexpr float kStampMargin = 2.0f;

// The camera's forward, right and up.
struct CameraBasis {
  V3 f;
  V3 r;
  V3 u;
};

// Each axis has its own fallback for a vector that can't be normalised, such as eye and target in
// one place, or an up vector parallel to the view. Up is worked out again from right and forward,
// so it is perpendicular to both even when the camera's own up is tilted. Forward (0, 1, 0) with
// up (0, 0, 1) gives right (1, 0, 0), the same frame as the fallbacks.
CameraBasis Basis(const model::Camera& camera) {
  const V3 f = cgmath::Normalized(camera.GetTarget() - camera.GetEye()).value_or(V3{0, 1, 0});
  const V3 r = cgmath::Normalized(cgmath::Cross(f, camera.GetUp())).value_or(V3{1, 0, 0});
  const V3 u = cgmath::Normalized(cgmath::Cross(r, f)).value_or(V3{0, 0, 1});
  return {f, r, u};
}

// The field of view is the full vertical angle in degrees. The result is half the view's height at
// distance 1, so 90 degrees gives 1.
double HalfFieldTangent(const model::Camera& camera) {
  return std::tan(camera.GetFieldOfView() * std::numbers::pi / 180.0 / 2.0);
}

bool IsWorldTriangles(const viewport::OverlayItem& item) {
  const auto* world = std::get_if<viewport::OverlayPrimitive>(&item);
  return world && world->kind == viewport::OverlayPrimitiveKind::Triangles;
}

// Gives each item exactly one pass. Triangles that are neither stippled nor selected by All fall
// through to the index test below. DrawWorldItem repeats the stipple and selection test to choose
// its pipeline, so the two must stay in step.
OverlayPass PassOf(const viewport::OverlayItem& item, TriangleSelection triangles) {
  if (const auto* world = std::get_if<viewport::OverlayPrimitive>(&item); world && IsWorldTriangles(item)) {
    if (world->styleWord == kStippledFill || triangles == TriangleSelection::All) return OverlayPass::WorldTriangles;
  }
  // These are positions in the OverlayItem variant, so reordering its alternatives would move
  // items to another pass.
  const std::size_t index = item.index();
  return index == 1 || index == 3 || index == 4 ? OverlayPass::Screen : OverlayPass::World;
}

// Turns a strip into separate pairs: A, B, C becomes A, B, B, C. The joint is repeated exactly,
// and DashWorldSegments relies on that equality to run its dashes on round the corner. Triangles
// and strips of fewer than two points give nothing.
std::vector<P3> SegmentPoints(viewport::OverlayPrimitiveKind kind, std::span<const P3> points) {
  if (kind == viewport::OverlayPrimitiveKind::Lines) return {points.begin(), points.end()};
  std::vector<P3> pairs;
  if (kind != viewport::OverlayPrimitiveKind::LineStrip || points.size() < 2) return pairs;
  for (std::size_t i = 1; i < points.size(); ++i) {
    pairs.push_back(points[i - 1]);
    pairs.push_back(points[i]);
  }
  return pairs;
}

// View pixels to points just beyond the near plane, for one frame: the camera's basis and
// the view's proportions are worked out once.
class ScreenUnprojection {
 public:
  // The sizes are held to at least one pixel so that an empty view doesn't divide by zero. The
  // initialisers use one another and run in the order the members are declared, so that order must
  // be kept.
  ScreenUnprojection(const drawing::FrameSnapshot& frame, const FrameCamera& camera)
      : view_(frame.camera),
        width_(std::max(1.0, static_cast<double>(frame.view_width))),
        height_(std::max(1.0, static_cast<double>(frame.view_height))),
        aspect_(width_ / height_),
        t_(HalfFieldTangent(view_)),
        depth_(std::max(0.001, 1.01 * static_cast<double>(camera.near))),
        b_(Basis(view_)),
        h_(t_ * cgmath::Length(view_.GetEye() - view_.GetTarget())) {}

  // Pixels count down from the top left while the view's up axis points up, hence the reversed
  // sign for y. In an 800 by 600 view, pixel (400, 300) gives (0, 0) and pixel (0, 0) gives (-1,
  // 1).
  [[nodiscard]] P3 operator()(cgmath::Point2<float> pixel) const {
    const double nx = 2.0 * pixel.x / width_ - 1.0;
    const double ny = 1.0 - 2.0 * pixel.y / height_;
    // The sideways offsets are multiplied by the depth too, which keeps the point on the ray
    // through the pixel. The orthographic case below uses a fixed half height instead, as its rays
    // are parallel.
    if (view_.IsPerspective()) return view_.GetEye() + (b_.f + b_.r * (nx * t_ * aspect_) + b_.u * (ny * t_)) * depth_;
    return view_.GetEye() + b_.f * depth_ + b_.r * (nx * h_ * aspect_) + b_.u * (ny * h_);
  }

 private:
  // A reference into the frame snapshot, which must outlive this object.
  const model::Camera& view_;
  double width_;
  double height_;
  double aspect_;
  double t_;
  double depth_;
  CameraBasis b_;
  // Half the view's height at the target's distance, used for orthographic views.
  double h_;
};

// What the item functions share during one DrawOverlay call. It holds references, so it must not
// be kept after that call.
struct Context {
  const OverlayPipelines& overlay;
  const drawing::FrameSnapshot& frame;
  const FrameCamera& camera;
  const LinePipelines& lines;
  TriangleSelection triangles;
  ScreenUnprojection unproject;
};

void DrawWorldItem(const Context& c, const viewport::OverlayPrimitive& item) {
  if (item.kind == viewport::OverlayPrimitiveKind::Triangles) {
    // When All is selected, stippled triangles are drawn by the plain blended pipeline as well.
    if (item.styleWord == kStippledFill && c.triangles != TriangleSelection::All) {
      DrawStippleTriangles(c.overlay.stipple, item.points, item.color, c.frame.pixel_scale, c.camera, true);
    } else {
      DrawViewTriangles(item.points, item.color, c.overlay.world_triangles, c.camera, c.overlay.white_view,
                        c.overlay.texture_sampler);
    }
    return;
  }
  // Solid segments are drawn from the item's own points.
  if (item.kind == viewport::OverlayPrimitiveKind::Lines && item.lineStyle == viewport::LineStyle::Solid) {
    DrawTransientLines(c.lines, item.points, item.color, c.frame, c.camera, item.lineWidth, LineSpace::World,
                       DepthClamp::Off);
    return;
  }
  // Solid strips come this way too: they are split into pairs, and DashWorldSegments returns those
  // uncut.
  const std::vector<P3> dashed =
      DashWorldSegments(SegmentPoints(item.kind, item.points), item.lineStyle, c.camera,
                        static_cast<std::int32_t>(c.frame.view_width), static_cast<std::int32_t>(c.frame.view_height));
  DrawTransientLines(c.lines, dashed, item.color, c.frame, c.camera, item.lineWidth, LineSpace::World, DepthClamp::Off);
}

void DrawScreenItem(const Context& c, const viewport::OverlayScreenPrimitive& item) {
  // An item anchored to a point at or behind the eye has no place on the screen and is skipped
  // whole.
  const auto anchor = ResolveScreenAnchor(c.frame, c.camera, item.anchor);
  if (!anchor) return;
  const bool triangles = item.kind == viewport::OverlayPrimitiveKind::Triangles;
  // Lines are dashed before the anchor is added, so the pattern stays fixed to the shape while the
  // anchor moves.
  std::vector<cgmath::Point2<float>> pixels = triangles ? item.points : DashScreenSegments(item);
  for (cgmath::Point2<float>& q : pixels) q = {q.x + anchor->x, q.y + anchor->y};
  // Stamps are appended after the shift above because AppendVisibleStamps adds the anchor itself;
  // done earlier, they would be moved twice.
  if (triangles && item.stamps) {
    AppendVisibleStamps(item, *anchor, static_cast<float>(c.frame.view_width), static_cast<float>(c.frame.view_height),
                        pixels);
  }
  std::vector<P3> world;
  world.reserve(pixels.size());
  // The pixels become world points just past the near plane, so that the drawing functions can
  // project them with the same camera as world items.
  for (const cgmath::Point2<float>& q : pixels) world.push_back(c.unproject(q));
  if (!triangles) {
    DrawTransientLines(c.lines, world, item.color, c.frame, c.camera, item.lineWidth, LineSpace::Screen,
                       DepthClamp::Off);
  } else if (item.styleWord == kStippledFill) {
    DrawStippleTriangles(c.overlay.stipple, world, item.color, c.frame.pixel_scale, c.camera, false);
  } else {
    DrawViewTriangles(world, item.color, c.overlay.screen_triangles, c.camera, c.overlay.white_view,
                      c.overlay.texture_sampler);
  }
}

// Each point a plus sign `size` view pixels across. The square caps reach half the line width
// beyond each arm's end, so the arms stop that much short; a sign of a pixel or less is a dot.
void DrawPoints(const Context& c, const viewport::OverlayPoints& item) {
  // Written as a negation so that a NaN size is rejected along with zero and negative ones.
  if (!(item.size > 0.0f)) return;
  const model::Camera& camera = c.frame.camera;
  const CameraBasis b = Basis(camera);
  const double t = HalfFieldTangent(camera);
  // A size of 5 gives arms of 0.5 * (5 - 1) = 2 pixels, and the caps add half a pixel at either
  // end, 5 in all. A size of 1 would give 0 and takes the minimum instead.
  const double halfArmPixels = std::max(0.5 * (double{item.size} - double{kPointLineWidth}), kDotHalfArmPixels);
  const double viewHeight = std::max(1.0, static_cast<double>(c.frame.view_height));
  std::vector<P3> segments;
  segments.reserve(item.points.size() * 4);
  // An orthographic view shows the same width at every depth: that of the target's.
  const double orthographicDepth = cgmath::Distance(camera.GetEye(), camera.GetTarget());
  for (const P3& p : item.points) {
    // Depth is measured along the view direction, not as the distance to the eye, since that is
    // what sets the scale on the screen. The floor keeps the arm positive for points beside or
    // behind the eye.
    const double depth =
        camera.IsPerspective() ? std::max(0.001, cgmath::Dot(p - camera.GetEye(), b.f)) : orthographicDepth;
    // 2 * t * depth is the height of the view at this depth, and dividing by its pixels gives the
    // world length of one pixel. With t = 1, depth 10 and 1000 pixels, a pixel is 0.02, so an arm
    // of 2 pixels is 0.04 long.
    const double arm = 2.0 * halfArmPixels * t * depth / viewHeight;
    segments.insert(segments.end(), {p - b.r * arm, p + b.r * arm, p - b.u * arm, p + b.u * arm});
  }
  DrawTransientLines(c.lines, segments, item.color, c.frame, c.camera, kPointLineWidth, LineSpace::World,
                     DepthClamp::Off);
}

void DrawInfiniteLines(const Context& c, const viewport::OverlayLines& item) {
  const viewport::detail::ViewSize size{static_cast<std::int32_t>(c.frame.view_width),
                                        static_cast<std::int32_t>(c.frame.view_height)};
  const std::span<const viewport::OverlayLine> all(item.lines);
  for (std::size_t first = 0; first < all.size(); first += kInfiniteLineChunk) {
    const auto chunk = all.subspan(first, std::min(kInfiniteLineChunk, all.size() - first));
    // The lines have no ends of their own, so they must be cut to finite segments before they can
    // be dashed or drawn.
    const std::vector<P3> visible = viewport::detail::ClipOverlayLines(chunk, c.frame.camera, size, c.camera);
    const std::vector<P3> dashed = DashWorldSegments(visible, item.lineStyle, c.camera, size.width, size.height);
    // The one draw here that turns depth clamping on; the other line draws in these passes leave
    // it off.
    DrawTransientLines(c.lines, dashed, item.color, c.frame, c.camera, item.lineWidth, LineSpace::World,
                       DepthClamp::On);
  }
}

}  // namespace

// Adds the corners of the stamps that may touch the view, already shifted by the anchor. The item
// must have a stamp run, since the pointer is followed without a test, and each stamp's shape must
// be a valid index into the run's shapes.
void AppendVisibleStamps(const viewport::OverlayScreenPrimitive& item, cgmath::Point2<float> anchor, float width,
                         float height, std::vector<cgmath::Point2<float>>& pixels) {
  const viewport::OverlayStampRun& run = *item.stamps;
  const float s = run.scale;
  // The view's edges are moved into the run's own coordinates once, instead of moving every stamp
  // to the view. With an anchor at x = 100 and an origin at 20, the left limit is -2 - 100 - 20 =
  // -122.
  const float left = -kStampMargin - anchor.x - item.stampOrigin.x;
  const float right = width + kStampMargin - anchor.x - item.stampOrigin.x;
  const float above = -kStampMargin - anchor.y - item.stampOrigin.y;
  const float below = height + kStampMargin - anchor.y - item.stampOrigin.y;
  for (const viewport::OverlayStamp& stamp : run.stamps) {
    const viewport::OverlayStampShape& shape = run.shapes[stamp.shape];
    if ((shape.high.x + stamp.pen) * s < left || (shape.low.x + stamp.pen) * s > right) continue;
    // Shape heights grow upwards and pixels downwards, so the shape's low edge gives its largest
    // pixel y and the high edge its smallest.
    if ((stamp.top - shape.low.y) * s < above || (stamp.top - shape.high.y) * s > below) continue;
    for (const cgmath::Point2<float>& corner : shape.corners) {
      const cgmath::Point2<float> q = viewport::StampCorner(run, stamp, corner, item.stampOrigin);
      pixels.push_back({q.x + anchor.x, q.y + anchor.y});
    }
  }
}

void DrawOverlay(const OverlayPipelines& overlay, const drawing::FrameSnapshot& frame, const FrameCamera& camera,
                 const LinePipelines& lines, std::span<const viewport::OverlayItem> items, OverlayPass pass,
                 TriangleSelection triangles) {
  // Built once per call, so that all screen items share one unprojection.
  const Context context{overlay, frame, camera, lines, triangles, ScreenUnprojection(frame, camera)};
  for (const viewport::OverlayItem& item : items) {
    if (PassOf(item, triangles) != pass) continue;
    // Items are drawn in list order within the pass. An alternative without a branch below draws
    // nothing.
    std::visit(
        [&](const auto& alternative) {
          using T = std::decay_t<decltype(alternative)>;
          if constexpr (std::is_same_v<T, viewport::OverlayPrimitive>)
            DrawWorldItem(context, alternative);
          else if constexpr (std::is_same_v<T, viewport::OverlayScreenPrimitive>)
            DrawScreenItem(context, alternative);
          else if constexpr (std::is_same_v<T, viewport::OverlayPoints>)
            DrawPoints(context, alternative);
          else if constexpr (std::is_same_v<T, viewport::OverlayLines>)
            DrawInfiniteLines(context, alternative);
        },
        item);
  }
}

// Draws through a buffer made for this one call. The points are already in world space, so the
// model matrix is the identity, and they are narrowed to float on the way.
void DrawViewTriangles(std::span<const cgmath::Point3<double>> points, const std::array<float, 4>& color,
                       gpu::Pipeline pipeline, const FrameCamera& camera, gpu::View view, gpu::Sampler sampler) {
  if (points.empty()) return;
  std::vector<ModelVertex> vertices;
  vertices.reserve(points.size());
  for (const P3& p : points) {
    vertices.push_back({.position = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
                        .normal = {0, 0, 0},
                        .color = color,
                        .appearance_mask = kKeepsOwnColor,
                        .uv = {0, 0, 1}});
  }
  const gpu::Buffer buffer =
      gpu::MakeBuffer({.data = std::as_bytes(std::span(vertices)), .label = "view-drawing-buffer"});
  if (gpu::IsValid(buffer)) {
    gpu::ApplyPipeline(pipeline);
    gpu::Bindings bindings;
    bindings.vertexBuffers[0] = buffer;
    bindings.views[0] = view;
    bindings.samplers[0] = sampler;
    gpu::ApplyBindings(bindings);
    ModelUniforms uniforms;
    uniforms.view_projection = camera.view_projection;
    uniforms.model = kIdentityMatrix;
    uniforms.normal_matrix = kIdentityMatrix;
    gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(&uniforms, 1)));
    gpu::Draw(0, static_cast<int>(vertices.size()), 1);
  }
  // Tests the id and not the buffer's validity, so a buffer that was given an id but failed to
  // become usable is released too.
  if (gpu::IsValid() && buffer.id) gpu::Destroy(buffer);
}

std::optional<cgmath::Point2<float>> ResolveScreenAnchor(const drawing::FrameSnapshot& frame, const FrameCamera& camera,
                                                         const viewport::OverlayAnchor& anchor) {
  const auto width = static_cast<float>(frame.view_width);
  const auto height = static_cast<float>(frame.view_height);
  if (!anchor.anchored) return cgmath::Point2<float>{anchor.viewFraction.x * width, anchor.viewFraction.y * height};
  const auto clip =
      Transform(camera.view_projection, {static_cast<float>(anchor.point.x), static_cast<float>(anchor.point.y),
                                         static_cast<float>(anchor.point.z), 1.0f});
  // Dividing by a w of zero or less would give no position, or a mirrored one for a point behind
  // the eye.
  if (clip[3] <= 1e-6f) return std::nullopt;
  const float x = clip[0] / clip[3];
  const float y = clip[1] / clip[3];
  // The centre of the clip range, (0, 0), lands on (400, 300) in an 800 by 600 view, and y = 1
  // lands on the top row, 0.
  return cgmath::Point2<float>{(1.0f + x) * 0.5f * width, (1.0f - y) * 0.5f * height};
}

// Sets up the whole unprojection for a single pixel; for many pixels of a frame, keep one
// ScreenUnprojection as DrawOverlay does.
cgmath::Point3<double> ScreenToWorld(const drawing::FrameSnapshot& frame, const FrameCamera& camera,
                                     cgmath::Point2<float> pixel) {
  return ScreenUnprojection(frame, camera)(pixel);
}

}  // namespace render::detail
