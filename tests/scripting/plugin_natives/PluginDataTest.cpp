// A plugin's values on entities and on the document: called straight for the limits, the
// holder kinds, the operation rules, undo and the imported attributes; through the prelude in
// a document session for values of two plugins surviving saving and reopening the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"
#include "application/support/SessionFixture.h"
#include "model/ModelBuilder.h"

namespace {

using scripting_testing::AddTriangle;
using scripting_testing::FakeTaskHost;
using scripting_testing::HostRunTest;
using scripting_testing::NativeCallTest;

// These sentences are compared in full, so a change of wording in the natives has to be made here
// too.
constexpr const char* kHolders =
    "Only faces, edges, groups, component instances, definitions and materials hold plugin data";
constexpr const char* kReadOnly =
    "Listeners, isEnabled, isChecked and draw functions only read the model and the selection; edit them in a "
    "command, or in a draw when a widget reports a change";
constexpr const char* kNoOperation = "Mutation requires an active model.operation()";
// 256 MiB is 268435456 bytes, counted per plugin. Values stored on the document are outside this
// limit.
constexpr const char* kTooMuch = "A plugin's entity data may hold at most 256 MiB in one model";

/// Entities of the test model, kept from the builder.
struct Built {
  // Handles made by the builder. They go on working after Finish() has turned the builder into the
  // model, which is how tests read values without going through a native.
  std::vector<model::Face> faces;
  model::Group group;
  model::ComponentInstance instance;
  model::ComponentDefinition definition;
  model::Material material;
  model::Text text;
  model::Layer layer;
};

/// Direct calls from plugin "p" against one model, inside an operation the test opens.
class DataNativeTest : public NativeCallTest {
 protected:
  // The natives find their caller through `state_.plugin` and its record. Changing the id in
  // `record_` therefore makes the next call come from another plugin, with no new model or
  // context.
  void SetUp() override {
    NativeCallTest::SetUp();
    record_.status.manifest.id = "p";
    record_.status.manifest.name = "P";
    plugin_.record = &record_;
    state_.plugin = &plugin_;
  }

  /// Builds the model: `faces` triangles in the root, a group and a component instance of
  /// one definition, a material, a text and a layer; `fill` adds to the builder first.
  void Use(std::uint64_t faces, const std::function<void(model::ModelBuilder&, Built&)>& fill = {}) {
    // Call once per test, before anything that needs the model or the lease. The faces get offsets
    // 0, 2, 4 and so on, and their order in `built_.faces` is the order in which they were added.
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Entities root = builder.RootContext();
    for (std::uint64_t i = 0; i < faces; ++i) built_.faces.push_back(AddTriangle(builder, root, 2.0 * i));
    built_.definition = builder.AddDefinition("Part", {});
    AddTriangle(builder, built_.definition.Entities(), 0);
    const model::ComponentDefinition groupDefinition = builder.AddDefinition("", {});
    AddTriangle(builder, groupDefinition.Entities(), 0);
    built_.group = builder.AddGroup(root, "G", groupDefinition, {}, std::nullopt, model::Visibility::Visible);
    built_.instance =
        builder.AddComponentInstance(root, "I", built_.definition, {}, std::nullopt, model::Visibility::Visible);
    built_.material = builder.AddMaterial("Red", model::Color{1, 0, 0, 1}, std::nullopt);
    built_.text = builder.AddText(root, "Note", {0, 0, 0}, {0, 0, 1}, std::nullopt, model::Visibility::Visible,
                                  model::TextStyle{});
    built_.layer = builder.AddLayer("L", model::Color{0, 0, 1, 1}, model::Visibility::Visible);
    // Runs before Finish(), while the builder still takes data. Values set this way are part of
    // the starting model, so they need no operation and leave no undo step.
    if (fill) fill(builder, built_);
    auto finished = builder.Finish();
    ASSERT_TRUE(finished) << finished.error().message;
    // Made in this order because the task is built from the host's model and the lease from the
    // task. The members are declared in the same order, so the lease is destroyed before the task
    // and the task before the host.
    host_ = std::make_unique<FakeTaskHost>(std::move(*finished));
    task_ = std::make_unique<document::DocumentTask>(
        document::DocumentTask{host_->Model(), host_->Selection(), host_->Context(), nullptr});
    lease_ = std::make_unique<scripting::Lease>(*task_, output_, false);
    state_.lease = lease_.get();
  }
  void TearDown() override {
    // Some tests end with an operation still open, and a failed ASSERT can leave one too. It is
    // aborted while the model it belongs to still exists.
    if (lease_ && lease_->operation) lease_->operation->Abort();
    NativeCallTest::TearDown();
  }

