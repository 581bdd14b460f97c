// Splitting plugin paths at either separator and making them lexically normal.
#include "scripting/PluginPath.h"

#include <cstddef>

namespace scripting {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool HasDriveLetter(std::string_view text) { return text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':'; }

/// Where the root name ends: after "X:", after a device prefix "\\?", "\\.", "\??" that a
/// separator follows, or after a share "\\server" up to the next separator; 0 for none.
std::size_t RootNameEnd(std::string_view text) {
  if (text.size() < 2) return 0;
  if (HasDriveLetter(text)) return 2;
  if (!IsSeparator(text[0])) return 0;
  if (text.size() >= 4 && IsSeparator(text[3]) && (text.size() == 4 || !IsSeparator(text[4])) &&
      ((IsSeparator(text[1]) && (text[2] == '?' || text[2] == '.')) || (text[1] == '?' && text[2] == '?'))) {
    return 3;
  }
  if (text.size() >= 3 && IsSeparator(text[1]) && !IsSeparator(text[2])) {
    std::size_t end = 3;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    return end;
  }
  return 0;
}

}  // namespace

PluginPath SplitPluginPath(std::string_view text) {
  PluginPath path;
  const std::size_t rootEnd = RootNameEnd(text);
  path.rootName.assign(text.substr(0, rootEnd));
  for (char& c : path.rootName) {
    if (c == '\\') c = '/';
  }
  std::size_t at = rootEnd;
  if (at < text.size() && IsSeparator(text[at])) {
    path.rootDirectory = true;
    while (at < text.size() && IsSeparator(text[at])) ++at;
  }
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    path.elements.emplace_back(text.substr(at, end - at));
    if (end == text.size()) break;
    while (end < text.size() && IsSeparator(text[end])) ++end;
    if (end == text.size()) path.elements.emplace_back();  // a trailing separator
    at = end;
  }
  return path;
}

PluginPath NormalPluginPath(std::string_view text) {
  PluginPath split = SplitPluginPath(text);
  PluginPath normal{std::move(split.rootName), split.rootDirectory, {}};
  // Whether the names processed so far end in a separator: after a trailing separator, a
  // dropped "." or a ".." that removed a name, as "a/." and "a/b/.." both become "a/".
  bool trailing = false;
  for (std::string& name : split.elements) {
    if (name.empty()) {
      trailing = true;
    } else if (name == ".") {
      trailing = true;
    } else if (name == "..") {
      if (!normal.elements.empty() && normal.elements.back() != "..") {
        normal.elements.pop_back();
        trailing = true;
      } else if (normal.elements.empty() && normal.rootDirectory) {
        trailing = true;  // nothing lies above a root directory
      } else {
        normal.elements.push_back(std::move(name));
        trailing = false;
      }
    } else {
      normal.elements.push_back(std::move(name));
      trailing = false;
    }
  }
  if (trailing && !normal.elements.empty() && normal.elements.back() != "..") normal.elements.emplace_back();
  if (normal.rootName.empty() && !normal.rootDirectory && normal.elements.empty() && !text.empty()) {
    normal.elements.emplace_back(".");
  }
  return normal;
}

std::string PluginPathText(const PluginPath& path, char separator) {
  std::string text = path.rootName;
  if (separator != '/') {
    for (char& c : text) {
      if (c == '/') c = separator;
    }
  }
  if (path.rootDirectory) text += separator;
  for (std::size_t i = 0; i < path.elements.size(); ++i) {
    if (i > 0) text += separator;
    text += path.elements[i];
  }
  return text;
}

bool IsAbsolute(const PluginPath& path) {
  if (path.rootName.empty()) return false;
  if (HasDriveLetter(path.rootName)) return path.rootDirectory;
  return true;
}

std::string_view PluginPathExtension(const PluginPath& path) {
  if (path.elements.empty()) return {};
  const std::string_view name = path.elements.back();
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

bool IsPathInside(const PluginPath& normal) {
  if (normal.rootName.empty() && !normal.rootDirectory && normal.elements.empty()) return false;
  if (!normal.rootName.empty() || normal.rootDirectory) return false;  // absolute paths among them
  return normal.elements.front() != "..";
}

}  // namespace scripting
