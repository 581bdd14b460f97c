// The API declarations and scripting rules carried as text, and the reference lookup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scripting {

/// types/plenora.d.ts as built in (CR LF line ends).
std::string_view ApiDeclarations();
/// Four rules for code that drives the application, each "- " … CR LF.
std::string_view ScriptingRules();

/// One parsed declaration of the namespace.
struct ApiDeclaration {
  std::string name;
  std::string kind;   ///< class, interface, type, function, const, …; empty for members
  std::string owner;  ///< the enclosing declaration's name; empty at the top level
  std::string text;   ///< from its comment's first line to its last line, "\n" ended
  std::string summary;
  std::vector<ApiDeclaration> members;
};

/// Parses lines [first, last) at one indentation level.
std::vector<ApiDeclaration> TokenizeDeclarations(const std::vector<std::string_view>& lines, std::size_t first,
                                                 std::size_t last, std::size_t indent, const std::string& owner);
/// Whether the lower-case `query` starts a word of `text` (see the lookup's rules).
bool MatchesWordStart(std::string_view text, std::string_view query);
/// The matching declarations, or the overview for an empty query; never fails.
std::string LookUpApiReference(std::string_view declarations, std::string_view query);

}  // namespace scripting
