// Recovery autosave timing against a real recovery store, with a clock the test moves.
#include "app/RecoveryAutosave.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

class RecoveryAutosaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = recovery::RecoveryStore::Create(folder_.path() / "recovery");
    ASSERT_TRUE(made.has_value()) << made.error();
    store_.emplace(std::move(*made));
    services_.encode = [this]() -> std::expected<std::vector<std::uint8_t>, document::DocumentError> {
      ++encodes_;
      if (refusal_) return std::unexpected(*refusal_);
      return std::vector<std::uint8_t>(bytes_.begin(), bytes_.end());
    };
    services_.describe = [] { return MakeRecoveryInfo("/work/box.plen", std::chrono::system_clock::now()); };
    services_.show_message = [this](std::string text) { messages_.push_back(std::move(text)); };
    services_.now_ns = [this] { return now_; };
  }

  /// One frame at `at` seconds with the document `revision` (modified unless saved).
  void Frame(double at, std::uint64_t revision, bool modified = true) {
    now_ = static_cast<std::int64_t>(at * kSecond);
    AutosaveRecovery(state_, *store_, {.loading = false, .modified = modified, .model_id = 7, .history_revision = revision},
                     lastInput_, services_);
  }
  void InputAt(double at) { lastInput_ = static_cast<std::int64_t>(at * kSecond); }
  std::filesystem::path CopyPath() const {
    return recovery::RecoveryPath(folder_.path() / "recovery", store_->Id(), ".plen");
  }

  testing_support::ScratchFolder folder_{"autosave"};
  std::optional<recovery::RecoveryStore> store_;
  RecoveryAutosaveState state_;
  AutosaveServices services_;
  std::optional<document::DocumentError> refusal_;
  std::string bytes_ = "project bytes";
  std::vector<std::string> messages_;
  std::int64_t now_ = 0;
  std::int64_t lastInput_ = 0;
  int encodes_ = 0;
};

// The steady clock is far past 0 by the time a document is edited, so the first copy is not
// held back by the interval; the frames run at times well past it.
TEST_F(RecoveryAutosaveTest, TheFirstCopyWaitsForOneQuietSecond) {
  state_.seconds = 120;
  InputAt(1000.0);
  Frame(1000.5, 1);
  EXPECT_EQ(encodes_, 0) << "input half a second ago";
  Frame(1000.999, 1);
  EXPECT_EQ(encodes_, 0);
  Frame(1001.0, 1);
  EXPECT_EQ(encodes_, 1);
  EXPECT_TRUE(state_.written);
  EXPECT_TRUE(store_->HasRecoveryFile());
  Frame(1050.0, 1);
  EXPECT_EQ(encodes_, 1) << "the copy is current";
}

TEST_F(RecoveryAutosaveTest, ContinuousEditingStillGetsACopyAfterAWholeInterval) {
  state_.seconds = 120;
  Frame(1000.0, 1);
  ASSERT_EQ(encodes_, 1);
  // Editing on without a pause: the next copy waits until the document has been dirty for 120 s.
  for (double t = 1001.0; t < 1121.0; t += 0.5) {
    InputAt(t);
    Frame(t, 2 + static_cast<std::uint64_t>(t));
  }
  EXPECT_EQ(encodes_, 1);
  InputAt(1121.0);
  Frame(1121.0, 5000);
  EXPECT_EQ(encodes_, 2) << "dirty since 1001 s, last attempt at 1000 s";
}

TEST_F(RecoveryAutosaveTest, UndoingToTheCopiedStateWritesNothing) {
  state_.seconds = 0;
  Frame(10.0, 5);
  Frame(20.0, 6);
  ASSERT_EQ(encodes_, 2);
  Frame(30.0, 6);
  EXPECT_EQ(encodes_, 2);
  Frame(40.0, 5);  // back to 5: not what was copied last, so a new copy
  EXPECT_EQ(encodes_, 3);
  Frame(41.0, 5);
  EXPECT_EQ(encodes_, 3);
}

TEST_F(RecoveryAutosaveTest, SavingRemovesTheCopyAndTheNextChangeStartsAnother) {
  state_.seconds = 0;
  Frame(10.0, 1);
  ASSERT_TRUE(store_->HasRecoveryFile());
  Frame(11.0, 1, /*modified=*/false);
  EXPECT_FALSE(store_->HasRecoveryFile());
  EXPECT_FALSE(std::filesystem::exists(CopyPath()));
  EXPECT_FALSE(state_.written);
  Frame(12.0, 2);
  EXPECT_EQ(encodes_, 2);
}

