// Releasing a replaced document: it is destroyed off the window's thread while the new one is
// installed as before, and shutting down or destroying the session finishes a pending release.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "application/SessionDocument.h"
#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"

namespace application {
namespace {

/// Takes every scene and keeps none, as the renderer keeps only its uploads.
class DroppingPresenter : public ScenePresenter {
 public:
  std::expected<void, std::string> PresentScene(drawing::RenderScene scene) override {
    (void)scene;
    return {};
  }
};

/// A texture the first built scene carries. Destroyed off the test's thread, it waits for the
/// gate and then a little longer, so that a release still running is seen as such.
struct GatedTexture {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> destroyed = false;
  std::atomic<bool> destroyedOffTestThread = false;
  std::thread::id testThread = std::this_thread::get_id();
  bool gateOpen = false;

  std::shared_ptr<const drawing::TextureImage> Make() {
    return {new drawing::TextureImage{}, [this](const drawing::TextureImage* image) {
              const bool off = std::this_thread::get_id() != testThread;
              if (off) {
                opened.wait();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
              delete image;
              destroyedOffTestThread = off;
              destroyed = true;
            }};
  }
  void Open() {
    if (gateOpen) return;
    gateOpen = true;
    gate.set_value();
  }
};

enum class Replacement { OpenFile, NewDocument };

/// A session whose first scene carries the gated texture, with the replaced model watched.
struct GatedSession {
  GatedTexture texture;
  DroppingPresenter presenter;
  std::optional<DocumentSession> session;
  std::weak_ptr<model::detail::ModelState> replaced;
  std::uint64_t replacedId = 0;

  GatedSession() {
    session.emplace(presenter, Builder());
    if (!session->Initialize()) return;
    Frame();
    replaced = session->GetModel().State();
    replacedId = session->GetModel().GetId();
  }
  // Whatever a test does, the release thread is never left waiting at the gate.
  ~GatedSession() {
    texture.Open();
    session.reset();
  }

  void Frame() { session->Update(800, 600, 1.0f); }

  SceneBuilder Builder() {
    return [this, first = true](const model::Model& model, const drawing::RenderScene* previous,
                                const model::ModelChangeSet* changes,
                                const drawing::PreparedMeshes* prepared) mutable {
      auto scene = scene::BuildRenderScene(model, previous, changes, prepared);
      if (scene && std::exchange(first, false)) {
        drawing::MeshInstance instance;
        instance.texture = texture.Make();
        scene->instances.push_back(std::move(instance));
      }
      return scene;
    };
  }

  /// Waits, without frames, for the replaced model to be destroyed; false when it never is.
  bool WaitForRelease() const {
    for (int i = 0; i < 30000 && !replaced.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return replaced.expired();
  }
};

class SessionReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model::Model other = std::move(*MakeEmptyModel({}));
    WriteProjectAt(Other(), other, std::nullopt);
  }
  std::filesystem::path Other() const { return folder.Path() / "other.plen"; }

  /// Replaces the open document and checks that the new one is installed as before.
  void Replace(GatedSession& gated, Replacement how) {
    DocumentSession& session = *gated.session;
    ASSERT_NE(gated.replacedId, 0u);
    ASSERT_FALSE(gated.texture.destroyed);
    if (how == Replacement::OpenFile) {
      ASSERT_TRUE(session.Open(Other()).has_value());
      for (int i = 0; i < 60000 && session.IsLoading(); ++i) {
        gated.Frame();
        if (session.IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_EQ(session.LoadStatus(), LoadStatus::Installed);
      EXPECT_EQ(session.DocumentPath(), Other());
    } else {
      ASSERT_TRUE(session.RequestReplacement(NewDocumentReplacement{}).has_value());
      EXPECT_TRUE(session.DocumentPath().empty());
    }
    ASSERT_TRUE(session.HasDocument());
    const model::Model& model = session.GetModel();
    EXPECT_NE(model.GetId(), gated.replacedId);
    EXPECT_EQ(session.PresentedScene()->modelId, model.GetId());
    EXPECT_EQ(session.View().QuerySceneRevision(), model.GetRevision());
    EXPECT_TRUE(session.GetSelection().Elements().empty());
  }

  testing_support::TempDir folder;
};

TEST_F(SessionReleaseTest, AReplacedDocumentIsDestroyedOffTheWindowsThread) {
  for (const Replacement how : {Replacement::OpenFile, Replacement::NewDocument}) {
    SCOPED_TRACE(how == Replacement::OpenFile ? "open a file" : "new document");
    GatedSession gated;
    Replace(gated, how);
    // The release waits at the gate with the old scene: the old model is still alive, and the
    // new document is usable meanwhile.
    EXPECT_FALSE(gated.replaced.expired());
    EXPECT_FALSE(gated.texture.destroyed);
    gated.Frame();
    EXPECT_EQ(gated.session->View().QuerySceneRevision(), gated.session->GetModel().GetRevision());
    gated.texture.Open();
    EXPECT_TRUE(gated.WaitForRelease());
    EXPECT_TRUE(gated.texture.destroyedOffTestThread);
  }
}

TEST_F(SessionReleaseTest, ShutdownAndDestructionFinishAPendingRelease) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "shut down");
    GatedSession gated;
    Replace(gated, Replacement::OpenFile);
    ASSERT_FALSE(gated.replaced.expired());
    gated.texture.Open();
    if (destroy) {
      gated.session.reset();
    } else {
      gated.session->Shutdown();
      EXPECT_FALSE(gated.session->HasDocument());
    }
    EXPECT_TRUE(gated.replaced.expired());
    EXPECT_TRUE(gated.texture.destroyed);
  }
}

}  // namespace
}  // namespace application
