// Paths that plugins name inside their folders, taken apart and made lexically normal under the
// rules plugins are written for, whatever the platform's own path rules are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scripting {

/// A path as plugins write it: "/" and "\" both separate; a drive letter and its colon ("C:"),
/// a network share ("//server", "\\server") or a device prefix ("\\?", "\\.", "\??") is a root
/// name. The text is UTF-8 and never touched on disk.
struct PluginPath {
  std::string rootName;        ///< as written, its separators turned to "/"; empty when none
  bool rootDirectory = false;  ///< a separator follows the root name (or begins the path)
  /// The names after the root, in order. A last empty name stands for a trailing separator.
  std::vector<std::string> elements;

  bool operator==(const PluginPath&) const = default;
};

/// @name Taking paths apart
/// @{

/// `text` split into its root and names; runs of separators count as one. Keeps "." and "..".
[[nodiscard]] PluginPath SplitPluginPath(std::string_view text);

/// The lexically normal form of `text`: "." names dropped, a name followed by ".." removed
/// together with it, ".." names that have nothing left to remove kept at the front (dropped
/// after a root directory), no trailing separator after "..", and "." for a path left with
/// nothing. The empty text stays empty.
[[nodiscard]] PluginPath NormalPluginPath(std::string_view text);

/// The path written with `separator` between its parts: root name, root directory, names.
[[nodiscard]] std::string PluginPathText(const PluginPath& path, char separator = '/');

/// @}
/// @name Questions about a path
/// @{

/// Absolute: a drive letter followed by a root directory, or a share or device root name. A
/// drive-relative ("C:x") or root-relative ("\x") path is not absolute.
[[nodiscard]] bool IsAbsolute(const PluginPath& path);

/// The last name's extension from its last ".", e.g. ".js"; empty for a name without a dot
/// after its first character, for "." and "..", and for a trailing separator.
[[nodiscard]] std::string_view PluginPathExtension(const PluginPath& path);

/// Whether a lexically normal path stays inside the folder it is taken relative to: it is not
/// empty, has no root name and no root directory, and does not begin with "..". Reads no disk,
/// so links that lead outside are the caller's to refuse.
[[nodiscard]] bool IsPathInside(const PluginPath& normal);

/// @}

}  // namespace scripting