  model::Model& Model() { return host_->Model(); }
  // Sets the operation and both flags together, since the setters judge by the lease and not by
  // the model. Clearing `operationFailed` lets a test open a new operation after an earlier one
  // was released.
  void Open() {
    auto operation = Model().BeginOperation("Change P Data");
    ASSERT_TRUE(operation) << operation.error().message;
    lease_->operation = std::move(*operation);
    lease_->operationActive = true;
    lease_->operationFailed = false;
  }
  // Makes one undo step of what was set since Open(). The operation is then removed from the
  // lease, so setters are refused again until the next Open().
  void Commit() {
    ASSERT_TRUE(lease_->operation);
    ASSERT_TRUE(lease_->operation->Commit().has_value());
    lease_->operation.reset();
    lease_->operationActive = false;
  }
  /// The entity's key as the prelude would pass it.
  std::string Key(const model::Entity& entity) {
    // A call without arguments, made just to reach MakeEntityKey. The key is a JavaScript value
    // owned here, so it is freed once its number has been read.
    scripting::Call call(context_, 0, nullptr);
    JSValue key = call.MakeEntityKey(entity);
    std::int32_t slot = 0;
    JS_ToInt32(context_, &slot, key);
    JS_FreeValue(context_, key);
    return std::to_string(slot);
  }
  /// setEntityData in an operation of its own; its error or none.
  std::optional<scripting::ScriptException> Set(const model::Entity& entity, const std::string& textExpression) {
    Open();
    const Outcome outcome = CallNative("setEntityData", "[" + Key(entity) + ", " + textExpression + "]");
    // A refused call must not leave its operation in the lease, or the next Set() would find one
    // already open.
    if (outcome.error) {
      lease_->operation->Abort();
      lease_->operation.reset();
      lease_->operationActive = false;
    } else {
      Commit();
    }
    return outcome.error;
  }
  // Gives nothing when the native answers null, which is how a missing value reads. No operation
  // is needed for reading.
  std::optional<std::string> Get(const model::Entity& entity) {
    const Outcome outcome = CallNative("getEntityData", "[" + Key(entity) + "]");
    EXPECT_FALSE(outcome.error) << outcome.error->message;
    return outcome.text;
  }

  Built built_;
  std::unique_ptr<FakeTaskHost> host_;
  std::unique_ptr<document::DocumentTask> task_;
  std::string output_;
  std::unique_ptr<scripting::Lease> lease_;
  scripting::PluginRecord record_;
  scripting::PluginNativeContext plugin_;
};

TEST_F(DataNativeTest, EveryHolderKeepsOneValuePerPluginAndOtherKindsHoldNone) {
  Use(1);
  const model::Edge edge = built_.faces[0].OuterLoop().EdgeUses()[0].Edge();
  const std::vector<model::Entity> holders = {built_.faces[0],   edge,           built_.group, built_.instance,
                                              built_.definition, built_.material};
  for (std::size_t i = 0; i < holders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Get(holders[i]), std::nullopt);
    // For i = 2 the source is '{"n":2}', so each holder gets a different value and a mix-up
    // between two holders would show.
    EXPECT_FALSE(Set(holders[i], "'{\"n\":" + std::to_string(i) + "}'"));
    EXPECT_EQ(Get(holders[i]), "{\"n\":" + std::to_string(i) + "}");
  }
  // Another plugin on the same face sees only its own value.
  record_.status.manifest.id = "q";
  EXPECT_EQ(Get(built_.faces[0]), std::nullopt);
  // The JavaScript literal is '"q\'s"', which stores the JSON text "q's" with its double quotes.
  EXPECT_FALSE(Set(built_.faces[0], "'\"q\\'s\"'"));
  EXPECT_EQ(Get(built_.faces[0]), "\"q's\"");
  record_.status.manifest.id = "p";
  EXPECT_EQ(Get(built_.faces[0]), "{\"n\":0}");
  // Asks the model directly, past the native, so this holds whichever plugin `record_` names at
  // the moment.
  EXPECT_EQ(built_.faces[0].PluginData("q"), "\"q's\"");
  // The empty text removes the value.
  EXPECT_FALSE(Set(built_.faces[0], "''"));
  EXPECT_EQ(Get(built_.faces[0]), std::nullopt);
  EXPECT_EQ(built_.faces[0].PluginData("q"), "\"q's\"");

