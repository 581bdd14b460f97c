// Read accessors of vertices, guides, texts, dimensions, section planes, loops, edge uses,
// curves and arc curves.
#include <memory>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/src/state/ModelState.h"
#include "model/src/entities/TypedRead.h"

namespace model {

using detail::ReadPayload;

// --- Vertex --------------------------------------------------------------------------------

cgmath::Point3<double> Vertex::Position() const {
  // The payload reference holds only until the model next changes. Returning the position by value
  // gives the caller a copy that does not depend on it.
  return ReadPayload<detail::VertexData>(State(), Id(), EntityKind::Vertex).position;
}

std::vector<Edge> Vertex::Edges() const {
  // The result is dropped because the read is made for its check: a handle that does not resolve
  // to a live vertex stops the process here, before the locked state is dereferenced below.
  ReadPayload<detail::VertexData>(State(), Id(), EntityKind::Vertex);
  std::vector<Edge> result;
  const std::shared_ptr<detail::ModelState> state = State().lock();
  const std::optional<std::uint64_t> context = state->FindOwnerContext(Id());
  // The tests run in this order because each relies on the one before: a context must be known,
  // then in range, and only then can its alive flag be read. If one fails, the vertex has no edges
  // to report.
  if (!context || *context >= state->contexts.size() || !state->contexts[*context].alive) {
    return result;
  }
  // The span refers to ids held elsewhere, so it is turned into handles at once and not kept.
  const std::span<const EntityId> ids = state->EdgesAtVertex(*context, Id());
  result.reserve(ids.size());
  for (EntityId id : ids) result.emplace_back(State(), id);
  return result;
}

model::Entities Vertex::Context() const {
  // The same check as in Edges(): it stops on an unusable handle, whereas a vertex without a
  // living context merely gives an empty result.
  ReadPayload<detail::VertexData>(State(), Id(), EntityKind::Vertex);
  const std::shared_ptr<detail::ModelState> state = State().lock();
  const std::optional<std::uint64_t> context = state->FindOwnerContext(Id());
  if (!context || *context >= state->contexts.size() || !state->contexts[*context].alive) return {};
  return model::Entities(State(), *context);
}

// --- Guide ---------------------------------------------------------------------------------

cgmath::Point3<double> Guide::Position() const {
  return ReadPayload<detail::GuideData>(State(), Id(), EntityKind::Guide).point;
}

cgmath::Vector3<double> Guide::Direction() const {
  return ReadPayload<detail::GuideData>(State(), Id(), EntityKind::Guide).direction;
}

// A guide with a zero direction is a point. The test has no tolerance: a direction of (0, 0,
// 0.001) sums to 0.000001, so that guide is not a point.
bool Guide::IsPoint() const {
  const cgmath::Vector3<double> d = Direction();
  double squared = d.x * d.x + d.y * d.y;
  squared += d.z * d.z;
  return squared == 0.0;
}

// --- Text ----------------------------------------------------------------------------------

std::string Text::Content() const {
  return ReadPayload<detail::TextData>(State(), Id(), EntityKind::Text).text;
}

cgmath::Point3<double> Text::Point() const {
  return ReadPayload<detail::TextData>(State(), Id(), EntityKind::Text).point;
}

cgmath::Vector3<double> Text::Leader() const {
  return ReadPayload<detail::TextData>(State(), Id(), EntityKind::Text).leader;
}

// An empty result means that the text has no screen position; IsScreenText() relies on exactly
// this distinction.
std::optional<cgmath::Point2<double>> Text::ScreenPosition() const {
  return ReadPayload<detail::TextData>(State(), Id(), EntityKind::Text).screen_position;
}

bool Text::IsScreenText() const { return ScreenPosition().has_value(); }

TextStyle Text::Style() const {
  return ReadPayload<detail::TextData>(State(), Id(), EntityKind::Text).style;
}

// --- LinearDimension -----------------------------------------------------------------------

cgmath::Point3<double> LinearDimension::Start() const {
  return ReadPayload<detail::DimensionData>(State(), Id(), EntityKind::LinearDimension).start;
}

cgmath::Point3<double> LinearDimension::End() const {
  return ReadPayload<detail::DimensionData>(State(), Id(), EntityKind::LinearDimension).end;
}

cgmath::Vector3<double> LinearDimension::Offset() const {
  return ReadPayload<detail::DimensionData>(State(), Id(), EntityKind::LinearDimension).offset;
}

std::string LinearDimension::Text() const {
  return ReadPayload<detail::DimensionData>(State(), Id(), EntityKind::LinearDimension).text;
}

// --- SectionPlane --------------------------------------------------------------------------

cgmath::Plane3<double> SectionPlane::Plane() const {
  return ReadPayload<detail::SectionPlaneData>(State(), Id(), EntityKind::SectionPlane).plane;
}

std::string SectionPlane::Name() const {
  return ReadPayload<detail::SectionPlaneData>(State(), Id(), EntityKind::SectionPlane).name;
}

std::string SectionPlane::Symbol() const {
  return ReadPayload<detail::SectionPlaneData>(State(), Id(), EntityKind::SectionPlane).symbol;
}

// --- EdgeUse -------------------------------------------------------------------------------

Edge EdgeUse::Edge() const {
  // Binding by reference avoids copying the payload. It stays valid here because nothing changes
  // the model before the return.
  const auto& data = ReadPayload<detail::EdgeUseData>(State(), Id(), EntityKind::EdgeUse);
  return model::Edge(State(), data.edge);
}

bool EdgeUse::IsReversed() const {
  return ReadPayload<detail::EdgeUseData>(State(), Id(), EntityKind::EdgeUse).reversed;
}

// A reversed use walks its edge backwards. For an edge from A to B, a plain use starts at A and
// ends at B; a reversed one starts at B and ends at A.
Vertex EdgeUse::Start() const {
  const bool reversed = IsReversed();
  // Within this class the bare name Edge is the accessor, so the type needs its namespace.
  const model::Edge edge = Edge();
  return reversed ? edge.End() : edge.Start();
}

Vertex EdgeUse::End() const {
  const bool reversed = IsReversed();
  const model::Edge edge = Edge();
  // The mirror image of Start(); the two must be changed together, or a use could start and end at
  // the same vertex.
  return reversed ? edge.Start() : edge.End();
}

// --- Loop ----------------------------------------------------------------------------------

std::vector<EdgeUse> Loop::EdgeUses() const {
  const auto& data = ReadPayload<detail::LoopData>(State(), Id(), EntityKind::Loop);
  std::vector<EdgeUse> result;
  // Keeps the stored order. The handles are built from the ids alone, so a use is checked only
  // when its own accessors are called.
  for (EntityId use : data.edge_uses) result.emplace_back(State(), use);
  return result;
}

Face Loop::Face() const {
  return model::Face(State(), ReadPayload<detail::LoopData>(State(), Id(), EntityKind::Loop).face);
}

// --- Curve and ArcCurve --------------------------------------------------------------------

std::vector<Edge> Curve::Edges() const {
  std::vector<Edge> result;
  // Unlike the other accessors here, this one does not stop the process on a deleted curve: the
  // record comes back null and the result is empty.
  detail::ConstRecordPtr record = detail::ResolveRecord(State(), Id(), false);
  if (record == nullptr) return result;
  const std::vector<EntityId>* ids = nullptr;
  // Plain curves and arc curves keep their edge ids in different payload types, so the kind
  // decides which one to ask for. `ids` then points into the payload, or stays null if the payload
  // does not match.
  if (record->Kind() == EntityKind::ArcCurve) {
    if (const auto* arc = record->If<detail::ArcCurveData>()) ids = &arc->edges;
  } else if (const auto* curve = record->If<detail::CurveData>()) {
    ids = &curve->edges;
  }
  if (ids == nullptr) return result;
  for (EntityId id : *ids) result.emplace_back(State(), id);
  return result;
}

// Sums the lengths of the edges, each measured under the transformation: edges of 2 and 3 give 5.
// A curve without edges, or a deleted one, has length 0. For an arc curve this is the length of
// its segments, not of the ideal arc.
double Curve::Length(const cgmath::Affine3<double>& transformation) const {
  double length = 0.0;
  for (const Edge& edge : Edges()) length += edge.Length(transformation);
  return length;
}

// This and the accessors below require the kind ArcCurve exactly, so a handle to a plain curve
// stops the process.
cgmath::Point3<double> ArcCurve::Center() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).center;
}

double ArcCurve::Radius() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).radius;
}

cgmath::Vector3<double> ArcCurve::Normal() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).normal;
}

cgmath::Vector3<double> ArcCurve::XAxis() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).x_axis;
}

double ArcCurve::StartAngle() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).start_angle;
}

double ArcCurve::EndAngle() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).end_angle;
}

// Reads a stored flag; it is not worked out from the start and end angles.
bool ArcCurve::IsCircle() const {
  return ReadPayload<detail::ArcCurveData>(State(), Id(), EntityKind::ArcCurve).full_circle;
}

}  // namespace model
