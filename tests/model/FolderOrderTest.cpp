// Include order, read from the sources. The layers of src/ (lowest first, as
// src/CMakeLists.txt adds them): a file includes only its own layer and the layers below it,
// and never another layer's private src/ headers. The private folders of the model, the
// viewport and the tools are layers too: a file may include only its own folder and the
// folders before it in its layer's folder order. Each test names every file and line that reaches up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Lowest first. The engines that erase, copy or extrude edges sit above "edits".
constexpr std::array<std::string_view, 18> kFolderOrder = {
    "values",       "geometry",  "texture", "state",    "polygons", "validation", "entities", "selection", "topology",
    "intersection", "extrusion", "edits",   "pushpull", "solids",   "sweep",      "bevel",    "sections",  "build"};

// Lowest first.
constexpr std::array<std::string_view, 5> kViewportFolderOrder = {"view", "query", "picking", "overlay", "inference"};

// Lowest first.
constexpr std::array<std::string_view, 18> kToolsFolderOrder = {
    "framework", "navigation", "paint",   "texture",  "drawing", "erase",     "select", "extrude", "curves",
    "paste",     "solid",      "measure", "annotate", "axes",    "transform", "offset", "sweep",   "bevel"};

// Lowest first.
constexpr std::array<std::string_view, 22> kGuiFolderOrder = {
    "values", "materials", "theme",   "textures", "icons",  "layout", "kit",  "fields",  "choices", "lists",    "canvas",
    "brand",  "files",     "panels",  "dialogs",  "plugins", "online", "menus", "bars", "backend", "frame", "testhooks"};

// Lowest first: what plugins declare (manifests, paths, shortcuts), the files kept for them
// (the extensions state, replace-on-write files), the size-limited reads of files plugins name,
// the natives' frame and host state, the engine that runs them, the runtime, the plugin host,
// the API reference.
constexpr std::array<std::string_view, 9> kScriptingFolderOrder = {"plugins", "state",   "files",
                                                                   "packages", "natives", "engine",
                                                                   "runtime",  "host",    "reference"};

/// A layer whose private folders are ordered.
struct FolderLayer {
  std::string_view name;
  std::span<const std::string_view> order;
};

constexpr FolderLayer kModel{"model", kFolderOrder};
constexpr FolderLayer kViewport{"viewport", kViewportFolderOrder};
constexpr FolderLayer kTools{"tools", kToolsFolderOrder};
constexpr FolderLayer kGui{"gui", kGuiFolderOrder};
constexpr FolderLayer kScripting{"scripting", kScriptingFolderOrder};

std::optional<size_t> Rank(const FolderLayer& layer, std::string_view folder) {
  auto it = std::find(layer.order.begin(), layer.order.end(), folder);
  if (it == layer.order.end()) return std::nullopt;
  return static_cast<size_t>(it - layer.order.begin());
}

std::optional<size_t> Rank(std::string_view folder) { return Rank(kModel, folder); }

