// The preview of a paste: line segments of captured and live contents under a transform,
// walked with an explicit stack (the nesting depth comes from files), stopping at a point limit.
#include <limits>

#include "model/EntitySnapshot.h"
#include "model/src/edits/EntitySnapshotData.h"
#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"

namespace model {
namespace {

using Data = EntitySnapshot::Data;
using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::ContextList;
using detail::EntityRecord;
using detail::ModelState;
using detail::RecordPtr;
using detail::RecordRef;
using Points = std::vector<cgmath::Point3<double>>;
using Transform = cgmath::Affine3<double>;

/// AppendAnnotationPreview: guides, section planes, leader texts and dimensions.
void AppendAnnotationPoints(ConstRecordRef record, const Transform& t, Points& points) {
  const auto add = [&](const cgmath::Point3<double>& p) { points.push_back(t.ApplyPoint(p)); };
  switch (record.Kind()) {
    case EntityKind::Guide: {
      const auto& guide = record.As<detail::GuideData>();
      // The output is read in pairs, one segment per pair, so a single point is added twice.
      add(guide.point);
      add(guide.point);
      break;
    }
    case EntityKind::SectionPlane: {
      const auto& plane = record.As<detail::SectionPlaneData>().plane;
      add(plane.origin);
      add(plane.origin);
      break;
    }
    case EntityKind::Text: {
      const auto& text = record.As<detail::TextData>();
      // A text with a screen position has no segment in the model and adds nothing.
      if (text.screen_position) break;
      add(text.point);
      add(text.point + text.leader);
      break;
    }
    case EntityKind::LinearDimension: {
      const auto& d = record.As<detail::DimensionData>();
      // Three segments: start to its offset point, end to its offset point, and the line between
      // the two. With start (0,0,0), end (4,0,0) and offset (0,1,0), the last one runs from
      // (0,1,0) to (4,1,0).
      for (const cgmath::Point3<double>& p : {d.start, d.start + d.offset, d.end, d.end + d.offset,
                                              d.start + d.offset, d.end + d.offset}) {
        add(p);
      }
      break;
    }
    default: break;
  }
}

/// One context being walked: the captured ids of a context, or a live context's elements.
struct WalkFrame {
  bool live = false;
  const std::vector<EntityId>* ids = nullptr;
  std::size_t position = 0;
  Transform transform;
  // True until the path enters a faces-camera instance that opens a run.
  bool facing = false;
  bool run = false;  // the walk of the outermost faces-camera instance on its path
  std::uint64_t runBegin = 0;
  /// A live context's elements, walked slot by slot (`position` is then a slot).
  const detail::IdList* live_ids = nullptr;
};

// Run starts with the captured context and Step handles one entry of the top frame at a time.
// Containers push a child frame, which reads live contents where the paste would reuse a
// definition and captured contents otherwise.
class PreviewWalk {
 public:
  PreviewWalk(const Data& data, const ModelState* destination, std::size_t maxPoints,
              std::vector<EntitySnapshot::FacingRun>* runs)
      : data_(data), destination_(destination), maxPoints_(maxPoints), runs_(runs) {}

  Points Run(const Transform& t) {
    const auto source = data_.context_ids.find(data_.context_index);
    if (source == data_.context_ids.end()) return {};
    stack_.push_back({false, &source->second, 0, t, true});
    while (!stack_.empty() && !stopped_) Step();
    return std::move(points_);
  }

 private:
  ConstRecordRef Captured(EntityId id) const {
    const std::uint32_t slot = data_.SlotOf(id);
    CHECK(slot != Data::kMissing, "entity {} was not captured", id.GetValue());
    return data_.records[slot];
  }

  ConstRecordPtr Live(EntityId id) const {
    ConstRecordPtr record = destination_->entity_table.Find(id);
    return record == nullptr || record->IsDeleted() ? nullptr : record;
  }

  /// The live definition a captured instance stands for in the destination model, if any.
  ConstRecordPtr LiveDefinition(EntityId definition) const {
    if (destination_ == nullptr) return nullptr;
    const auto isDefinition = [&](EntityId id) {
      ConstRecordPtr record = Live(id);
      return record != nullptr && record->Kind() == EntityKind::ComponentDefinition ? record : nullptr;
    };
    // Follows the lookup the paste uses: captured ids directly in the same model, otherwise the
    // ids remembered from earlier pastes into that model.
    if (destination_->model_id == data_.model_id) return isDefinition(definition);
    const auto cache = data_.pasted_ids.find(destination_->model_id);
    if (cache == data_.pasted_ids.end()) return nullptr;
    const auto mapped = cache->second.find(definition);
    return mapped == cache->second.end() ? nullptr : isDefinition(mapped->second);
  }

  void Step() {
    WalkFrame& frame = stack_.back();
    // At the limit a live frame counts as finished and is popped, while a captured frame with
    // entries left stops the whole walk below.
    if (frame.live ? (frame.position >= frame.live_ids->SlotCount() || points_.size() >= maxPoints_)
                   : frame.position >= frame.ids->size()) {
      Finish();
      return;
    }
    // A copy, because Visit can push a frame and move the stack while it still uses the transform.
    const Transform t = frame.transform;
    if (frame.live) {
      const std::size_t slot = frame.position++;
      // Positions in a live list count slots, including those of removed entries, which are passed
      // over.
      if (frame.live_ids->IsRemovedSlot(slot)) return;
      if (ConstRecordPtr record = Live(frame.live_ids->AtSlot(slot))) Visit(*record, t, frame.facing, true);
      return;
    }
    const EntityId id = (*frame.ids)[frame.position++];
    // The limit is tested between entries, not inside one: with a limit of 1, a first edge still
    // adds both its points.
    if (points_.size() >= maxPoints_) {
      stopped_ = true;
      return;
    }
    Visit(Captured(id), t, frame.facing, false);
  }

