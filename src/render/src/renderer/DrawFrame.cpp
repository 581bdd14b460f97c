// Drawing one frame of the uploaded scene in its fixed order: backdrop, axes, surfaces,
// surface overlays, edges, section cuts and the remaining overlays.
#include <vector>

#include "render/FrameDrawing.h"
#include "render/OverlayDrawing.h"
#include "render/RendererImpl.h"
#include "render/gpu/Gpu.h"

namespace render {
namespace {

using detail::OverlayPass;
using detail::TriangleSelection;

detail::ClipDepth BackendClipDepth() {
  // Core OpenGL keeps clip depth in -1 to 1, the other backends in 0 to 1, and the projection
  // matrix has to be built for the right one.
  return gpu::QueryBackend() == gpu::Backend::GlCore ? detail::ClipDepth::MinusOneToOne : detail::ClipDepth::ZeroToOne;
}

const cgmath::Affine3<double>& TransformOf(const drawing::MeshInstance& instance,
                                           std::span<const cgmath::Affine3<double>> transforms, std::size_t i) {
  // An empty list is how BuildDrawTransforms says that no instance turns towards the camera.
  // Otherwise it holds one transform per scene instance, in the same order.
  return transforms.empty() ? instance.transform : transforms[i];
}

const detail::GpuMesh* MeshOf(const Renderer::Impl& impl, const drawing::MeshInstance& instance) {
  // Null covers both an index past the end and an empty slot, so the callers skip the instance on
  // null.
  return instance.meshIndex < impl.meshes.size() ? impl.meshes[instance.meshIndex].get() : nullptr;
}

// The overlay lists of passes 1 and 2, in their order and under their switches.
void DrawOverlayLists(const Renderer::Impl& impl, const drawing::FrameSnapshot& frame,
                      const detail::FrameCamera& camera, OverlayPass pass) {
  const auto draw = [&](const std::vector<viewport::OverlayItem>& items, TriangleSelection triangles) {
    detail::DrawOverlay(impl.overlay, frame, camera, impl.lines, items, pass, triangles);
  };
  if (frame.show_guides) draw(frame.guide_items, TriangleSelection::Stippled);
  // Labels have no switch of their own, unlike the other three lists.
  draw(frame.label_items, TriangleSelection::Stippled);
  if (frame.show_frame_annotation_items) draw(frame.frame_annotation_items, TriangleSelection::All);
  if (frame.show_view_items) draw(frame.view_items, TriangleSelection::Stippled);
}

}  // namespace

void Renderer::DrawFrame(const drawing::FrameSnapshot& frame) const {
  const Impl& impl = *impl_;
  // An empty framebuffer has no area to draw and is turned away before any size is used.
  if (!impl.initialized || frame.framebuffer_width == 0 || frame.framebuffer_height == 0) return;
  // Without an uploaded scene the frame still gets its sky and, at the root, its axes; drawing
  // stops after those.
  const detail::UploadedScene* scene = impl.scene ? &*impl.scene : nullptr;
  // A frame of a model state not uploaded yet draws nothing at all.
  if (scene && (scene->model_id != frame.model_id || scene->revision != frame.revision)) return;
  detail::Box box;
  if (scene) {
    using detail::HiddenGeometry;
    using detail::HiddenInstances;
    const auto geometry = frame.show_hidden_geometry ? HiddenGeometry::Included : HiddenGeometry::Excluded;
    const auto objects = frame.show_hidden_objects ? HiddenInstances::Included : HiddenInstances::Excluded;
    // The bounds are chosen by the same two switches that filter the draws below, so hidden things
    // enter the box used for the frame camera when they are to be shown.
    box = scene->bounds[static_cast<std::size_t>(detail::SceneBoundsIndex(geometry, objects))];
  }
  const detail::FrameCamera camera = detail::ComputeFrameCamera(box, frame, BackendClipDepth());
  const auto width = static_cast<std::int32_t>(frame.framebuffer_width);
  const auto height = static_cast<std::int32_t>(frame.framebuffer_height);
  // The view draws in its own rectangle of the target, and nothing outside it.
  gpu::ApplyViewport(frame.framebuffer_x, frame.framebuffer_y, width, height, true);
  gpu::ApplyScissorRect(frame.framebuffer_x, frame.framebuffer_y, width, height, true);
  // The destructor resets the viewport on whichever return is taken from here on, including the
  // early one for a missing scene. Declared before the first draw, it runs after the last.
  struct WholePassAfter {
    ~WholePassAfter() { gpu::ResetViewport(); }
  } wholePassAfter;
  // The axes are drawn once per frame at most: here behind the model at the root, or after the
  // model with a depth test inside an edit context.
  const bool atRoot = frame.edit_path_ids.empty();

  if (!frame.hide_sky) detail::DrawBackgroundSky(impl.background, camera, frame.sky_settings);
  if (frame.show_axes && atRoot) {
    detail::DrawBackgroundAxes(impl.background, camera, width, height, frame.axes_settings, detail::AxesDepth::Behind);
  }
  if (!scene) return;

  // Built once and passed to both surfaces and edges, so that the edges of a camera-facing
  // instance turn together with its faces.
  const std::vector<cgmath::Affine3<double>> transforms = detail::BuildDrawTransforms(*scene, frame);
  DrawSurfaces(frame, camera, transforms);
  // The world triangles of these two lists go in before the edges. The same lists come back in
  // DrawOverlayLists for the World and Screen passes.
  if (frame.show_frame_annotation_items) {
    detail::DrawOverlay(impl.overlay, frame, camera, impl.lines, frame.frame_annotation_items,
                        OverlayPass::WorldTriangles, TriangleSelection::All);
  }
  if (frame.show_view_items) {
    detail::DrawOverlay(impl.overlay, frame, camera, impl.lines, frame.view_items, OverlayPass::WorldTriangles,
                        TriangleSelection::Stippled);
  }
  DrawEdges(frame, camera, transforms);
  if (frame.section_cuts) {
    // Fills go before outlines, so that an outline is drawn over the border of its own fill. The
    // fills have a second switch, which has no effect while section cuts are off.
    if (frame.section_fills) {
      detail::DrawOverlay(impl.overlay, frame, camera, impl.lines, scene->section_fill_items, OverlayPass::World,
                          TriangleSelection::Stippled);
    }
    detail::DrawOverlay(impl.overlay, frame, camera, impl.lines, scene->section_outline_items, OverlayPass::World,
                        TriangleSelection::Stippled);
  }
  // Inside a context the axes come after the model, hidden where surfaces stand in front.
  if (frame.show_axes && !atRoot) {
    detail::DrawBackgroundAxes(impl.background, camera, width, height, frame.axes_settings, detail::AxesDepth::Tested);
  }
  // The two passes run one after the other over all lists, so screen items of an early list still
  // come after world items of a later one.
  DrawOverlayLists(impl, frame, camera, OverlayPass::World);
  DrawOverlayLists(impl, frame, camera, OverlayPass::Screen);
  detail::DrawOverlay(impl.overlay, frame, camera, impl.lines, frame.boundary_items, OverlayPass::World,
                      TriangleSelection::Stippled);
}

// Opaque submeshes are drawn at once in scene order, while translucent ones are collected, sorted
// far to near and drawn afterwards. They need the finished opaque depth because they blend with
// what is already there.
void Renderer::DrawSurfaces(const drawing::FrameSnapshot& frame, const detail::FrameCamera& camera,
                            DrawTransforms transforms) const {
  const Impl& impl = *impl_;
  const detail::UploadedScene& scene = *impl.scene;
  const std::array<float, 4> light = detail::LightDirection(camera);
  std::vector<detail::TranslucentDraw> translucent;
  std::size_t i = 0;
  // The counter advances in the loop header, so a skipped instance still counts. It indexes the
  // transforms and instance textures, which would slip out of step otherwise.
  for (auto next = scene.instances.begin(); next != scene.instances.end(); ++next, ++i) {
    const drawing::MeshInstance& instance = *next;
    if (instance.hidden && !frame.show_hidden_objects) continue;
    const detail::GpuMesh* mesh = MeshOf(impl, instance);
    if (!mesh) continue;
    const cgmath::Affine3<double>& transform = TransformOf(instance, transforms, i);
    // The texture list may be shorter than the instance list; an instance past its end simply has
    // no texture.
    const detail::GpuTexture* texture = i < scene.instance_textures.size() ? scene.instance_textures[i].get() : nullptr;
    for (const drawing::SurfaceRange& submesh : mesh->submeshes) {
      if (submesh.hidden && !frame.show_hidden_geometry) continue;
      const bool isTranslucent =
          detail::SubmeshTranslucency(submesh, instance, texture) == detail::Translucency::Translucent;
      if (!isTranslucent) {
        // Depth writes order an opaque surface's two sides: one draw shows both.
        DrawSubmesh(frame, camera, light, transforms, i, submesh, detail::Translucency::Opaque, detail::FacePass::Both);
        continue;
      }
      // Blended without depth writes: the far side first, then the near one.
      const double distance = cgmath::LengthSquared(transform * submesh.center - camera.eye);
      for (const detail::FacePass pass : {detail::FacePass::Back, detail::FacePass::Front}) {
        // Both entries point at the submesh inside the GPU mesh instead of copying it. The list is
        // used up before this method returns, while the mesh is still held by the renderer.
        translucent.push_back({.instance = i, .submesh = &submesh, .pass = pass, .distance_squared = distance});
      }
    }
  }
  // Sorting waits until all instances are collected, since translucent submeshes of different
  // instances can lie between one another in depth.
  detail::SortTranslucentDraws(translucent);
  for (const detail::TranslucentDraw& draw : translucent) {
    DrawSubmesh(frame, camera, light, transforms, draw.instance, *draw.submesh, detail::Translucency::Translucent,
                draw.pass);
  }
}

void Renderer::DrawSubmesh(const drawing::FrameSnapshot& frame, const detail::FrameCamera& camera,
                           const std::array<float, 4>& light, DrawTransforms transforms, std::size_t i,
                           const drawing::SurfaceRange& submesh, detail::Translucency translucency,
                           detail::FacePass pass) const {
  const Impl& impl = *impl_;
  const detail::UploadedScene& scene = *impl.scene;
  const drawing::MeshInstance& instance = scene.instances[i];
  const detail::GpuMesh* mesh = MeshOf(impl, instance);
  // Repeats the mesh check for its own lookup and also leaves out meshes without buffers, such as
  // one made of edges alone, and empty index ranges.
  if (!mesh || !mesh->vertex_buffer.id || !mesh->index_buffer.id || submesh.indexCount == 0) return;
  const detail::GpuTexture* texture = i < scene.instance_textures.size() ? scene.instance_textures[i].get() : nullptr;
  const detail::SurfaceFrame surface{frame, camera, light, impl.white_view};
  const detail::SubmeshDraw draw = detail::PrepareSubmeshDraw(surface, instance, TransformOf(instance, transforms, i),
                                                              *mesh, texture, submesh, translucency, pass);
  // The variant depends on what this draw really uses. A view equal to the white one means that
  // SubmeshView found no texture, so texturing can be left out.
  const int variant = detail::ModelShaderVariant(
      {.clipPlanes = detail::HasClipPlanes(draw.uniforms), .texture = draw.view.id != impl.white_view.id});
  // Variant 0 has its own pipeline set and the others are stored from index 0, hence the minus
  // one: variant 2 uses reduced set 1.
  const detail::SurfacePipelines& pipelines =
      variant == 0 ? impl.surface_pipelines : impl.reduced_surface_pipelines[static_cast<std::size_t>(variant - 1)];
  gpu::ApplyPipeline(pipelines[static_cast<std::size_t>(draw.pipeline)]);
  gpu::Bindings bindings;
  bindings.vertexBuffers[0] = mesh->vertex_buffer;
  bindings.indexBuffer = mesh->index_buffer;
  bindings.views[0] = draw.view;
  bindings.samplers[0] = impl.texture_sampler;
  gpu::ApplyBindings(bindings);
  // The struct is sent as raw bytes, so its field order and padding have to match the uniform
  // block of the vertex shader.
  gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(&draw.uniforms, 1)));
  gpu::Draw(static_cast<int>(submesh.firstIndex), static_cast<int>(submesh.indexCount), 1);
}

