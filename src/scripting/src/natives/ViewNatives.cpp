// The view natives: checked cameras, the engine's export view, the model's scenes and
// writing the export view as a PNG file.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/Scene.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting {
namespace {

// Gives scripts the export camera, the model's scene list and PNG output. A camera arrives as five
// consecutive arguments (eye, target, up, perspective, field of view) and leaves as five array
// slots in the same order. ReadCameraArg does the checking for every camera that comes in, and the
// accepted export camera lives in the host state, where SetCamera stores it and WriteImage picks
// it up. Scene edits share ChangeScenes, which replaces the model's whole list.
constexpr const char* kNoScene = "There is no such scene";

// Fills five slots starting at `first` and returns the same array. GetCamera starts at 0, while
// Scenes starts at 1 because slot 0 holds the scene's name.
JSValue CameraValues(const Call& call, JSValue array, std::uint32_t first, const model::Camera& camera) {
  JSContext* context = call.Context();
  const cgmath::Vector3<double>& up = camera.GetUp();
  JS_SetPropertyUint32(context, array, first, call.MakePoint(camera.GetEye()));
  JS_SetPropertyUint32(context, array, first + 1, call.MakePoint(camera.GetTarget()));
  JS_SetPropertyUint32(context, array, first + 2, call.MakePoint({up.x, up.y, up.z}));
  JS_SetPropertyUint32(context, array, first + 3, MakeBool(camera.IsPerspective()));
  JS_SetPropertyUint32(context, array, first + 4, call.MakeNumber(camera.GetFieldOfView()));
  return array;
}

/// The scene at `index` of the model's list: a whole number below the scene count.
std::size_t ArgSceneIndex(const Call& call, std::uint64_t index, std::size_t count) {
  const double number = call.ArgNumber(index);
  // The range test is negated so that NaN fails it too. With three scenes 0, 1 and 2 pass, while
  // -1, 3 and 1.5 throw; with no scenes every index throws.
  if (!(number >= 0 && number < static_cast<double>(count)) || std::trunc(number) != number) {
    throw MakeRangeError(kNoScene);
  }
  return static_cast<std::size_t>(number);
}

model::Scene ArgScene(const Call& call, std::uint64_t index) {
  model::Scene scene;
  scene.name = call.ArgString(index);
  if (scene.name.empty()) throw MakeRangeError("Scene names must not be empty");
  // The camera takes the five arguments after the name, so AddScene uses arguments 0 to 5 and
  // SetScene, whose index comes first, uses 1 to 6.
  scene.camera = ReadCameraArg(call, index + 1);
  return scene;
}

/// Reads the scenes, lets `change` edit a copy and hands the whole list to the model.
template <typename Change>
JSValue ChangeScenes(Call& call, Change change) {
  return Mutate(call, [&] {
    // The edit works on a copy, so if `change` throws on a bad argument, SetScenes is not reached
    // and the model's list stays as it was.
    std::vector<model::Scene> scenes = call.ModelOf().Scenes();
    change(scenes);
    ModelResult(call.ModelOf().SetScenes(OperationOf(call), std::move(scenes)));
    return JS_UNDEFINED;
  });
}

JSValue ValidateCamera(Call& call) {
  (void)ReadCameraArg(call, 0);
  return JS_UNDEFINED;
}

JSValue GetCamera(Call& call) { return CameraValues(call, JS_NewArray(call.Context()), 0, call.State().camera); }

JSValue SetCamera(Call& call) {
  // A rejected camera throws before the assignment, which leaves the earlier camera in force.
  call.State().camera = ReadCameraArg(call, 0);
  return JS_UNDEFINED;
}

JSValue Scenes(Call& call) {
  JSContext* context = call.Context();
  JSValue list = JS_NewArray(context);
  std::uint32_t i = 0;
  for (const model::Scene& scene : call.ModelOf().Scenes()) {
    JSValue entry = JS_NewArray(context);
    JS_SetPropertyUint32(context, entry, 0, call.MakeString(scene.name));
    JS_SetPropertyUint32(context, list, i++, CameraValues(call, entry, 1, scene.camera));
  }
  return list;
}

JSValue AddScene(Call& call) {
  return ChangeScenes(call, [&](std::vector<model::Scene>& scenes) { scenes.push_back(ArgScene(call, 0)); });
}

JSValue SetScene(Call& call) {
  return ChangeScenes(call, [&](std::vector<model::Scene>& scenes) {
    const std::size_t index = ArgSceneIndex(call, 0, scenes.size());
    const model::Scene read = ArgScene(call, 1);
    // Only the name and camera are copied over, so anything else the stored scene carries survives
    // the edit.
    scenes[index].name = read.name;
    scenes[index].camera = read.camera;
  });
}

JSValue RemoveScene(Call& call) {
  return ChangeScenes(call, [&](std::vector<model::Scene>& scenes) {
    scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(ArgSceneIndex(call, 0, scenes.size())));
  });
}

