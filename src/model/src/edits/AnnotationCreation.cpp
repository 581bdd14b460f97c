// Creating one annotation in a context: section planes, guides, leader and screen texts, and
// linear dimensions, each checked before its one write.
#include <cmath>

#include "model/ChangeCategories.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/entities/AnnotationEdits.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/AnnotationValidity.h"

namespace model {
namespace {

/// The frame of every annotation member: the operation check with `subject`, the member's own
/// check (`valid`, also false for a context that is no longer valid, refused with `refusal`),
/// then one record created and added to the context.
template <typename Handle>
std::expected<Handle, ModelError> CreateAnnotation(const Entities& context, ModelOperation& operation,
                                                   const char* subject, const char* refusal,
                                                   bool valid, EntityKind kind,
                                                   detail::EntityPayload payload) {
  // The checks have an order of precedence: an operation or context that cannot be edited is
  // reported first, and bad input second, even though the caller worked out `valid` before this
  // call.
  auto locked = detail::LockContextForEdit(context, operation, subject);
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<detail::ModelState> state = std::move(*locked);
  // Both refusals return before the writer exists, so a refused annotation creates no record and
  // adds nothing to the context.
  if (!context.IsValid() || !valid) return std::unexpected(detail::OperationError(refusal));
  detail::MutationWriter writer(*state);
  // The id comes from CreateEntity, so the context entry has to follow it. Both go through one
  // writer and share its single Commit.
  const EntityId id = writer.CreateEntity(kind, std::move(payload));
  writer.AddToContext(context.Context(), id);
  writer.Commit();
  // Handle types come in two shapes: some are built from state and id, others also need the kind.
  // The choice is made at compile time, because the branch that does not fit the handle would not
  // compile.
  if constexpr (std::is_constructible_v<Handle, std::weak_ptr<detail::ModelState>, EntityId>) {
    return Handle(context.State(), id);
  } else {
    return Handle(context.State(), id, kind);
  }
}

}  // namespace

std::expected<SectionPlane, ModelError> Entities::AddSectionPlane(
    ModelOperation& operation, const cgmath::Point3<double>& point,
    const cgmath::Vector3<double>& normal, std::string name, std::string symbol) {
  // The normal starts out as given and is replaced only when it can be scaled. A zero, NaN or
  // overflowing normal therefore reaches IsValidPlane unchanged instead of being divided by a
  // useless length.
  cgmath::Vector3<double> unit = normal;
  const double squared = cgmath::Dot(normal, normal);
  const double length = std::sqrt(squared);
  // For a normal of (3, 0, 4), `squared` is 25 and `length` is 5, so the stored normal is (0.6, 0,
  // 0.8). A component of 1e200 squares to infinity and skips the division.
  if (std::isfinite(length) && squared > 0.0) unit = normal / length;
  detail::SectionPlaneData data;
  data.plane = {point, unit};
  data.name = std::move(name);
  data.symbol = std::move(symbol);
  // Validity is settled before `data` is moved into the call. Inside the argument list the check
  // could run after the move and read an emptied payload, since C++ does not fix the order of
  // arguments.
  const bool valid = IsValidPlane(data.plane);
  return CreateAnnotation<SectionPlane>(*this, operation, "section plane creation",
                                        "section plane requires a finite point and a nonzero normal",
                                        valid, EntityKind::SectionPlane, std::move(data));
}

std::expected<Guide, ModelError> Entities::AddGuide(ModelOperation& operation,
                                                    const cgmath::Point3<double>& position,
                                                    const cgmath::Vector3<double>& direction) {
  const double squared = cgmath::Dot(direction, direction);
  // A squared length of exactly zero is accepted, as is any length from 1e-12 up; what lies
  // between is refused as too short to give a direction. So (2e-12, 0, 0) passes with 4e-24, while
  // (1e-13, 0, 0) fails with 1e-26. The finite test on the square also rejects NaN, infinite and
  // overflowing components.
  const bool valid = cgmath::IsFinite(position) && std::isfinite(squared) &&
                     (squared == 0.0 || squared >= 1e-24);
  detail::GuideData data;
  data.point = position;
  data.direction = direction;
  auto guide = CreateAnnotation<Guide>(*this, operation, "guide creation",
                                       "guide requires finite position and valid direction", valid,
                                       EntityKind::Guide, std::move(data));
  // A guide additionally reports a geometry change under the operation's serial, which the other
  // creators here do not do themselves. It happens only after success, so a refused guide marks
  // nothing.
  if (guide) {
    if (const std::shared_ptr<detail::ModelState> state = state_.lock()) {
      state->MarkChanged(operation.Serial(), context_, kGeometryChange);
    }
  }
  return guide;
}

std::expected<Text, ModelError> Entities::AddText(ModelOperation& operation, std::string text,
                                                  const cgmath::Point3<double>& point,
                                                  const cgmath::Vector3<double>& leader,
                                                  const TextStyle& style) {
  // `screen_position` is not set here, and that is what makes this a text pinned in the model:
  // TransformAnnotation and MoveAttachedAnnotations test that field before they touch `point`.
  detail::TextData data;
  data.text = std::move(text);
  data.point = point;
  data.leader = leader;
  data.style = style;
  const bool valid = detail::IsValidTextData(data);
  return CreateAnnotation<Text>(*this, operation, "text creation",
                                "text requires a label, a finite point and leader and a valid style",
                                valid, EntityKind::Text, std::move(data));
}

std::expected<Text, ModelError> Entities::AddScreenText(ModelOperation& operation, std::string text,
                                                        const cgmath::Point2<double>& screenPosition,
                                                        const TextStyle& style) {
  detail::TextData data;
  data.text = std::move(text);
  // Setting this field turns the payload into a screen text, which later transforms and point
  // moves leave in place. `point` and `leader` keep their defaults.
  data.screen_position = screenPosition;
  data.style = style;
  const bool valid = detail::IsValidTextData(data);
  return CreateAnnotation<Text>(*this, operation, "text creation",
                                "screen text requires a label, a finite position and a valid style",
                                valid, EntityKind::Text, std::move(data));
}

std::expected<LinearDimension, ModelError> Entities::AddLinearDimension(
    ModelOperation& operation, const cgmath::Point3<double>& start,
    const cgmath::Point3<double>& end, const cgmath::Vector3<double>& offset, std::string text) {
  detail::DimensionData data;
  data.start = start;
  data.end = end;
  // The stored offset is derived from both ends and may differ from the one passed in. Transforms
  // and point moves make the same call whenever the ends change, so a new way of editing the ends
  // must repeat it.
  data.offset = detail::PerpendicularDimensionOffset(start, end, offset);
  data.text = std::move(text);
  const bool valid = detail::IsValidDimensionData(data);
  return CreateAnnotation<LinearDimension>(
      *this, operation, "dimension creation",
      "dimension requires two distinct finite points and a finite offset", valid,
      EntityKind::LinearDimension, std::move(data));
}

}  // namespace model
