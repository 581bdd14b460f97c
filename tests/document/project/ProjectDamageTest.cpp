// Damaged and forged project files: each is refused with its one sentence, never a crash,
// and the writer refuses what the reader would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectModels.h"
#include "document/project/support/RawProject.h"
#include "document/src/project/ProjectWriterLimits.h"
#include "model/ModelBuilder.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"

namespace {

using projecttest::Bytes;
using projecttest::RawProject;

// Builds project files and models that are wrong in known ways and checks the exact sentence the
// reader or the writer answers with. For the reader, a sound RawProject or its encoded bytes are
// edited, passed to ReadProject and the error compared; a second set of files just inside the same
// limits must open. For the writer, bad strings, bad cameras, small size limits and records
// changed in place go through WriteProject. Sentences are compared whole, so rewording one in the
// reader or writer means changing the expected text here too.
struct DamageCase {
  const char* name;
  // Builds the bytes when called, so the table itself holds no files and a case costs nothing
  // until its turn comes.
  std::function<Bytes()> make;
  const char* message;
};

// The unedited file the damage cases start from. It must open by itself, which
// NeighboursOfTheDamagedFilesOpen checks; otherwise a refusal would say nothing about the damage.
Bytes Sound() { return projecttest::Encode(RawProject{}); }

// Edits the project before encoding, so offsets, sizes and the prefix stay consistent and the
// refusal comes from the content. Damage to the container format itself is done on the encoded
// bytes instead.
Bytes Edited(const std::function<void(RawProject&)>& edit) {
  RawProject p;
  edit(p);
  return projecttest::Encode(p);
}

/// The sound triangle with 200,000 more vertices and edges and 100,000 more loops, then `edit`:
/// lists long enough to be checked in parallel ranges.
Bytes Long(const std::function<void(RawProject&)>& edit) {
  // The triangle's own records keep the first indices: the added edges start at 3, so edges[5] is
  // an early added one and edges.back() is edge 200,002. An index of 300,000 is past both the
  // vertex and the edge count of 200,003.
  return Edited([&](RawProject& p) {
    for (std::uint32_t i = 0; i < 200'000; ++i) {
      p.root.vertices.push_back({double(i), 1, 0});
      p.root.edges.push_back({0, 1});
    }
    // No face owns these loops, which alone would be refused as unowned. The vertex, edge and loop
    // cases can leave it so because those lists answer before ownership is judged; the face cases
    // need OwnLongLoops first.
    for (std::uint32_t i = 0; i < 100'000; ++i) p.root.loops.push_back({{0, false}});
    // Runs after the lists have grown, so that back() in an edit names the last record of a long
    // list and not of the triangle.
    edit(p);
  });
}

/// A face for each of Long's loops.
void OwnLongLoops(RawProject& p) {
  // Starts at 1 because the triangle's face already owns loop 0. Afterwards face i owns loop i,
  // for 100,001 faces and as many loops.
  for (std::uint32_t i = 1; i < p.root.loops.size(); ++i) p.root.faces.push_back({i});
}

// A camera that passes the checks: the view runs along (0, 5, -1), which is not parallel to the up
// vector (0, 0, 1). Scene cases use it so that the camera cannot be the cause of a refusal.
model::Camera Camera() { return model::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, true, 45); }

// The long-list cases mostly carry two faults, one early and one at the far end, and come in pairs
// with the faults swapped. A reader that reports whichever range finishes first, or that prefers
// one kind of check, gets one of the pair wrong.
const DamageCase kDamage[] = {
    // In a long list the first refusal in file order speaks, also when a later one is met first.
    {"long lists: the last vertex nonfinite, an early edge bad",
     [] {
       // The bad vertex is number 200,002 and the bad edge number 5, yet the vertex answers: the
       // whole vertex list comes before the edge list, whatever the positions within them.
       return Long([](RawProject& p) {
         p.root.vertices.back() = {0, std::numeric_limits<double>::infinity(), 0};
         p.root.edges[5].end = 300'000;
       });
     },
     "Project contains a nonfinite vertex"},
    {"long lists: doubled plugin data early, the last edge's end bad",
     [] {
       // Both faults are in the edge list, so the lower index decides: edge 5 speaks before edge
       // 200,002. The next case swaps the faults and must give the other sentence.
       return Long([](RawProject& p) {
         p.root.edges[5].pluginData = {{"k", "a"}, {"k", "b"}};
         p.root.edges.back().start = 300'000;
       });
     },
     "Project contains plugin data for 'k' twice"},
    {"long lists: an edge end bad early, the last edge's plugin data doubled",
     [] {
       return Long([](RawProject& p) {
         p.root.edges[5].end = 300'000;
         p.root.edges.back().pluginData = {{"k", "a"}, {"k", "b"}};
       });
     },
     "Project contains an invalid edge reference"},
    {"long lists: an empty loop early, the last loop's edge bad",
     [] {
       // Loop 5 has no edges and loop 100,000 names edge 300,000 of 200,003. The empty loop comes
       // first in the list, so it answers.
       return Long([](RawProject& p) {
         p.root.loops[5].clear();
         p.root.loops.back()[0] = {300'000, false};
       });
     },
     "Project contains an empty loop"},
    {"long lists: a loop edge bad early, the last loop empty",
     [] {
       return Long([](RawProject& p) {
         p.root.loops[5][0] = {300'000, false};
         p.root.loops.back().clear();
       });
     },
     "Project contains an invalid loop edge"},
    // The faces of the long loops: face 1 + i owns loop 1 + i.
    {"long lists: an empty face early, the last face sharing a loop",
     [] {
       // Face 5 is empty, and face 100,000 takes loop 1, which face 1 already owns. Emptying face
       // 5 also leaves loop 5 unowned, but the face's own fault is reported.
       return Long([](RawProject& p) {
         OwnLongLoops(p);
         p.root.faces[5].clear();
         p.root.faces.back() = {1};
       });
     },
     "Project contains invalid face data"},
    {"long lists: a face sharing a loop early, the last face empty",
     [] {
       return Long([](RawProject& p) {
         OwnLongLoops(p);
         // Loop 4 now belongs to faces 4 and 5, and loop 5 to none.
         p.root.faces[5] = p.root.faces[4];
         p.root.faces.back().clear();
       });
     },
     "Project contains invalid or shared face loops"},
    {"long lists: a face sharing a loop as many references as loops",
     [] {
       // Loop 8 is referenced twice and loop 9 not at all, so there are still 100,001 references
       // for 100,001 loops. Comparing the two totals would not notice this; ownership has to be
       // tracked loop by loop.
       return Long([](RawProject& p) {
         OwnLongLoops(p);
         p.root.faces[9] = p.root.faces[8];
       });
     },
     "Project contains invalid or shared face loops"},
    {"long lists: the last face's loop past the count",
     [] {
       return Long([](RawProject& p) {
         OwnLongLoops(p);
         // The loops are numbered 0 to 100,000, so 100,001 is the first index past the end. Loop
         // 100,000 loses its owner as well, but the bad reference is what gets reported.
         p.root.faces.back() = {100'001};
       });
     },
     "Project contains invalid or shared face loops"},
    {"long lists: the last loop unowned",
     [] {
       return Long([](RawProject& p) {
         OwnLongLoops(p);
         // Leaves loop 100,000 without a face while the remaining references are all valid and
         // distinct, so only the ownership check can refuse the file.
         p.root.faces.pop_back();
       });
     },
     "Project contains unowned loops"},
    {"eleven bytes", [] { Bytes b = Sound(); b.resize(11); return b; },
     "Invalid project size; the file may be truncated"},
    {"truncated", [] { Bytes b = Sound(); b.resize(b.size() - 8); return b; },
     "Invalid project size; the file may be truncated"},
    {"size prefix one short",
     [] { Bytes b = Sound(); b[0] -= 1; return b; },
     "Invalid project size; the file may be truncated"},
    {"wrong identifier", [] { Bytes b = Sound(); std::memcpy(&b[8], "PLEM", 4); return b; },
     "Invalid PLEN project structure or identifier"},
    {"root offset zero", [] { Bytes b = Sound(); std::memset(&b[4], 0, 4); return b; },
     "Invalid PLEN project structure or identifier"},
    {"root offset past the end",
     [] { Bytes b = Sound(); const auto o = static_cast<std::uint32_t>(b.size() - 4); std::memcpy(&b[4], &o, 4); return b; },
     "Invalid PLEN project structure or identifier"},
    {"version 0 (absent)", [] { return Edited([](RawProject& p) { p.version = 0; }); },
     "Unsupported project version 0; update Plenora"},
    {"version 2", [] { return Edited([](RawProject& p) { p.version = 2; }); },
     "Unsupported project version 2; update Plenora"},
    {"material index -2", [] { return Edited([](RawProject& p) { p.root.edges[0].material = -2; }); },
     "Project contains an invalid edge reference"},
    {"vertex index at the count", [] { return Edited([](RawProject& p) { p.root.edges[1].end = 3; }); },
     "Project contains an invalid edge reference"},
    {"curve edge shared",
     [] { return Edited([](RawProject& p) { p.root.curves = {{0, 1}, {1}}; }); },
     "Project contains invalid or shared curve membership"},
    {"curve lists an edge twice",
     [] { return Edited([](RawProject& p) { p.root.curves = {{2, 2}}; }); },
     "Project contains invalid or shared curve membership"},
    {"empty curve", [] { return Edited([](RawProject& p) { p.root.curves = {{}}; }); },
     "Project contains an empty curve"},
    {"face lists a loop twice", [] { return Edited([](RawProject& p) { p.root.faces = {{0, 0}}; }); },
     "Project contains invalid or shared face loops"},
    {"unowned loop", [] { return Edited([](RawProject& p) { p.root.faces.clear(); }); },
     "Project contains unowned loops"},
    {"loop edge out of range",
     [] { return Edited([](RawProject& p) { p.root.loops[0][2] = {3, false}; }); },
     "Project contains an invalid loop edge"},
    {"257 nested definitions", [] { return projecttest::Encode(projecttest::NestedDefinitions(257)); },
     "Project component nesting exceeds the supported depth of 256"},
    {"definition placing itself",
     [] {
       return Edited([](RawProject& p) {
         p.definitions.push_back(RawProject::Triangle());
         // Containers are given by the index of the definition they place, so definition 0
         // contains itself, the shortest possible cycle.
         p.definitions[0].containers = {0};
       });
     },
     "Project contains cyclic component definitions"},
    {"cycle of two",
     [] {
       return Edited([](RawProject& p) {
         p.definitions = {RawProject::Triangle(), RawProject::Triangle()};
         // Definition 0 places 1 and definition 1 places 0. Neither names itself, so the cycle
         // shows only when the placements are followed.
         p.definitions[0].containers = {1};
         p.definitions[1].containers = {0};
       });
     },
     "Project contains cyclic component definitions"},
    {"container of a missing definition",
     [] { return Edited([](RawProject& p) { p.root.containers = {0}; }); },
     "Project contains an invalid container reference or transform"},
    {"NaN vertex",
     [] {
       return Edited([](RawProject& p) {
         // The long-list case puts an infinity in a vertex, this one a NaN; both have to count as
         // nonfinite.
         p.root.vertices[1] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
       });
     },
     "Project contains a nonfinite vertex"},
    {"duplicate plugin key",
     [] {
       // The values differ, but a key may occur only once in a record's plugin data, whatever it
       // maps to.
       return Edited([](RawProject& p) { p.root.edges[0].pluginData = {{"abc", "1"}, {"abc", "2"}}; });
     },
     "Project contains plugin data for 'abc' twice"},
    {"plugin key not UTF-8",
     [] { return Edited([](RawProject& p) { p.root.edges[0].pluginData = {{"\xC0\xAF", "1"}}; }); },
     "Project contains invalid plugin data"},
    {"scene camera looking along up",
     [] {
       return Edited([](RawProject& p) {
         // The eye is straight above the target, so the view runs along (0, 0, -5), parallel to
         // the up vector, and no sideways direction can be derived from the two.
         p.scenes = {{"Top", model::Camera({0, 0, 5}, {0, 0, 0}, {0, 0, 1}, true, 45)}};
       });
     },
     "Project contains an invalid scene"},
    {"scene without a name", [] { return Edited([](RawProject& p) { p.scenes = {{"", Camera()}}; }); },
     "Project contains an invalid scene"},
    {"61 s transition",
     [] { return Edited([](RawProject& p) { p.transition = projecttest::RawTransition{0, 61.0, 1.0}; }); },
     "Project contains an invalid scene transition"},
    {"transition kind 2",
     [] { return Edited([](RawProject& p) { p.transition = projecttest::RawTransition{2, 1.0, 1.0}; }); },
     "Project contains an invalid scene transition"},
    {"vertices off their 8-byte alignment", [] { return projecttest::MisalignedVertices(); },
     "Invalid PLEN project structure or identifier"},
    {"offsets sharing one table", [] { return projecttest::SharedTables(2000, 2000); },
     "Invalid PLEN project structure or identifier"},
};

TEST(ProjectDamage, EachFileIsRefusedWithItsSentence) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.name);
    // Built inside the loop, so only one of the long-list files, with their hundreds of thousands
    // of records, is in memory at a time.
    const Bytes bytes = c.make();
    const auto read = document::ReadProject(bytes);
    // Stops the test if a file opens, because the next line may read the error only when there is
    // one. The cases after it are then not run.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
  }
}

// Pairs limits with the damage cases: nesting of 256 opens and 257 is refused, 60 s opens and 61 s
// is refused, transition kind 1 opens and kind 2 is refused. Moving a limit in the reader breaks
// one side or the other.
TEST(ProjectDamage, NeighboursOfTheDamagedFilesOpen) {
  // The limits sit exactly where the messages above say: these pass.
  const std::pair<const char*, Bytes> kSound[] = {
      {"sound", Sound()},
      {"256 nested definitions", projecttest::Encode(projecttest::NestedDefinitions(256))},
      {"60 s transition, orbit",
       Edited([](RawProject& p) { p.transition = projecttest::RawTransition{1, 60.0, 0.0}; })},
      {"a named scene", Edited([](RawProject& p) { p.scenes = {{"Front", Camera()}}; })},
      {"few shared tables", projecttest::SharedTables(3, 100)},
  };
  for (const auto& [name, bytes] : kSound) {
    SCOPED_TRACE(name);
    const auto read = document::ReadProject(bytes);
    // The error text is streamed only when the expectation fails, so error() is not called on a
    // file that opened.
    EXPECT_TRUE(read) << read.error();
  }
}

// Tries each length from 0 up to one byte less than the whole file. Each step copies and reads the
// file again, so the time grows with the square of the file size; a larger model here would be
// costly.
TEST(ProjectDamage, EveryTruncationIsRefused) {
  const auto saved = document::WriteProject(projecttest::SmallModel(), projecttest::SavedCamera());
  ASSERT_TRUE(saved);
  for (std::size_t size = 0; size < saved->size(); ++size) {
    Bytes part(saved->begin(), saved->begin() + static_cast<std::ptrdiff_t>(size));
    // Also with a size prefix that matches the shorter file, so the verifier meets it.
    if (size >= 4) {
      // The prefix counts the bytes after itself: a copy cut to 100 bytes gets 96. Below 4 bytes
      // there is no room for a prefix, and the copy is read as it is.
      const auto prefix = static_cast<std::uint32_t>(size - 4);
      std::memcpy(part.data(), &prefix, 4);
    }
    // An EXPECT rather than an ASSERT, so one run lists all the lengths that open.
    EXPECT_FALSE(document::ReadProject(part)) << size;
  }
}

TEST(ProjectDamage, RuntimeVerifierAloneMissesMisalignedElements) {
  // Why the buffer check adds its own alignment pass: reading these doubles is undefined.
  const Bytes bytes = projecttest::MisalignedVertices();
  flatbuffers::Verifier runtime(bytes.data(), bytes.size());
  // Holds the library to its present behaviour. Should a library update start to catch misaligned
  // elements, this line fails, although the reader still refuses the file.
  EXPECT_TRUE(document::format::VerifySizePrefixedProjectBuffer(runtime));
  // The overload that takes the bytes, rather than a Verifier, must refuse the same buffer.
  EXPECT_FALSE(document::format::VerifyProjectBuffer(bytes));
}

// The expected values fit a quarter of the file size with a floor of 1,000,000: 4,000,000 bytes
// just meet the floor, and 40,000,004 bytes give 10,000,001. A FlatBuffers table takes at least 4
// bytes, so distinct tables cannot exceed that quarter. The verifier counts a table each time it
// reaches it, so a small file with many offsets to one table can still hit the limit.
TEST(ProjectDamage, VerifierTableLimitFollowsTheFileSize) {
  EXPECT_EQ(document::MaxVerifiedTables(0), 1'000'000u);
  EXPECT_EQ(document::MaxVerifiedTables(4'000'000), 1'000'000u);
  EXPECT_EQ(document::MaxVerifiedTables(40'000'004), 10'000'001u);
}

// --- The writer's refusals ------------------------------------------------------------------

struct WriterCase {
  const char* name;
  // Adds the one bad value to an empty model. The builder has to accept it, since the test
  // requires Finish to succeed.
  std::function<void(model::ModelBuilder&)> build;
  // Two wordings occur. Most cases expect "Cannot save"; the container name and the edge plugin
  // data expect "Project contains", the wording used for refusals when reading.
  const char* message;
};

// The strings break UTF-8 in different ways: bytes that are never legal, a surrogate, overlong
// forms, a value above the last code point, a lone continuation byte and sequences cut short. A
// check that looks only at lead bytes would let some of them through.
const WriterCase kWriter[] = {
    {"material name", [](model::ModelBuilder& b) { b.AddMaterial("\xFF", {}, std::nullopt); },
     "Cannot save a material name with invalid UTF-8"},
    {"layer name", [](model::ModelBuilder& b) { b.AddLayer("\xED\xA0\x80", {}, model::Visibility::Visible); },
     "Cannot save a layer name with invalid UTF-8"},
    {"definition name", [](model::ModelBuilder& b) { b.AddDefinition("\xE0\x80\x80", {}); },
     "Cannot save a definition name with invalid UTF-8"},
    {"model plugin data",
     [](model::ModelBuilder& b) { (void)b.SetModelPluginData("p", "\xF4\x90\x80\x80"); },
     "Cannot save plugin data with invalid UTF-8"},
    {"scene name",
     [](model::ModelBuilder& b) { (void)b.SetScenes({model::Scene{"\x80", Camera(), {}, {}}}); },
     "Cannot save a scene name with invalid UTF-8"},
    {"text",
     [](model::ModelBuilder& b) {
       b.AddText(b.RootContext(), "\xC1\x81", {}, {}, std::nullopt, model::Visibility::Visible, {"", 14, {0, 0, 0, 1}});
     },
     "Cannot save text with invalid UTF-8"},
    {"text font",
     [](model::ModelBuilder& b) {
       // The text itself is valid here, so the refusal can come only from the font name.
       b.AddText(b.RootContext(), "ok", {}, {}, std::nullopt, model::Visibility::Visible, {"\xC3", 14, {0, 0, 0, 1}});
     },
     "Cannot save a text font with invalid UTF-8"},
    {"dimension text",
     [](model::ModelBuilder& b) {
       b.AddLinearDimension(b.RootContext(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "\xFE", model::Visibility::Visible);
     },
     "Cannot save dimension text with invalid UTF-8"},
    {"section plane symbol",
     [](model::ModelBuilder& b) {
       // The name is valid and the symbol is cut short; the sentence for the name serves for the
       // symbol too.
       b.AddSectionPlane(b.RootContext(), {{0, 0, 0}, {0, 0, 1}}, "ok", "\xE2\x82", model::SectionActivity::Inactive, model::Visibility::Visible);
     },
     "Cannot save a section plane name with invalid UTF-8"},
    {"container name",
     [](model::ModelBuilder& b) {
       // The definition has a valid name, so the instance's own name is the only thing to refuse.
       const auto d = b.AddDefinition("d", {});
       b.AddComponentInstance(b.RootContext(), "\xC0", d, {}, std::nullopt, model::Visibility::Visible);
     },
     "Project contains a container name with invalid UTF-8"},
    {"edge plugin data",
     [](model::ModelBuilder& b) {
       const auto root = b.RootContext();
       // The edge needs two vertices in the same context before plugin data can be attached to it.
       // The key is valid and the value is not.
       const auto e = b.AddEdge(root, b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 0, 0}),
                                std::nullopt, {});
       (void)b.SetPluginData(e, "p", "\xFF");
     },
     "Project contains invalid plugin data"},
};

