// A document model with its edit context for the command tests: a box at the root, groups to
// open, the exact dump before and after a step and the refusal check.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "model/support/EditSupport.h"

namespace application::testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;

inline model::InstancePath RootPath(const model::Model& model) {
  auto root = model::InstancePath::Root(model);
  EXPECT_TRUE(root.has_value());
  return *root;
}

/// A model with a unit box at the root and the root as the edit context.
struct CommandModel {
  model::topology_testing::TopologyModel topology;
  std::vector<model::DrawingElement> box;  ///< the six faces
  document::EditContext edit{RootPath(topology.GetModel())};

  CommandModel() {
    box = model::edit_testing::Elements(topology, model::edit_testing::AddBox(topology, {0, 0, 0}, {1, 1, 1}));
  }

  model::Model& Model() { return topology.GetModel(); }
  std::string Dump() { return model::edit_testing::ExactDump(topology.State()); }
  std::string DumpUpTo(std::uint64_t tableEnd) { return model::edit_testing::ExactDump(topology.State(), tableEnd); }
  std::uint64_t TableEnd() { return topology.State().EntityCount(); }

  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(edit.selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }

  /// Opens `path` with an empty selection in it.
  void Open(const model::InstancePath& path) {
    edit.path = path;
    edit.selection = model::Selection(path);
  }

  /// One committed operation named "setup" around `build`.
  template <typename Build>
  auto Setup(Build&& build) {
    auto operation = Model().BeginOperation("setup");
    EXPECT_TRUE(operation.has_value());
    auto made = build(*operation);
    EXPECT_TRUE(operation->Commit().has_value());
    return made;
  }

  /// The box grouped at the root and moved by `placement`; returns the group.
  model::Group GroupBox(const Transform& placement) {
    return Setup([&](model::ModelOperation& operation) {
      auto group = Model().RootContext().MakeGroup(operation, box);
      EXPECT_TRUE(group.has_value());
      EXPECT_TRUE(group->Transform(operation, placement).has_value());
      return *group;
    });
  }

  /// After a step: validator clean, shells outward, undo back to `before` and redo to now.
  void ExpectStepUndoes(const std::string& before, std::uint64_t tableBefore, const std::string& stepName) {
    EXPECT_EQ(Model().GetUndoName(), stepName);
    model::topology_testing::ExpectValid(topology.State());
    model::edit_testing::ExpectShellsOutward(topology.State());
    const std::uint64_t tableAfter = TableEnd();
    const std::string after = Dump();
    ASSERT_TRUE(Model().Undo().has_value());
    EXPECT_EQ(DumpUpTo(tableBefore), before);
    ASSERT_TRUE(Model().Redo().has_value());
    EXPECT_EQ(DumpUpTo(tableAfter), after);
  }
};

template <typename T>
void ExpectRefused(const std::expected<T, document::DocumentError>& result, const std::string& message) {
  ASSERT_FALSE(result.has_value()) << message;
  EXPECT_EQ(result.error().code, document::DocumentErrorCode::kFailed);
  EXPECT_EQ(result.error().message, message);
}

/// Bytes that are not UTF-8: a lone continuation byte and a truncated sequence.
inline const std::string kNotUtf8 = std::string("Door") + char(0x80) + char(0xE2) + char(0x82);

}  // namespace application::testing
