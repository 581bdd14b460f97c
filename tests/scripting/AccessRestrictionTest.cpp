// The engine library's restriction number: promise reactions keep the number they were
// registered under and jobs the number they were queued under.
#include <gtest/gtest.h>

#include <vector>

#include "scripting/src/engine/EngineImpl.h"

namespace {

// Filled by Record in the order of its calls. It outlives a single test run, so the test clears it
// before use.
std::vector<uint32_t> seen;

// Notes the number in force at the moment the script calls it.
JSValue Record(JSContext* context, JSValueConst, int, JSValueConst*) {
  seen.push_back(JS_GetAccessRestriction(JS_GetRuntime(context)));
  return JS_UNDEFINED;
}

// Changes the number for the whole runtime, and it stays in force after the call returns.
JSValue Set(JSContext* context, JSValueConst, int, JSValueConst* argv) {
  uint32_t number = 0;
  JS_ToUint32(context, &number, argv[0]);
  JS_SetAccessRestriction(JS_GetRuntime(context), number);
  return JS_UNDEFINED;
}

TEST(AccessRestriction, AwaitAndThenKeepTheNumberOfTheirFrame) {
  JSRuntime* runtime = JS_NewRuntime();
  JSContext* context = JS_NewContext(runtime);
  JSValue global = JS_GetGlobalObject(context);
  JS_SetPropertyStr(context, global, "record", JS_NewCFunction(context, Record, "record", 0));
  JS_SetPropertyStr(context, global, "set", JS_NewCFunction(context, Set, "set", 1));
  JS_FreeValue(context, global);
  seen.clear();
  const char* source =
      "(async () => {\n"
      "  set(3);\n"
      "  const later = Promise.resolve();\n"
      "  later.then(() => record());\n"                                 // registered under 3
      "  const pending = (async () => { await null; record(); })();\n"  // suspended under 3
      "  set(0);\n"
      "  later.then(() => record());\n"  // registered under 0
      "  record();\n"
      "})();\n";
  // Runs the script's synchronous part only. Its last record() comes after set(0), so the first
  // number seen is 0.
  JSValue result = JS_Eval(context, source, strlen(source), "<test>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(result));
  JS_FreeValue(context, result);
  JSContext* jobContext = nullptr;
  // Runs the queued reactions until none is left; each may queue more.
  while (JS_ExecutePendingJob(runtime, &jobContext) > 0) {
  }
  // First the synchronous call under 0, then the jobs in queue order: the first then under 3, the
  // resumed await under 3, the second then under 0.
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 3, 3, 0}));
  EXPECT_EQ(JS_GetAccessRestriction(runtime), 0u);  // restored after each job
  JS_FreeContext(context);
  JS_FreeRuntime(runtime);
}

}  // namespace
