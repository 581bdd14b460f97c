// The host's small requests: origins and whether they are current across restarts and another
// model, item deletion refused for a stale or stopped run and asked of a running one, image
// stamps, camera requests dropped with their plugin, and the fetcher that offers "network".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"
#include "application/support/SessionFixture.h"
#include "http/Fetch.h"

namespace {

using scripting_testing::HostRunTest;

/// A fetcher that only notes that it is gone.
class NoteFetcher : public http::Fetcher {
 public:
  explicit NoteFetcher(bool& destroyed) : destroyed_(destroyed) {}
  ~NoteFetcher() override { destroyed_ = true; }
  std::uint64_t Start(http::FetchRequest) override { return 1; }
  void Cancel(std::uint64_t) override {}
  std::vector<std::pair<std::uint64_t, http::FetchResult>> TakeCompleted() override { return {}; }

 private:
  bool& destroyed_;
};

class HostRequestsTest : public HostRunTest {
 protected:
  /// A plugin whose command states show "{id}:asked" each time it is asked to look at them.
  scripting::PluginFolder Asking(const std::string& id) {
    return Plugin(id, "context.registerCommand({ id: 'c', title: 'C', run() {},\n"
                      "  isEnabled() { context.showMessage('" + id + ":asked'); return true; } });");
  }
  std::uint64_t ModelId() { return session_.GetModel().GetId(); }
};

TEST_F(HostRequestsTest, OriginsAreCurrentOnlyForTheirRunAndModel) {
  Load({Asking("p")});
  EXPECT_EQ(plugins_.OriginOf("p", ModelId()), (scripting::PluginOrigin{"p", 1, ModelId()}));
  EXPECT_EQ(plugins_.OriginOf("nobody", ModelId()).generation, 0u);

  // Turned off: generation 0, never current, not even once it runs again.
  ASSERT_TRUE(plugins_.SetEnabled(session_, "p", false, Limited(5000)).has_value());
  const scripting::PluginOrigin off = plugins_.OriginOf("p", ModelId());
  EXPECT_EQ(off.generation, 0u);
  EXPECT_FALSE(plugins_.IsCurrent(off, ModelId()));
  ASSERT_TRUE(plugins_.SetEnabled(session_, "p", true, Limited(5000)).has_value());
  EXPECT_FALSE(plugins_.IsCurrent(off, ModelId()));
  const scripting::PluginOrigin again = plugins_.OriginOf("p", ModelId());
  EXPECT_EQ(again.generation, 2u);
  EXPECT_TRUE(plugins_.IsCurrent(again, ModelId()));
  EXPECT_FALSE(plugins_.IsCurrent(scripting::PluginOrigin{"p", 1, ModelId()}, ModelId()));

  // Another model: the same run, no longer current.
  const std::filesystem::path other = scratch_ / "other.plen";
  application::WriteProjectAt(other, scripting_testing::EmptyModel(), std::nullopt);
  ASSERT_TRUE(session_.Open(other).has_value());
  for (int i = 0; i < 5000 && session_.IsLoading(); ++i) {
    session_.Update(kWidth, kHeight, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(session_.IsLoading());
  ASSERT_NE(ModelId(), again.modelId);
  EXPECT_FALSE(plugins_.IsCurrent(again, ModelId()));
  EXPECT_EQ(plugins_.OriginOf("p", ModelId()).generation, again.generation);
}

TEST_F(HostRequestsTest, DeletionIsAskedOnlyOfTheRunThatDrewTheItems) {
  Load({Asking("p"), Asking("q")});
  ASSERT_TRUE(plugins_.SetEnabled(session_, "q", false, Limited(5000)).has_value());
  TakeHeard();
  const std::vector<std::string> ids = {"a", "b\"c"};
  const std::uint64_t revision = session_.GetModel().GetRevision();

  struct Row {
    const char* id;
    std::uint64_t generation;
    std::string message;
  };
  const std::vector<Row> refused = {
      {"nobody", 1, "No plugin 'nobody' is running"},
      {"q", 1, "No plugin 'q' is running"},
      {"p", 2, "Plugin p restarted, so its items were left alone"},
      {"p", 0, "Plugin p restarted, so its items were left alone"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.id);
    const auto deleted = plugins_.DeleteItems(session_, row.id, row.generation, ids, Limited(5000));
    ASSERT_FALSE(deleted.has_value());
    EXPECT_EQ(deleted.error().kind, 4u);
    EXPECT_EQ(deleted.error().message, row.message);
  }
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{});  // nobody was called, no notice

  // The current run is asked (its command states are looked at after the request); ids it
  // does not know change nothing.
  ASSERT_TRUE(plugins_.DeleteItems(session_, "p", 1, ids, Limited(5000)).has_value());
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"p:asked"});
  EXPECT_EQ(session_.GetModel().GetRevision(), revision);
}

TEST_F(HostRequestsTest, ImageStampsFollowTheGeneration) {
  Load({Asking("p")});
  EXPECT_EQ(plugins_.ImageStamp("p"), std::uint64_t{1} << 32);
  EXPECT_EQ(plugins_.ImageStamp("nobody"), 0u);
  ASSERT_TRUE(plugins_.SetEnabled(session_, "p", false, Limited(5000)).has_value());
  ASSERT_TRUE(plugins_.SetEnabled(session_, "p", true, Limited(5000)).has_value());
  EXPECT_EQ(plugins_.ImageStamp("p"), std::uint64_t{2} << 32);
}

TEST_F(HostRequestsTest, ACameraRequestGoesWithItsPluginAndIsTakenOnce) {
  Load({Asking("p"), Asking("q")});
  EXPECT_FALSE(plugins_.TakeCameraRequest().has_value());
  model::Camera camera;
  camera.SetEye({5, 5, 5});
  for (const char* stopped : {"q", "p"}) {
    SCOPED_TRACE(stopped);
    Impl().cameraRequest = scripting::PluginCameraRequest{camera, 250, plugins_.OriginOf("p", ModelId())};
    ASSERT_TRUE(plugins_.SetEnabled(session_, stopped, false, Limited(5000)).has_value());
    if (std::string(stopped) == "q") {
      const std::optional<scripting::PluginCameraRequest> taken = plugins_.TakeCameraRequest();
      ASSERT_TRUE(taken.has_value());
      EXPECT_EQ(taken->duration, 250);
      EXPECT_EQ(taken->origin.pluginId, "p");
    }
    EXPECT_FALSE(plugins_.TakeCameraRequest().has_value());
  }
}

// "network" is offered only while the host owns a fetcher; a new fetcher replaces the old one.
TEST_F(HostRequestsTest, AFetcherOffersNetwork) {
  const std::string needs = R"(,"requires":["network"])";
  const auto folder = [&](const std::string& id) {
    scripting::PluginFolder made = Asking(id);
    made.manifestText.insert(made.manifestText.size() - 1, needs);
    return made;
  };
  Load({folder("before")});
  ASSERT_TRUE(Record(0).status.error.has_value());
  EXPECT_EQ(Record(0).instance.engine, nullptr);

  bool firstGone = false;
  bool secondGone = false;
  plugins_.SetFetcher(std::make_unique<NoteFetcher>(firstGone));
  plugins_.SetFetcher(std::make_unique<NoteFetcher>(secondGone));
  EXPECT_TRUE(firstGone);
  EXPECT_FALSE(secondGone);
  Load({folder("after")});
  EXPECT_FALSE(Record(1).status.error.has_value()) << *Record(1).status.error;
  EXPECT_NE(Record(1).instance.engine, nullptr);
}

}  // namespace
