// The tool catalogue the agent protocol lists: descriptors, their schemas, the tools of each
// mode, and the wording of refused arguments.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/Mode.h"

namespace mcp {

/// A closed object schema: "additionalProperties" false, the properties in order (a repeated
/// name keeps the later schema), "required" only when `required` is not empty.
nlohmann::json ObjectSchema(const std::vector<std::pair<const char*, nlohmann::json>>& properties,
                            const std::vector<const char*>& required);
/// The open output schema every tool but api_reference carries: handled, committed, renderedFrame.
nlohmann::json CommonOutputSchema();
/// An array of exactly three numbers.
nlohmann::json Vector3Schema();

/// The seventeen tools both modes offer, in list order.
nlohmann::json InputToolCatalog();
/// The five tools only the agent mode offers, in list order.
nlohmann::json ScriptToolCatalog();
/// The descriptors "tools/list" returns for `mode`.
nlohmann::json ToolsForMode(Mode mode);
/// The refusal of a tool that `mode` does not offer.
std::string UnknownToolMessage(Mode mode, std::string_view name);

/// The first way `value` (at `path`, empty at the top) fails `schema`, if any.
std::optional<std::string> ValidateArguments(const nlohmann::json& schema, const nlohmann::json& value,
                                             const std::string& path);
/// "Invalid arguments for tool {tool}: {reason}", the reason from the tool's input schema or,
/// when the schema is met, the rule between arguments that the tool also applies.
std::string ValidateToolCall(Mode mode, std::string_view tool, const nlohmann::json& arguments);
/// The elements joined by ", ", strings without their quotes.
std::string JoinValues(const nlohmann::json& list);

}  // namespace mcp
