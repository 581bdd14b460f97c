// Line framing, the JSON-RPC envelope and the methods answered at once.
#include <unordered_map>
#include <utility>

#include "mcp/Session.h"
#include "mcp/Tools.h"
#include "scripting/ApiReference.h"

namespace mcp {

using nlohmann::json;

namespace {

// Sent as the server's own version in serverInfo, apart from the protocol versions below.
constexpr const char* kVersion = "0.1.0";
constexpr const char* kLatestVersion = "2025-11-25";
// Protocol versions that initialize repeats back to a client asking for one; any other request
// falls back to kLatestVersion, so that value has to stay in this list.
constexpr std::string_view kAcceptedVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
// One hour in milliseconds, sent as ttlMs with both tools/list and server/discover.
constexpr std::int64_t kListTtlMs = 3600000;

json ServerInfo() { return {{"name", "plenora"}, {"version", kVersion}}; }
// The doubled braces matter: a list of key and value pairs becomes an object, so this yields
// {"tools":{"listChanged":false}}.
json Capabilities() { return {{"tools", {{"listChanged", false}}}}; }

// A number parsed as floating point is refused, so 7 is an id while 7.0 and 7.5 are not. An
// explicit null counts as an id and still gets an answer, unlike a missing one.
bool IsAcceptedId(const json& id) { return id.is_string() || id.is_number_integer() || id.is_null(); }

/// The parsed line, or nothing when it is not JSON or nests deeper than the bound. The depth is
/// counted in the parser's callback, so a deep line is refused before its values are kept.
std::optional<json> ParseLine(std::string_view line) {
  std::size_t depth = 0;
  bool tooDeep = false;
  const json::parser_callback_t bound = [&](int, json::parse_event_t event, json&) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      // Depth goes up before the test, so exactly kMaxNesting open containers pass and one more
      // fails. For example, [[1]] reaches a depth of 2.
      if (++depth > kMaxNesting) tooDeep = true;
    } else if (event == json::parse_event_t::object_end || event == json::parse_event_t::array_end) {
      --depth;
    }
    return !tooDeep;
  };
  // The last argument turns parse exceptions off; a syntax error comes back as a discarded value
  // instead. A container refused by the callback is not a syntax error, so tooDeep has to be
  // tested as well.
  json parsed = json::parse(line.begin(), line.end(), bound, false);
  if (tooDeep || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace

// Everything one connection remembers between calls. `line` holds the bytes of a line whose line
// feed hasn't arrived. A queued tool call sits in two places: its Request in `pending` until it is
// taken, and the client's id in `calls` until it is erased.
struct Session::State {
  Writer writer;
  Mode mode;
  std::string line;
  /// A line past the bound was answered; its bytes are dropped up to the next line feed.
  bool dropping = false;
  std::vector<Request> pending;
  // Keyed by our own sequence number, not by the client's id, so two calls that reuse an id remain
  // separate entries.
  std::unordered_map<std::uint64_t, json> calls;
  // Starts at 1, so the first queued call doesn't get 0.
  std::uint64_t next_sequence = 1;
};

Session::Session(Writer writer, Mode mode) : state_(std::make_unique<State>()) {
  state_->writer = std::move(writer);
  state_->mode = mode;
}

// Defined after State, so that the type is complete where state_ is destroyed.
Session::~Session() = default;

Mode Session::GetMode() const { return state_->mode; }

// An indent of -1 keeps the message on one line, and line feeds inside strings are escaped, which
// the line framing depends on. Bytes that aren't valid UTF-8 are replaced instead of making dump
// throw, so text echoed from elsewhere can't break a reply.
std::string SerializeMessage(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

json MakeResponse(json id, json result) {
  json response = json::object();
  response["id"] = std::move(id);
  response["jsonrpc"] = "2.0";
  response["result"] = std::move(result);
  return response;
}

// Pass a null id when the request's id couldn't be read; the reply then carries "id":null.
json MakeError(int code, std::string_view message, json id) {
  json response = json::object();
  response["error"] = {{"code", code}, {"message", std::string(message)}};
  response["id"] = std::move(id);
  response["jsonrpc"] = "2.0";
  return response;
}

// Input mode gets one opening sentence. Agent mode gets the script guidance with the rules from
// ScriptingRules instead. Both end with the same notes on results and shortcuts, so a change to
// those reaches both modes.
std::string ServerInstructions(Mode mode) {
  static constexpr std::string_view kInput =
      "Control the visible Plenora window with framebuffer screenshots and synthetic input.";
  static constexpr std::string_view kAgentStart =
      "Work in the visible Plenora window. Use run_script to read and edit the model through the JavaScript API, "
      "open_model and save_model for files, scene_show, camera_fit and camera_set to frame the view, and screenshots "
      "with synthetic input to see and operate the interface.";
  static constexpr std::string_view kAgentReference =
      "Before writing a script, call api_reference: without a query for the list of declarations, then with the "
      "names you need. Don't guess API names that it doesn't list.";
  static constexpr std::string_view kResults =
      "Results: `handled` is whether the interface or a tool responded to the command's input (a click on a panel or "
      "menu, a shortcut, a tool step); `committed` is whether the model changed, including undo and redo. Input tools "
      "report the snapped `inferences` and the `modelPoint` in meters when a tool resolves one. `state` holds the "
      "active tool, its `guidance` and `measurementText`, the `selection` summary with `selectedItems` and "
      "`selectionSize` (width, depth, height in meters), the `editPath` of the group being edited, the `undo` and "
      "`redo` operation names with `undoCount`, a model `revision` that every edit, undo and redo advances, "
      "`modified`, the display `units` that `measurementText` and typed values use (sizes and points are always "
      "meters), `loading`, and the active tool's `modes` (options such as Measure's Guides or Move's Copy). "
      "state_get, and any command that changes the tool, also lists the tool's key `shortcuts`, which name the key "
      "that toggles each mode; a modifier pressed alone toggles, and shortcuts such as ctrl+z leave modes unchanged. "
      "`captureSize` is the framebuffer size, the space of all coordinates; recheck it before reusing coordinates "
      "from an earlier screenshot. `viewport` is the part of it docked panels leave visible: click and frame "
      "geometry inside it, and use camera_fit to frame the model, the selection or a box there. `camera` appears for "
      "camera and scene tools, state_get and commands that moved the view; `recording` appears while recording and "
      "for recording tools.";
  static constexpr std::string_view kShortcuts =
      "Shortcuts: Space Select, L Line, R Rectangle, C Circle, A Arc, Y Polygon, P Extrude, M Move, Q Rotate, S "
      "Scale, F Offset, E Eraser, B Paint, T Measure, O Orbit, H Pan, Z Zoom, shift+z Zoom Extents, ctrl+z Undo, "
      "ctrl+y Redo. Type a length or `w,d` and press enter while a tool waits for a value.";
  std::string text;
  if (mode == Mode::Input) {
    text.append(kInput);
  } else {
    text.append(kAgentStart).append("\n\n").append(kAgentReference).append("\n").append(scripting::ScriptingRules());
  }
  text.append("\n\n").append(kResults).append("\n\n").append(kShortcuts);
  return text;
}

// Takes the message by value to append the line feed, so the writer receives a whole line with its
// terminator in one call.
void Session::SendLine(std::string message) {
  message.push_back('\n');
  state_->writer(message);
}

// Splits a byte stream into lines, whatever the chunk borders. Feeding `{"a"` stores four bytes;
// feeding `:1}` with a line feed and `{` then handles `{"a":1}` and leaves `{` stored. Several
// lines in one chunk are handled in order before the call returns.
void Session::Feed(std::string_view chunk) {
  State& s = *state_;
  while (!chunk.empty()) {
    const std::size_t end = chunk.find('\n');
    // The error for this line has been sent already, so the rest is skipped silently. Normal
    // framing resumes just after the next line feed, possibly within the same chunk.
    if (s.dropping) {
      if (end == std::string_view::npos) return;
      s.dropping = false;
      chunk.remove_prefix(end + 1);
      continue;
    }
    if (end == std::string_view::npos) {
      // Only the new bytes are searched, so a long line costs its length once.
      if (s.line.size() + chunk.size() > kMaxLineBytes) {
        s.line.clear();
        // clear alone would keep the large buffer allocated while the rest of the line is being
        // dropped.
        s.line.shrink_to_fit();
        s.dropping = true;
        SendLine(SerializeMessage(MakeError(-32700, "Parse error", nullptr)));
        return;
      }
      s.line.append(chunk);
      return;
    }
    const std::string_view tail = chunk.substr(0, end);
    chunk.remove_prefix(end + 1);
    // The line feed is already consumed here, so `dropping` stays false and the next line is read
    // as usual. The bound counts a trailing carriage return but not the line feed.
    if (s.line.size() + tail.size() > kMaxLineBytes) {
      s.line.clear();
      SendLine(SerializeMessage(MakeError(-32700, "Parse error", nullptr)));
      continue;
    }
    // The stored part is moved out before the message is handled, and clear gives the moved-from
    // string a known empty state for the next line.
    std::string line = std::move(s.line);
    s.line.clear();
    line.append(tail);
    // Accepts lines ending in CR LF. A line left empty by this is skipped without an error.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) HandleMessage(line);
  }
}

// Hands over the queued calls in arrival order and leaves the queue empty. Their ids stay in
// `calls`, so each can still be answered by its sequence number.
std::vector<Request> Session::TakePendingRequests() { return std::exchange(state_->pending, {}); }

// Returns null for a sequence that was never queued or has been erased. The pointer stays valid
// while other calls are added, but not past ErasePendingCall for the same sequence, so build the
// reply first.
const json* Session::PendingCallId(std::uint64_t sequence) const {
  const auto it = state_->calls.find(sequence);
  return it == state_->calls.end() ? nullptr : &it->second;
}

void Session::ErasePendingCall(std::uint64_t sequence) { state_->calls.erase(sequence); }

// Answers one complete line, or queues it when it is a tool call that has to run elsewhere. The
// checks go from the outside in: JSON, envelope, id, method, then parameters, and each failure
// sends one error and stops.
void Session::HandleMessage(std::string_view line) {
  State& s = *state_;
  const std::optional<json> parsed = ParseLine(line);
  if (!parsed) {
    SendLine(SerializeMessage(MakeError(-32700, "Parse error", nullptr)));
    return;
  }
  const json& message = *parsed;
  // The order of the tests matters: indexing a const value by key is only valid on an object that
  // has the key. An array of messages is not an object and so is refused as one invalid request.
  const bool envelope = message.is_object() && message.contains("jsonrpc") && message["jsonrpc"].is_string() &&
                        message["jsonrpc"] == "2.0" && message.contains("method") && message["method"].is_string();
  if (!envelope) {
    json id = nullptr;
    // A broken envelope is still answered under its own id when that id is usable, so that the
    // client can match the error.
    if (message.is_object() && message.contains("id") && IsAcceptedId(message["id"])) id = message["id"];
    SendLine(SerializeMessage(MakeError(-32600, "Invalid Request", std::move(id))));
    return;
  }
  const bool hasId = message.contains("id");
  if (hasId && !IsAcceptedId(message["id"])) {
    SendLine(SerializeMessage(MakeError(-32600, "Invalid Request", nullptr)));
    return;
  }
  const std::string& method = message["method"].get_ref<const std::string&>();
  // Missing params become an empty object, so a method that needs none works without them.
  const json params = message.contains("params") ? message["params"] : json::object();
  if (method == "notifications/cancelled" || method == "notifications/initialized") return;
  // Without an id the message is a notification and gets no reply, not even for an unknown method.
  if (!hasId) return;
  const json& id = message["id"];
  const auto reply = [&](json result) { SendLine(SerializeMessage(MakeResponse(id, std::move(result)))); };
  const auto fail = [&](int code, std::string_view text) { SendLine(SerializeMessage(MakeError(code, text, id))); };

  if (method == "ping") {
    reply(json::object());
  } else if (method == "initialize") {
    // A missing, non-string or unlisted protocolVersion doesn't fail the handshake; the reply
    // offers kLatestVersion and leaves the decision to the client.
    std::string version = kLatestVersion;
    if (params.is_object() && params.contains("protocolVersion") && params["protocolVersion"].is_string()) {
      const std::string& asked = params["protocolVersion"].get_ref<const std::string&>();
      for (std::string_view accepted : kAcceptedVersions) {
        if (asked == accepted) version = asked;
      }
    }
    reply({{"capabilities", Capabilities()},
           {"instructions", ServerInstructions(s.mode)},
           {"protocolVersion", version},
           {"serverInfo", ServerInfo()}});
  } else if (method == "server/discover") {
    reply({{"_meta", {{"io.modelcontextprotocol/serverInfo", ServerInfo()}}},
           {"cacheScope", "public"},
           {"capabilities", Capabilities()},
           {"instructions", ServerInstructions(s.mode)},
           {"resultType", "complete"},
           {"supportedVersions", {"2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}},
           {"ttlMs", kListTtlMs}});
  } else if (method == "tools/list") {
    reply({{"cacheScope", "public"}, {"resultType", "complete"}, {"tools", ToolsForMode(s.mode)}, {"ttlMs", kListTtlMs}});
  } else if (method == "tools/call") {
    if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
      fail(-32602, "Invalid params");
      return;
    }
    const std::string& name = params["name"].get_ref<const std::string&>();
    const json arguments = params.contains("arguments") ? params["arguments"] : json::object();
    std::optional<RequestKind> kind = KindForTool(name);
    // Relies on the order of RequestKind: RunScript and the kinds after it exist in Agent mode
    // only. A new kind must go on the matching side of RunScript. Clearing `kind` makes such a
    // tool look unknown in Input mode.
    if (kind && *kind >= RequestKind::RunScript && s.mode != Mode::Agent) kind.reset();
    // This tool is answered right here from the declarations and is never queued, so it needs no
    // RequestKind.
    const bool reference = name == "api_reference" && s.mode == Mode::Agent;
    if (!kind && !reference) {
      fail(-32602, UnknownToolMessage(s.mode, name));
      return;
    }
    if (reference) {
      // Accepts no arguments at all, or a lone string `query`. ValidateToolCall runs only after a
      // refusal, to word it.
      const bool valid = arguments.is_object() && (arguments.empty() || (arguments.size() == 1 &&
                                                                          arguments.contains("query") &&
                                                                          arguments["query"].is_string()));
      if (!valid) {
        fail(-32602, ValidateToolCall(s.mode, name, arguments));
        return;
      }
      const std::string query = arguments.contains("query") ? arguments["query"].get<std::string>() : std::string();
      const std::string text = scripting::LookUpApiReference(scripting::ApiDeclarations(), query);
      // The extra pair of braces makes `content` an array with one text object in it, rather than
      // the object itself.
      reply({{"content", {{{"text", text}, {"type", "text"}}}}, {"resultType", "complete"}});
      return;
    }
    Request request;
    request.kind = *kind;
    if (const std::optional<ArgumentRefusal> refused = ReadToolArguments(request, arguments)) {
      // The argument reader may bring its own wording; without one, the refusal is worded from the
      // tool's schema.
      fail(-32602, refused->message ? *refused->message : ValidateToolCall(s.mode, name, arguments));
      return;
    }
    // Numbered only after the arguments are accepted, so a refused call uses up no sequence and
    // leaves nothing in `calls` or `pending`.
    request.sequence = s.next_sequence++;
    s.calls.emplace(request.sequence, id);
    s.pending.push_back(std::move(request));
  } else {
    fail(-32601, "Method not found");
  }
}

}  // namespace mcp
