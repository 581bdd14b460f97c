// Rebuilding one drawing context from its checked record through the model builder.
#pragma once

#include <cstdint>
#include <vector>

#include "document/ProjectFormat.h"
#include "document/src/project/ReadCrew.h"
#include "model/ModelBuilder.h"

namespace document {

/// Handles made so far, each in file order: a record's index is a position here.
struct ReadLists {
  std::vector<model::Material> materials;
  std::vector<model::Layer> layers;
  std::vector<model::ComponentDefinition> definitions;
  /// Every section plane of the project, appended to context by context.
  std::vector<model::SectionPlane> sectionPlanes;
  /// Element plugin data entries left out because their plugin id is empty.
  std::uint64_t unnamedPluginData = 0;
};

/// Whether a list of `record` spans more than one of ReadContexts' batches, so that a crew's
/// thread would read ahead in it.
[[nodiscard]] bool ReadsAhead(const format::DrawingContext& record);

/// Record counts of a context, to reserve the builder's lists.
[[nodiscard]] model::ContextReservation ContextCounts(const format::DrawingContext& record);

/// Fills `context` from `record`, which ValidateProjectContext has passed: vertices,
/// edges, curves, loops, faces, guides, texts, dimensions, section planes and containers,
/// in that order. The builder records what it refuses; Finish reports it. In a list of more
/// than one batch, each next batch is read from a thread of `crew` while the builder takes the
/// one before; with no thread, after it.
void ReadContexts(model::ModelBuilder& builder, const model::Entities& context,
                  const format::DrawingContext& record, ReadLists& lists, ReadCrew& crew);

/// Sets each entry on `element` in file order; an absent vector sets nothing. An entry with
/// an empty plugin id (which no writer makes) is left out; the result counts those.
[[nodiscard]] std::uint64_t ReadElementPluginData(
    model::ModelBuilder& builder, const model::Entity& element,
    const flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>* entries);

/// The text's style; absent fields give the empty font, 14 pixels and (0.12, 0.12, 0.12, 1).
[[nodiscard]] model::TextStyle ReadTextStyle(const format::Text& text);

}  // namespace document
