// A tool that writes every call it receives into a shared log, and answers from a script.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/PasteTool.h"
#include "tools/Tool.h"

namespace tools::testing {

using CallLog = std::vector<std::string>;

/// What the recording tool answers; every input answer is `answer` unless a hook says else.
struct Script {
  // Read at the time of each call, so a test can change it between two inputs. Presses do not use
  // it.
  ToolAnswer answer = ToolResult{};
  /// Press answers; handled true captures the pointer.
  bool handlesPresses = true;
  // Empty unless a test sets it, in which case ToolAfterCancel hands it back for every reason.
  std::optional<ToolId> afterCancel;
};

inline std::string ReasonText(CancelReason reason) { return std::string(CancelReasonName(reason)); }

// Parameterised on the base so that the same logging overrides serve a plain Tool and a PasteTool.
// Several tools can write to one log, which then shows the order of calls across them.
template <typename Base>
class Recording : public Base {
 public:
  // Only the log's address is kept. The log must outlive the tool, because the destructor still
  // writes to it.
  Recording(std::string name, CallLog& log) : name_(std::move(name)), log_(&log) {}
  // Members are destroyed after this body has run, so the name and the log pointer are still
  // usable here.
  ~Recording() override { Log("destroyed"); }

  Script script;

  void Activate(const ToolContext&) override { Log("Activate"); }
  void Deactivate(const ToolContext&) override { Log("Deactivate"); }
  void Suspend(const ToolContext&) override { Log("Suspend"); }
  void Resume(const ToolContext&) override { Log("Resume"); }
  void Cancel(const ToolContext&, CancelReason reason) override { Log("Cancel(" + ReasonText(reason) + ")"); }
  std::string_view StatusText() const override { return "recording"; }
  // Neither this nor StatusText writes to the log, so they can be queried at any moment without
  // adding entries to an expected sequence.
  ToolGuidance Guidance() const override {
    ToolGuidance guidance;
    guidance.prompt = StatusText();
    return guidance;
  }
  std::optional<ToolId> ToolAfterCancel(CancelReason reason) const override {
    Log("ToolAfterCancel(" + ReasonText(reason) + ")");
    return script.afterCancel;
  }
  ToolAnswer OnCharacter(const ToolContext&, std::uint32_t) override { return Answer("OnCharacter"); }
  ToolAnswer OnLeftButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Press("OnLeftButtonDown");
  }
  ToolAnswer OnLeftButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Answer("OnLeftButtonUp");
  }
  ToolAnswer OnMiddleButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Press("OnMiddleButtonDown");
  }
  ToolAnswer OnMiddleButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Answer("OnMiddleButtonUp");
  }
  ToolAnswer OnRightButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Press("OnRightButtonDown");
  }
  ToolAnswer OnRightButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Answer("OnRightButtonUp");
  }
  ToolAnswer OnPointerMove(const ToolContext&, Modifiers, cgmath::Point2<float>) override {
    return Answer("OnPointerMove");
  }
  ToolAnswer OnWheel(const ToolContext&, Modifiers, float, cgmath::Point2<float>) override { return Answer("OnWheel"); }
  // Only the key's name reaches the entry; the flag and the modifiers are dropped, so a test
  // cannot tell from the log how they were set.
  ToolAnswer OnKeyDown(const ToolContext&, ToolKey key, bool, Modifiers) override {
    return Answer("OnKeyDown(" + std::string(ToolKeyName(key)) + ")");
  }
  ToolAnswer OnKeyUp(const ToolContext&, ToolKey key, Modifiers) override {
    return Answer("OnKeyUp(" + std::string(ToolKeyName(key)) + ")");
  }
  bool ShowsCursor(const ToolContext&, cgmath::Point2<float>) const override {
    Log("ShowsCursor");
    return true;
  }

 protected:
  // An entry is the tool's name, a space and the call: a tool named "a" logs "a Suspend". It can
  // be const because it changes the vector behind the pointer, not the tool, and the const queries
  // above rely on that.
  void Log(const std::string& call) const { log_->push_back(name_ + " " + call); }

 private:
  ToolAnswer Answer(const std::string& call) {
    Log(call);
    return script.answer;
  }
  // The answer comes from handlesPresses alone, so an error placed in script.answer shows up on
  // moves, releases, keys and the wheel but not on a button press.
  ToolAnswer Press(const std::string& call) {
    Log(call);
    return ToolResult(script.handlesPresses);
  }

  std::string name_;
  CallLog* log_;
};

using RecordingTool = Recording<Tool>;

/// A Paste tool that keeps the content only when `keeps` is set.
class RecordingPasteTool : public Recording<PasteTool> {
 public:
  RecordingPasteTool(std::string name, CallLog& log, bool keeps) : Recording(std::move(name), log), keeps_(keeps) {}

  // The snapshot, the transform and the point are discarded; of the options, only the operation
  // name is logged.
  void Begin(const ToolContext&, model::EntitySnapshot, const cgmath::Affine3<double>&, cgmath::Point2<float>,
             PlacementOptions options) override {
    Log("Begin(" + options.operationName + ")");
    // Set afresh by each Begin. With `keeps` false the tool reports no content straight after
    // Begin, as though nothing had been taken up.
    held_ = keeps_;
  }
  bool HasContent() const override { return held_; }

 private:
  bool keeps_;
  // False until the first Begin. Cancel and Deactivate only log, so neither of them clears it.
  bool held_ = false;
};

}  // namespace tools::testing
