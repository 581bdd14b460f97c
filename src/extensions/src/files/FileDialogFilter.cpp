// The file browser's filter text for a plugin's file types.
#include <algorithm>

#include "extensions/PluginFileRequest.h"

namespace extensions {
namespace {

bool IsFilterSyntax(char c) { return c == ',' || c == '{' || c == '}'; }

}  // namespace

// Commas and braces separate the parts of a filter, so they are removed from the label, and an
// extension containing one is left out whole. "Mesh, {old}" with "obj", "a,b" and "stl" gives
// "Mesh old{.obj,.stl}".
std::string MakeFileDialogFilter(std::string_view label, std::span<const std::string> extensions) {
  std::string filter;
  filter.reserve(label.size() + 2);
  for (const char c : label) {
    if (!IsFilterSyntax(c)) filter += c;
  }
  filter += '{';
  bool first = true;
  for (const std::string& extension : extensions) {
    if (std::ranges::any_of(extension, IsFilterSyntax)) continue;
    filter += first ? "." : ",.";
    filter += extension;
    first = false;
  }
  filter += '}';
  return filter;
}

}  // namespace extensions
