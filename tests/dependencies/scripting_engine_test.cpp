// The JavaScript engine evaluates scripts and honours its memory limit and interrupt handler.
#include <gtest/gtest.h>

#include <quickjs.h>

#include <string>

namespace {

// Owns one runtime and its context. The runtime must be declared first because the context is
// created from it, and the destructor frees them in reverse. Values from Eval must be released
// before the engine goes.
struct Engine {
  JSRuntime* runtime = JS_NewRuntime();
  JSContext* context = JS_NewContext(runtime);
  ~Engine() {
    JS_FreeContext(context);
    JS_FreeRuntime(runtime);
  }
  // The caller owns the returned value. When a script throws, the value is only an exception
  // marker and the error itself stays pending in the context.
  JSValue Eval(const std::string& code) {
    return JS_Eval(context, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
  }
  // Takes the pending exception out of the context, which clears it, and copies its text before
  // freeing both. Text that cannot be converted gives an empty string.
  std::string ExceptionText() {
    JSValue exception = JS_GetException(context);
    const char* text = JS_ToCString(context, exception);
    std::string result = text ? text : "";
    JS_FreeCString(context, text);
    JS_FreeValue(context, exception);
    return result;
  }
};

TEST(ScriptingEngine, EvaluatesScript) {
  Engine engine;
  JSValue value = engine.Eval("[1, 2, 3].map(x => x * x).reduce((a, b) => a + b, 0)");
  int32_t result = 0;
  ASSERT_EQ(JS_ToInt32(engine.context, &result, value), 0);
  // 1 + 4 + 9 = 14.
  EXPECT_EQ(result, 14);
  JS_FreeValue(engine.context, value);
}

TEST(ScriptingEngine, InterruptHandlerStopsEndlessLoop) {
  Engine engine;
  int calls = 0;
  JS_SetInterruptHandler(engine.runtime, [](JSRuntime*, void* opaque) -> int {
    // The engine polls this handler while the script runs, and a nonzero return aborts it. The
    // first 100 calls return 0 and the 101st returns 1, so the counter ends above 100.
    return ++*static_cast<int*>(opaque) > 100 ? 1 : 0;
  }, &calls);
  JSValue value = engine.Eval("for (;;) {}");
  ASSERT_TRUE(JS_IsException(value));
  EXPECT_NE(engine.ExceptionText().find("interrupted"), std::string::npos);
  EXPECT_GT(calls, 100);
}

TEST(ScriptingEngine, MemoryLimitRefusesLargeAllocationAndRecovers) {
  Engine engine;
  JS_SetMemoryLimit(engine.runtime, 8 * 1024 * 1024);
  // The buffer asks for 64 MiB against a limit of 8 MiB, so the allocation fails whatever the
  // engine already uses.
  JSValue value = engine.Eval("(() => { const a = new ArrayBuffer(64 * 1024 * 1024); return a.byteLength; })()");
  ASSERT_TRUE(JS_IsException(value));
  std::string text = engine.ExceptionText();
  EXPECT_NE(text.find("out of memory"), std::string::npos) << text;

  // The same context is used again, after ExceptionText has cleared the error, to show that a
  // refused allocation does not spoil it.
  JSValue after = engine.Eval("(() => { const a = []; for (let i = 0; i < 1000; ++i) a.push(i); return a.length; })()");
  int32_t length = 0;
  ASSERT_EQ(JS_ToInt32(engine.context, &length, after), 0);
  EXPECT_EQ(length, 1000);
  JS_FreeValue(engine.context, after);
}

}  // namespace
