// A fixture of one bare JavaScript context (no prelude) whose host state natives read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scripting/src/natives/HostState.h"

namespace scripting_testing {

// Builds a fresh QuickJS runtime and context around each test and hangs `state_` on the context as
// its opaque pointer.
class BareContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = JS_NewRuntime();
    context_ = JS_NewContext(runtime_);
    state_.runtime = runtime_;
    JS_SetContextOpaque(context_, &state_);
    // Reads the array class id off a live array, so the context must already exist.
    JSValue array = Eval("[]");
    state_.arrayClass = JS_GetClassID(array);
    JS_FreeValue(context_, array);
  }
  void TearDown() override {
    // The context must go before the runtime it was made from.
    JS_FreeContext(context_);
    JS_FreeRuntime(runtime_);
  }
  // The caller owns the returned value and must free it before `TearDown`; a script that throws
  // yields an exception value.
  JSValue Eval(const std::string& source) {
    return JS_Eval(context_, source.c_str(), source.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
  }

  JSRuntime* runtime_ = nullptr;
  JSContext* context_ = nullptr;
  scripting::HostState state_;
};

}  // namespace scripting_testing
