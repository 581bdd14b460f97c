// Writing the file: nothing to export, a folder that refuses the file, models nested
// deeper than any call stack, and names that are not UTF-8.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <functional>

#include "export/GltfExport.h"
#include "support/GltfAssets.h"
#include "support/WithoutPermissionOverride.h"

namespace {

using namespace gltf_test;
using model::Visibility;
namespace fs = std::filesystem;

/// Runs `work` on a thread of a 512 KiB stack, so that a walk recursing once per level of a
/// deep model overflows it instead of passing on the main thread's larger stack.
void OnSmallStack(const std::function<void()>& work) {
  // The thread borrows `work` by pointer, which is sound because the join below comes before this
  // function returns. The join also makes whatever the work wrote through its captures visible to
  // the caller. An overflow kills the whole test process and does not show up as a failed
  // expectation.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  // pthread_create takes a plain void pointer, so the const has to be cast away; the callable is
  // invoked but not changed.
  auto* task = const_cast<std::function<void()>*>(&work);
  ASSERT_EQ(pthread_create(&thread, &attributes, [](void* w) -> void* {
    (*static_cast<std::function<void()>*>(w))();
    return nullptr;
  }, task), 0);
  // The attributes are read when the thread is created, so they can go while it is still running.
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// Recognisable bytes that are no glTF at all, so even a partial overwrite shows up in the
// comparison.
const std::vector<std::uint8_t> kOldContent = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// The first model has three separate reasons to yield nothing: a hidden face, a hidden instance of
// a part with a visible triangle, and a visible instance of an empty definition. The second has no
// content. Each export has to fail before it touches the folder.
TEST(GltfFile, NothingVisibleFailsAndLeavesTheTargetAsItWas) {
  const testing_support::TempDir folder;
  const fs::path target = folder.Path() / "kept.glb";
  testing_support::WriteBytes(target, kOldContent);

  model::ModelBuilder hidden = NewBuilder();
  AddPolygon(hidden, hidden.RootContext(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::nullopt, Visibility::Hidden);
  const model::ComponentDefinition d = hidden.AddDefinition("Part", {});
  AddTriangle(hidden, d.Entities());
  hidden.AddComponentInstance(hidden.RootContext(), "", d, {}, std::nullopt, Visibility::Hidden);
  const model::ComponentDefinition empty = hidden.AddDefinition("Empty", {});
  hidden.AddComponentInstance(hidden.RootContext(), "", empty, {}, std::nullopt, Visibility::Visible);
  const model::Model everythingHidden = Finish(hidden);
  const model::Model emptyModel = model::Model::CreateEmpty();

  for (const model::Model* model : {&everythingHidden, &emptyModel}) {
    // One name exists already and the other does not, so the test covers both keeping an old file
    // and not creating a new one.
    for (const char* name : {"kept.glb", "kept.gltf"}) {
      const auto exported = gltf::ExportModel(*model, folder.Path() / name);
      ASSERT_FALSE(exported);
      EXPECT_EQ(exported.error(), "The model has no visible faces to export.");
    }
  }
  EXPECT_EQ(testing_support::ReadBytes(target), kOldContent);
  EXPECT_FALSE(fs::exists(folder.Path() / "kept.gltf"));
  EXPECT_EQ(testing_support::NamesIn(folder.Path()), (std::vector<std::string>{"kept.glb"}));
}

// The locked folder sits inside the scratch folder, so its permissions can change without
// affecting the scratch folder's own.
TEST(GltfFile, AFolderThatRefusesTheFileKeepsTheOldOneWhole) {
  const testing_support::TempDir scratch;
  const fs::path folder = scratch.Path() / "locked";
  fs::create_directory(folder);
  const fs::path target = folder / "x.glb";
  testing_support::WriteBytes(target, kOldContent);
  model::ModelBuilder b = NewBuilder();
  AddTriangle(b, b.RootContext());
  const model::Model model = Finish(b);
  // Read and execute still let the folder be listed and its files read, but no entry can be
  // created, renamed or removed. The old file itself stays writable, so an export that overwrote
  // it in place would succeed and fail this test.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  std::expected<void, std::string> exported;
  {
    // A process that may override permission bits, such as one run as root, would write the file
    // regardless. The guard's scope covers just the export.
    const testing_support::WithoutPermissionOverride bound;
    ASSERT_TRUE(bound.Binds()) << "permissions cannot bind this test";
    exported = gltf::ExportModel(model, target);
  }
  // Access comes back before the assertions, because a failed one leaves the test at once and the
  // folder must be removable by then.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error(), "Could not write x.glb.");
  EXPECT_EQ(testing_support::ReadBytes(target), kOldContent);
  EXPECT_EQ(testing_support::NamesIn(folder), (std::vector<std::string>{"x.glb"})) << "no temporary is left";
  // Once the folder takes files again the export replaces the old file.
  ASSERT_TRUE(gltf::ExportModel(model, target));
  ExpectJudgedSound(target);
}

// Each definition holds one group of the level below, so the model is a chain with a single
// triangle at the bottom.
TEST(GltfFile, TenThousandNestedGroupsExportWithoutRecursion) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  constexpr int kDepth = 10'000;
  model::ComponentDefinition level = b.AddDefinition("", {});
  AddTriangle(b, level.Entities());
  // Counting from 1 gives 9,999 groups, and the one named top makes 10,000, which is the expected
  // number of nodes.
  for (int i = 1; i < kDepth; ++i) {
    const model::ComponentDefinition outer = b.AddDefinition("", {});
    b.AddGroup(outer.Entities(), "g" + std::to_string(i), level, Affine::Translation({0, 0, 1e-3}), std::nullopt,
               Visibility::Visible);
    level = outer;
  }
  b.AddGroup(b.RootContext(), "top", level, {}, std::nullopt, Visibility::Visible);
  const model::Model model = Finish(b);
  const fs::path path = folder.Path() / "deep.glb";
  std::expected<void, std::string> exported;
  // Only the export runs on the small stack; building the model and reading the file back stay on
  // the main thread.
  OnSmallStack([&] { exported = gltf::ExportModel(model, path); });
  ASSERT_TRUE(exported) << exported.error();
  ExpectJudgedSound(path);
  const Asset asset = ReadAsset(testing_support::ReadBytes(path));
  ASSERT_TRUE(asset.doc.is_object());
  const nlohmann::json& nodes = asset.doc["nodes"];
  ASSERT_EQ(nodes.size(), static_cast<std::size_t>(kDepth));
  // The innermost group is node 0 and each node's one child is the node before it.
  EXPECT_EQ(nodes[0]["name"], "g1");
  EXPECT_EQ(nodes[0]["mesh"], 0);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    // A fatal check stops at the first broken link, where the rest of the chain could otherwise
    // add thousands of reports.
    ASSERT_EQ(nodes[i]["children"], nlohmann::json::array({i - 1})) << i;
  }
  EXPECT_EQ(nodes.back()["name"], "top");
  // Children are numbered before their parents, so the scene's one root is the last node, 9,999.
  EXPECT_EQ(asset.doc["scenes"][0]["nodes"], nlohmann::json::array({kDepth - 1}));
}

TEST(GltfFile, NamesThatAreNotUtf8AreWrittenWithReplacementCharacters) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  // A lone surrogate (U+D800 as CESU bytes) and a stray continuation byte.
  const std::string loneSurrogate = "a\xED\xA0\x80z";
  // A continuation byte with no lead byte before it is exactly one bad byte, so the material name
  // below must gain exactly one replacement character.
  const std::string stray = "m\x80";
  const model::Material m = b.AddMaterial(stray, {1, 1, 1, 1}, std::nullopt);
  const model::ComponentDefinition d = b.AddDefinition("", {});
  AddTriangle(b, d.Entities(), {0, 0, 0}, m);
  b.AddGroup(b.RootContext(), loneSurrogate, d, {}, std::nullopt, Visibility::Visible);
  const Asset asset = ExportJudged(Finish(b), folder.Path(), "names.gltf");
  ASSERT_TRUE(asset.doc.is_object());
  // The UTF-8 form of U+FFFD.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(asset.doc["materials"][0]["name"], "m" + replacement);
  const std::string node = asset.doc["nodes"][0]["name"];
  // Decoders differ on whether the three surrogate bytes become one replacement or several, so
  // just the two ends are fixed.
  EXPECT_TRUE(node.starts_with("a" + replacement) && node.ends_with(replacement + "z")) << node;
}

}  // namespace
