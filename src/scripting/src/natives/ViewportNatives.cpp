// What plugins read of the view and ask of its camera: the view's camera and size, a camera
// move left in the host for the application, screen projection and pick rays made from the
// host's copy of the view, and the plugin's own items the user picked.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "scripting/ChangeEvents.h"
#include "scripting/HostRequests.h"
#include "scripting/src/natives/PluginCalls.h"
#include "viewport/View.h"

namespace scripting {
namespace {

// Serves plugins from the host's copy of the view, reached through the context that CallingPlugin
// returns at the start of each native. Projection and pick rays build a short-lived View from that
// copy, so they work on its camera and size alone. A camera move is not carried out here: it is
// checked, labelled with its origin and left in the plugin's request slot. With no copy of the
// view at hand, a default state stands in for it.
const ViewportState& StateOf(const PluginNativeContext& plugin) {
  static const ViewportState kNoView;
  return plugin.viewportState != nullptr ? *plugin.viewportState : kNoView;
}

/// A view of the host's camera and size alone (never bound to a model); negative sizes
/// count as 0.
viewport::View ViewOf(const ViewportState& state) {
  viewport::View view;
  const viewport::PixelSize size{state.width < 0 ? 0 : state.width, state.height < 0 ? 0 : state.height};
  view.SetSize(size, size, 1.0f);
  view.Camera() = state.camera;
  return view;
}

const std::string& IdOf(const PluginNativeContext& plugin) {
  // Without a record there is no manifest to take the id from. The returned reference points into
  // the record, so it must not outlive it.
  if (plugin.record == nullptr) throw MakeReferenceError("The plugin is no longer running");
  return plugin.record->status.manifest.id;
}

/// Single precision, saturating at the largest finite values.
float Narrow(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // Converting a double beyond float's range is undefined in C++, so the clamp comes before the
  // cast: 1e300 becomes the largest float and negative infinity its negative.
  return static_cast<float>(value < -kLargest ? -kLargest : value > kLargest ? kLargest : value);
}

JSValue Vector(const Call& call, double x, double y, double z) {
  const double values[3] = {x, y, z};
  return call.MakeNumbers(values);
}

}  // namespace

namespace natives {

JSValue ReadViewportState(Call& call) {
  const ViewportState& state = StateOf(CallingPlugin(call, "use the viewport"));
  const model::Camera& camera = state.camera;
  JSContext* context = call.Context();
  JSValue result = JS_NewArray(context);
  // Slots 0 to 4 hold the camera in the order in which ReadCameraArg takes it; the view's size
  // follows in slots 5 and 6.
  JS_SetPropertyUint32(context, result, 0, call.MakePoint(camera.GetEye()));
  JS_SetPropertyUint32(context, result, 1, call.MakePoint(camera.GetTarget()));
  const cgmath::Vector3<double>& up = camera.GetUp();
  JS_SetPropertyUint32(context, result, 2, Vector(call, up.x, up.y, up.z));
  JS_SetPropertyUint32(context, result, 3, MakeBool(camera.IsPerspective()));
  JS_SetPropertyUint32(context, result, 4, call.MakeNumber(camera.GetFieldOfView()));
  JS_SetPropertyUint32(context, result, 5, JS_NewInt32(context, state.width));
  JS_SetPropertyUint32(context, result, 6, JS_NewInt32(context, state.height));
  return result;
}

JSValue SetViewportCamera(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "move the camera");
  const model::Camera camera = ReadCameraArg(call, 0);
  const double duration = call.ArgNumber(5);
  // The argument is in milliseconds, hence 60000 for 60 seconds. Zero is allowed, and NaN fails
  // the negated test.
  if (!(duration >= 0 && duration <= 60000)) throw MakeRangeError("A camera move takes between 0 and 60 seconds");
  // The request is built in full before it is stored, so a throw on the way leaves the slot as it
  // was.
  PluginCameraRequest request;
  request.camera = camera;
  // Rounded to whole milliseconds, halves upward: 250.5 becomes 251.
  request.duration = static_cast<std::int64_t>(std::round(duration));
  request.origin.pluginId = IdOf(plugin);
  request.origin.generation = plugin.generation;
  request.origin.modelId = call.ModelOf().GetId();
  // The slot holds a single request, so a second move overwrites one that is still waiting there.
  if (plugin.cameraRequest == nullptr) throw MakeReferenceError("The plugin is no longer running");
  *plugin.cameraRequest = std::move(request);
  return JS_UNDEFINED;
}

JSValue ProjectToViewport(Call& call) {
  const viewport::View view = ViewOf(StateOf(CallingPlugin(call, "use the viewport")));
  const cgmath::Point3<double> point = call.ArgPoint(0);
  const std::optional<cgmath::Point2<float>> screen = view.ProjectToScreen(point);
  // A point for which the view finds no screen position gives null.
  if (!screen) return JS_NULL;
  const double values[2] = {screen->x, screen->y};
  return call.MakeNumbers(values);
}

JSValue ViewportRay(Call& call) {
  const viewport::View view = ViewOf(StateOf(CallingPlugin(call, "use the viewport")));
  const float y = Narrow(call.ArgNumber(1));
  const float x = Narrow(call.ArgNumber(0));
  const auto ray = view.PickRay({x, y});
  // Without a ray the script gets null; otherwise slot 0 is the origin and slot 1 the direction.
  if (!ray) return JS_NULL;
  JSContext* context = call.Context();
  JSValue result = JS_NewArray(context);
  JS_SetPropertyUint32(context, result, 0, call.MakePoint(ray->origin));
  JS_SetPropertyUint32(context, result, 1, Vector(call, ray->direction.x, ray->direction.y, ray->direction.z));
  return result;
}

JSValue SelectedItems(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "pick items");
  JSContext* context = call.Context();
  JSValue result = JS_NewArray(context);
  // With no list of picks the answer is an empty array, and the plugin's record is not consulted.
  if (plugin.pickedItems == nullptr) return result;
  const std::string& id = IdOf(plugin);
  std::uint32_t i = 0;
  for (const PickedItem& item : *plugin.pickedItems) {
    // The index advances only on a match, which keeps the array free of gaps: picks belonging to
    // A, B and A give plugin A slots 0 and 1.
    if (item.pluginId == id) JS_SetPropertyUint32(context, result, i++, call.MakeString(item.itemId));
  }
  return result;
}

}  // namespace natives
}  // namespace scripting