  const model::Vertex vertex = edge.Start();
  // A text, a vertex, a layer and a loop: valid, living entities, so the refusal can come from
  // their kind alone.
  for (const model::Entity& other :
       std::vector<model::Entity>{built_.text, vertex, built_.layer, built_.faces[0].OuterLoop()}) {
    SCOPED_TRACE(model::KindName(other.Kind()));
    for (const char* native : {"getEntityData", "getSkpAttributes"}) {
      const Outcome read = CallNative(native, "[" + Key(other) + "]");
      ASSERT_TRUE(read.error);
      EXPECT_EQ(read.error->kind, 0u);
      EXPECT_EQ(read.error->message, kHolders);
    }
    // Set() opens an operation first, so this refusal is not the one about a missing operation.
    const auto refused = Set(other, "'1'");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, kHolders);
  }
}

TEST_F(DataNativeTest, AValueHoldsAtMostOneMebibyteAndTheTextIsCheckedFirst) {
  Use(1);
  // 1048576 is 1024 x 1024, the largest size accepted; one byte more is refused further down.
  EXPECT_FALSE(Set(built_.faces[0], "'x'.repeat(1048576)"));
  EXPECT_EQ(built_.faces[0].PluginData("p")->size(), 1048576u);
  // Refused before the entity is even read: the argument is no entity at all.
  Open();
  const Outcome over = CallNative("setEntityData", "['not an entity', 'x'.repeat(1048577)]");
  ASSERT_TRUE(over.error);
  EXPECT_EQ(over.error->kind, 1u);
  EXPECT_EQ(over.error->message, "Entity data can't exceed 1048576 bytes of JSON");

  // The refused call above left the operation open, so the document value can be set in it and
  // committed below.
  EXPECT_FALSE(CallNative("setDocumentData", "['y'.repeat(1048576)]").error);
  const Outcome documentOver = CallNative("setDocumentData", "['y'.repeat(1048577)]");
  ASSERT_TRUE(documentOver.error);
  EXPECT_EQ(documentOver.error->kind, 1u);
  EXPECT_EQ(documentOver.error->message, "Document data can't exceed 1048576 bytes of JSON");
  Commit();
  EXPECT_EQ(Model().FindPluginData("p")->size(), 1048576u);
  EXPECT_EQ(CallNative("getDocumentData").text->size(), 1048576u);
  Open();
  // Empty text removes the document value as it does an entity's, and the read afterwards gives
  // null and not an empty string.
  EXPECT_FALSE(CallNative("setDocumentData", "['']").error);
  Commit();
  EXPECT_TRUE(CallNative("getDocumentData").null);
}

TEST_F(DataNativeTest, SettersChangeTheModelOnlyInAnOpenWritableOperation) {
  Use(1);
  const std::string face = Key(built_.faces[0]);
  const std::uint64_t revision = Model().GetRevision();
  const auto expectRefused = [&](const char* message) {
    for (const std::string& arguments : {"[" + face + ", '1']", std::string("['1']")}) {
      // Picks the native by the length of the arguments: "['1']" is exactly 5 characters and goes
      // to setDocumentData, while the form with a key is longer, such as "[3, '1']" with 8.
      const Outcome outcome = CallNative(arguments.size() > 5 ? "setEntityData" : "setDocumentData", arguments);
      ASSERT_TRUE(outcome.error) << arguments;
      EXPECT_EQ(outcome.error->kind, 3u);
      EXPECT_EQ(outcome.error->message, message);
    }
  };
  expectRefused(kNoOperation);  // no operation
  Open();
  lease_->Release();  // an operation abandoned already
  expectRefused(kNoOperation);
  // Set before a new operation is opened, so the next refusals happen with an operation in place
  // and can only be about the read-only lease.
  lease_->readOnly = true;
  Open();
  expectRefused(kReadOnly);
  lease_->readOnly = false;
  // None of the refused calls changed anything: the revision is the earlier one and neither holder
  // has a value.
  EXPECT_EQ(Model().GetRevision(), revision);
  EXPECT_EQ(built_.faces[0].PluginData("p"), std::nullopt);
  EXPECT_EQ(Model().FindPluginData("p"), std::nullopt);

  // A deleted face is named as such; the document gone, the lease's error.
  const std::string deleted = Key(built_.faces[0]);
  ASSERT_TRUE(Model().RootContext().Erase(*lease_->operation, built_.faces[0]).has_value());
  const Outcome gone = CallNative("setEntityData", "[" + deleted + ", '1']");
  ASSERT_TRUE(gone.error);
  EXPECT_EQ(gone.error->message, "Entity has been deleted");
  // With no lease even a read fails, and with a sentence of its own. The lease is put back before
  // the test ends.
  state_.lease = nullptr;
  EXPECT_EQ(CallNative("getDocumentData").error->message, "The script's document lease has expired");
  state_.lease = lease_.get();
}