TEST(ProjectWriterRefusals, WhatTheReaderWouldRefuse) {
  for (const WriterCase& c : kWriter) {
    SCOPED_TRACE(c.name);
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, {});
    c.build(builder);
    auto built = builder.Finish();
    // The model must build without error; this shows that the bad string gets past the builder and
    // that the refusal below is the writer's.
    ASSERT_TRUE(built) << built.error().message;
    const auto written = document::WriteProject(*built, std::nullopt);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
  }
}

// The writer runs every check of the reader on its bytes, not only the validators. Neither
// the builder nor any edit lets a colour outside 0 to 1 into a model, so the record is changed
// in place.
TEST(ProjectWriterRefusals, AColourTheReaderWouldRefuse) {
  for (const bool layer : {false, true}) {
    SCOPED_TRACE(layer ? "layer" : "material");
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, {});
    // Adds only the kind under test. Layer and material handles are different types, so the common
    // EntityId is what the two branches yield.
    const model::EntityId id =
        layer ? builder.AddLayer("l", {1.0f, 0.0f, 0.0f, 1.0f}, model::Visibility::Visible).Id()
              : builder.AddMaterial("m", {1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt).Id();
    auto built = builder.Finish();
    ASSERT_TRUE(built) << built.error().message;
    // Reaches the stored record through the model's state, past the builder's and the edits'
    // checks. The reference is valid only while the built model lives.
    model::detail::EntityPayload& payload = built->State()->RecordAt(id).MutablePayload();
    // The type asked of the payload has to match the kind of record that the id was made for
    // above, hence the same condition.
    if (layer) {
      model::detail::PayloadAs<model::detail::LayerData>(payload).color.r = 2.0f;
    } else {
      model::detail::PayloadAs<model::detail::MaterialData>(payload).color.r = 2.0f;
    }
    const auto written = document::WriteProject(*built, std::nullopt);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), layer ? "Project contains invalid layer color"
                                     : "Project contains invalid material color");
  }
}

