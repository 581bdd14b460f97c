// Session messages, first-step events and their queue.
#include "http/UsageStatistics.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace telemetry {
namespace {

constexpr std::chrono::seconds kHeartbeatInterval{60};
constexpr std::chrono::milliseconds kPostTimeout{2000};
constexpr std::chrono::milliseconds kDrainStep{5};
constexpr std::size_t kMaxQuotedBytes = 200;

std::string OrUnknown(const std::string& value) { return value.empty() ? "unknown" : value; }

// Matches on the path, so queued start and stop messages and events stay in place and in order.
void RemoveHeartbeats(std::deque<std::pair<std::string, std::string>>& pending) {
  std::erase_if(pending, [](const auto& entry) { return entry.first == "sessions/heartbeat"; });
}

}  // namespace

// The limit applies to the raw bytes before escaping, so the quoted text can be longer than 200
// bytes.
std::string JsonQuote(std::string_view value) {
  if (value.size() > kMaxQuotedBytes) {
    std::size_t cut = kMaxQuotedBytes;
    const auto isContinuation = [&](std::size_t i) {
      return (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80;
    };
    // Cutting inside a UTF-8 character would leave invalid text. If a two-byte character sits at
    // bytes 199 and 200, byte 200 is a continuation byte, so the cut moves back to 199 and the
    // whole character goes.
    if (isContinuation(cut)) {
      while (cut > 0 && isContinuation(cut)) --cut;  // back to the character's first byte
    }
    value = value.substr(0, cut);
  }
  std::string out = "\"";
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

UsageStatistics::UsageStatistics(std::filesystem::path settingsPath, Settings settings,
                                 SendingState sending)
    : settings_path_(std::move(settingsPath)),
      settings_(std::move(settings)),
      state_(std::move(sending)) {
  // Sending has to be set before the launch milestone is recorded, because SendEvent drops the
  // event while sending is off.
  SetSending(settings_.enabled);
  RecordMilestone(Milestone::Launch);
}

void UsageStatistics::SetEnabled(bool enabled) {
  if (enabled == settings_.enabled) return;
  settings_.enabled = enabled;
  SaveSettings(settings_path_, settings_);
  SetSending(enabled);
  if (enabled) {
    // Forgetting what this run has reported lets Launch go out again, which also opens a new
    // session through SendEvent. The stored milestones stay, so that event is not marked as first.
    reported_.clear();
    RecordMilestone(Milestone::Launch);
  }
}

// Two sets work together here: reported_ limits each kind to one event until it is cleared, and
// the saved settings_.milestones decides whether that event is the first for this installation. A
// kind found in the saved set is sent with first=false.
void UsageStatistics::RecordMilestone(Milestone kind, std::string_view format) {
  if (reported_.contains(kind)) return;
  reported_.insert(kind);
  if (settings_.milestones.contains(kind)) {
    SendEvent(kind, false, format);
    return;
  }
  settings_.milestones.insert(kind);
  SaveSettings(settings_path_, settings_);
  SendEvent(kind, true, format);
}

// Only a rise against the previous call counts, by whatever amount: edits going from 3 to 7 record
// Geometry once. A counter that falls records nothing and becomes the new base.
void UsageStatistics::ObserveCounters(const UsageCounters& counters) {
  if (counters.edits > last_counters_.edits) RecordMilestone(Milestone::Geometry);
  if (counters.saves > last_counters_.saves) RecordMilestone(Milestone::Save);
  if (counters.imports > last_counters_.imports) {
    RecordMilestone(Milestone::Import, counters.import_format);
  }
  last_counters_ = counters;
}

// Blocks the caller for about `wait` at most while the queue drains. Waiting heartbeats are
// dropped first, since the stop message carries a later elapsed time. Clearing started means that
// a later event would open a new session.
void UsageStatistics::FinalHeartbeat(std::chrono::milliseconds wait) {
  if (state_.sending && state_.started) {
    RemoveHeartbeats(state_.pending);
    SendHeartbeat("stop");
  }
  state_.started = false;
  Post();
  // Without a post under way or a message waiting, the call returns without sleeping.
  if (!state_.in_flight && state_.pending.empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kDrainStep);
    Post();
    // Each message needs the previous result first, so three queued messages take several rounds
    // of this loop. It ends early once the last result is in; at the deadline the rest is left
    // unsent.
    if (state_.in_flight) continue;
    if (state_.pending.empty()) return;
  }
}

// Turning off empties the queue, so messages still waiting are not sent. A post already handed to
// the transport is not recalled; a later Post collects its result.
void UsageStatistics::SetSending(bool enabled) {
  state_.sending = enabled;
  if (!enabled) {
    state_.started = false;
    state_.pending.clear();
  }
}

void UsageStatistics::StartSession() {
  state_.session_id = NewUuid();
  // One clock reading serves both fields, so the first heartbeat falls due a full interval after
  // the start message.
  state_.session_start = state_.last_heartbeat = state_.clock();
  state_.started = true;
  SendHeartbeat("start");
}

void UsageStatistics::SendHeartbeat(std::string_view kind) {
  const std::string path = fmt::format("sessions/{}", kind);
  // At most one plain heartbeat waits in the queue: a newer one replaces it, so slow posts cannot
  // pile them up.
  if (path == "sessions/heartbeat") RemoveHeartbeats(state_.pending);
  const double elapsed =
      std::max(0.0, std::chrono::duration<double>(state_.clock() - state_.session_start).count());
  std::string body = "{\"installation_id\":" + JsonQuote(state_.installation_id) +
                     ",\"session_id\":" + JsonQuote(state_.session_id) +
                     fmt::format(",\"elapsed_seconds\":{:.3f}", elapsed) +
                     ",\"version\":" + JsonQuote(OrUnknown(state_.version)) +
                     ",\"platform\":" + JsonQuote(state_.platform) +
                     ",\"os\":" + JsonQuote(OrUnknown(state_.os)) + "}";
  state_.pending.emplace_back(path, std::move(body));
}

void UsageStatistics::SendEvent(Milestone kind, bool first, std::string_view format) {
  if (!state_.sending) return;
  // Opening the session here queues its start message ahead of the event and gives the body below
  // a session id.
  if (!state_.started) StartSession();
  std::string body = "{\"installation_id\":" + JsonQuote(state_.installation_id) +
                     ",\"session_id\":" + JsonQuote(state_.session_id) +
                     ",\"event\":" + JsonQuote(EventName(kind)) +
                     ",\"first\":" + (first ? "true" : "false") +
                     ",\"version\":" + JsonQuote(OrUnknown(state_.version)) +
                     ",\"platform\":" + JsonQuote(state_.platform) +
                     ",\"os\":" + JsonQuote(OrUnknown(state_.os)) +
                     ",\"mcp_mode\":" + JsonQuote(state_.mcp_mode);
  if (!format.empty()) body += ",\"format\":" + JsonQuote(format);
  body += "}";
  state_.pending.emplace_back("events", std::move(body));
}

void UsageStatistics::Tick() {
  if (state_.sending) {
    if (state_.started) {
      const auto now = state_.clock();
      // The timer restarts from now rather than from the missed due time: after a gap of 150
      // seconds one heartbeat goes out, and the next is due 60 seconds later.
      if (now - state_.last_heartbeat >= kHeartbeatInterval) {
        state_.last_heartbeat = now;
        SendHeartbeat("heartbeat");
      }
    } else {
      StartSession();
    }
  }
  Post();
}

// Moves the queue on by one step without waiting: it collects a finished post, then sends the
// oldest message. in_flight keeps this to one post at a time, so messages leave in queue order.
void UsageStatistics::Post() {
  if (state_.in_flight) {
    // Every outcome is dropped: statistics never retry or complain.
    if (!state_.transport->TakeResult()) return;
    state_.in_flight = false;
  }
  if (state_.pending.empty()) return;
  auto [path, body] = std::move(state_.pending.front());
  // Taken off the queue before the send, so a failed message cannot block those behind it.
  state_.pending.pop_front();
  http::Request request;
  request.url = state_.base_url + "/" + path;
  request.content_type = "application/json";
  request.body.assign(body.begin(), body.end());
  request.timeout = kPostTimeout;
  try {
    state_.transport->Send(std::move(request));
    state_.in_flight = true;
  } catch (const std::system_error&) {
    // No thread for the post: the message is lost like any other failed post.
  }
}

// Returns null when there is no transport, which ReportMilestones accepts as its reporter.
std::unique_ptr<UsageStatistics> MakeUsageStatistics(const std::filesystem::path& settingsPath,
                                                     std::string baseUrl, std::string platform,
                                                     std::string version, std::string mcpMode) {
  std::unique_ptr<http::Transport> transport = http::MakeThreadedTransport();
  if (!transport) return nullptr;
  Settings settings = LoadSettings(settingsPath);
  SendingState sending;
  sending.transport = std::move(transport);
  sending.base_url = std::move(baseUrl);
  // Copied here because settings itself is moved into the object below.
  sending.installation_id = settings.installation_id;
  sending.version = std::move(version);
  sending.platform = std::move(platform);
  sending.os = OsVersionText();
  sending.mcp_mode = std::move(mcpMode);
  sending.clock = [] { return std::chrono::steady_clock::now(); };
  return std::make_unique<UsageStatistics>(settingsPath, std::move(settings), std::move(sending));
}

}  // namespace telemetry
