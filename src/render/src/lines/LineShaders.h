// GLSL "#version 410" sources of the quad and native line shaders. With BARE_ENDS defined
// the vertex stages read only the ends, every segment black unless it inherits a colour (one
// colour, so not interpolated; the native lines take it in the fragment stage); with
// UNCLIPPED the native shader leaves out the clip planes, for draws whose planes are all zero.
#pragma once

namespace render::detail {

// lines_vs_params: view_projection (0..3), model (4..7), inherited_color (8),
// viewport_params (9), options (10), clip_planes (11..14).
inline constexpr const char* kLinesVertexShader = R"(#version 410
uniform vec4 lines_vs_params[15];
in vec3 start;
in vec3 end;
#ifdef BARE_ENDS
const vec4 color = vec4(0.0, 0.0, 0.0, 1.0);
const float explicit_color = 0.0;
#else
in vec4 color;
in float explicit_color;
#endif
#ifdef BARE_ENDS
flat out vec4 v_color;  // one colour for every segment
#else
out vec4 v_color;
#endif
out vec4 v_clip;
out float v_line_position;
flat out float v_dotted;
const vec2 kCorners[6] = vec2[6](vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(0.0, -1.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
vec4 ClipDistances(vec3 w) {
  vec4 p = vec4(w, 1.0);
  return vec4(dot(lines_vs_params[11], p), dot(lines_vs_params[12], p), dot(lines_vs_params[13], p),
              dot(lines_vs_params[14], p));
}
void main() {
  mat4 view_projection = mat4(lines_vs_params[0], lines_vs_params[1], lines_vs_params[2], lines_vs_params[3]);
  mat4 model = mat4(lines_vs_params[4], lines_vs_params[5], lines_vs_params[6], lines_vs_params[7]);
  vec4 viewport_params = lines_vs_params[9];
  vec4 options = lines_vs_params[10];
  vec2 corner = kCorners[gl_VertexID];
  float s = corner.x;
  float o = corner.y;
  vec3 wa = (model * vec4(start, 1.0)).xyz;
  vec3 wb = (model * vec4(end, 1.0)).xyz;
  vec4 a = view_projection * vec4(wa, 1.0);
  vec4 b = view_projection * vec4(wb, 1.0);
  vec4 ca = ClipDistances(wa);
  vec4 cb = ClipDistances(wb);
  vec4 c = mix(color, lines_vs_params[8], (1.0 - explicit_color) * options.x);
  v_color = vec4(mix(c.rgb, vec3(0.8), options.y), c.a);
  v_dotted = options.z;
  v_line_position = 0.0;
  v_clip = vec4(0.0);
  if (options.w > 0.5) {
    if (a.w > 0.0) a.z = clamp(a.z, viewport_params.w * a.w, a.w);
    if (b.w > 0.0) b.z = clamp(b.z, viewport_params.w * b.w, b.w);
  }
  float da = a.z - viewport_params.w * a.w;
  float db = b.z - viewport_params.w * b.w;
  if (da < 0.0 && db < 0.0) {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    return;
  }
  if (da < 0.0) {
    float t = da / (da - db);
    a = mix(a, b, t);
    ca = mix(ca, cb, t);
  } else if (db < 0.0) {
    float t = db / (db - da);
    b = mix(b, a, t);
    cb = mix(cb, ca, t);
  }
  vec2 delta = (b.xy / b.w - a.xy / a.w) * viewport_params.xy * 0.5;
  float L = length(delta);
  if (L < 1e-4) {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    return;
  }
  vec2 dir = delta / L;
  vec2 perpendicular = vec2(-dir.y, dir.x);
  vec4 p = mix(a, b, s);
  v_clip = mix(ca, cb, s);
  vec2 offset = (perpendicular * o + dir * (2.0 * s - 1.0)) * viewport_params.z * 0.5;
  p.xy += offset * 2.0 / viewport_params.xy * p.w;
  v_line_position = s * L * p.w;
  gl_Position = p;
}
)";

// v_clip carries the signed distances to the four clip planes, and a fragment with one below zero
// is dropped. The vertex stage multiplied the line position by w, and gl_FragCoord.w holds 1/w, so
// the product here is again a distance along the line on the screen, even with perspective
// interpolation. A dotted line keeps 2 units in every 6: at 7 the remainder is 1 and the fragment
// stays, at 9 it is 3 and the fragment goes. Each segment starts its count at zero. BARE_ENDS must
// be set alike in both stages, so that v_color is flat in both or in neither.
inline constexpr const char* kLinesFragmentShader = R"(#version 410
#ifdef BARE_ENDS
flat in vec4 v_color;
#else
in vec4 v_color;
#endif
in vec4 v_clip;
in float v_line_position;
flat in float v_dotted;
out vec4 frag_color;
void main() {
  if (any(lessThan(v_clip, vec4(0.0)))) discard;
  if (v_dotted > 0.5 && mod(v_line_position * gl_FragCoord.w, 6.0) >= 2.0) discard;
  frag_color = v_color;
}
)";

// native_lines_vs_params: view_projection (0..3), model (4..7), inherited_color (8),
// options (9), clip_planes (10..13).
inline constexpr const char* kNativeLinesVertexShader = R"(#version 410
uniform vec4 native_lines_vs_params[14];
in vec3 position;
#ifndef BARE_ENDS
in vec4 color;
in float explicit_color;
out vec4 v_color;
#endif
#ifndef UNCLIPPED
out vec4 v_clip;
#endif
void main() {
  mat4 view_projection = mat4(native_lines_vs_params[0], native_lines_vs_params[1], native_lines_vs_params[2],
                              native_lines_vs_params[3]);
  mat4 model = mat4(native_lines_vs_params[4], native_lines_vs_params[5], native_lines_vs_params[6],
                    native_lines_vs_params[7]);
  vec4 options = native_lines_vs_params[9];
  vec4 w = model * vec4(position, 1.0);
#ifndef UNCLIPPED
  v_clip = vec4(dot(native_lines_vs_params[10], w), dot(native_lines_vs_params[11], w),
                dot(native_lines_vs_params[12], w), dot(native_lines_vs_params[13], w));
#endif
  vec4 p = view_projection * w;
  p.z -= options.z * p.w;
  gl_Position = p;
#ifndef BARE_ENDS
  vec4 c = mix(color, native_lines_vs_params[8], (1.0 - explicit_color) * options.x);
  v_color = vec4(mix(c.rgb, vec3(0.8), options.y), c.a);
#endif
}
)";

