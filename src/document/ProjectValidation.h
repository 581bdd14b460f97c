// Value checks of a verified project buffer, run by the reader before it builds a model and
// by the writer on every buffer it returns. Each gives the first failure as one sentence.
#pragma once

#include <expected>
#include <string>

#include "document/ProjectFormat.h"

namespace document {

/// Indices in range, finite numbers, strict UTF-8, curves and loops owned once, arcs that
/// match their vertices, well-formed faces, containers, guides, texts, dimensions and
/// section planes of one drawing context, checked against the whole project.
[[nodiscard]] std::expected<void, std::string> ValidateProjectContext(
    const format::DrawingContext& context, const format::Project& project);

/// Keys and values in strict UTF-8, each key once. An absent vector passes.
[[nodiscard]] std::expected<void, std::string> ValidatePluginData(
    const flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>* entries);

/// No definition holds itself through its instances, and nesting stays within 256 levels.
/// Runs only after ValidateProjectContext has passed on every definition's context (the
/// containers' definition indices are taken as in range).
[[nodiscard]] std::expected<void, std::string> ValidateComponentNesting(
    const format::Project& project);

}  // namespace document