TEST_F(DataNativeTest, UndoBringsBackTheEarlierValueOrItsAbsence) {
  Use(1);
  // Three undo steps follow: the group's "1", its "2", then the document value. Undoing them in
  // reverse shows the group at "2", then "1", then without a value, and one redo brings back "1".
  EXPECT_FALSE(Set(built_.group, "'1'"));
  EXPECT_FALSE(Set(built_.group, "'2'"));
  Open();
  EXPECT_FALSE(CallNative("setDocumentData", "['\"doc\"']").error);
  Commit();
  ASSERT_TRUE(Model().Undo().has_value());
  EXPECT_EQ(Model().FindPluginData("p"), std::nullopt);
  EXPECT_EQ(Get(built_.group), "2");
  ASSERT_TRUE(Model().Undo().has_value());
  EXPECT_EQ(Get(built_.group), "1");
  ASSERT_TRUE(Model().Undo().has_value());
  EXPECT_EQ(Get(built_.group), std::nullopt);
  ASSERT_TRUE(Model().Redo().has_value());
  EXPECT_EQ(Get(built_.group), "1");
}

// 512 values of 512 KiB fill the plugin's 256 MiB; a MiB of document data does not count.
TEST_F(DataNativeTest, AFullPluginMayShrinkRemoveOrReplaceButNotGrow) {
  // 512 KiB, and 512 x 524288 is 268435456, exactly the limit. There are 513 faces so that the
  // last one, index 512, starts without a value.
  constexpr std::uint64_t kValue = 524288;
  Use(513, [](model::ModelBuilder& builder, Built& built) {
    // Filled through the builder, so the plugin is at its limit before the first native call.
    for (std::uint64_t i = 0; i < 512; ++i) {
      ASSERT_TRUE(builder.SetPluginData(built.faces[i], "p", std::string(kValue, 'a')).has_value());
    }
    ASSERT_TRUE(builder.SetModelPluginData("p", std::string(1048576, 'd')).has_value());
  });
  // PluginDataSize counts entity and document data together, so the 1048576 bytes on the document
  // are taken off to get the part that is limited.
  ASSERT_EQ(Model().PluginDataSize("p") - 1048576, 268435456u);
  // The texts are built inside JavaScript by repeat(), so the call's source stays short.
  const std::string value = "'b'.repeat(" + std::to_string(kValue) + ")";
  const std::string longer = "'b'.repeat(" + std::to_string(kValue + 1) + ")";

  auto refused = Set(built_.faces[512], "'1'");  // a new value
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, 1u);
  EXPECT_EQ(refused->message, kTooMuch);
  // 524289 bytes in place of 524288 would bring the total to 268435457.
  refused = Set(built_.faces[0], longer);  // one byte more
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, kTooMuch);
  // The size of the old value has to be taken off before the new one is added: counting both would
  // refuse a replacement of equal size in a full model.
  EXPECT_FALSE(Set(built_.faces[0], value));  // the same size
  EXPECT_EQ(built_.faces[0].PluginData("p"), std::string(kValue, 'b'));
  // Shrinking to one byte frees 524287 bytes, just enough to grow back to the full value in the
  // next call.
  EXPECT_FALSE(Set(built_.faces[1], "'1'"));    // shrunk
  EXPECT_FALSE(Set(built_.faces[1], value));    // and grown back to the limit
  // Frees 524288 bytes, which the value for face 512 then uses up. The longer text after it is
  // refused again, and the total ends where it began.
  EXPECT_FALSE(Set(built_.faces[2], "''"));     // removed
  EXPECT_FALSE(Set(built_.faces[512], value));  // so a new one fits
  EXPECT_TRUE(Set(built_.faces[512], longer));
  EXPECT_EQ(Model().PluginDataSize("p") - 1048576, 268435456u);
  // Another plugin has its own 256 MiB.
  record_.status.manifest.id = "q";
  EXPECT_FALSE(Set(built_.faces[512], value));
}

