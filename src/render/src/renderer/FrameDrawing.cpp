// Draw transforms, context fade, light, translucent order and the set-up of one submesh draw.
#include "render/FrameDrawing.h"

#include <algorithm>
#include <cmath>

#include "model/FacingCamera.h"
#include "render/ClipPlanes.h"

namespace render::detail {
namespace {

using F3 = std::array<float, 3>;

F3 Sub(const F3& a, const F3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 Cross(const F3& a, const F3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
F3 Normalize(const F3& v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector comes back unchanged, which avoids a division by zero.
  return length > 0.0f ? F3{v[0] / length, v[1] / length, v[2] / length} : v;
}
F3 ToFloat(const cgmath::Point3<double>& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// The mesh's own texture, else the instance's for faces that take the instance's material.
gpu::View SubmeshView(const GpuMesh& mesh, const GpuTexture* instanceTexture, const drawing::SurfaceRange& submesh,
                      gpu::View white) {
  // The sign is tested before the cast, because a negative index would turn into a huge unsigned
  // one.
  if (submesh.textureIndex >= 0 && static_cast<std::size_t>(submesh.textureIndex) < mesh.textures.size()) {
    const auto& texture = mesh.textures[static_cast<std::size_t>(submesh.textureIndex)];
    // CreateGpuTexture returns an object without a view when the image cannot be decoded, so a
    // non-null pointer is not enough.
    if (texture && texture->view.id) return texture->view;
  }
  if (submesh.kind == drawing::SurfaceKind::Inherited && instanceTexture && instanceTexture->view.id) {
    return instanceTexture->view;
  }
  // DrawSubmesh recognises this view by its id and then picks a shader variant without texturing.
  return white;
}

// Repeats per model unit of a texture `size` units across; a size with no finite inverse
// (zero, or not a number) leaves the coordinates unscaled.
float RepeatScale(double size) {
  // A size of 4 gives 0.25 repeats per unit. The test comes after the narrowing to float, so a
  // size so small that its inverse overflows a float also falls back to 1.
  const auto scale = static_cast<float>(1.0 / size);
  return std::isfinite(scale) ? scale : 1.0f;
}

}  // namespace

float ContextFade(const drawing::MeshInstance& instance, std::span<const std::uint64_t> editPath) {
  // An instance is inside when its path starts with the whole edit path. For edit path 7, 9 the
  // path 7, 9, 3 is inside and 7, 4 is not; an empty edit path takes in every instance. The size
  // test must come first, as std::equal reads that many ids.
  const bool inside = instance.pathIds.size() >= editPath.size() &&
                      std::equal(editPath.begin(), editPath.end(), instance.pathIds.begin());
  return inside ? 0.0f : kOutsideContextFade;
}

cgmath::Affine3<double> DrawTransformOf(const drawing::MeshInstance& instance, const drawing::FrameSnapshot& frame) {
  if (!instance.facing) return instance.transform;
  // The facing component does not turn while the open context is it or lies inside it.
  const std::size_t steps = static_cast<std::size_t>(instance.facing->steps);
  const auto& editPath = frame.edit_path_ids;
  if (editPath.size() >= steps && instance.pathIds.size() >= steps &&
      std::equal(editPath.begin(), editPath.begin() + static_cast<std::ptrdiff_t>(steps), instance.pathIds.begin())) {
    return instance.transform;
  }
  // The rotation stands on the left, so it acts on the instance after its own transform has placed
  // it.
  return model::FacingCameraRotation(instance.facing->transform, frame.camera) * instance.transform;
}

Translucency SubmeshTranslucency(const drawing::SurfaceRange& submesh, const drawing::MeshInstance& instance,
                                 const GpuTexture* instanceTexture) {
  // This kind also covers ranges with a transparent mesh texture, since CreateGpuMesh rewrites
  // their kind at upload. What is left to decide here is the inherited material.
  if (submesh.kind == drawing::SurfaceKind::Translucent) return Translucency::Translucent;
  if (submesh.kind != drawing::SurfaceKind::Inherited) return Translucency::Opaque;
  // Either a colour alpha below 0.999 or a transparent instance texture is enough. The small
  // margin keeps an alpha that is nearly 1 opaque.
  const bool capable = (instance.inheritedColor && instance.inheritedColor->a < 0.999f) ||
                       (instanceTexture && instanceTexture->has_transparency);
  return capable ? Translucency::Translucent : Translucency::Opaque;
}

std::vector<cgmath::Affine3<double>> BuildDrawTransforms(const UploadedScene& scene,
                                                         const drawing::FrameSnapshot& frame) {
  std::vector<cgmath::Affine3<double>> transforms;
  // Returning an empty list saves a copy of every transform; TransformOf then reads the instance's
  // own.
  if (!scene.has_face_camera) return transforms;
  transforms.reserve(scene.instances.size());
  for (const drawing::MeshInstance& instance : scene.instances) transforms.push_back(DrawTransformOf(instance, frame));
  return transforms;
}

// The light is tied to the camera: towards the viewer, tilted up by 0.4 and left by 0.1 before
// normalizing. With the viewer along +z and +y up, it is about (-0.09, 0.37, 0.92). The last
// component is 0 because this is a direction, not a position.
std::array<float, 4> LightDirection(const FrameCamera& camera) {
  const F3 b = Normalize(Sub(ToFloat(camera.eye), ToFloat(camera.target)));
  const F3 r = Normalize(Cross(camera.up, b));
  const F3 u = Cross(b, r);
  const F3 light = Normalize({b[0] + 0.4f * u[0] - 0.1f * r[0], b[1] + 0.4f * u[1] - 0.1f * r[1],
                              b[2] + 0.4f * u[2] - 0.1f * r[2]});
  return {light[0], light[1], light[2], 0.0f};
}

// Farther draws come first so that nearer ones blend over them. Ties go by instance and then back
// faces before front faces; the stable sort leaves the remaining ties in submission order.
void SortTranslucentDraws(std::vector<TranslucentDraw>& draws) {
  std::stable_sort(draws.begin(), draws.end(), [](const TranslucentDraw& a, const TranslucentDraw& b) {
    if (a.distance_squared != b.distance_squared) return a.distance_squared > b.distance_squared;
    if (a.instance != b.instance) return a.instance < b.instance;
    return a.pass == FacePass::Back && b.pass == FacePass::Front;
  });
}

Matrix4 ModelMatrix(const cgmath::Affine3<double>& t) {
  const auto f = [](double v) { return static_cast<float>(v); };
  // The matrix is laid out column by column: three axes ending in 0, then the translation ending
  // in 1.
  return {f(t.x_axis.x), f(t.x_axis.y), f(t.x_axis.z), 0, f(t.y_axis.x), f(t.y_axis.y), f(t.y_axis.z), 0,
          f(t.z_axis.x), f(t.z_axis.y), f(t.z_axis.z), 0, f(t.translation.x), f(t.translation.y),
          f(t.translation.z), 1};
}

SubmeshDraw PrepareSubmeshDraw(const SurfaceFrame& surface, const drawing::MeshInstance& instance,
                               const cgmath::Affine3<double>& transform, const GpuMesh& mesh,
                               const GpuTexture* instanceTexture, const drawing::SurfaceRange& submesh,
                               Translucency translucency, FacePass pass) {
  SubmeshDraw draw;
  // A mirroring transform reverses the winding of the triangles, so the pipeline must know it to
  // tell front faces from back faces.
  const Mirroring mirroring = transform.IsMirroring() ? Mirroring::Mirrored : Mirroring::Plain;
  draw.pipeline = SurfacePipelineIndex(translucency, pass, mirroring);
  draw.view = SubmeshView(mesh, instanceTexture, submesh, surface.white_view);

  ModelUniforms& u = draw.uniforms;
  u.view_projection = surface.camera.view_projection;
  u.model = ModelMatrix(transform);
  u.normal_matrix = NormalMatrix(transform);
  if (instance.inheritedColor) {
    const model::Color& c = *instance.inheritedColor;
    u.inherited_color = {c.r, c.g, c.b, c.a};
    // Tells the shader that inherited_color has been filled in.
    u.options[0] = 1.0f;
  }
  const bool stippled = instance.hidden || submesh.hidden;
  u.options[1] = static_cast<float>(stippled ? LightingMode::LitStippled : LightingMode::Lit);
  // Tells the shader which sides are drawn: 0 for front, 1 for back and 2 for both in one draw.
  u.options[2] = pass == FacePass::Back ? 1.0f : pass == FacePass::Both ? 2.0f : 0.0f;
  u.options[3] = ContextFade(instance, surface.frame.edit_path_ids);
  u.reveal_params[0] = surface.frame.pixel_scale;
  u.light_direction = surface.light;
  u.texture_scale = {1.0f, 1.0f, 0.0f, 0.0f};
  // The same conditions under which SubmeshView may take the instance's texture, plus the material
  // that holds its size. A texture 4 wide and 2 high gives scales of 0.25 and 0.5.
  if (submesh.kind == drawing::SurfaceKind::Inherited && instanceTexture && instanceTexture->view.id &&
      instance.texture) {
    u.texture_scale = {RepeatScale(instance.texture->width), RepeatScale(instance.texture->height), 0.0f, 0.0f};
  }
  // With section cuts off the planes keep their initial value. DrawSubmesh looks at this block to
  // choose between shader variants.
  if (surface.frame.section_cuts) u.clip_planes = ClipPlaneBlock(instance.clipPlanes);
  return draw;
}

}  // namespace render::detail
