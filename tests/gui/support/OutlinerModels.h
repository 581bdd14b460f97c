// Models for the panels' tests and benchmarks, built in memory, and the presentation state a
// session shows for them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "application/PresentationState.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"

namespace gui_test {

inline model::ModelBuilder NewBuilder() {
  return model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
}

/// The finished model; a refused one ends the program with the builder's message.
inline model::Model Finish(model::ModelBuilder& builder) {
  auto model = builder.Finish();
  if (!model) {
    std::fprintf(stderr, "model refused: %s\n", model.error().message.c_str());
    std::abort();
  }
  return std::move(*model);
}

/// A group with an empty definition of its own.
inline model::Group AddGroup(model::ModelBuilder& builder, const model::Entities& context, std::string name = "") {
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  return builder.AddGroup(context, std::move(name), definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                          model::Visibility::Visible);
}

/// The state a session shows for `model` with `path` as edit context and `selected` selected
/// in it (elements the selection refuses are left out).
inline application::PresentationState StateFor(const model::Model& model, const model::InstancePath& path,
                                               const std::vector<model::DrawingElement>& selected = {}) {
  application::PresentationState state;
  state.modelId = model.GetId();
  state.activeContext.path = path;
  state.activeContext.editable = true;
  state.sessionEditable = true;
  state.hasDocument = true;
  auto selection = std::make_shared<model::Selection>(path);
  (void)selection->Apply(selected, model::SelectionMode::Add);
  state.activeContext.selection = selection;
  return state;
}

/// `count` unnamed groups in the root context.
struct RootGroups {
  model::Model model;
  std::vector<model::DrawingElement> groups;
};
inline RootGroups MakeRootGroups(std::size_t count) {
  model::ModelBuilder builder = NewBuilder();
  std::vector<model::DrawingElement> groups;
  groups.reserve(count);
  for (std::size_t i = 0; i < count; ++i) groups.push_back(AddGroup(builder, builder.RootContext()));
  return {Finish(builder), std::move(groups)};
}

/// `depth` groups, each inside the one before; `chain` outermost first.
struct NestedGroups {
  model::Model model;
  std::vector<model::DrawingElement> chain;
};
inline NestedGroups MakeNestedGroups(std::size_t depth) {
  model::ModelBuilder builder = NewBuilder();
  std::vector<model::DrawingElement> chain;
  chain.reserve(depth);
  model::Entities context = builder.RootContext();
  for (std::size_t i = 0; i < depth; ++i) {
    const model::ComponentDefinition definition = builder.AddDefinition("", {});
    chain.push_back(builder.AddGroup(context, "", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                                     model::Visibility::Visible));
    context = definition.Entities();
  }
  return {Finish(builder), std::move(chain)};
}

}  // namespace gui_test
