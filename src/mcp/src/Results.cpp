// Tool results: cutting long text, the structured content and the three answers.
#include <utility>

#include "base/Base64.h"
#include "mcp/Results.h"
#include "mcp/Session.h"

namespace mcp {

using nlohmann::json;

// Builds the JSON answers for tool calls and sends them through the session. MakeToolResult,
// MakeImageResult and MakeTextResult differ in their content item, but each ends in Send, which
// looks up the call by sequence, writes the response line and erases the pending entry. Success
// answers also carry the outcome as structured content from MakeInteractionResult, where optional
// parts are left out when empty. Text that may be long passes through TruncateOutput on its way
// into an answer.
std::string TruncateOutput(std::string_view text) {
  if (text.size() <= kMaxOutputBytes) return std::string(text);
  // The text is longer than the limit here, so text[cut] is a valid index. Bytes of the form
  // 10xxxxxx continue a UTF-8 character, and the loop steps back past them so that no character is
  // split. If a two-byte character starts at limit - 1, text[cut] is its second byte, cut drops by
  // one and the whole character is left out.
  std::size_t cut = kMaxOutputBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  // The notice comes on top of the kept bytes, so the returned string can be longer than
  // kMaxOutputBytes. Both counts are bytes, not characters.
  out += "\n[Output truncated: showed " + std::to_string(cut) + " of " + std::to_string(text.size()) +
         " bytes. Print less, for example counts, a slice or a summary, or filter the collection.]\n";
  return out;
}

namespace {

json Triple(const std::array<double, 3>& v) { return json::array({v[0], v[1], v[2]}); }

json StateObject(const InteractionState& state) {
  json out = {{"activeTool", state.activeTool},
              {"selectionCount", state.selectionCount},
              {"measurementLabel", state.measurementLabel},
              {"measurementText", state.measurementText},
              {"copyMode", state.copyMode},
              {"inferenceLock", state.inferenceLock},
              {"guidance", state.guidance},
              {"editPath", state.editPath},
              {"modified", state.modified},
              {"units", state.units},
              {"revision", state.revision},
              {"undoCount", state.undoCount}};
  // From here on a missing key means empty, unset or false; the keys above are written whatever
  // their value.
  if (!state.selection.empty()) out["selection"] = state.selection;
  if (!state.selectedItems.empty()) out["selectedItems"] = state.selectedItems;
  if (state.selectionSize) out["selectionSize"] = Triple(*state.selectionSize);
  if (!state.undo.empty()) out["undo"] = state.undo;
  if (!state.redo.empty()) out["redo"] = state.redo;
  if (state.loading) out["loading"] = true;
  if (!state.modes.empty()) {
    json modes = json::object();
    // Modes become an object keyed by name, so if two entries share a name the later one wins.
    for (const ModeState& mode : state.modes) modes[mode.name] = mode.active;
    out["modes"] = std::move(modes);
  }
  if (!state.shortcuts.empty()) out["shortcuts"] = state.shortcuts;
  return out;
}

json CameraObject(const model::Camera& camera) {
  const auto& eye = camera.GetEye();
  const auto& target = camera.GetTarget();
  const auto& up = camera.GetUp();
  return {{"eye", Triple({eye.x, eye.y, eye.z})},
          {"target", Triple({target.x, target.y, target.z})},
          {"up", Triple({up.x, up.y, up.z})},
          {"perspective", camera.IsPerspective()},
          {"fieldOfView", camera.GetFieldOfView()}};
}

/// Sends `result` for call `sequence` when it is still unanswered.
void Send(Session& session, std::uint64_t sequence, json result) {
  // A null id means there is no call to answer, and the result is dropped silently.
  const json* id = session.PendingCallId(sequence);
  if (id == nullptr) return;
  session.SendLine(SerializeMessage(MakeResponse(*id, std::move(result))));
  // Erasing comes last because id points at what the session handed out for this call, and the
  // response is built from it.
  session.ErasePendingCall(sequence);
}

json TextItem(std::string_view text) { return {{"text", TruncateOutput(text)}, {"type", "text"}}; }

}  // namespace

json MakeInteractionResult(const InteractionResult& result) {
  json out = {{"handled", result.handled}, {"committed", result.committed}, {"renderedFrame", result.renderedFrame}};
  if (!result.inferences.empty()) out["inferences"] = result.inferences;
  if (result.modelPoint) out["modelPoint"] = Triple(*result.modelPoint);
  if (!result.error.empty()) out["error"] = result.error;
  if (!result.savedPath.empty()) out["savedPath"] = result.savedPath;
  // Cut here as well as in TextItem, since a tool answer carries the output twice: as content and
  // inside the structured content.
  if (!result.output.empty()) out["output"] = TruncateOutput(result.output);
  if (result.state) out["state"] = StateObject(*result.state);
  if (result.recording) {
    const RecordingStatus& r = *result.recording;
    out["recording"] = {{"active", r.active},         {"outputDirectory", r.outputDirectory},
                        {"storyboard", r.storyboard}, {"inputLog", r.inputLog},
                        {"frames", r.frames},         {"durationMs", r.durationMs},
                        {"fps", r.fps},               {"error", r.error}};
  }
  if (result.camera) out["camera"] = CameraObject(*result.camera);
  // includeInterface is reported just with a capture size; without one its value does not reach
  // the client.
  if (result.captureSize) {
    out["captureSize"] = {{"width", result.captureSize->first}, {"height", result.captureSize->second}};
    out["includeInterface"] = result.includeInterface;
  }
  if (result.viewport) {
    const auto& v = *result.viewport;
    out["viewport"] = {{"x", v[0]}, {"y", v[1]}, {"width", v[2]}, {"height", v[3]}};
  }
  return out;
}

// Checks for the pending call before building the JSON, which spares the work when no one waits;
// Send checks again. Empty output gives the content text "ok", while the structured content has no
// output key. A result.error is reported in the structured content and does not set isError.
void MakeToolResult(Session& session, std::uint64_t sequence, const InteractionResult& result) {
  if (session.PendingCallId(sequence) == nullptr) return;
  json content = json::array({TextItem(result.output.empty() ? std::string_view("ok") : std::string_view(result.output))});
  Send(session, sequence,
       {{"content", std::move(content)}, {"resultType", "complete"}, {"structuredContent", MakeInteractionResult(result)}});
}

// The image is the sole content item, so any output text travels in the structured content. Base64
// turns every 3 PNG bytes into 4 characters, and no size limit is applied here.
void MakeImageResult(Session& session, std::uint64_t sequence, const std::vector<std::uint8_t>& png,
                     const InteractionResult& result) {
  if (session.PendingCallId(sequence) == nullptr) return;
  json image = {{"data", base::EncodeBase64(png)}, {"mimeType", "image/png"}, {"type", "image"}};
  Send(session, sequence,
       {{"content", json::array({std::move(image)})},
        {"resultType", "complete"},
        {"structuredContent", MakeInteractionResult(result)}});
}

// The failure answer: it sets isError and has no structured content. The runtime uses it for
// refusals and at shutdown.
void MakeTextResult(Session& session, std::uint64_t sequence, std::string_view text) {
  if (session.PendingCallId(sequence) == nullptr) return;
  Send(session, sequence, {{"content", json::array({TextItem(text)})}, {"isError", true}, {"resultType", "complete"}});
}

}  // namespace mcp