TEST_F(DataNativeTest, ImportedAttributesAreReadByAnyCaller) {
  Use(1, [](model::ModelBuilder& builder, Built& built) {
    ASSERT_TRUE(builder.SetModelPluginData("@skp", R"({"dictionaries":{"m":{"k":1}}})").has_value());
    ASSERT_TRUE(builder.SetPluginData(built.group, "@skp", R"({"dictionaries":{"g":{"k":2}}})").has_value());
  });
  // The second round has no plugin at all: these two natives do not need one, unlike those for a
  // plugin's own data.
  for (const bool fromPlugin : {true, false}) {
    SCOPED_TRACE(fromPlugin);
    state_.plugin = fromPlugin ? &plugin_ : nullptr;
    EXPECT_EQ(CallNative("getSkpModelAttributes").text, R"({"dictionaries":{"m":{"k":1}}})");
    EXPECT_EQ(CallNative("getSkpAttributes", "[" + Key(built_.group) + "]").text, R"({"dictionaries":{"g":{"k":2}}})");
    // A face without imported attributes reads as null and not as an error, because a face is a
    // kind that can hold them.
    EXPECT_TRUE(CallNative("getSkpAttributes", "[" + Key(built_.faces[0]) + "]").null);
  }
  // A plugin's own data is never the imported attributes.
  state_.plugin = &plugin_;
  // The same document and group do hold data under "@skp", so null here shows that the plugin's
  // own key is a separate one.
  EXPECT_TRUE(CallNative("getDocumentData").null);
  EXPECT_EQ(Get(built_.group), std::nullopt);
}