TEST_F(RecoveryAutosaveTest, TheBackgroundWriteLandsTheCopy) {
  state_.seconds = 0;
  Frame(5.0, 1);
  // Polling frames until the write is reported; the copy is the encoded bytes.
  for (int i = 0; i < 200 && !std::filesystem::exists(CopyPath()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Frame(6.0, 1);
  ASSERT_TRUE(std::filesystem::exists(CopyPath()));
  EXPECT_EQ(std::filesystem::file_size(CopyPath()), bytes_.size());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RecoveryAutosaveTest, ABusyDocumentIsTriedNextFrameAndOtherFailuresWaitAnInterval) {
  state_.seconds = 10;
  refusal_ = document::DocumentError{document::DocumentErrorCode::kUnavailable, "busy"};
  Frame(20.0, 1);
  Frame(20.1, 1);
  EXPECT_EQ(encodes_, 2) << "code 2 is retried at once";
  refusal_ = document::DocumentError{document::DocumentErrorCode::kFailed, "broken"};
  Frame(20.2, 1);
  EXPECT_EQ(encodes_, 3);
  refusal_.reset();
  Frame(29.0, 1);
  EXPECT_EQ(encodes_, 3) << "another failure waits a whole interval";
  Frame(30.2, 1);
  EXPECT_EQ(encodes_, 4);
  EXPECT_TRUE(state_.written);
}

// An idle window sleeps until the next copy is due: the time it is told is the first at which
// the step encodes, in each of the cases that hold a copy back.
TEST_F(RecoveryAutosaveTest, TheNextCopyIsDueExactlyWhenTheStepWouldEncodeIt) {
  struct Case {
    const char* name;
    std::int64_t seconds;
    double lastAttempt;  ///< seconds; negative: none yet
    double dirtied;      ///< an edit with its input and frame, which marks the document dirty
    double input;        ///< then the last input and a frame, neither of which copies
    double frame;
    double expectedDue;
  };
  const Case cases[] = {
      {"one quiet second after the last input", 120, -1, 1000.0, 1000.0, 1000.2, 1001.0},
      {"an interval after the last attempt", 30, 990.0, 1000.0, 1000.0, 1000.5, 1020.0},
      {"an interval of dirt despite recent input", 10, -1, 1000.0, 1009.5, 1009.5, 1010.0},
  };
  const AutosaveDocument document{.loading = false, .modified = true, .model_id = 7, .history_revision = 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = RecoveryAutosaveState{};
    state_.seconds = c.seconds;
    if (c.lastAttempt >= 0) state_.last_attempt_ns = static_cast<std::int64_t>(c.lastAttempt * kSecond);
    encodes_ = 0;
    InputAt(c.dirtied);
    Frame(c.dirtied, 1);
    InputAt(c.input);
    Frame(c.frame, 1);
    ASSERT_EQ(encodes_, 0);
    const std::optional<std::int64_t> due = NextRecoveryCopyNs(state_, document, lastInput_, now_);
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, static_cast<std::int64_t>(c.expectedDue * kSecond));
    now_ = *due - 1;
    AutosaveRecovery(state_, *store_, document, lastInput_, services_);
    EXPECT_EQ(encodes_, 0) << "encoded before the time told";
    now_ = *due;
    AutosaveRecovery(state_, *store_, document, lastInput_, services_);
    EXPECT_EQ(encodes_, 1) << "not encoded at the time told";
    EXPECT_FALSE(NextRecoveryCopyNs(state_, document, lastInput_, now_)) << "the copy is current";
  }
  const AutosaveDocument saved{.loading = false, .modified = false, .model_id = 7, .history_revision = 2};
  EXPECT_FALSE(NextRecoveryCopyNs(state_, saved, lastInput_, now_)) << "nothing to copy";
}

TEST_F(RecoveryAutosaveTest, AFailedWriteIsShownOnce) {
  state_.seconds = 60;
  // The folder turned into a file: every write fails.
  std::filesystem::remove_all(folder_.path() / "recovery");
  std::ofstream(folder_.path() / "recovery") << "x";
  for (int round = 0; round < 2; ++round) {
    const double at = 1000.0 + 100.0 * round;
    Frame(at, 1 + static_cast<std::uint64_t>(round));
    EXPECT_TRUE(state_.written);
    for (int i = 0; i < 200 && state_.written; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Frame(at + 1.0, 1 + static_cast<std::uint64_t>(round));
    }
    EXPECT_FALSE(state_.written) << "round " << round;
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Plenora could not keep a copy of your unsaved changes in case it closes unexpectedly. Save your work to "
            "keep it safe.");
}

TEST(RecoverySecondsTest, WholeSecondsZeroOrMoreWithin32Bits) {
  const std::pair<const char*, std::optional<std::int64_t>> kCases[] = {
      {"0", 0},          {"-0", 0},           {"120", 120},           {"2147483647", 2147483647},
      {"-5", std::nullopt}, {"12s", std::nullopt}, {"", std::nullopt}, {"2147483648", std::nullopt},
      {"+5", std::nullopt}, {" 5", std::nullopt},
  };
  for (const auto& [text, expected] : kCases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseRecoverySeconds(text), expected);
  }
}

TEST(RecoveryInfoTest, NamesTheDocumentAndTheTimeInTicks) {
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  const recovery::RecoveryInfo info = MakeRecoveryInfo("/work/models/box.plen", at);
  EXPECT_EQ(info.documentPath, "/work/models/box.plen");
  EXPECT_EQ(info.name, "box.plen");
  EXPECT_EQ(info.savedAt, 17'000'000'000'000'000);
  EXPECT_EQ(info.appVersion, "0.25");
  EXPECT_TRUE(MakeRecoveryInfo({}, at).name.empty());
}

}  // namespace