  void Finish() {
    const WalkFrame frame = stack_.back();
    stack_.pop_back();
    // `run` is set only when the caller gave a list of runs, so runs_ is not null here. The run
    // covers the points from runBegin up to the current count.
    if (frame.run) runs_->push_back({frame.runBegin, points_.size(), frame.transform});
  }

  void Visit(ConstRecordRef record, const Transform& t, bool facing, bool live) {
    switch (record.Kind()) {
      case EntityKind::Edge: {
        const auto& edge = record.As<detail::EdgeData>();
        points_.push_back(t.ApplyPoint(Position(edge.start, live)));
        points_.push_back(t.ApplyPoint(Position(edge.end, live)));
        break;
      }
      case EntityKind::Guide:
      case EntityKind::Text:
      case EntityKind::LinearDimension:
      case EntityKind::SectionPlane:
        // Live annotations are skipped because EnterContainer has already added them from the
        // context's own lists.
        if (!live) AppendAnnotationPoints(record, t, points_);
        break;
      case EntityKind::ComponentInstance:
      case EntityKind::Group: EnterContainer(record, t, facing, live); break;
      default: break;
    }
  }

  const cgmath::Point3<double>& Position(EntityId vertex, bool live) const {
    ConstRecordRef record = live ? destination_->RecordAt(vertex) : Captured(vertex);
    return record.As<detail::VertexData>().position;
  }

  void EnterContainer(ConstRecordRef record, const Transform& t, bool facing, bool live) {
    const auto& container = record.As<detail::ContainerData>();
    WalkFrame child;
    // A point goes through the container's own transformation first, then the outer one. If the
    // container doubles and `t` adds 10, a coordinate of 1 becomes 12.
    child.transform = t * container.transformation;
    ConstRecordPtr definition = nullptr;
    if (live) {
      definition = Live(container.definition);
      if (definition == nullptr || definition->Kind() != EntityKind::ComponentDefinition) return;
    } else if (record.Kind() == EntityKind::ComponentInstance) {
      // Only instances look for a live definition; captured groups keep their captured one, as the
      // paste copies it for them.
      definition = LiveDefinition(container.definition);
    }
    const bool liveDefinition = definition != nullptr;
    if (!liveDefinition) definition = ConstRecordPtr(Captured(container.definition));
    const auto& data = definition->As<detail::DefinitionData>();
    child.facing = facing;
    if (runs_ != nullptr && facing && record.Kind() == EntityKind::ComponentInstance && data.faces_camera) {
      // Cleared for everything below, so a faces-camera instance nested inside opens no run of its
      // own and runs do not overlap.
      child.facing = false;
      child.run = true;
      // Taken before the live annotations below are added, so that they fall inside the run.
      child.runBegin = points_.size();
    }
    if (liveDefinition) {
      if (data.context >= destination_->ContextCount()) return;
      child.live = true;
      child.live_ids = &destination_->GetList(data.context, ContextList::Elements);
      // Guides and annotations are read from their own lists up front; this part does not look at
      // the point limit.
      for (ContextList list : {ContextList::Guides, ContextList::Annotations}) {
        for (EntityId id : destination_->GetList(data.context, list)) {
          if (ConstRecordPtr annotation = Live(id)) {
            AppendAnnotationPoints(*annotation, child.transform, points_);
          }
        }
      }
    } else {
      const auto captured = data_.context_ids.find(data.context);
      if (captured == data_.context_ids.end()) return;
      child.ids = &captured->second;
    }
    stack_.push_back(std::move(child));
  }

  const Data& data_;
  const ModelState* destination_;
  std::size_t maxPoints_;
  std::vector<EntitySnapshot::FacingRun>* runs_;
  std::vector<WalkFrame> stack_;
  Points points_;
  bool stopped_ = false;
};

}  // namespace

std::vector<cgmath::Point3<double>> EntitySnapshot::GetPreview(
    Entities destination, const Transform& transform, std::size_t maxPoints,
    std::vector<FacingRun>* runs) const {
  // If the destination is gone the pointer is null, and the walk uses captured definitions only.
  const std::shared_ptr<ModelState> state = destination.State().lock();
  return PreviewWalk(*data_, state.get(), maxPoints, runs).Run(transform);
}

std::vector<cgmath::Point3<double>> EntitySnapshot::Preview(Entities destination,
                                                            const Transform& transform,
                                                            std::vector<FacingRun>* runs) const {
  return GetPreview(std::move(destination), transform, std::numeric_limits<std::size_t>::max(),
                    runs);
}

bool EntitySnapshot::HasPreview(Entities destination) const {
  // A limit of 1 ends the walk soon after the first points appear, which is enough to tell whether
  // there are any.
  return !GetPreview(std::move(destination), Transform::Identity(), 1, nullptr).empty();
}

}  // namespace model
