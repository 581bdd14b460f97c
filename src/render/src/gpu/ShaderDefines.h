// Shader variants: one GLSL source compiled with names defined after its version line.
#pragma once

#include <initializer_list>
#include <string>

namespace render::detail {

[[nodiscard]] inline std::string WithDefines(const char* source, std::initializer_list<const char*> names) {
  std::string text = source;
  std::string defines;
  for (const char* name : names) defines += std::string("#define ") + name + "\n";
  const std::size_t line = text.find('\n');
  text.insert(line == std::string::npos ? text.size() : line + 1, defines);
  return text;
}

}  // namespace render::detail
