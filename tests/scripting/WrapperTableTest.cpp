// The weak table of entity wrappers on a bare context: a wrapper is found while anything holds
// it, its key is released by the next job once it is freed, and it answers its key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scripting/src/natives/Call.h"
#include "scripting/src/natives/Natives.h"
#include "support/BareContext.h"

namespace {

class WrapperTableTest : public scripting_testing::BareContextTest {
 protected:
  void SetUp() override {
    BareContextTest::SetUp();
    JS_SetRuntimeOpaque(runtime_, &state_);
    // Three live slots of one model; the handles are never resolved here.
    state_.entities.assign(3, scripting::EntityHandleRecord{7, model::Entity{}, false});
    prototype_ = Eval("globalThis.Kind = class Kind {}; Kind.prototype");
  }
  void TearDown() override {
    for (JSValue& registered : state_.kindPrototypes) JS_FreeValue(context_, registered);
    JS_FreeValue(context_, prototype_);
    BareContextTest::TearDown();
  }

  JSValue Native(const char* name, std::vector<JSValue> args) {
    for (const scripting::NativeFunction& function : scripting::WrapperFunctions()) {
      if (std::strcmp(function.name, name) != 0) continue;
      scripting::Call call(context_, static_cast<int>(args.size()), args.data());
      return function.function(call);
    }
    ADD_FAILURE() << "no native " << name;
    return JS_UNDEFINED;
  }
  JSValue Make(std::uint32_t key) { return Native("newWrapper", {Key(key), prototype_}); }
  /// The refusal of newWrapper with `args`, or "made".
  std::string Refusal(std::vector<JSValue> args) {
    try {
      JS_FreeValue(context_, Native("newWrapper", std::move(args)));
      return "made";
    } catch (const scripting::ScriptException& exception) {
      return exception.message;
    }
  }
  JSValue Key(std::uint32_t key) { return JS_NewUint32(context_, key); }
  /// What heldWrapper answers for `key`: the object's address, or null for undefined.
  const void* Held(std::uint32_t key) {
    JSValue held = Native("heldWrapper", {Key(key)});
    const void* address = JS_IsObject(held) ? JS_VALUE_GET_PTR(held) : nullptr;
    EXPECT_TRUE(JS_IsObject(held) || JS_IsUndefined(held));
    JS_FreeValue(context_, held);
    return address;
  }
  void RunJobs() {
    JSContext* ran = nullptr;
    while (JS_ExecutePendingJob(runtime_, &ran) > 0) {
    }
  }
  bool Live(std::uint32_t slot) const { return state_.entities[slot].modelId != 0; }
  void SetGlobal(const char* name, JSValue value) {
    JSValue global = JS_GetGlobalObject(context_);
    JS_SetPropertyStr(context_, global, name, value);
    JS_FreeValue(context_, global);
  }