fs::path SourceDir() {
  const char* dir = std::getenv("PLENORA_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path(".");
}

struct Violation {
  std::string where;  // file:line
  std::string text;
};

// Every include of "<layer>/src/<folder>/..." in `file` whose folder ranks above `ownRank`
// (public headers have no own folder: they may include no private header at all).
std::vector<Violation> UpwardIncludes(const FolderLayer& layer, const fs::path& file, std::optional<size_t> ownRank,
                                      const fs::path& root) {
  const std::regex include(R"re(^\s*#\s*include\s*")re" + std::string(layer.name) + R"re(/src/([^"]*)")re");
  std::vector<Violation> found;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const std::string target = match[1];
    const size_t slash = target.find('/');
    const std::optional<size_t> targetRank =
        slash == std::string::npos ? std::nullopt : Rank(layer, std::string_view(target).substr(0, slash));
    const bool allowed = ownRank && targetRank && *targetRank <= *ownRank;
    if (!allowed) {
      found.push_back({fs::relative(file, root).generic_string() + ":" + std::to_string(number), line});
    }
  }
  return found;
}

bool IsSource(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

/// Walks src/<layer>/: every file of the private src/ folder must lie in an ordered folder and
/// include only its own folder and earlier ones; the public headers none of them.
void ExpectFolderOrder(const FolderLayer& layer, size_t fewestFiles) {
  const fs::path root = SourceDir();
  const fs::path layerDir = root / "src" / layer.name;
  ASSERT_TRUE(fs::is_directory(layerDir / "src")) << "PLENORA_SOURCE_DIR does not hold src/" << layer.name;

  std::vector<Violation> violations;
  std::vector<std::string> strayFiles;
  size_t filesRead = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(layerDir)) {
    if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
    const fs::path relative = fs::relative(entry.path(), layerDir);
    std::optional<size_t> ownRank;
    auto part = relative.begin();
    if (*part == "src") {
      ++part;
      const fs::path folder = *part;
      ++part;
      ownRank = part == relative.end() ? std::nullopt : Rank(layer, folder.string());
      if (!ownRank) {
        strayFiles.push_back(relative.generic_string());
        continue;
      }
    }
    ++filesRead;
    for (Violation& v : UpwardIncludes(layer, entry.path(), ownRank, root)) violations.push_back(v);
  }

  EXPECT_GE(filesRead, fewestFiles) << "the walk found too few " << layer.name << " files to be the real tree";
  for (const std::string& stray : strayFiles) {
    ADD_FAILURE() << "src/" << layer.name << "/" << stray
                  << " lies outside the ordered folders; move it into one of them";
  }
  for (const Violation& v : violations) {
    ADD_FAILURE() << v.where << " includes a later folder: " << v.text;
  }
}

TEST(ModelFolderOrder, EveryPrivateIncludeReachesOnlyEarlierFolders) { ExpectFolderOrder(kModel, 101); }

TEST(ViewportFolderOrder, EveryPrivateIncludeReachesOnlyEarlierFolders) { ExpectFolderOrder(kViewport, 6); }

TEST(ToolsFolderOrder, EveryPrivateIncludeReachesOnlyEarlierFolders) { ExpectFolderOrder(kTools, 10); }

TEST(GuiFolderOrder, EveryPrivateIncludeReachesOnlyEarlierFolders) { ExpectFolderOrder(kGui, 10); }

TEST(ScriptingFolderOrder, EveryPrivateIncludeReachesOnlyEarlierFolders) { ExpectFolderOrder(kScripting, 15); }

// The check itself: an include that reaches up, one that reaches sideways into an unknown
// folder, and a public header reaching into a private one are each reported.
TEST(ModelFolderOrder, ReportsIncludesThatReachUp) {
  const testing_support::ScratchFolder scratch("plenora_folder_order_test");
  const fs::path& dir = scratch.path();
  const fs::path file = dir / "Probe.cpp";
  {
    std::ofstream out(file);
    out << "#include \"model/src/values/Units.h\"\n"
           "#include \"model/src/state/ModelState.h\"\n"
           "  #  include \"model/src/topology/FaceSplit.h\"\n"
           "#include \"model/src/unknown/X.h\"\n"
           "#include \"model/Entities.h\"\n";
  }
  const std::vector<Violation> fromState = UpwardIncludes(kModel, file, Rank("state"), dir);
  ASSERT_EQ(fromState.size(), 2u);
  EXPECT_EQ(fromState[0].where, "Probe.cpp:3");
  EXPECT_EQ(fromState[1].where, "Probe.cpp:4");
  EXPECT_EQ(UpwardIncludes(kModel, file, std::nullopt, dir).size(), 4u);
  EXPECT_EQ(UpwardIncludes(kModel, file, Rank("build"), dir).size(), 1u);
}

// The viewport's folders: view, query, picking, overlay, inference; the model's folder names mean
// nothing there.
TEST(ViewportFolderOrder, ReportsIncludesThatReachUp) {
  const testing_support::ScratchFolder scratch("plenora_viewport_folder_order_test");
  const fs::path& dir = scratch.path();
  const fs::path file = dir / "Probe.cpp";
  {
    std::ofstream out(file);
    out << "#include \"viewport/src/view/ViewState.h\"\n"
           "#include \"viewport/src/query/GeometryTrees.h\"\n"
           "#include \"viewport/src/picking/PickOrder.h\"\n"
           "#include \"viewport/src/state/X.h\"\n"
           "#include \"model/src/build/X.h\"\n"
           "#include \"viewport/QueryScene.h\"\n";
  }
  const std::vector<Violation> fromQuery = UpwardIncludes(kViewport, file, Rank(kViewport, "query"), dir);
  ASSERT_EQ(fromQuery.size(), 2u);
  EXPECT_EQ(fromQuery[0].where, "Probe.cpp:3");
  EXPECT_EQ(fromQuery[1].where, "Probe.cpp:4");
  EXPECT_EQ(UpwardIncludes(kViewport, file, Rank(kViewport, "view"), dir).size(), 3u);
  EXPECT_EQ(UpwardIncludes(kViewport, file, Rank(kViewport, "picking"), dir).size(), 1u);
  EXPECT_EQ(UpwardIncludes(kViewport, file, std::nullopt, dir).size(), 4u);
}

// The tools' folders, in kToolsFolderOrder: framework, then navigation, then paint, and so on
// up to the editing tools.
TEST(ToolsFolderOrder, ReportsIncludesThatReachUp) {
  const testing_support::ScratchFolder scratch("plenora_tools_folder_order_test");
  const fs::path& dir = scratch.path();
  const fs::path file = dir / "Probe.cpp";
  {
    std::ofstream out(file);
    out << "#include \"tools/src/framework/X.h\"\n"
           "#include \"tools/src/navigation/CameraMoves.h\"\n"
           "#include \"tools/src/paint/X.h\"\n"
           "#include \"tools/src/view/X.h\"\n"
           "#include \"tools/Tools.h\"\n";
  }
  const std::vector<Violation> fromNavigation = UpwardIncludes(kTools, file, Rank(kTools, "navigation"), dir);
  ASSERT_EQ(fromNavigation.size(), 2u);
  EXPECT_EQ(fromNavigation[0].where, "Probe.cpp:3");
  EXPECT_EQ(fromNavigation[1].where, "Probe.cpp:4");
  EXPECT_EQ(UpwardIncludes(kTools, file, Rank(kTools, "framework"), dir).size(), 3u);
  EXPECT_EQ(UpwardIncludes(kTools, file, Rank(kTools, "paint"), dir).size(), 1u);
  EXPECT_EQ(UpwardIncludes(kTools, file, std::nullopt, dir).size(), 4u);
}

// ---- Layers of src/ ------------------------------------------------------------------------

/// The layers in the order src/CMakeLists.txt adds them, lowest first.
std::vector<std::string> LayerOrder(const fs::path& src) {
  static const std::regex kSubdirectory(R"re(^\s*add_subdirectory\(\s*([A-Za-z0-9_]+)\s*\))re");
  std::vector<std::string> layers;
  std::ifstream in(src / "CMakeLists.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch match;
    if (std::regex_search(line, match, kSubdirectory)) layers.push_back(match[1]);
  }
  return layers;
}

/// Every include of `file`, which lies in layer `own`, that names a layer above `own` or
/// another layer's "src/" folder. Includes that name no layer (system and library headers)
/// are not looked at.
std::vector<Violation> LayerViolations(const fs::path& file, std::string_view own,
                                       const std::vector<std::string>& layers, const fs::path& root) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*[<"]([^/">]+)/([^">]*)[">])re");
  const auto rank = [&](std::string_view layer) -> std::optional<size_t> {
    auto it = std::find(layers.begin(), layers.end(), layer);
    if (it == layers.end()) return std::nullopt;
    return static_cast<size_t>(it - layers.begin());
  };
  const std::optional<size_t> ownRank = rank(own);
  std::vector<Violation> found;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, kInclude)) continue;
    const std::string target = match[1];
    const std::optional<size_t> targetRank = rank(target);
    if (!targetRank || target == own) continue;
    const bool upward = !ownRank || *targetRank > *ownRank;
    const bool privateHeader = std::string_view(match[2].str()).starts_with("src/");
    if (upward || privateHeader) {
      found.push_back({fs::relative(file, root).generic_string() + ":" + std::to_string(number), line});
    }
  }
  return found;
}

