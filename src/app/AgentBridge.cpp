// The selection hash, the frame's interaction state and the script step's runtime adapter.
#include "app/AgentBridge.h"

#include "model/Units.h"

std::uint64_t SelectionHash(const std::vector<model::DrawingElement>& elements) {
  constexpr std::uint64_t kPrime = 0x100000001b3;
  std::uint64_t hash = elements.size();
  for (const model::DrawingElement& element : elements) {
    std::uint64_t id = element.Id().GetValue();
    std::uint64_t fnv = 0xcbf29ce484222325;
    for (int byte = 0; byte < 8; ++byte) {
      fnv ^= id & 0xFF;
      fnv *= kPrime;
      id >>= 8;
    }
    hash = fnv ^ (hash * kPrime);
  }
  return hash;
}

mcp::InteractionState FrameInteractionState(const application::PresentationState& presentation,
                                            std::uint64_t selectionCount, bool detailed) {
  mcp::InteractionState state;
  state.activeTool = presentation.toolLabel;
  state.selectionCount = selectionCount;
  state.measurementLabel = presentation.valueLabel;
  state.measurementText = presentation.valueText;
  state.copyMode = presentation.copyMode;
  state.inferenceLock = presentation.inferenceLock;
  state.guidance = presentation.guidance.prompt;
  if (!detailed) return state;
  state.selection = presentation.selectionSummary;
  state.editPath = presentation.contextPathText;
  if (presentation.canUndo) state.undo = presentation.undoName;
  if (presentation.canRedo) state.redo = presentation.redoName;
  state.modified = presentation.modified;
  state.loading = presentation.loading;
  const std::string_view symbol =
      model::GetLengthUnitInfo(static_cast<model::LengthUnit>(presentation.modelUnits.length_unit)).symbol;
  if (!symbol.empty()) state.units = std::string(symbol);
  state.undoCount = presentation.undoCount;
  for (const application::ToolToggle& toggle : presentation.guidance.toggles) {
    state.modes.push_back({toggle.label, toggle.on});
  }
  return state;
}

namespace {

class RuntimeAdapter : public AgentRuntime {
 public:
  explicit RuntimeAdapter(mcp::Runtime& runtime) : runtime_(&runtime) {}

  [[nodiscard]] std::optional<AgentScriptRequest> ActiveScriptRequest() const override {
    const mcp::Request* request = runtime_->ActiveRequest();
    if (request == nullptr || request->kind != mcp::RequestKind::RunScript) return std::nullopt;
    return AgentScriptRequest{.id = request->sequence,
                              .source = request->source,
                              .timeout = std::chrono::milliseconds(request->timeoutMs)};
  }

  void CompleteWithText(std::uint64_t id, const std::string& text, bool failed) override {
    const mcp::Request* request = runtime_->ActiveRequest();
    if (request == nullptr || request->sequence != id) return;
    if (failed) {
      runtime_->CompleteWithText(text);
      return;
    }
    mcp::InteractionResult result;
    result.renderedFrame = runtime_->RenderedFrames();
    result.output = text;
    runtime_->CompleteActiveRequest(result);
  }

 private:
  mcp::Runtime* runtime_;
};

}  // namespace

std::unique_ptr<AgentRuntime> MakeAgentRuntime(mcp::Runtime& runtime) {
  return std::make_unique<RuntimeAdapter>(runtime);
}
