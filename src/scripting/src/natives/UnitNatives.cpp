// Lengths, areas and volumes as the model shows them, its unit settings, and typed lengths.
#include <cmath>
#include <string>

#include "model/TypedLength.h"
#include "model/Units.h"
#include "scripting/src/natives/Natives.h"

namespace scripting::natives {
namespace {

// Formats and parses lengths under the model's current unit settings, which are looked up afresh
// on every call. The unit is stored as a plain number, and both natives that interpret it here
// treat 6 and above as metres.
const model::UnitSettings& UnitsOf(Call& call) { return call.ModelOf().UnitSettings(); }

}  // namespace

JSValue FormatLength(Call& call) {
  const model::UnitSettings& units = UnitsOf(call);
  return call.MakeString(model::FormatLength(call.ArgNumber(0), units));
}

JSValue FormatArea(Call& call) {
  const model::UnitSettings& units = UnitsOf(call);
  return call.MakeString(model::FormatArea(call.ArgNumber(0), units));
}

JSValue FormatVolume(Call& call) {
  const model::UnitSettings& units = UnitsOf(call);
  return call.MakeString(model::FormatVolume(call.ArgNumber(0), units));
}

JSValue UnitsLengthUnit(Call& call) {
  static constexpr const char* kNames[] = {"in", "ft", "mm", "cm", "m", "yd"};
  const std::uint32_t unit = UnitsOf(call).length_unit;
  // A stored 2 gives "mm", and a stored 9 gives "m". The order of the names has to match the
  // values of model::LengthUnit, because ParseLength casts the same number.
  return call.MakeString(unit < 6 ? kNames[unit] : "m");
}

JSValue UnitsDecimals(Call& call) { return call.MakeNumber(UnitsOf(call).decimals); }
JSValue UnitsShowSuffix(Call& call) { return MakeBool(UnitsOf(call).show_suffix); }

JSValue ParseLength(Call& call) {
  const std::uint32_t unit = UnitsOf(call).length_unit;
  const std::string text = call.ArgString(0);
  const auto metres =
      units::ParseLength(text, unit < 6 ? static_cast<model::LengthUnit>(unit) : model::LengthUnit::Metres);
  // Text that can't be parsed, or that gives an infinite or NaN length, yields null instead of an
  // exception.
  return metres && std::isfinite(*metres) ? call.MakeNumber(*metres) : JS_NULL;
}

}  // namespace scripting::natives
