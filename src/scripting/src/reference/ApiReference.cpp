// The scripting rules and the reference lookup over the API declarations.
#include "scripting/ApiReference.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>

namespace scripting {
namespace {

// Turns the text of the API's TypeScript declarations into a tree of declarations and answers
// lookups in it. LookUpApiReference has Parse split the text and find the plenora namespace, then
// TokenizeDeclarations walks that block and calls itself for members. The walk relies on layout,
// two spaces per level, rather than on a full grammar. A query goes through ever looser searches
// until one finds something, and the answer is cut to a size budget.
constexpr std::size_t kAnswerBudget = 40000;

constexpr std::string_view kRules =
    "- Scripts and plugins run in Plenora's embedded QuickJS engine (ES2023 modules). It isn't a "
    "browser or Node.js: there are no npm packages, DOM, file system or network apart from what "
    "the plenora API offers. Uint8Array.fromBase64 and atob decode base64, such as an image "
    "passed inline for a material's texture.\r\n"
    "- Make every model change inside model.operation(name, () => { ... }) so it's one undo "
    "step. Operation bodies must be synchronous.\r\n"
    "- Coordinates are in meters; use plenora.mm() or plenora.inches() for other units.\r\n"
    "- Edges never make faces on their own: draw a face with entities.addFace(points), which "
    "fills only its own outline, or fill the regions around an edge with "
    "entities.findFaces(edge).\r\n";

constexpr std::array<std::string_view, 8> kModifiers = {"export",   "declare", "abstract", "static",
                                                        "readonly", "async",   "get",      "set"};
constexpr std::array<std::string_view, 9> kKeywords = {"class", "interface", "type", "function", "const",
                                                       "let",   "var",       "enum", "namespace"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// The cast matters because isalnum is undefined for negative char values, which bytes of non-ASCII
// text can be.
bool IsIdentifier(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

std::size_t LeadingSpaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

char LastNonBlank(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  // A blank line gives '\0', which equals none of the line endings the tokenizer tests for.
  return trimmed.empty() ? '\0' : trimmed.back();
}

/// The change of bracket depth over one line, outside strings and comments.
int DepthChange(std::string_view line) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      // An escaped character is skipped whole, so \" doesn't end the string.
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      break;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      const std::size_t close = line.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      // Leaves i on the closing slash, and the loop's own step then moves past it.
      i = close + 1;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
  }
  return depth;
}

std::string StripIndent(std::string_view line, std::size_t indent) {
  // A line indented less than asked loses only the spaces it has, never text.
  const std::size_t n = std::min(LeadingSpaces(line), indent);
  return std::string(line.substr(n));
}

// Shows a link by its label, or by its target when it has none: "{@link Model the model}" becomes
// "the model" and "{@link Model}" becomes "Model". A link without a closing brace ends the work
// and stays as written.
std::string ReplaceLinks(std::string text) {
  for (std::size_t at = text.find("{@link "); at != std::string::npos; at = text.find("{@link ", at)) {
    const std::size_t close = text.find('}', at);
    if (close == std::string::npos) break;
    const std::string inner(Trim(std::string_view(text).substr(at + 7, close - at - 7)));
    const std::size_t blank = inner.find(' ');
    const std::string shown =
        blank == std::string::npos ? inner : std::string(Trim(std::string_view(inner).substr(blank + 1)));
    text.replace(at, close - at + 1, shown);
    // Continues after the inserted text, so the replacement isn't scanned again.
    at += shown.size();
  }
  return text;
}

// Gives the first sentence of the comment in lines first to head - 1. Lines are joined with a
// space, so a sentence wrapped over several lines stays whole, and the first line starting with a
// tag such as "@param" ends the text.
std::string Summary(const std::vector<std::string_view>& lines, std::size_t first, std::size_t head) {
  std::string joined;
  for (std::size_t i = first; i < head; ++i) {
    std::string_view line = Trim(lines[i]);
    if (line.starts_with("/**")) line.remove_prefix(3);
    if (line.ends_with("*/")) line.remove_suffix(2);
    line = Trim(line);
    if (line.starts_with("*")) {
      line.remove_prefix(1);
      while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    }
    if (line.empty()) continue;
    if (line.starts_with("@")) break;
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  joined = ReplaceLinks(std::move(joined));
  for (std::size_t i = 0; i + 1 < joined.size(); ++i) {
    // A sentence ends at a dot followed by a space, so the dot in "plenora.mm()" doesn't cut it.
    // Without such a dot the whole text is the summary.
    if (joined[i] == '.' && joined[i + 1] == ' ') return joined.substr(0, i + 1);
  }
  return joined;
}

void NameAndKind(std::string_view head, bool topLevel, ApiDeclaration& declaration) {
  head = Trim(head);
  // A bracketed member is named by what stands inside: "[Symbol.iterator]()" gives
  // "Symbol.iterator". Its kind is left as it was.
  if (head.starts_with("[")) {
    const std::size_t close = head.find(']');
    declaration.name =
        std::string(head.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return;
  }
  for (;;) {
    std::size_t n = 0;
    while (n < head.size() && IsIdentifier(head[n])) ++n;
    const std::string_view word = head.substr(0, n);
    const bool followedBySpace = n < head.size() && head[n] == ' ';
    const bool modifier = std::ranges::find(kModifiers, word) != kModifiers.end();
    const bool keyword = topLevel && std::ranges::find(kKeywords, word) != kKeywords.end();
    // A word counts as a modifier or keyword only with a space after it, so "get size()" is named
    // "size" but "get(key)" is named "get". For "abstract class Model {" the loop drops
    // "abstract", takes "class" as the kind and stops at "Model". With two keywords, as in "const
    // enum Kind", the last one is the kind.
    if (followedBySpace && !word.empty() && (modifier || keyword)) {
      if (keyword) declaration.kind = std::string(word);
      head.remove_prefix(n);
      while (!head.empty() && head.front() == ' ') head.remove_prefix(1);
      continue;
    }
    declaration.name = std::string(word);
    return;
  }
}

struct Parsed {
  bool found = false;
  // Views into the text given to Parse, which must outlive them. The declarations hold their own
  // copies.
  std::vector<std::string_view> lines;
  std::size_t open = 0;
  std::vector<ApiDeclaration> declarations;
};

Parsed Parse(std::string_view text) {
  Parsed parsed;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without this, a file with CRLF line ends would never match the exact "}" that closes the
    // namespace.
    if (line.ends_with('\r')) line.remove_suffix(1);
    parsed.lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  const auto& lines = parsed.lines;
  std::size_t open = 0;
  while (open < lines.size() && Trim(lines[open]) != "declare namespace plenora {") ++open;
  if (open == lines.size()) return parsed;
  std::size_t close = open + 1;
  while (close < lines.size() && lines[close] != "}") ++close;
  parsed.found = true;
  parsed.open = open;
  // The empty owner is what marks these declarations as top level, where keywords such as "class"
  // are recognized.
  parsed.declarations = TokenizeDeclarations(lines, open + 1, close, 2, "");
  return parsed;
}

std::string MemberForm(const ApiDeclaration& member) { return "// " + member.owner + "\n" + member.text; }

}  // namespace

std::string_view ScriptingRules() { return kRules; }

// Reads the declarations that start at exactly `indent` spaces in lines first to last - 1. Each
// one runs from its head line to the line that completes it, and a block comment directly above
// becomes part of its text.
std::vector<ApiDeclaration> TokenizeDeclarations(const std::vector<std::string_view>& lines, std::size_t first,
                                                 std::size_t last, std::size_t indent, const std::string& owner) {
  std::vector<ApiDeclaration> result;
  std::optional<std::size_t> pending;
  std::size_t i = first;
  while (i < last) {
    const std::string_view line = lines[i];
    if (IsBlankLine(line)) {
      // A blank line separates a comment from what follows, so a free-standing comment isn't taken
      // for the next declaration's.
      pending.reset();
      ++i;
      continue;
    }
    if (LeadingSpaces(line) != indent) {
      ++i;
      continue;
    }
    const std::string_view rest = line.substr(indent);
    if (rest.starts_with("/*")) {
      pending = i;
      std::size_t j = i;
      std::size_t from = indent + 2;
      while (j < last && lines[j].find("*/", j == i ? from : 0) == std::string_view::npos) ++j;
      i = j + 1;
      continue;
    }
    if (rest.starts_with("//") || rest.starts_with("}")) {
      ++i;
      continue;
    }
    const std::size_t head = i;
    // Used when no line completes the declaration: it then takes the rest of the range.
    std::size_t end = last - 1;
    int depth = 0;
    for (std::size_t j = head; j < last; ++j) {
      depth += DepthChange(lines[j]);
      const char tail = LastNonBlank(lines[j]);
      // Balanced brackets alone aren't enough, since "type A =" is balanced but unfinished, so the
      // line must also end in ';' or '}'. For "run(", "name: string" and "): void;" the depth goes
      // 1, 1, 0 and the third line ends it.
      if (depth <= 0 && (tail == ';' || tail == '}')) {
        end = j;
        break;
      }
    }
    ApiDeclaration declaration;
    declaration.owner = owner;
    NameAndKind(rest, owner.empty(), declaration);
    for (std::size_t k = pending.value_or(head); k <= end; ++k) {
      declaration.text += StripIndent(lines[k], indent);
      declaration.text += '\n';
    }
    if (pending) declaration.summary = Summary(lines, *pending, head);
    // Members need a head line, at least one line of body and a closing line, hence three. The
    // closing line is outside the range passed on.
    if (end - head + 1 >= 3 && LastNonBlank(lines[head]) == '{') {
      declaration.members = TokenizeDeclarations(lines, head + 1, end, indent + 2, declaration.name);
    }
    result.push_back(std::move(declaration));
    pending.reset();
    i = end + 1;
  }
  return result;
}

// Finds the query at the start of a word, including the humps of camel case: "file" matches
// "openFile" at its capital F but not "profile". The query must already be in lower case. Capitals
// are looked up in the original text, whose positions equal those of the lowered copy.
bool MatchesWordStart(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t at = lower.find(query); at != std::string::npos; at = lower.find(query, at + 1)) {
    if (at == 0 || !IsIdentifier(text[at - 1]) || std::isupper(static_cast<unsigned char>(text[at])) != 0) {
      return true;
    }
  }
  return false;
}

std::string LookUpApiReference(std::string_view declarations, std::string_view query) {
  const Parsed parsed = Parse(declarations);
  if (!parsed.found) return "The scripting API declarations are unavailable in this build.";
  const std::string_view trimmed = Trim(query);
  const auto& top = parsed.declarations;
  if (trimmed.empty()) {
    std::string answer;
    for (std::size_t i = 0; i < parsed.open; ++i) {
      answer += parsed.lines[i];
      answer += '\n';
    }
    while (answer.ends_with("\n\n")) answer.pop_back();
    answer +=
        "\nDeclarations in the plenora namespace. Call api_reference with a name, such as Model "
        "or Model.operation, for the full declaration, or with a word to search names and "
        "comments.\n\n";
    std::set<std::string> listed;
    for (const ApiDeclaration& declaration : top) {
      // Overloads share a name, so only the first of them is listed, with its summary.
      if (!listed.insert(declaration.name).second) continue;
      answer += "- " + declaration.kind + " " + declaration.name;
      if (!declaration.summary.empty()) answer += ": " + declaration.summary;
      answer += '\n';
    }
    return answer;
  }
  std::string lowered(trimmed);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto lower = [](const std::string& text) {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
  };
  std::vector<std::string> items;
  // Splits at the first dot: "model.operation" looks for member "operation" in declarations named
  // "model". All overloads are collected.
  if (const std::size_t dot = lowered.find('.'); dot != std::string::npos) {
    const std::string owner = lowered.substr(0, dot);
    const std::string member = lowered.substr(dot + 1);
    for (const ApiDeclaration& declaration : top) {
      if (lower(declaration.name) != owner) continue;
      for (const ApiDeclaration& m : declaration.members) {
        if (lower(m.name) == member) items.push_back(MemberForm(m));
      }
    }
  }
  // Each later search runs only while nothing has been found, so an exact name isn't buried under
  // partial matches. A dotted query without a hit goes on through these searches too.
  if (items.empty()) {
    for (const ApiDeclaration& declaration : top) {
      if (lower(declaration.name) == lowered) items.push_back(declaration.text);
    }
  }
  if (items.empty()) {
    for (const ApiDeclaration& declaration : top) {
      if (MatchesWordStart(declaration.name, lowered)) items.push_back(declaration.text);
    }
    for (const ApiDeclaration& declaration : top) {
      for (const ApiDeclaration& m : declaration.members) {
        // Member text doesn't say which type it belongs to, so MemberForm puts the owner on a line
        // above.
        if (MatchesWordStart(m.name, lowered)) items.push_back(MemberForm(m));
      }
    }
  }
  if (items.empty()) {
    for (const ApiDeclaration& declaration : top) {
      // A declaration with members is searched member by member, so a word in one comment returns
      // that member instead of the whole type.
      if (declaration.members.empty()) {
        if (MatchesWordStart(declaration.text, lowered)) items.push_back(declaration.text);
      } else {
        for (const ApiDeclaration& m : declaration.members) {
          if (MatchesWordStart(m.text, lowered)) items.push_back(MemberForm(m));
        }
      }
    }
  }
  if (items.empty()) {
    return "No declarations match \"" + std::string(trimmed) +
           "\". Call api_reference without a query for the list of declarations.";
  }
  // The first match is given in full, even when it alone exceeds the budget.
  std::string answer = items.front();
  std::size_t leftOut = 0;
  for (std::size_t i = 1; i < items.size(); ++i) {
    // A match that doesn't fit is counted and skipped, but a shorter one after it can still go in:
    // at 39,000 bytes, one of 2,000 is left out and one of 500 is added.
    if (answer.size() + items[i].size() < kAnswerBudget) {
      answer += '\n';
      answer += items[i];
    } else {
      ++leftOut;
    }
  }
  if (leftOut > 0) {
    answer += "\n" + std::to_string(leftOut) + " more matches left out; narrow the query.\n";
  }
  return answer;
}

}  // namespace scripting