JSValue MoveScene(Call& call) {
  return ChangeScenes(call, [&](std::vector<model::Scene>& scenes) {
    const std::size_t from = ArgSceneIndex(call, 0, scenes.size());
    // Both indexes are checked against the full list, before the removal. `to` is the scene's
    // final position: moving 0 to 2 in A, B, C leaves B, C after the erase, and the insert at 2
    // gives B, C, A.
    const std::size_t to = ArgSceneIndex(call, 1, scenes.size());
    model::Scene moved = std::move(scenes[from]);
    scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(from));
    scenes.insert(scenes.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  });
}

JSValue WriteImage(Call& call) {
  Lease& lease = call.Document();
  const std::filesystem::path path(call.ArgString(0));
  // Fractions are dropped before the range check, so 8192.9 counts as 8192 and 0.5 becomes 0 and
  // is refused. NaN fails the negated test below.
  const double width = std::trunc(call.ArgNumber(1));
  const double height = std::trunc(call.ArgNumber(2));
  if (!(width >= 1 && width <= 8192 && height >= 1 && height <= 8192)) {
    throw MakeRangeError("Image width and height must be between 1 and 8192 pixels");
  }
  // The comparison is exact, so ".PNG" is refused. A file named just ".png" is refused as well,
  // because a leading dot starts a name and not an extension.
  if (path.extension() != ".png" || path.stem().empty()) {
    throw MakeRangeError("Image output must use the .png extension");
  }
  if (call.State().plugin != nullptr) {
    throw MakePermissionError(
        "Plugins can't write images to files they name; use image.toPng() and context.files.save");
  }
  if (lease.operationActive) throw MakeModelError("Finish model.operation() before writing an image");
  if (!lease.imageExport) throw MakeModelError("Image export is not available in this build");
  // A returned string is the failure message; an empty optional means the export succeeded.
  const std::optional<std::string> error = lease.imageExport(
      lease.task.model, call.State().camera, static_cast<int>(width), static_cast<int>(height), path.string());
  if (error) throw MakeModelError(*error);
  return JS_UNDEFINED;
}

constexpr NativeFunction kViewFunctions[] = {
    {"validateCamera", ValidateCamera},
    {"camera", GetCamera},
    {"setCamera", SetCamera},
    {"scenes", Scenes},
    {"addScene", AddScene},
    {"setScene", SetScene},
    {"removeScene", RemoveScene},
    {"moveScene", MoveScene},
    {"writeImage", WriteImage},
};

}  // namespace

model::Camera ReadCameraArg(const Call& call, std::uint64_t index) {
  // The arguments are read last to first, so when several are malformed the error concerns the
  // last of them.
  const double fieldOfView = call.ArgNumber(index + 4);
  const bool perspective = call.ArgBool(index + 3);
  const cgmath::Point3<double> up = call.ArgPoint(index + 2);
  const cgmath::Point3<double> target = call.ArgPoint(index + 1);
  const cgmath::Point3<double> eye = call.ArgPoint(index);
  const cgmath::Vector3<double> d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  // The cross product of view direction and up, which is zero when the two are parallel or up is
  // zero. Looking along (0, 0, 5), up (0, 0, 1) gives (0, 0, 0) and is refused, while up (0, 1, 0)
  // gives (-5, 0, 0) and passes.
  const cgmath::Vector3<double> c{d.y * up.z - d.z * up.y, d.z * up.x - d.x * up.z, d.x * up.y - d.y * up.x};
  const auto finite = [](const cgmath::Vector3<double>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  const auto length = [](const cgmath::Vector3<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  // The comparisons are negated so that a NaN counts as a failure. Testing the differences and
  // products for infinity also catches finite coordinates so large that the arithmetic overflows.
  if (!finite(d) || !finite(c) || !(length(d) > 1e-9) || !(length(c) > 1e-9) ||
      !(std::isfinite(fieldOfView) && fieldOfView > 0 && fieldOfView < 180)) {
    throw MakeRangeError(
        "Camera requires distinct eye and target, an up direction not parallel to the view, and 0 < fieldOfView < "
        "180");
  }
  return model::Camera(eye, target, {up.x, up.y, up.z}, perspective, fieldOfView);
}

std::span<const NativeFunction> ViewFunctions() { return kViewFunctions; }

}  // namespace scripting