TEST(LayerOrder, EveryIncludeReachesOnlyLowerLayersAndTheirPublicHeaders) {
  const fs::path root = SourceDir();
  const fs::path src = root / "src";
  const std::vector<std::string> layers = LayerOrder(src);
  ASSERT_GE(layers.size(), 10u) << "src/CMakeLists.txt lists too few layers to be the real one";

  std::vector<Violation> violations;
  size_t filesRead = 0;
  for (const fs::directory_entry& folder : fs::directory_iterator(src)) {
    if (!folder.is_directory()) continue;
    const std::string layer = folder.path().filename().string();
    if (std::find(layers.begin(), layers.end(), layer) == layers.end()) {
      ADD_FAILURE() << "src/" << layer << " is not a layer of src/CMakeLists.txt";
      continue;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      ++filesRead;
      for (Violation& v : LayerViolations(entry.path(), layer, layers, root)) violations.push_back(v);
    }
  }
  EXPECT_GT(filesRead, 500u) << "the walk found too few files to be the real tree";
  for (const Violation& v : violations) {
    ADD_FAILURE() << v.where << " reaches a later layer or another layer's private header: " << v.text;
  }
}

// The layers above the application that the shell calls: the exporter reads the model through
// the scene's triangulation; the plugin services sit between the plugin host they drive and the
// shell that gives them their run scopes and dialogs.
TEST(LayerOrder, TheLayersTheShellCallsLieBetweenWhatTheyUseAndTheInterface) {
  const std::vector<std::string> layers = LayerOrder(SourceDir() / "src");
  const auto rank = [&](std::string_view layer) {
    return static_cast<size_t>(std::find(layers.begin(), layers.end(), layer) - layers.begin());
  };
  struct Case {
    const char* layer;
    std::vector<const char*> below;
  };
  const Case cases[] = {
      {"export", {"scene", "render", "model", "platform", "application"}},
      {"extensions", {"scripting"}},
  };
  for (const Case& c : cases) {
    ASSERT_LT(rank(c.layer), layers.size()) << "src/CMakeLists.txt adds no " << c.layer << " layer";
    for (const char* below : c.below) EXPECT_LT(rank(below), rank(c.layer)) << c.layer << " over " << below;
    for (const char* above : {"gui", "app"}) EXPECT_GT(rank(above), rank(c.layer)) << c.layer << " under " << above;
  }
}