// The colour formula under BARE_ENDS is the vertex stage's with a black colour and explicit_color
// 0, so both variants must be changed together. With options.x = 1, an inherited red (1, 0, 0, 1)
// and options.y = 0.5, it gives (0.9, 0.4, 0.4, 1); alpha is not pulled towards the grey. The
// uniform array keeps the name and the size of 14 it has in the vertex stage, because GLSL treats
// the two as one uniform and they must match to link. UNCLIPPED must also agree between the
// stages, or v_clip would be read here without being written there.
inline constexpr const char* kNativeLinesFragmentShader = R"(#version 410
#ifdef BARE_ENDS
// Every segment takes the draw's one colour: worked out here from the block, so that the
// lines carry no value from their ends.
uniform vec4 native_lines_vs_params[14];
#else
in vec4 v_color;
#endif
#ifndef UNCLIPPED
in vec4 v_clip;
#endif
out vec4 frag_color;
void main() {
#ifndef UNCLIPPED
  if (any(lessThan(v_clip, vec4(0.0)))) discard;
#endif
#ifdef BARE_ENDS
  vec4 options = native_lines_vs_params[9];
  vec4 c = mix(vec4(0.0, 0.0, 0.0, 1.0), native_lines_vs_params[8], options.x);
  frag_color = vec4(mix(c.rgb, vec3(0.8), options.y), c.a);
#else
  frag_color = v_color;
#endif
}
)";

}  // namespace render::detail
