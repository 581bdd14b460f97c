// GLSL "#version 410" sources of the sky, reference-axes and stipple shaders.
#pragma once

namespace render::detail {

inline constexpr const char* kSkyVertexShader = R"(#version 410
in vec2 position;
out vec2 ndc;
void main() {
  gl_Position = vec4(position, 0.0, 1.0);
  ndc = position;
}
)";

// sky_fs_params: inverse view-projection (0..3), world up with the mode in w (4), studio
// colour (5). Mode 0 sky, 1 studio, 2 plain.
inline constexpr const char* kSkyFragmentShader = R"(#version 410
uniform vec4 sky_fs_params[6];
in vec2 ndc;
out vec4 frag_color;
void main() {
  vec3 studio = sky_fs_params[5].rgb;
  float mode = sky_fs_params[4].w;
  if (mode > 1.5) {
    frag_color = vec4(studio, 1.0);
    return;
  }
  if (mode > 0.5) {
    vec3 c = studio * mix(0.91, 1.09, smoothstep(-1.0, 1.0, ndc.y)) *
             (1.0 - 0.045 * smoothstep(0.2, 1.6, length(vec2(0.65 * ndc.x, 0.5 * ndc.y))));
    frag_color = vec4(clamp(c, 0.0, 1.0), 1.0);
    return;
  }
  mat4 inverse_view_projection = mat4(sky_fs_params[0], sky_fs_params[1], sky_fs_params[2], sky_fs_params[3]);
  vec4 a = inverse_view_projection * vec4(ndc, 0.0, 1.0);
  vec4 b = inverse_view_projection * vec4(ndc, 1.0, 1.0);
  vec3 ray = normalize(b.xyz / b.w - a.xyz / a.w);
  float d = dot(ray, normalize(sky_fs_params[4].xyz));
  vec3 horizon = vec3(191.0, 229.0, 245.0) / 255.0;
  vec3 zenith = vec3(0.0, 154.0, 217.0) / 255.0;
  vec3 ground = vec3(191.0, 191.0, 198.0) / 255.0;
  vec3 sky = mix(horizon, zenith, smoothstep(0.0, 0.4, max(d, 0.0)));
  float e = max(fwidth(d), 1e-5);
  frag_color = vec4(mix(ground, sky, smoothstep(-e, e, d)), 1.0);
}
)";

// axes_vs_params: the clip positions of the twelve vertices (0..11), the origin in
// framebuffer pixels with the depth mode in z (12), the axes origin in clip space (13) and
// the clip-space directions of the X, Y and Z axes (14..16). Depth mode 1 gives each fragment
// the depth of the axis point it shows; mode 0 leaves the far depth of the vertices.
inline constexpr const char* kAxesVertexShader = R"(#version 410
uniform vec4 axes_vs_params[17];
in float vertex_index;
in vec4 color;
in float negative;
out vec4 v_color;
out vec2 v_ndc;
flat out float v_negative;
flat out vec2 v_origin;
flat out float v_depth_mode;
flat out vec4 v_clip_origin;
flat out vec4 v_clip_direction;
void main() {
  int i = int(vertex_index + 0.5);
  gl_Position = axes_vs_params[i];
  v_ndc = gl_Position.xy;
  v_color = color;
  v_negative = negative;
  v_origin = axes_vs_params[12].xy;
  v_depth_mode = axes_vs_params[12].z;
  v_clip_origin = axes_vs_params[13];
  v_clip_direction = axes_vs_params[14 + i / 4];
}
)";

// Negative halves: 2 pixels drawn, 3 skipped, counted from the origin. With the depth mode
// the axis point under the fragment is o + s d in clip space, s solving (o + s d).xy =
// ndc (o + s d).w by least squares; its depth (GL clip depth −1..1 to window depth 0..1) is
// clamped to the depth range and pulled towards the eye as the model's edges are. A point
// behind the eye takes the far depth.
inline constexpr const char* kAxesFragmentShader = R"(#version 410
in vec4 v_color;
in vec2 v_ndc;
flat in float v_negative;
flat in vec2 v_origin;
flat in float v_depth_mode;
flat in vec4 v_clip_origin;
flat in vec4 v_clip_direction;
out vec4 frag_color;
void main() {
  if (v_negative > 0.5 && mod(distance(gl_FragCoord.xy, v_origin), 5.0) >= 2.0) discard;
  frag_color = v_color;
  float depth = gl_FragCoord.z;
  if (v_depth_mode > 0.5) {
    vec2 a = v_clip_direction.xy - v_ndc * v_clip_direction.w;
    vec2 b = v_clip_origin.xy - v_ndc * v_clip_origin.w;
    float aa = dot(a, a);
    float s = aa > 0.0 ? -dot(a, b) / aa : 0.0;
    vec4 p = v_clip_origin + s * v_clip_direction;
    depth = 1.0;
    if (p.w > 0.0) depth = clamp(0.5 * (p.z / p.w - 1e-6) + 0.5, 0.0, 1.0);
  }
  gl_FragDepth = depth;
}
)";

inline constexpr const char* kStippleVertexShader = R"(#version 410
uniform vec4 stipple_vs_params[4];
in vec3 position;
void main() {
  mat4 view_projection = mat4(stipple_vs_params[0], stipple_vs_params[1], stipple_vs_params[2], stipple_vs_params[3]);
  gl_Position = view_projection * vec4(position, 1.0);
}
)";

// Round dots of radius 1 on cells of 4, every other band of rows shifted by half a cell.
inline constexpr const char* kStippleFragmentShader = R"(#version 410
uniform vec4 stipple_fs_params[2];
out vec4 frag_color;
void main() {
  vec4 color = stipple_fs_params[0];
  float scale = stipple_fs_params[1].x;
  vec2 q = gl_FragCoord.xy / scale;
  if (mod(floor(q.y / 4.0), 2.0) > 0.5) q.x -= 2.0;
  float r = length(mod(q, 4.0) - vec2(2.0));
  float h = 0.5 / scale;
  frag_color = vec4(color.rgb, color.a * (1.0 - smoothstep(1.0 - h, 1.0 + h, r)));
}
)";

}  // namespace render::detail