  JSValue prototype_ = JS_UNDEFINED;
};

TEST_F(WrapperTableTest, AHeldWrapperIsFoundAndAFreedOnesKeyIsReleasedByTheNextJob) {
  JSValue wrapper = Make(1);
  ASSERT_TRUE(JS_IsObject(wrapper));
  EXPECT_EQ(Held(1), JS_VALUE_GET_PTR(wrapper));
  EXPECT_EQ(Held(0), nullptr);
  EXPECT_EQ(Held(2), nullptr);
  EXPECT_TRUE(state_.entities[1].adopted);
  // An instance of its class to scripts.
  SetGlobal("made", JS_DupValue(context_, wrapper));
  JSValue instance =
      Eval("made instanceof Kind && Object.getPrototypeOf(made) === Kind.prototype && delete globalThis.made");
  EXPECT_TRUE(JS_ToBool(context_, instance));
  JS_FreeValue(context_, instance);

  JS_FreeValue(context_, wrapper);
  EXPECT_EQ(Held(1), nullptr);
  // The slot stays taken until a job runs: a key a native has just reported may be waiting.
  EXPECT_TRUE(Live(1));
  EXPECT_TRUE(JS_IsJobPending(runtime_));
  RunJobs();
  EXPECT_FALSE(Live(1));
  EXPECT_EQ(state_.entityFreeList, std::vector<std::uint32_t>{1});
  EXPECT_TRUE(Live(0));
  EXPECT_TRUE(Live(2));
}

TEST_F(WrapperTableTest, AKeyWrappedAgainBeforeTheJobKeepsItsSlot) {
  JS_FreeValue(context_, Make(1));
  JSValue again = Make(1);
  ASSERT_TRUE(JS_IsObject(again));
  RunJobs();
  EXPECT_TRUE(Live(1));
  EXPECT_EQ(Held(1), JS_VALUE_GET_PTR(again));

  // A newer wrapper replaces a live one; freeing the older leaves the newer's entry.
  JSValue older = Make(2);
  JSValue newer = Make(2);
  JS_FreeValue(context_, older);
  EXPECT_EQ(Held(2), JS_VALUE_GET_PTR(newer));
  RunJobs();
  EXPECT_TRUE(Live(2));

  JS_FreeValue(context_, again);
  JS_FreeValue(context_, newer);
  EXPECT_EQ(Held(1), nullptr);
  EXPECT_EQ(Held(2), nullptr);
  RunJobs();
  EXPECT_FALSE(Live(1));
  EXPECT_FALSE(Live(2));
}

TEST_F(WrapperTableTest, AWrapperInACycleIsFoundUntilTheCollectorFreesIt) {
  JSValue wrapper = Make(0);
  ASSERT_TRUE(JS_IsObject(wrapper));
  const void* address = JS_VALUE_GET_PTR(wrapper);
  JS_SetPropertyStr(context_, wrapper, "self", JS_DupValue(context_, wrapper));
  JS_FreeValue(context_, wrapper);
  // Unreachable but not yet collected: still the key's wrapper.
  EXPECT_EQ(Held(0), address);
  JS_RunGC(runtime_);
  EXPECT_EQ(Held(0), nullptr);
  EXPECT_TRUE(Live(0));
  RunJobs();
  EXPECT_FALSE(Live(0));
}

TEST_F(WrapperTableTest, OnlyALiveKeyAndAPrototypeMakeAWrapper) {
  // A freed slot: a wrapper made for it would be handed out for its next entity.
  state_.entities[2].modelId = 0;
  struct Row {
    std::vector<JSValue> args;
    const char* outcome;
  };
  const std::vector<Row> rows = {
      {{}, "Expected a Plenora entity"},
      {{Key(3), prototype_}, "Expected a Plenora entity"},
      {{JS_NewInt32(context_, -1), prototype_}, "Expected a Plenora entity"},
      {{JS_NewFloat64(context_, 1.5), prototype_}, "Expected a Plenora entity"},
      {{Key(2), prototype_}, "Expected a Plenora entity"},
      {{Key(1)}, "Expected a prototype"},
      {{Key(1), JS_NewInt32(context_, 5)}, "Expected a prototype"},
      {{JS_NewFloat64(context_, 1.0), prototype_}, "made"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Refusal(rows[i].args), rows[i].outcome);
  }
}

TEST_F(WrapperTableTest, AWrapperAnswersItsKeyAndNothingElseDoes) {
  JSValue wrapper = Make(2);
  SetGlobal("made", wrapper);
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"made", "2"},
      {"Object.create(made)", "undefined"},
      {"new Kind()", "undefined"},
      {"({})", "undefined"},
      {"2", "undefined"},
      {"null", "undefined"},
  };
  for (const auto& [source, key] : rows) {
    SCOPED_TRACE(source);
    JSValue value = Eval(source);
    JSValue answer = Native("wrapperKey", {value});
    const char* text = JS_ToCString(context_, answer);
    EXPECT_STREQ(text, key);
    JS_FreeCString(context_, text);
    JS_FreeValue(context_, answer);
    JS_FreeValue(context_, value);
  }
}