// The check itself: a later layer, another layer's private header and the own layer's
// private header, in each include form.
TEST(LayerOrder, ReportsIncludesThatReachUpOrIntoPrivateHeaders) {
  const testing_support::ScratchFolder scratch("plenora_layer_order_test");
  const fs::path& dir = scratch.path();
  const fs::path file = dir / "Probe.cpp";
  {
    std::ofstream out(file);
    out << "#include \"model/Entities.h\"\n"
           "#include \"scene/SmoothNormals.h\"\n"
           "  #  include <model/src/geometry/PlanarPrimitives.h>\n"
           "#include \"render/src/Private.h\"\n"
           "#include \"render/gpu/Device.h\"\n"
           "#include <fmt/format.h>\n";
  }
  const std::vector<std::string> layers = {"base", "model", "render", "scene"};
  const std::vector<Violation> fromRender = LayerViolations(file, "render", layers, dir);
  ASSERT_EQ(fromRender.size(), 2u);
  EXPECT_EQ(fromRender[0].where, "Probe.cpp:2");
  EXPECT_EQ(fromRender[1].where, "Probe.cpp:3");
  EXPECT_EQ(LayerViolations(file, "scene", layers, dir).size(), 2u);  // lines 3 and 4
  EXPECT_EQ(LayerViolations(file, "base", layers, dir).size(), 5u);
}

}  // namespace
