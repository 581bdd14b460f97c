// The selection hash, the frame's interaction state and the script step's runtime adapter.
#include "app/AgentBridge.h"

#include "model/Entities.h"
#include "model/Solids.h"
#include "model/Units.h"

std::uint64_t SelectionHash(const std::vector<model::DrawingElement>& elements) {
  constexpr std::uint64_t kPrime = 0x100000001b3;
  // Starting from the count means an empty list skips the loop and returns 0.
  std::uint64_t hash = elements.size();
  for (const model::DrawingElement& element : elements) {
    std::uint64_t id = element.Id().GetValue();
    std::uint64_t fnv = 0xcbf29ce484222325;
    // Shifting takes the id's lowest byte first, so the hash does not depend on the machine's byte
    // order.
    for (int byte = 0; byte < 8; ++byte) {
      fnv ^= id & 0xFF;
      fnv *= kPrime;
      id >>= 8;
    }
    // The running hash is multiplied before the element's own hash is mixed in, which makes the
    // result depend on order: the same elements listed differently generally hash differently.
    // Unsigned overflow simply wraps.
    hash = fnv ^ (hash * kPrime);
  }
  return hash;
}

// Copies the presentation's fields into a fresh state. Without `detailed` it returns early, and
// the remaining members keep their defaults.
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
  // The names are copied only while the step is available, so a leftover name in the presentation
  // does not reach the agent as something it can undo or redo.
  if (presentation.canUndo) state.undo = presentation.undoName;
  if (presentation.canRedo) state.redo = presentation.redoName;
  state.modified = presentation.modified;
  state.loading = presentation.loading;
  const std::string_view symbol =
      model::GetLengthUnitInfo(static_cast<model::LengthUnit>(presentation.modelUnits.length_unit)).symbol;
  // A unit without a symbol leaves `units` unset instead of storing an empty string.
  if (!symbol.empty()) state.units = std::string(symbol);
  state.undoCount = presentation.undoCount;
  for (const application::ToolToggle& toggle : presentation.guidance.toggles) {
    state.modes.push_back({toggle.label, toggle.on});
  }
  return state;
}

// Elements that are neither groups nor component instances add no label, so the list can be
// shorter than the selection even below the cap.
std::vector<std::string> SelectedItemLabels(const std::vector<model::DrawingElement>& elements) {
  constexpr std::size_t kMostLabels = 10;
  std::vector<std::string> labels;
  for (const model::DrawingElement& element : elements) {
    // Tested before any lookup, so a large selection costs no more name reads once ten labels
    // exist. Skipped elements do not count towards the ten.
    if (labels.size() == kMostLabels) break;
    // Stale elements are dropped before their kind or name is read.
    if (!element.IsValid()) continue;
    if (element.Kind() == model::EntityKind::Group) {
      const std::string name = model::Group(element.State(), element.Id()).Name();
      labels.push_back(name.empty() ? "Group (unnamed)" : "Group \"" + name + "\"");
    } else if (const std::optional<model::ComponentInstance> instance = model::TryAsComponentInstance(element)) {
      const std::string name = instance->Name();
      const std::string definition = instance->Definition().Name();
      // An instance named "Left" of definition "Door" reads Component "Left" (Door). Without its
      // own name it reads Component "Door".
      labels.push_back(name.empty() ? "Component \"" + definition + "\""
                                    : "Component \"" + name + "\" (" + definition + ")");
    }
  }
  return labels;
}

// Chooses between two measurements. A lone valid container is measured by its definition's
// contents, and other selections by the joint bounds of their elements. Either may yield no size,
// which is passed on as none.
std::optional<std::array<double, 3>> SelectionSize(const std::vector<model::DrawingElement>& elements,
                                                   const cgmath::Affine3<double>& context) {
  if (elements.empty()) return std::nullopt;
  std::optional<cgmath::Vector3<double>> size;
  const model::DrawingElement& first = elements.front();
  // The size test comes first and a single element is required: two selected groups take the other
  // branch and are measured together.
  const bool container = elements.size() == 1 && first.IsValid() &&
                         (first.Kind() == model::EntityKind::Group || first.Kind() == model::EntityKind::ComponentInstance);
  if (container) {
    const model::Container placed(first.State(), first.Id(), first.Kind());
    // The definition's bounds are in its own coordinates, so the container's placement has to be
    // combined with the context's before measuring.
    size = model::TransformedBoxSize(placed.Definition().Entities().Bounds(), context * placed.Transformation());
  } else {
    // Guides, texts and dimensions are filtered out so that they cannot stretch the box. If
    // nothing else is selected, the list stays empty.
    std::vector<model::DrawingElement> measured;
    for (const model::DrawingElement& element : elements) {
      const model::EntityKind kind = element.Kind();
      if (kind != model::EntityKind::Guide && kind != model::EntityKind::Text && kind != model::EntityKind::LinearDimension) {
        measured.push_back(element);
      }
    }
    size = model::TransformedBoxSize(model::ElementsBounds(measured), context);
  }
  if (!size) return std::nullopt;
  return std::array<double, 3>{size->x, size->y, size->z};
}

namespace {

// Keeps a plain pointer and owns nothing, so the runtime must outlive the adapter.
class RuntimeAdapter : public AgentRuntime {
 public:
  explicit RuntimeAdapter(mcp::Runtime& runtime) : runtime_(&runtime) {}

  // Asks the runtime anew at each call. A request of another kind looks the same to the script
  // step as no request. The sequence number becomes the id that CompleteWithText later compares.
  [[nodiscard]] std::optional<AgentScriptRequest> ActiveScriptRequest() const override {
    const mcp::Request* request = runtime_->ActiveRequest();
    if (request == nullptr || request->kind != mcp::RequestKind::RunScript) return std::nullopt;
    return AgentScriptRequest{.id = request->sequence,
                              .source = request->source,
                              .timeout = std::chrono::milliseconds(request->timeoutMs)};
  }

  void CompleteWithText(std::uint64_t id, const std::string& text, bool failed) override {
    const mcp::Request* request = runtime_->ActiveRequest();
    // The active request may have ended or been replaced while the script ran. Without this check
    // a late answer would complete the wrong request.
    if (request == nullptr || request->sequence != id) return;
    if (failed) {
      // A failure goes out as bare text, while a success below is wrapped in a result that also
      // carries the rendered frame count.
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

// The caller owns the adapter but not the runtime behind it, which has to stay alive as long as
// the adapter is used.
std::unique_ptr<AgentRuntime> MakeAgentRuntime(mcp::Runtime& runtime) {
  return std::make_unique<RuntimeAdapter>(runtime);
}
