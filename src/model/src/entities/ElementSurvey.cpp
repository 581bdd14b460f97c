// The survey of a list of drawing elements: each range resolves the model once and reads the
// records straight, so that no handle is copied per element.
#include "model/ElementSurvey.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/ParallelRanges.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {
namespace {

using detail::ConstRecordPtr;
using detail::OptionalEntityId;

bool IsPaintedKind(EntityKind kind) {
  return kind == EntityKind::Edge || kind == EntityKind::Face || kind == EntityKind::Group ||
         kind == EntityKind::ComponentInstance;
}

/// What one element shows: its layer and paint as stored ids (none when stale).
struct Look {
  OptionalEntityId layer;
  OptionalEntityId material;
  friend bool operator==(const Look&, const Look&) = default;
};

/// The live record of the element in `state`, of the element's own kind; null when stale.
ConstRecordPtr LiveRecord(const detail::ModelState& state, const DrawingElement& element) {
  ConstRecordPtr record = state.entity_table.Find(element.Id());
  if (record == nullptr || record->IsDeleted() || record->Kind() != element.Kind()) return nullptr;
  return record;
}

Look LookOf(ConstRecordPtr record, EntityKind kind) {
  Look look;
  if (record == nullptr) return look;
  detail::VisitPayload(
      [&](const auto& data) {
        using T = std::decay_t<decltype(data)>;
        if constexpr (detail::HasLayerField<T>) look.layer = detail::ElementLayer(data);
        if constexpr (detail::HasMaterialField<T>) {
          if (IsPaintedKind(kind)) look.material = detail::ElementMaterial(data);
        }
      },
      record->Payload());
  return look;
}

void Extend(std::optional<cgmath::BBox3<double>>& into, const std::optional<cgmath::BBox3<double>>& box) {
  if (!box) return;
  if (!into) {
    into = *box;
    return;
  }
  into->Extend(box->min);
  into->Extend(box->max);
}

/// The bounds DrawingElement::Bounds gives a live record.
std::optional<cgmath::BBox3<double>> BoundsOf(const detail::ModelState& state, ConstRecordPtr record, EntityId id) {
  if (record->Kind() == EntityKind::ComponentDefinition) {
    const auto* definition = record->If<detail::DefinitionData>();
    if (definition == nullptr || definition->context >= state.derived_records.size()) return std::nullopt;
    return state.derived_records[definition->context].bounds;
  }
  return state.EntityBoundsOf(id);
}

/// One element read through its handle: for an element of another model than the first's.
void SurveyThroughHandle(const DrawingElement& element, const Look& first, SurveyParts parts, ElementSurvey& run) {
  const bool valid = element.IsValid();
  const EntityKind kind = element.Kind();
  if (run.sameLayer) {
    const std::optional<Layer> layer = valid ? element.Layer() : std::nullopt;
    // Another model's layer is never the first element's.
    if (layer || first.layer) run.sameLayer = false;
  }
  if (kind == EntityKind::Edge && valid) {
    const Edge edge(element.State(), element.Id());
    ++run.edges;
    run.soft += edge.IsSoft() ? 1 : 0;
    run.smooth += edge.IsSmooth() ? 1 : 0;
  } else {
    run.allEdges = false;
  }
  if (!(kind == EntityKind::Text && valid)) run.allTexts = false;
  if (parts.material && run.sameMaterial) {
    std::optional<Material> material;
    if (valid) {
      switch (kind) {
        case EntityKind::Edge: material = Edge(element.State(), element.Id()).Material(); break;
        case EntityKind::Face: material = Face(element.State(), element.Id()).Material(); break;
        case EntityKind::Group: material = Group(element.State(), element.Id()).Material(); break;
        case EntityKind::ComponentInstance:
          material = ComponentInstance(element.State(), element.Id(), EntityKind::ComponentInstance).Material();
          break;
        default: break;
      }
    }
    if (material || first.material) run.sameMaterial = false;
  }
  if (parts.bounds && !IsAnnotationKind(kind)) Extend(run.bounds, element.Bounds());
}

}  // namespace

ElementSurvey SurveyElements(std::span<const DrawingElement> elements, SurveyParts parts) {
  ElementSurvey survey;
  if (elements.empty()) return survey;
  const std::shared_ptr<detail::ModelState> state = elements.front().State().lock();
  if (!state) {
    // Every element of a gone model is stale.
    for (const DrawingElement& element : elements) SurveyThroughHandle(element, Look{}, parts, survey);
    return survey;
  }
  const std::weak_ptr<detail::ModelState>& model = elements.front().State();
  const Look first = LookOf(LiveRecord(*state, elements.front()), elements.front().Kind());
  std::vector<std::pair<std::uint64_t, ElementSurvey>> runs;
  std::mutex runsMutex;
  ParallelRanges(elements.size(), [&](std::uint64_t begin, std::uint64_t end) {
    ElementSurvey run;
    for (std::uint64_t i = begin; i < end; ++i) {
      const DrawingElement& element = elements[i];
      if (!detail::SameModel(element.State(), model)) {
        SurveyThroughHandle(element, first, parts, run);
        continue;
      }
      const EntityKind kind = element.Kind();
      const ConstRecordPtr record = LiveRecord(*state, element);
      if (run.sameLayer || (parts.material && run.sameMaterial)) {
        const Look look = LookOf(record, kind);
        if (!(look.layer == first.layer)) run.sameLayer = false;
        if (parts.material && !(look.material == first.material)) run.sameMaterial = false;
      }
      if (kind == EntityKind::Edge && record != nullptr) {
        const auto& edge = *record->If<detail::EdgeData>();
        ++run.edges;
        run.soft += edge.soft ? 1 : 0;
        run.smooth += edge.smooth ? 1 : 0;
      } else {
        run.allEdges = false;
      }
      if (!(kind == EntityKind::Text && record != nullptr)) run.allTexts = false;
      if (parts.bounds && record != nullptr && !IsAnnotationKind(kind)) {
        Extend(run.bounds, BoundsOf(*state, record, element.Id()));
      }
    }
    const std::scoped_lock lock(runsMutex);
    runs.emplace_back(begin, std::move(run));
  });
  // Merged in list order, the ranges' answers are those of one walk: each box keeps the first
  // of equal extremes, as one walk's box does.
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [begin, run] : runs) {
    survey.sameLayer = survey.sameLayer && run.sameLayer;
    survey.sameMaterial = survey.sameMaterial && run.sameMaterial;
    survey.allEdges = survey.allEdges && run.allEdges;
    survey.allTexts = survey.allTexts && run.allTexts;
    survey.edges += run.edges;
    survey.soft += run.soft;
    survey.smooth += run.smooth;
    Extend(survey.bounds, run.bounds);
  }
  if (!parts.material) survey.sameMaterial = true;
  return survey;
}

}  // namespace model
