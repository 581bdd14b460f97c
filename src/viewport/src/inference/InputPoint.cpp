// The input point's record operations and the kind ids.
#include "viewport/InputPoint.h"

#include <array>
#include <utility>

#include "base/Check.h"

namespace viewport {

namespace {

// Maps inference kinds to stable text ids and manages the record each input point owns through a
// unique pointer. The table is indexed by the numeric value of InferenceKind, so its order must
// follow that enum. Moving from a point leaves its pointer null; the accessors go through
// CheckedRecord, which checks for that, while copy assignment and Clear allocate a new record
// where it is needed.
constexpr std::array<std::string_view, 36> kKindIds = {
    "none",
    "origin",
    "component_origin",
    "endpoint",
    "intersection",
    "midpoint",
    "arc_midpoint",
    "on_edge",
    "on_face",
    "center",
    "guide_point",
    "on_line",
    "on_section",
    "intersection_with_hidden_section",
    "red_axis",
    "green_axis",
    "blue_axis",
    "from_point",
    "through_point",
    "parallel",
    "extend_edge",
    "perpendicular",
    "perpendicular_to_edge",
    "perpendicular_to_face",
    "tangent_at_vertex",
    "square",
    "golden_section",
    "half_circle",
    "quarter_circle",
    "three_quarter_circle",
    "arc_side_and_center",
    "circle_polygon_center",
    "free",
    "equal_corner_distance",
    "tangent_to_both_edges",
    "custom",
};

}  // namespace

std::string_view InferenceKindId(InferenceKind kind) {
  const auto index = static_cast<std::uint32_t>(kind);
  // A number beyond the table, such as 36, yields "none" instead of reading past the end.
  return index < kKindIds.size() ? kKindIds[index] : kKindIds[0];
}

namespace detail {

InferenceKind KindOf(const Inference& inference) {
  if (inference.valueless_by_exception()) return InferenceKind::None;
  // Kind 0 means none and has no alternative, hence the shift by one: variant index 0 becomes kind
  // 1, "origin". Reordering the variant without the enum would silently change the reported kinds.
  return static_cast<InferenceKind>(inference.index() + 1);
}

Inference ToInference(const FromSource& source) {
  // The alternatives of FromSource also occur in Inference, so each one converts by plain
  // construction.
  return std::visit([](const auto& alternative) -> Inference { return alternative; }, source);
}

}  // namespace detail

InputPoint::InputPoint() : data_(std::make_unique<detail::InputPointData>()) {}

// A point built from a bare position is valid but gets no inferences of its own.
InputPoint::InputPoint(const cgmath::Point3<double>& position) : InputPoint() {
  data_->valid = true;
  data_->position = position;
}

InputPoint::InputPoint(detail::InputPointData record)
    : data_(std::make_unique<detail::InputPointData>(std::move(record))) {}

InputPoint::InputPoint(const InputPoint& other)
    : data_(std::make_unique<detail::InputPointData>(other.CheckedRecord("copied"))) {}

InputPoint::InputPoint(InputPoint&& other) noexcept = default;

InputPoint& InputPoint::operator=(const InputPoint& other) {
  if (this == &other) return *this;
  // The source is checked before this point is touched, and a moved-from target is then given a
  // fresh record.
  const detail::InputPointData& source = other.CheckedRecord("copied");
  if (data_) {
    *data_ = source;
  } else {
    data_ = std::make_unique<detail::InputPointData>(source);
  }
  return *this;
}

InputPoint& InputPoint::operator=(InputPoint&& other) noexcept = default;

InputPoint::~InputPoint() = default;

void InputPoint::AssignFixed(const InputPoint& other) {
  *this = other;
  // Copy assignment has just ensured a record, so the pointer can be used here. Copying an invalid
  // point does not make it fixed.
  data_->fixed = data_->valid;
}

void InputPoint::Clear() {
  if (data_) {
    *data_ = detail::InputPointData{};
  } else {
    data_ = std::make_unique<detail::InputPointData>();
  }
}

cgmath::Point3<double> InputPoint::Position() const { return CheckedRecord("asked for its position").position; }

const std::vector<detail::Inference>& InputPoint::Candidates() const {
  return CheckedRecord("asked for its inferences").inferences;
}

std::uint32_t InputPoint::Mode() const { return CheckedRecord("asked for its mode").freedom; }

std::string_view InputPoint::Label() const { return CheckedRecord("asked for its label").label; }

bool InputPoint::IsValid() const { return CheckedRecord("asked whether it is valid").valid; }

const detail::InputPointData& InputPoint::Record() const { return CheckedRecord("asked for its record"); }

// The operation text completes the message, so callers pass a phrase that fits after "was", such
// as "copied".
const detail::InputPointData& InputPoint::CheckedRecord(std::string_view operation) const {
  CHECK(data_ != nullptr,
        "a moved-from input point was {}; only assignment and destruction are "
        "allowed",
        operation);
  return *data_;
}

}  // namespace viewport
