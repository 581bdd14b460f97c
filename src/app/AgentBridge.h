// What the shell hands the agent protocol: the selection's hash for a request's start state,
// the interaction state of a frame and the script step's view of the runtime.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AgentRuntime.h"
#include "cgmath/Affine3.h"
#include "application/PresentationState.h"
#include "mcp/Results.h"
#include "mcp/Runtime.h"
#include "model/Entity.h"

/// FNV-1a of each element's id folded over the count; an empty selection hashes to 0.
[[nodiscard]] std::uint64_t SelectionHash(const std::vector<model::DrawingElement>& elements);

/// The frame's state from its presentation: the basic members always, the detailed ones
/// (selection text, edit path, history, units, modes) when `detailed`.
[[nodiscard]] mcp::InteractionState FrameInteractionState(const application::PresentationState& presentation,
                                                          std::uint64_t selectionCount, bool detailed);

/// One label per selected group or component instance, at most ten, in selection order.
[[nodiscard]] std::vector<std::string> SelectedItemLabels(const std::vector<model::DrawingElement>& elements);
/// Width, depth and height in metres along the axes of the selection's context (placed by
/// `context`): a lone group's or instance's contents, else the elements but guides, texts and
/// dimensions; none for nothing selected or nothing with bounds.
[[nodiscard]] std::optional<std::array<double, 3>> SelectionSize(const std::vector<model::DrawingElement>& elements,
                                                                 const cgmath::Affine3<double>& context);

/// The script step's view of an `mcp::Runtime`.
[[nodiscard]] std::unique_ptr<AgentRuntime> MakeAgentRuntime(mcp::Runtime& runtime);
