// GLSL "#version 410" sources of the model shader. With UNCLIPPED defined they leave out the
// clip planes, for draws whose planes are all zero (which keep everything); with UNTEXTURED
// the texture, for draws that bind the white one. A software renderer then sets up and
// interpolates fewer values per triangle.
#pragma once

namespace render::detail {

// vs_params: view_projection (0..3), model (4..7), normal_matrix (8..11), inherited_color (12),
// options (13), reveal_params (14), light_direction (15), texture_scale (16), clip_planes (17..20).
inline constexpr const char* kModelVertexShader = R"(#version 410
uniform vec4 vs_params[21];
in vec3 position;
in vec3 normal;
in vec4 color;
in uint appearance_mask;
in vec3 uv;
// The three vertices of a triangle share its face's colour: taken from one of them, not
// interpolated, so that a software renderer sets up and interpolates fewer values.
flat out vec4 v_color;
out vec3 v_normal;
#ifndef UNTEXTURED
out vec3 v_uv;
#endif
#ifndef UNCLIPPED
out vec4 v_clip;
#endif
void main() {
  mat4 view_projection = mat4(vs_params[0], vs_params[1], vs_params[2], vs_params[3]);
  mat4 model = mat4(vs_params[4], vs_params[5], vs_params[6], vs_params[7]);
  mat4 normal_matrix = mat4(vs_params[8], vs_params[9], vs_params[10], vs_params[11]);
  vec4 options = vs_params[13];
  vec4 world = model * vec4(position, 1.0);
#ifndef UNCLIPPED
  v_clip = vec4(dot(vs_params[17], world), dot(vs_params[18], world), dot(vs_params[19], world),
                dot(vs_params[20], world));
#endif
  gl_Position = view_projection * world;
  vec3 n = options.z == 1.0 ? -normal : normal;
  v_normal = (normal_matrix * vec4(n, 0.0)).xyz;
  float inherit = (appearance_mask & 1u) == 0u ? options.x : 0.0;
  v_color = mix(color, vs_params[12], inherit);
#ifndef UNTEXTURED
  v_uv = uv;
#endif
}
)";

inline constexpr const char* kModelFragmentShader = R"(#version 410
uniform sampler2D surface_image_surface_sampler;
// The draw's values that are the same for every vertex: read here, not passed along.
uniform vec4 vs_params[21];
flat in vec4 v_color;
in vec3 v_normal;
#ifndef UNTEXTURED
in vec3 v_uv;
#endif
#ifndef UNCLIPPED
in vec4 v_clip;
#endif
out vec4 frag_color;
void main() {
  float lighting = vs_params[13].y;
  float fade = vs_params[13].w;
  float pixel_scale = vs_params[14].x;
  vec2 texture_scale = vs_params[16].xy;
  vec3 light = vs_params[15].xyz;
  bool flip_back_facing = vs_params[13].z == 2.0;
#ifndef UNCLIPPED
  if (min(min(v_clip.x, v_clip.y), min(v_clip.z, v_clip.w)) < 0.0) discard;
#endif
  if (lighting > 1.5) {
    vec2 cell = mod(floor(gl_FragCoord.xy / pixel_scale), 4.0);
    if (cell.x >= 2.0 || cell.y >= 2.0) discard;
  }
#ifdef UNTEXTURED
  vec4 texel = vec4(1.0);
#else
  vec2 st = vec2(v_uv.x / v_uv.z, v_uv.y / v_uv.z) * texture_scale;
  vec4 texel = texture(surface_image_surface_sampler, vec2(st.x, 1.0 - st.y));
#endif
  vec3 n = normalize(v_normal);
  if (flip_back_facing && !gl_FrontFacing) n = -n;
  float shade = mix(1.0, 0.28 + 0.72 * max(dot(n, light), 0.0), min(lighting, 1.0));
  frag_color = vec4(mix(v_color.rgb * texel.rgb * shade, vec3(0.8), fade), v_color.a * texel.a);
}
)";

}  // namespace render::detail