TEST_F(WrapperTableTest, ReleaseEntityLeavesASlotWhoseWrapperLives) {
  JSValue wrapper = Make(1);
  JSValue key = Key(1);
  const auto release = [&] {
    scripting::Call call(context_, 1, &key);
    JS_FreeValue(context_, scripting::natives::ReleaseEntity(call));
  };
  release();
  EXPECT_TRUE(Live(1));
  JS_FreeValue(context_, wrapper);
  release();
  EXPECT_FALSE(Live(1));
  // The slot goes to another entity before the job runs; the job leaves it to that entity.
  state_.entityFreeList.clear();
  state_.entities[1] = scripting::EntityHandleRecord{7, model::Entity{}, false};
  EXPECT_EQ(Held(1), nullptr);
  EXPECT_TRUE(JS_IsJobPending(runtime_));
  RunJobs();
  EXPECT_TRUE(Live(1));
  EXPECT_TRUE(state_.entityFreeList.empty());
}

TEST_F(WrapperTableTest, WrapEntityMakesAWrapperOfItsKindsClassOnceAndFindsItAfter) {
  // The kinds' classes, each with its own prototype; an edge in slot 1.
  JSValue classes = Eval(
      "globalThis.classes = {}; for (const name of ['Vertex', 'Edge', 'Curve', 'ArcCurve', 'Loop', 'EdgeUse',"
      " 'Face', 'ComponentDefinition', 'ComponentInstance', 'Group', 'Material', 'Guide', 'Text',"
      " 'LinearDimension', 'Layer', 'SectionPlane']) classes[name] = class {}; classes");
  const auto refusal = [&](const char* name, std::vector<JSValue> args) -> std::string {
    try {
      JSValue made = Native(name, std::move(args));
      const bool object = JS_IsObject(made);
      JS_FreeValue(context_, made);
      return object ? "made" : "answered";
    } catch (const scripting::ScriptException& exception) {
      return exception.message;
    }
  };
  state_.entities[1].handle = model::Entity({}, model::EntityId{}, model::EntityKind::Edge);
  EXPECT_EQ(refusal("wrapEntity", {Key(1)}), "No class for entities of kind Edge");
  EXPECT_FALSE(state_.entities[1].adopted);
  EXPECT_EQ(refusal("entityPrototypes", {JS_NewInt32(context_, 1)}), "Expected the entity classes");
  JSValue partial = Eval("({ Vertex: class {} })");
  EXPECT_EQ(refusal("entityPrototypes", {partial}), "No class for entities of kind Edge");
  JS_FreeValue(context_, partial);
  const std::string registered = refusal("entityPrototypes", {classes});
  JS_FreeValue(context_, classes);
  ASSERT_EQ(registered, "answered");

  JSValue wrapper = Native("wrapEntity", {Key(1)});
  ASSERT_TRUE(JS_IsObject(wrapper));
  EXPECT_TRUE(state_.entities[1].adopted);
  EXPECT_EQ(Held(1), JS_VALUE_GET_PTR(wrapper));
  SetGlobal("made", JS_DupValue(context_, wrapper));
  JSValue kind = Eval("Object.getPrototypeOf(made) === classes.Edge.prototype && delete globalThis.made");
  EXPECT_TRUE(JS_ToBool(context_, kind));
  JS_FreeValue(context_, kind);
  JSValue again = Native("wrapEntity", {Key(1)});
  EXPECT_EQ(JS_VALUE_GET_PTR(again), JS_VALUE_GET_PTR(wrapper));
  JS_FreeValue(context_, again);

  // A freed wrapper's key is released by the next job like any other.
  JS_FreeValue(context_, wrapper);
  EXPECT_EQ(Held(1), nullptr);
  RunJobs();
  EXPECT_FALSE(Live(1));
  // A freed slot or a key past the table gets no wrapper.
  for (std::uint32_t key : {1u, 3u}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(refusal("wrapEntity", {Key(key)}), "Expected a Plenora entity");
  }
  EXPECT_EQ(refusal("wrapEntity", {Key(0)}), "made");
}

}  // namespace