// The model is the same sound one throughout, and the last line saves it with a valid camera, so
// each refusal is due to the camera alone.
TEST(ProjectWriterRefusals, InvalidCameras) {
  const model::Model model = projecttest::SmallModel();
  const model::Camera kInvalid[] = {
      model::Camera({0, 0, 5}, {0, 0, 0}, {0, 0, 1}, true, 45),  // up along the view
      model::Camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45),  // eye at the target
      model::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, true, 180),
      model::Camera({0, -5, std::nan("")}, {0, 0, 0}, {0, 0, 1}, true, 45),
  };
  for (const model::Camera& camera : kInvalid) {
    const auto written = document::WriteProject(model, camera);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Cannot save an invalid camera");
  }
  EXPECT_TRUE(document::WriteProject(model, Camera()));
}

TEST(ProjectWriterRefusals, BufferOverTheSizeLimit) {
  const model::Model model = projecttest::RichModel();
  const auto full = document::WriteProject(model, std::nullopt);
  ASSERT_TRUE(full);
  // The inner WriteProject takes the size limit as an argument, so the refusal can be reached with
  // a small model. The sentence is fixed and speaks of 2 GiB whatever limit was passed.
  const auto refused = document::detail::WriteProject(model, std::nullopt, full->size() / 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Cannot save a project file of 2 GiB or more");
  // Leaves 8192 bytes to spare; the test does not claim that a limit of exactly the file's size is
  // enough.
  const auto fits = document::detail::WriteProject(model, std::nullopt, full->size() + 8192);
  ASSERT_TRUE(fits) << fits.error();
  // The limit may decide whether a file is written, but not what is in it.
  EXPECT_EQ(*fits, *full);
}

// A context of many batches refused part way through its edges, loops or faces: the batches
// still being read when the write gives up are waited for, and a later save is whole.
TEST(ProjectWriterRefusals, LimitReachedWhileBatchesAreRead) {
  const model::Model model = projecttest::Boxes(12000);
  const auto full = document::WriteProject(model, std::nullopt);
  ASSERT_TRUE(full);
  // Limits a 30th of the file apart, so that several fall in each pass.
  for (std::size_t part = 1; part < 30; ++part) {
    SCOPED_TRACE(part);
    // Rounded down before multiplying, so even part 29 stays below 29/30 of the full size and the
    // write has to be refused. Part 30 could reach the full size, hence the loop's end.
    const std::size_t limit = full->size() / 30 * part;
    const auto refused = document::detail::WriteProject(model, std::nullopt, limit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot save a project file of 2 GiB or more");
  }
  const auto again = document::WriteProject(model, std::nullopt);
  ASSERT_TRUE(again);
  // Equal byte for byte to the save made before the 29 refused ones: nothing they left behind may
  // reach a later file.
  EXPECT_EQ(*again, *full);
}

}  // namespace

// An edge end, an edge use's edge or a face's loop that belongs to another context cannot be
// numbered within the context written; no edit makes one, so the record is changed in place.
// Each context's square is packed in the ids or spread over them by `spread` vertices of the
// other context before each of its records: a little spread, its numbers come from a table
// over the ids' range, far spread, from a search. An edge end may also name one of those
// vertices of the other context, which lies among the square's own ids. With squares before
// it in both contexts, the changed record comes after others of its shape, which are written
// a run at a time.
TEST(ProjectWriterRefusals, AReferenceIntoAnotherContext) {
  // Says which reference is redirected. EdgeEndBetween differs from EdgeEnd in that the foreign
  // vertex has an id within the range of the square's own, so a range check alone cannot tell it
  // apart.
  enum class Reference { EdgeEnd, UseEdge, FaceLoop, EdgeEndBetween };
  struct Square {
    // In order around the square; edges[i] runs from corners[i] to corners[i + 1], and the last
    // edge returns to corners[0].
    std::vector<model::Vertex> corners;
    std::vector<model::Edge> edges;
    model::Loop loop;
    /// The vertices of the other context added before this square's records.
    std::vector<model::Vertex> between;
  };
  // Adds a unit square with its edges, uses, loop and face to `context`, and the padding vertices
  // to `other`. The coordinates are the same in both contexts, so a redirected reference differs
  // only in whose record it names.
  const auto addSquare = [](model::ModelBuilder& b, const model::Entities& context, const model::Entities& other,
                            int spread) {
    Square square;
    const auto pad = [&] {
      // Called before each of the 4 corners and 4 edges, so `between` ends with 8 times `spread`
      // vertices, in the order they were added. With a spread of 8, indices 0 to 7 precede
      // corners[0], 8 to 15 precede corners[1], and so on, up to 63.
      for (int i = 0; i < spread; ++i) square.between.push_back(b.AddVertex(other, {double(i), 9, 9}));
    };
    for (const cgmath::Point3<double>& p : {cgmath::Point3<double>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) {
      pad();
      square.corners.push_back(b.AddVertex(context, p));
    }
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < 4; ++i) {
      pad();
      square.edges.push_back(b.AddEdge(context, square.corners[i], square.corners[(i + 1) % 4], std::nullopt, {}));
      // Added right after its edge, without padding between them.
      uses.push_back(b.AddEdgeUse(context, square.edges.back(), model::UseDirection::Forward));
    }
    square.loop = b.AddLoop(context, uses);
    // The span covers the single loop member in place of an array; it points into `square`, which
    // outlives the call.
    b.AddFace(context, std::span<const model::Loop>(&square.loop, 1), std::nullopt, model::Visibility::Visible,
              std::nullopt);
    return square;
  };
  for (const int before : {0, 9}) {
    // No spread packs the ids, 8 spreads them a little and 300 widely, so that both ways of
    // numbering named above are meant to be met.
    for (const int spread : {0, 8, 300}) {
      for (const Reference reference :
           {Reference::EdgeEnd, Reference::UseEdge, Reference::FaceLoop, Reference::EdgeEndBetween}) {
        // Without spread no vertices lie between, and the index 2 * spread - 1 used below would
        // wrap around on an empty list.
        if (reference == Reference::EdgeEndBetween && spread == 0) continue;
        SCOPED_TRACE(::testing::Message() << "spread " << spread << ", reference " << int(reference) << ", "
                                          << before << " squares before");
        // A fresh model for each combination, because the change made below leaves the model
        // unusable for the next.
        model::ModelBuilder b(model::LengthUnit::Metres, 1, 0, 0, {});
        const model::ComponentDefinition definition = b.AddDefinition("d", {});
        // These squares come before the one that matters and have no padding, so their records
        // form the unbroken runs that the changed record then follows.
        for (int k = 0; k < before; ++k) addSquare(b, definition.Entities(), b.RootContext(), 0);
        const Square inner = addSquare(b, definition.Entities(), b.RootContext(), spread);
        for (int k = 0; k < before; ++k) addSquare(b, b.RootContext(), definition.Entities(), 0);
        // The square whose record is changed. It is in the root context, and its padding vertices
        // belong to the definition.
        const Square outer = addSquare(b, b.RootContext(), definition.Entities(), spread);
        b.AddGroup(b.RootContext(), "g", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                   model::Visibility::Visible);
        auto built = b.Finish();
        ASSERT_TRUE(built) << built.error().message;
        // The unchanged model has to save first, so the refusal further down is due to the one
        // reference changed in between.
        ASSERT_TRUE(document::WriteProject(*built, std::nullopt));
        model::detail::ModelState& state = *built->State();
        switch (reference) {
          case Reference::EdgeEnd:
            // Edge 2 ends at corners[3] of its own square; it is given the inner square's
            // corners[3], at the same coordinates but in the definition.
            state.RecordAt(outer.edges[2].Id()).As<model::detail::EdgeData>().end =
                inner.corners[3].Id();
            break;
          case Reference::UseEdge: {
            // Square keeps no edge uses, so the id is taken from the loop's record. Use 1 belongs
            // to edge 1 and gets the inner square's edge 1.
            const model::EntityId use = state.RecordAt(outer.loop.Id()).As<model::detail::LoopData>().edge_uses[1];
            state.RecordAt(use).As<model::detail::EdgeUseData>().edge =
                inner.edges[1].Id();
            break;
          }
          case Reference::FaceLoop: {
            // The face is likewise found through the loop's record, which names its owner. It has
            // one loop, so replacing loops[0] redirects all it has.
            const model::EntityId face = state.RecordAt(outer.loop.Id()).As<model::detail::LoopData>().face;
            state.RecordAt(face).As<model::detail::FaceData>().loops[0] =
                inner.loop.Id();
            break;
          }
          case Reference::EdgeEndBetween:
            // Added just before the outer square's third corner: between its second and third.
            state.RecordAt(outer.edges[2].Id()).As<model::detail::EdgeData>().end =
                outer.between[2 * static_cast<std::size_t>(spread) - 1].Id();
            break;
        }
        const auto written = document::WriteProject(*built, std::nullopt);
        ASSERT_FALSE(written);
        // One text for all combinations, whether the missing number was looked up in a table or by
        // search, in a run or singly. A new way of looking numbers up has to fail with these same
        // words.
        EXPECT_EQ(written.error(), "Could not encode project: map::at");
      }
    }
  }
}