/// Through the prelude in a document session: two plugins store values, the model is saved
/// and opened again, and both read their own values back.
class DataSessionTest : public HostRunTest {
 protected:
  // holders() lists two faces, an edge, the group, its definition and the material, as indexes 0
  // to 5, so holders()[3] is the group. The model is looked up anew on each call, so the commands
  // work on whichever document is open. "clear" and the document value are set without the script
  // opening an operation itself.
  static std::string Source(const std::string& id) {
    return "export function activate(context) {\n"
           "  const model = () => plenora.activeModel;\n"
           "  const holders = () => {\n"
           "    const root = model().entities;\n"
           "    const faces = root.ofType('Face');\n"
           "    const group = root.ofType('Group')[0];\n"
           "    return [...faces, faces[0].outerLoop.edges[0], group, group.definition, model().materials[0]];\n"
           "  };\n"
           "  context.registerCommand({ id: 'store', title: 'Store', run() {\n"
           "    model().operation('Store', () => holders().forEach((holder, i) => context.entityData.set(holder, { i, "
           "id: '" +
           id +
           "' })));\n"
           "    context.documentData.set({ owner: '" +
           id +
           "' });\n"
           "  } });\n"
           "  context.registerCommand({ id: 'clear', title: 'Clear', run() {\n"
           "    context.entityData.set(holders()[0], undefined);\n"
           "  } });\n"
           "  context.registerCommand({ id: 'read', title: 'Read', run() {\n"
           "    context.showMessage(JSON.stringify([context.documentData.get(), holders().map((h) => "
           "context.entityData.get(h) ?? null),\n"
           "      context.skpAttributes() ?? null, context.skpAttributes(holders()[3]) ?? null]));\n"
           "  } });\n"
           "}\n";
  }
  // The entry module is given in memory, so no plugin folder has to be written.
  scripting::PluginFolder DataPlugin(const std::string& id) {
    return {scratch_ / id, Manifest(id), std::map<std::string, std::string>{{"index.js", Source(id)}}};
  }
  void OpenAndWait(const std::filesystem::path& path) {
    ASSERT_TRUE(session_.Open(path).has_value());
    // Loading goes on across updates, so the session has to be updated until it is done. 5000
    // rounds with 2 ms of sleep allow at least 10 seconds before the check below fails.
    for (int i = 0; i < 5000 && session_.IsLoading(); ++i) {
      session_.Update(kWidth, kHeight, 1.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(session_.IsLoading());
  }
  std::string Read(const std::string& id) {
    // Drops messages from earlier commands, so the last one heard afterwards is this command's
    // answer; with none, the result is empty.
    TakeHeard();
    const auto ran = plugins_.RunCommand(session_, id, "read", Limited(5000));
    EXPECT_TRUE(ran.has_value()) << ran.error().message;
    const std::vector<std::string> heard = TakeHeard();
    return heard.empty() ? std::string() : heard.back();
  }
};

TEST_F(DataSessionTest, ValuesOfTwoPluginsSurviveSavingAndReopening) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // Two faces go in the root and one in the group's definition. The script asks the root for its
  // faces and gets two, which makes six holders.
  AddTriangle(builder, builder.RootContext(), 0);
  AddTriangle(builder, builder.RootContext(), 3);
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  AddTriangle(builder, definition.Entities(), 0);
  const model::Group group =
      builder.AddGroup(builder.RootContext(), "G", definition, {}, std::nullopt, model::Visibility::Visible);
  builder.AddMaterial("Red", model::Color{1, 0, 0, 1}, std::nullopt);
  // Imported attributes on the document and on the group. They are in every expected text below,
  // so storing, saving and reopening must leave them as they are.
  ASSERT_TRUE(builder.SetModelPluginData("@skp", R"({"m":1})").has_value());
  ASSERT_TRUE(builder.SetPluginData(group, "@skp", R"({"g":2})").has_value());
  auto finished = builder.Finish();
  ASSERT_TRUE(finished) << finished.error().message;
  const std::filesystem::path original = scratch_ / "original.plen";
  application::WriteProjectAt(original, *finished, std::nullopt);
  OpenAndWait(original);

  // Loaded once, after the first open. The plugins stay loaded while other documents are opened
  // below.
  Load({DataPlugin("p"), DataPlugin("q")});
  const std::string empty = Read("p");
  EXPECT_EQ(empty, R"([null,[null,null,null,null,null,null],{"m":1},{"g":2}])");
  for (const char* id : {"p", "q"}) {
    const auto stored = plugins_.RunCommand(session_, id, "store", Limited(5000));
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
  }
  // Removes the value of "q" on the first face. In the expected texts that place is null for "q",
  // while "p" keeps its value on the same face.
  ASSERT_TRUE(plugins_.RunCommand(session_, "q", "clear", Limited(5000)).has_value());
  const std::string p = Read("p");
  const std::string q = Read("q");
  EXPECT_EQ(p, R"([{"owner":"p"},[{"i":0,"id":"p"},{"i":1,"id":"p"},{"i":2,"id":"p"},{"i":3,"id":"p"},)"
               R"({"i":4,"id":"p"},{"i":5,"id":"p"}],{"m":1},{"g":2}])");
  EXPECT_EQ(q, R"([{"owner":"q"},[null,{"i":1,"id":"q"},{"i":2,"id":"q"},{"i":3,"id":"q"},)"
               R"({"i":4,"id":"q"},{"i":5,"id":"q"}],{"m":1},{"g":2}])");

  const std::filesystem::path saved = scratch_ / "saved.plen";
  ASSERT_TRUE(session_.Save(saved).has_value());
  // The original file was not saved to, so it reads as it did before either plugin stored
  // anything. This also shows that the values live in the model and not in the running plugins.
  OpenAndWait(original);
  EXPECT_EQ(Read("p"), empty);
  OpenAndWait(saved);
  EXPECT_EQ(Read("p"), p);
  EXPECT_EQ(Read("q"), q);
  // The stored text itself, read from the model without a plugin.
  EXPECT_EQ(session_.GetModel().FindPluginData("p"), R"({"owner":"p"})");
}

}  // namespace