// Follows the same skip rules and transforms as DrawSurfaces, so no edges appear for an instance
// whose faces were left out as hidden.
void Renderer::DrawEdges(const drawing::FrameSnapshot& frame, const detail::FrameCamera& camera,
                         DrawTransforms transforms) const {
  const Impl& impl = *impl_;
  const detail::UploadedScene& scene = *impl.scene;
  std::size_t i = 0;
  for (auto next = scene.instances.begin(); next != scene.instances.end(); ++next, ++i) {
    const drawing::MeshInstance& instance = *next;
    if (instance.hidden && !frame.show_hidden_objects) continue;
    const detail::GpuMesh* mesh = MeshOf(impl, instance);
    if (!mesh) continue;
    const detail::Matrix4 model = detail::ModelMatrix(TransformOf(instance, transforms, i));
    const float fade = detail::ContextFade(instance, frame.edit_path_ids);
    const std::span<const detail::SectionPlane> sections(instance.clipPlanes);
    // Edges of a hidden instance are dotted, two wide and built from quads; those of a visible one
    // are solid native lines of width one. Hidden instances get this far only when the frame shows
    // them.
    const detail::LineDrawStyle visible{
        .width = instance.hidden ? 2.0f : 1.0f,
        .space = detail::LineSpace::World,
        .fade = fade,
        .pattern = instance.hidden ? detail::LinePattern::Dotted : detail::LinePattern::Solid,
        .primitive = instance.hidden ? detail::LinePrimitive::Quads : detail::LinePrimitive::Native,
        .clampDepth = detail::DepthClamp::Off,
        .layout = detail::LineLayout::Ends};
    // An edge list can be spread over several buffers, because UploadLines appends new ends as a
    // separate piece. The count passed on is in segments, not end points.
    for (const detail::LinePiece& piece : mesh->edges.pieces) {
      detail::DrawLineSegments(impl.lines, piece.buffer->buffer, static_cast<std::int32_t>(piece.count), frame, camera,
                               model, {}, visible, sections);
    }
    // Soft edges belong to hidden geometry, so they are drawn only under that switch, even on a
    // visible instance, and in the dotted style.
    if (!frame.show_hidden_geometry) continue;
    const detail::LineDrawStyle hidden{.width = 2.0f,
                                       .space = detail::LineSpace::World,
                                       .fade = fade,
                                       .pattern = detail::LinePattern::Dotted,
                                       .primitive = detail::LinePrimitive::Quads,
                                       .clampDepth = detail::DepthClamp::Off,
                                       .layout = detail::LineLayout::Ends};
    for (const detail::LinePiece& piece : mesh->hidden_edges.pieces) {
      detail::DrawLineSegments(impl.lines, piece.buffer->buffer, static_cast<std::int32_t>(piece.count), frame, camera,
                               model, {}, hidden, sections);
    }
  }
}

}  // namespace render
