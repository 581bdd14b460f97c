// The weak table of entity wrappers on a bare context: a wrapper is found while anything holds
// it, its key is released by the next job once it is freed, and only the token constructs one.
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
    token_ = Eval("Symbol('token')");
    base_ = Native("entityWrapperClass", {token_});
    ASSERT_TRUE(JS_IsConstructor(context_, base_));
  }
  void TearDown() override {
    JS_FreeValue(context_, token_);
    JS_FreeValue(context_, base_);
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
  JSValue Construct(std::vector<JSValue> args) {
    return JS_CallConstructor(context_, base_, static_cast<int>(args.size()), args.data());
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
  /// The message of the pending exception.
  std::string Thrown() {
    JSValue exception = JS_GetException(context_);
    JSValue message = JS_GetPropertyStr(context_, exception, "message");
    std::string text;
    if (const char* chars = JS_ToCString(context_, message)) {
      text = chars;
      JS_FreeCString(context_, chars);
    }
    JS_FreeValue(context_, message);
    JS_FreeValue(context_, exception);
    return text;
  }

  JSValue token_ = JS_UNDEFINED;
  JSValue base_ = JS_UNDEFINED;
};

TEST_F(WrapperTableTest, AHeldWrapperIsFoundAndAFreedOnesKeyIsReleasedByTheNextJob) {
  JSValue wrapper = Construct({token_, Key(1)});
  ASSERT_TRUE(JS_IsObject(wrapper)) << Thrown();
  EXPECT_EQ(Held(1), JS_VALUE_GET_PTR(wrapper));
  EXPECT_EQ(Held(0), nullptr);
  EXPECT_EQ(Held(2), nullptr);
  EXPECT_TRUE(state_.entities[1].adopted);
  // An ordinary object to scripts: Object.prototype is the base's prototype.
  JSValue prototype = JS_GetPrototype(context_, wrapper);
  JSValue plain = Eval("Object.prototype");
  EXPECT_EQ(JS_VALUE_GET_PTR(prototype), JS_VALUE_GET_PTR(plain));
  JS_FreeValue(context_, prototype);
  JS_FreeValue(context_, plain);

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
  JS_FreeValue(context_, Construct({token_, Key(1)}));
  JSValue again = Construct({token_, Key(1)});
  ASSERT_TRUE(JS_IsObject(again)) << Thrown();
  RunJobs();
  EXPECT_TRUE(Live(1));
  EXPECT_EQ(Held(1), JS_VALUE_GET_PTR(again));

  // A newer wrapper replaces a live one; freeing the older leaves the newer's entry.
  JSValue older = Construct({token_, Key(2)});
  JSValue newer = Construct({token_, Key(2)});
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
  JSValue wrapper = Construct({token_, Key(0)});
  ASSERT_TRUE(JS_IsObject(wrapper)) << Thrown();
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

TEST_F(WrapperTableTest, OnlyTheTokenAndALiveKeyMakeAWrapper) {
  state_.entities[2].modelId = 0;
  JSValue other = Eval("Symbol('token')");
  struct Row {
    std::vector<JSValue> args;
    const char* message;
  };
  const std::vector<Row> rows = {
      {{}, "Illegal constructor"},
      {{other, Key(1)}, "Illegal constructor"},
      {{Key(1), Key(1)}, "Illegal constructor"},
      {{token_}, "Expected a Plenora entity"},
      {{token_, Key(3)}, "Expected a Plenora entity"},
      {{token_, JS_NewInt32(context_, -1)}, "Expected a Plenora entity"},
      {{token_, JS_NewFloat64(context_, 1.5)}, "Expected a Plenora entity"},
      {{token_, JS_NewFloat64(context_, 1.0)}, ""},
      // A freed slot: a wrapper made for it would be handed out for its next entity.
      {{token_, Key(2)}, "Expected a Plenora entity"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    JSValue made = Construct(rows[i].args);
    if (*rows[i].message == '\0') {
      EXPECT_TRUE(JS_IsObject(made));
    } else {
      ASSERT_TRUE(JS_IsException(made));
      EXPECT_EQ(Thrown(), rows[i].message);
    }
    JS_FreeValue(context_, made);
  }
  // Called without new.
  JSValue args[] = {token_, Key(1)};
  JSValue called = JS_Call(context_, base_, JS_UNDEFINED, 2, args);
  ASSERT_TRUE(JS_IsException(called));
  EXPECT_EQ(Thrown(), "Illegal constructor");
  JS_FreeValue(context_, other);
}

TEST_F(WrapperTableTest, ReleaseEntityLeavesASlotWhoseWrapperLives) {
  JSValue wrapper = Construct({token_, Key(1)});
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

}  // namespace
