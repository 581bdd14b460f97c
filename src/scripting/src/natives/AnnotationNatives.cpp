// Guides, texts and their styles, linear dimensions and section planes, and a context's
// active section plane.
#include "model/TextStyle.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

// Lets scripts read and edit guides, texts, dimensions and section planes. Each native takes its
// receiver from argument 0, and the Arg helpers ask for it by entity kind. The getters convert one
// model value to a JavaScript value. The setters do their work inside Mutate, pass the call's
// operation to the model and hand the model's answer to ModelResult, then return undefined.
// SetString holds that sequence for the edits that take a single string.
model::Guide ArgGuide(const Call& call) { return ArgOfKind<model::Guide>(call, 0, model::EntityKind::Guide); }
model::Text ArgText(const Call& call) { return ArgOfKind<model::Text>(call, 0, model::EntityKind::Text); }
model::LinearDimension ArgDimension(const Call& call) {
  return ArgOfKind<model::LinearDimension>(call, 0, model::EntityKind::LinearDimension);
}
model::SectionPlane ArgSection(const Call& call) {
  return ArgOfKind<model::SectionPlane>(call, 0, model::EntityKind::SectionPlane);
}

/// The edit of a string property: receiver, the string at 1, the model's setter.
template <typename Read, typename Set>
JSValue SetString(Call& call, Read read, Set set) {
  // The receiver is read first, then the string, and the model is changed only once both are
  // there. `set` must return the model's result, since ModelResult is given whatever it returns.
  return Mutate(call, [&] {
    const auto element = read(call);
    std::string value = call.ArgString(1);
    ModelResult(set(element, OperationOf(call), std::move(value)));
    return JS_UNDEFINED;
  });
}

}  // namespace

JSValue GuidePosition(Call& call) { return call.MakePoint(ArgGuide(call).Position()); }
// Directions, leaders, offsets and normals go through MakeVector, positions through MakePoint. A
// new getter should keep to that split, so scripts receive the matching kind of value.
JSValue GuideDirection(Call& call) { return MakeVector(call, ArgGuide(call).Direction()); }
JSValue GuideIsPoint(Call& call) { return MakeBool(ArgGuide(call).IsPoint()); }

JSValue TextText(Call& call) { return call.MakeString(ArgText(call).Content()); }

JSValue SetTextText(Call& call) {
  return SetString(call, ArgText, [](const model::Text& text, model::ModelOperation& op, std::string value) {
    return text.SetContent(op, std::move(value));
  });
}

JSValue TextPoint(Call& call) { return call.MakePoint(ArgText(call).Point()); }
JSValue TextLeader(Call& call) { return MakeVector(call, ArgText(call).Leader()); }

// A text without a screen position gives null, so scripts must test for it before reading the two
// numbers, x and then y.
JSValue TextScreenPosition(Call& call) {
  const auto position = ArgText(call).ScreenPosition();
  if (!position) return JS_NULL;
  const double values[2] = {position->x, position->y};
  return call.MakeNumbers(values);
}

JSValue TextStyle(Call& call) {
  const model::TextStyle style = ArgText(call).Style();
  // The order is size, red, green, blue, alpha, and scripts depend on it. The font is a string and
  // cannot travel in this list, so TextFont returns it separately.
  const double values[5] = {style.size, style.color.r, style.color.g, style.color.b, style.color.a};
  return call.MakeNumbers(values);
}

JSValue TextFont(Call& call) { return call.MakeString(ArgText(call).Style().font); }

// Replaces the style as a whole: font at 1, size at 2, color at 3. A script that wants to change
// only the size must pass the present font and color back as well.
JSValue SetTextStyle(Call& call) {
  return Mutate(call, [&] {
    const model::Text text = ArgText(call);
    model::TextStyle style;
    style.font = call.ArgString(1);
    style.size = call.ArgNumber(2);
    const std::array<float, 4> color = ArgColor(call, 3);
    style.color = {color[0], color[1], color[2], color[3]};
    // Tested before the model is called, so a refused style leaves the text as it was and the
    // script gets a RangeError.
    if (!style.IsValid()) throw MakeRangeError("Text size must be from 4 to 400 pixels and its color opaque");
    ModelResult(text.SetStyle(OperationOf(call), style));
    return JS_UNDEFINED;
  });
}

JSValue DimensionStart(Call& call) { return call.MakePoint(ArgDimension(call).Start()); }
JSValue DimensionEnd(Call& call) { return call.MakePoint(ArgDimension(call).End()); }
JSValue DimensionOffset(Call& call) { return MakeVector(call, ArgDimension(call).Offset()); }
JSValue DimensionText(Call& call) { return call.MakeString(ArgDimension(call).Text()); }

JSValue SetDimensionText(Call& call) {
  return SetString(call, ArgDimension,
                   [](const model::LinearDimension& dimension, model::ModelOperation& op, std::string value) {
                     return dimension.SetText(op, std::move(value));
                   });
}

// The point and the normal are two parts of the same plane, read by separate calls.
JSValue SectionPoint(Call& call) { return call.MakePoint(ArgSection(call).Plane().origin); }
JSValue SectionNormal(Call& call) { return MakeVector(call, ArgSection(call).Plane().normal); }
JSValue SectionName(Call& call) { return call.MakeString(ArgSection(call).Name()); }
JSValue SectionSymbol(Call& call) { return call.MakeString(ArgSection(call).Symbol()); }
JSValue SectionActive(Call& call) { return MakeBool(ArgSection(call).IsActive()); }

JSValue SetSectionName(Call& call) {
  return SetString(call, ArgSection,
                   [](const model::SectionPlane& plane, model::ModelOperation& op, std::string value) {
                     return plane.SetName(op, std::move(value));
                   });
}

JSValue SetSectionSymbol(Call& call) {
  return SetString(call, ArgSection,
                   [](const model::SectionPlane& plane, model::ModelOperation& op, std::string value) {
                     return plane.SetSymbol(op, std::move(value));
                   });
}

JSValue SetSectionActive(Call& call) {
  return Mutate(call, [&] {
    const model::SectionPlane plane = ArgSection(call);
    // Read before the model is called, like the string in SetString.
    const bool active = call.ArgBool(1);
    ModelResult(plane.SetActive(OperationOf(call), active));
    return JS_UNDEFINED;
  });
}

JSValue ReverseSection(Call& call) {
  return Mutate(call, [&] {
    // Takes no argument besides the receiver; calling it is the whole request.
    ModelResult(ArgSection(call).Reverse(OperationOf(call)));
    return JS_UNDEFINED;
  });
}

// The receiver here is a context, not an element. A context may have no active section plane,
// hence the optional key.
JSValue ContextActiveSection(Call& call) { return MakeOptionalKey(call, call.ArgContext(0).ActiveSectionPlane()); }

}  // namespace scripting::natives
