// The recording double of the plugin-only natives: each checks that a plugin calls it, logs
// the call and answers from the plugin's record.
#include "PluginNatives.h"

#include <array>
#include <cmath>
#include <utility>

#include "model/Entity.h"
#include "scripting/src/natives/Call.h"
#include "scripting/src/natives/Readers.h"

namespace scripting_testing {
namespace {

using scripting::Call;
using scripting::MakeModelError;
using scripting::MakePermissionError;
using scripting::MakeRangeError;
using scripting::MakeReferenceError;
using scripting::MakeTypeError;

// Thrown by selectTool when no access frame supplied a refusal of its own but the document is
// read-only.
constexpr const char* kReadOnlyTool =
    "Listeners, isEnabled, isChecked and draw functions can't select tools; select one in a command, a tool's "
    "handler, or a draw when a widget reports a change";

// Turns one argument into log text. A value JSON can't express, such as undefined or a function,
// makes stringify return something that isn't a string, so the default "undefined" stays. The text
// "a" is logged with its quotes.
std::string Json(JSContext* context, JSValueConst value) {
  JSValue text = JS_JSONStringify(context, value, JS_UNDEFINED, JS_UNDEFINED);
  std::string result = "undefined";
  if (JS_IsException(text)) {
    // Takes the pending exception out of the context and drops it. Left there, an error from
    // logging, say on a cyclic object, could surface in the native call being logged.
    JS_FreeValue(context, JS_GetException(context));
  } else if (JS_IsString(text)) {
    const char* chars = JS_ToCString(context, text);
    result = chars;
    JS_FreeCString(context, chars);
  }
  JS_FreeValue(context, text);
  return result;
}

JSValue Strings(const Call& call, const std::vector<std::string>& values) {
  JSValue array = JS_NewArray(call.Context());
  for (std::uint32_t i = 0; i < values.size(); ++i) {
    // Setting the property hands the new string over to the array, so it must not be freed here.
    // The caller owns the returned array.
    JS_SetPropertyUint32(call.Context(), array, i, call.MakeString(values[i]));
  }
  return array;
}

// Takes over every value passed in. Callers give it freshly made values and must not free or reuse
// them afterwards.
JSValue Array(const Call& call, std::initializer_list<JSValue> values) {
  JSValue array = JS_NewArray(call.Context());
  std::uint32_t i = 0;
  for (JSValue value : values) JS_SetPropertyUint32(call.Context(), array, i++, value);
  return array;
}

// Copies the bytes into a new buffer and wraps it in a Uint8Array, so the script never sees the
// double's own storage and can change the answer without changing the record.
JSValue Bytes(const Call& call, const std::string& bytes) {
  JSContext* context = call.Context();
  JSValue buffer = JS_NewArrayBufferCopy(context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  JSValue arguments[] = {buffer, JS_NewInt64(context, 0),
                         JS_NewInt64(context, static_cast<std::int64_t>(bytes.size()))};
  JSValue made = JS_NewTypedArray(context, 3, arguments, JS_TYPED_ARRAY_UINT8);
  // The typed array keeps its own reference to the buffer, so the local one is released. Without
  // this each answer would leak a buffer.
  JS_FreeValue(context, buffer);
  return made;
}

// Copies the view at once. The bytes belong to the script's buffer, while the double keeps the
// string beyond the call.
std::string ReadBytes(const Call& call, std::uint64_t index) {
  const scripting::ByteView view = scripting::ArgByteArray(call, index);
  return {reinterpret_cast<const char*>(view.bytes), view.size};
}

/// Text or bytes: a string argument is kept as its UTF-8, anything else must be bytes.
std::string ReadData(const Call& call, std::uint64_t index) {
  if (JS_IsString(call.Arg(index))) return call.ArgString(index);
  return ReadBytes(call, index);
}

// Gives stored data back in the form the caller asked for. Both file readers share it, so a file
// written as text can be read as bytes and the reverse.
JSValue Answer(const Call& call, const std::string& data, bool binary) {
  return binary ? Bytes(call, data) : call.MakeString(data);
}

// Stores an image and answers [id, width, height]. Ids count up from 1 and aren't reused after
// disposal, so a stale id can't reach a newer image. The first createImage of a plugin answers [1,
// 2, 2].
JSValue Image(const Call& call, PluginDouble& plugin, double width, double height, std::string pixels) {
  const double id = plugin.nextImage++;
  plugin.images[id] = {width, height, std::move(pixels)};
  return Array(call, {call.MakeNumber(id), call.MakeNumber(width), call.MakeNumber(height)});
}

// Reads the id from argument 0, so a native using this must take the image id first. The reference
// holds until that image is erased; adding other images doesn't move it.
PluginDouble::Image& FindImage(const Call& call, PluginDouble& plugin) {
  const auto found = plugin.images.find(call.ArgNumber(0));
  if (found == plugin.images.end()) throw MakeReferenceError("The image was disposed of");
  return found->second;
}

// Called as the first step of the data file natives, so a missing permission is reported ahead of
// a bad argument or an unknown file.
void RequireData(const PluginDouble& plugin) {
  if (!plugin.pluginData) throw MakePermissionError("The plugin may not use its data folder");
}

// Empty text means no data, so a plugin can't store an empty string on an entity or document as a
// value of its own.
std::optional<std::string> OptionalData(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Builds the wrapper that fits the entity's kind and reads the data kept under the plugin's id.
// The default case also makes it a kind check: setEntityData calls it only for that error. A
// further kind that holds plugin data needs a case here before either native accepts it.
std::optional<std::string> EntityData(const model::Entity& entity, const std::string& plugin) {
  switch (entity.Kind()) {
    case model::EntityKind::Group:
      return model::Group(entity.State(), entity.Id()).PluginData(plugin);
    case model::EntityKind::ComponentInstance:
      return model::ComponentInstance(entity.State(), entity.Id(), entity.Kind()).PluginData(plugin);
    case model::EntityKind::ComponentDefinition:
      return model::ComponentDefinition(entity.State(), entity.Id()).PluginData(plugin);
    case model::EntityKind::Material:
      return model::Material(entity.State(), entity.Id()).PluginData(plugin);
    case model::EntityKind::Face:
      return model::Face(entity.State(), entity.Id()).PluginData(plugin);
    case model::EntityKind::Edge:
      return model::Edge(entity.State(), entity.Id()).PluginData(plugin);
    default:
      throw MakeTypeError("Only faces, edges, groups, component instances, definitions and materials hold plugin data");
  }
}

// Absent data becomes null, which a script can tell apart from a string.
JSValue OptionalText(const Call& call, const std::optional<std::string>& text) {
  return text ? call.MakeString(*text) : JS_NULL;
}

using Body = JSValue (*)(Call&, PluginDouble&);

// One native of the table. `words` completes the sentence "Only plugins can ...". The body is a
// plain function pointer, so the lambdas can't capture and get their state from the PluginDouble
// they are passed.
struct NativeRow {
  const char* name;
  const char* words;  ///< nullptr: any caller
  Body body;
};

// The count is part of the type. A row too many doesn't compile, but a count raised without its
// row leaves an entry with a null name and body. Row order is also the order of the installed
// table and of PluginNativeNames.
constexpr std::array<NativeRow, 45> kRows = {{
    {"addSurface", "add panels and dialogs",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Arguments the double has no use for still go through the typed readers, here and in later
       // rows, so an error a reader raises reaches the script.
       const std::string id = call.ArgString(0);
       (void)call.ArgString(1);
       const std::string kind = call.ArgString(2);
       (void)call.ArgBool(3);
       (void)call.ArgNumber(4);
       (void)call.ArgNumber(5);
       const auto found = plugin.surfaceKinds.find(id);
       // Adding the same id again with the same kind is accepted. An id "a" added as "panel" and
       // then as "dialog" throws, and the first kind stays.
       if (found != plugin.surfaceKinds.end() && found->second != kind) {
         throw MakeTypeError("'" + id + "' is already a " + found->second +
                             "; panels, dialogs and Properties sections need ids of their own");
       }
       plugin.surfaceKinds[id] = kind;
       return JS_UNDEFINED;
     }},
    {"setSurfaceOpen", "open panels and dialogs",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string id = call.ArgString(0);
       // The right side is evaluated first, so an error while reading the flag leaves no entry
       // behind. The id need not have been added as a surface.
       plugin.open[id] = call.ArgBool(1);
       return JS_UNDEFINED;
     }},
    {"isSurfaceOpen", "open panels and dialogs",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Uses find rather than [], so asking about an unknown surface answers false without
       // creating an entry.
       const auto found = plugin.open.find(call.ArgString(0));
       return scripting::MakeBool(found != plugin.open.end() && found->second);
     }},
    {"setListening", "listen for changes",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string event = call.ArgString(0);
       plugin.listening[event] = call.ArgBool(1);
       return JS_UNDEFINED;
     }},
    {"setTimerDue", "use timers",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Only stores the time. Nothing here fires a timer, so a test reads the value and acts on
       // it itself.
       plugin.timerDue = call.ArgNumber(0);
       return JS_UNDEFINED;
     }},
    {"setViewportHooks", "draw over the viewport",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       plugin.viewportHooks = call.ArgBool(0);
       return JS_UNDEFINED;
     }},
    {"viewportState", "use the viewport",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // The camera is constant and setViewportCamera doesn't change it; only the width and height
       // follow the fields a test can set.
       const double eye[3] = {0, -10, 5}, target[3] = {0, 0, 0}, up[3] = {0, 0, 1};
       return Array(call, {call.MakeNumbers(eye), call.MakeNumbers(target), call.MakeNumbers(up),
                           scripting::MakeBool(true), call.MakeNumber(45), call.MakeNumber(plugin.viewWidth),
                           call.MakeNumber(plugin.viewHeight)});
     }},
    {"setViewportCamera", "move the camera",
     [](Call& call, PluginDouble&) -> JSValue {
       (void)scripting::ReadCameraArg(call, 0);
       const double milliseconds = call.ArgNumber(5);
       // Written as a negated range so that NaN, which fails both comparisons, is refused too. 0
       // and 60000 are both accepted.
       if (!(milliseconds >= 0 && milliseconds <= 60000)) {
         throw MakeRangeError("A camera move takes between 0 and 60 seconds");
       }
       return JS_UNDEFINED;
     }},
    {"selectTool", "select tools",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string id = call.ArgString(0);
       // The refusals run from the narrowest context outwards: the access frame, then the
       // read-only document, then the tool id. A refused selection is not added to selectedTools.
       if (const scripting::AccessRestriction* frame = call.AccessFrame()) {
         // The mutation text wins when the frame has both. A frame with neither refuses nothing,
         // and the checks below still apply.
         const std::string& refusal = frame->mutation.empty() ? frame->tool : frame->mutation;
         if (!refusal.empty()) throw MakeModelError(refusal);
       }
       if (call.Document().readOnly) throw MakeModelError(kReadOnlyTool);
       // An empty id skips the lookup and is recorded like a selection. Any other id must have
       // been registered earlier with the tool flag set.
       if (!id.empty() && !plugin.tools.contains(id)) throw MakeTypeError("The plugin has no tool '" + id + "'");
       plugin.selectedTools.push_back(id);
       return JS_UNDEFINED;
     }},
    {"locale", "read the locale",
     [](Call& call, PluginDouble& plugin) -> JSValue { return call.MakeString(plugin.locale); }},
    {"numberFormat", "read the number format",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       return Array(call, {call.MakeString(plugin.decimal), call.MakeString(plugin.group), call.MakeString(plugin.list),
                           call.MakeNumbers(plugin.grouping), scripting::MakeBool(plugin.groupingRepeats)});
     }},
    {"projectToViewport", "use the viewport",
     [](Call& call, PluginDouble&) -> JSValue {
       const cgmath::Point3<double> point = call.ArgPoint(0);
       // The eye that viewportState reports sits at y = -10, so points behind it have no
       // projection; y = -10 itself still has one. The point (2, 0, 5) gives 400 + 20 and 300 -
       // 50, that is [420, 250]. The centre stays at 400, 300 even when a test changes the view
       // size.
       if (point.y < -10) return JS_NULL;
       const double projected[2] = {400 + point.x * 10, 300 - point.z * 10};
       return call.MakeNumbers(projected);
     }},
    {"viewportRay", "use the viewport",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const double x = call.ArgNumber(0);
       const double y = call.ArgNumber(1);
       // Setting viewWidth to 0 lets a test play a viewport that has no ray to give.
       if (plugin.viewWidth == 0) return JS_NULL;
       // The coordinates are used directly as model x and z, so this doesn't undo
       // projectToViewport. The input (5, 7) gives the origin (5, -10, 7), looking along +y.
       const double origin[3] = {x, -10, y}, direction[3] = {0, 1, 0};
       return Array(call, {call.MakeNumbers(origin), call.MakeNumbers(direction)});
     }},
    {"createImage", "create images",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       std::string bytes = ReadBytes(call, 0);
       // Empty input is the one content error. Other bytes aren't decoded and always give a 2 by 2
       // image of 2 * 2 * 4 = 16 bytes.
       if (bytes.empty()) throw scripting::ScriptException{4, "Could not read the image: no data"};
       return Image(call, plugin, 2, 2, std::string(16, '\x7f'));
     }},
    {"createImageFromPixels", "create images",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const double width = call.ArgNumber(0);
       const double height = call.ArgNumber(1);
       std::string pixels = ReadBytes(call, 2);
       // Refuses fractions, NaN and anything outside the range. It must run before the size
       // arithmetic: at the limit, 16384 * 16384 * 4 = 1073741824 still fits the conversion to
       // long in the message below.
       const auto whole = [](double v) { return v >= 1 && v <= 16384 && std::trunc(v) == v; };
       if (!whole(width) || !whole(height)) {
         throw MakeRangeError("An image's width and height are whole numbers of pixels from 1 to 16384");
       }
       // Four bytes a pixel, with an exact match required: a 3 by 2 image needs 24 bytes, and both
       // 23 and 25 are refused.
       if (pixels.size() != width * height * 4) {
         throw MakeRangeError("An image of " + std::to_string(static_cast<int>(width)) + " by " +
                              std::to_string(static_cast<int>(height)) + " pixels needs " +
                              std::to_string(static_cast<long>(width * height * 4)) + " bytes of RGBA, not " +
                              std::to_string(pixels.size()));
       }
       return Image(call, plugin, width, height, std::move(pixels));
     }},
    {"imagePixels", "read images",
     [](Call& call, PluginDouble& plugin) -> JSValue { return Bytes(call, FindImage(call, plugin).pixels); }},
    {"encodeImagePng", "encode images",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       (void)FindImage(call, plugin);
       // The answer is the same eight bytes for every image; the lookup above matters only for its
       // error on a disposed id.
       return Bytes(call, "\x89PNG\r\n\x1a\n");
     }},
    {"loadImage", "load images",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string path = call.ArgString(0);
       // Judges the path by its beginning alone and opens no file. An accepted path, whether or
       // not the file exists, answers a 4 by 4 image of 64 bytes.
       if (path.empty() || path.front() == '/' || path.starts_with("..")) {
         throw MakeTypeError("Images must be files inside the plugin folder, not '" + path + "'");
       }
       return Image(call, plugin, 4, 4, std::string(64, '\x20'));
     }},
    {"disposeImage", "dispose of images",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Erasing an unknown id does nothing, so disposing twice is no error, while reading the
       // image afterwards throws.
       plugin.images.erase(call.ArgNumber(0));
       return JS_UNDEFINED;
     }},
    {"selectedItems", "pick items",
     [](Call& call, PluginDouble& plugin) -> JSValue { return Strings(call, plugin.selectedItems); }},
    {"permissions", "have permissions",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       return Array(call, {scripting::MakeBool(plugin.filesDialog), scripting::MakeBool(plugin.pluginData),
                           Strings(call, plugin.hosts)});
     }},
    {"features", "list features",
     [](Call& call, PluginDouble& plugin) -> JSValue { return Strings(call, plugin.features); }},
    {"requestFileDialog", "show file dialogs",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       if (!plugin.filesDialog) throw MakePermissionError("The plugin may not ask for files (files.dialog)");
       (void)call.ArgBool(0);
       (void)call.ArgString(1);
       (void)call.ArgString(2);
       (void)call.ArgString(3);
       // File dialogs and fetches draw on the same counter, so their ids never collide within one
       // plugin: a dialog followed by a fetch gets 1 and 2. No result follows by itself; a test
       // has to fill `chosen` or `bodies`.
       return call.MakeNumber(plugin.nextRequest++);
     }},
    {"registerFileFormat", "register file formats",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const bool exporter = call.ArgBool(0);
       const std::string id = call.ArgString(1);
       (void)call.ArgString(2);
       const std::string extensions = call.ArgString(3);
       // Searches for the name with its quotes, so a list holding "plenx" passes and one holding
       // "plen" is refused.
       if (extensions.find("\"plen\"") != std::string::npos) {
         throw MakeTypeError("Plenora reads and writes .plen files itself; plugins can't claim them");
       }
       // The prefix keeps an importer and an exporter with the same id apart. Repeated
       // registrations are all kept.
       plugin.formats.push_back((exporter ? "export/" : "import/") + id);
       return JS_UNDEFINED;
     }},
    {"fetch", "make network requests",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       (void)call.ArgString(0);
       const std::string url = call.ArgString(1);
       (void)call.ArgString(2);
       bool allowed = false;
       for (const std::string& host : plugin.hosts) {
         // The host must be followed by a slash or end the URL, so a longer name that merely
         // starts with an allowed host doesn't match. An empty host list refuses every request.
         allowed = allowed || url.starts_with("https://" + host + "/") || url == "https://" + host;
       }
       if (!allowed) throw MakePermissionError("The plugin may not reach '" + url + "' (network)");
       return call.MakeNumber(plugin.nextRequest++);
     }},
    {"takeResponseBody", "read responses",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const auto found = plugin.bodies.find(call.ArgNumber(0));
       if (found == plugin.bodies.end()) return JS_NULL;
       // The body is copied into the script's array before the entry goes, since erasing it
       // destroys the string. A body can be taken once; a second call answers null.
       JSValue bytes = Bytes(call, found->second);
       plugin.bodies.erase(found);
       return bytes;
     }},
    {"decodeUtf8", nullptr,
     [](Call& call, PluginDouble&) -> JSValue { return call.MakeString(scripting::ToValidUtf8(ReadBytes(call, 0))); }},
    {"readChosenFile", "read files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const auto found = plugin.chosen.find(call.ArgNumber(0));
       const bool binary = call.ArgBool(1);
       if (found == plugin.chosen.end()) throw MakeReferenceError("The chosen file is no longer available");
       return Answer(call, found->second.contents, binary);
     }},
    {"writeChosenFile", "write files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const auto found = plugin.chosen.find(call.ArgNumber(0));
       if (found == plugin.chosen.end()) throw MakeReferenceError("The chosen file is no longer available");
       // Only files a test marked as `save` can be written. The check comes before the data is
       // read, so a refused write leaves the contents as they were.
       if (!found->second.save) {
         throw MakeTypeError("The user chose this file to open; ask with context.files.save to write a file");
       }
       found->second.contents = ReadData(call, 1);
       return JS_UNDEFINED;
     }},
    {"releaseChosenFile", "release files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Only notes the id. The entry in `chosen` stays, so a test can still inspect what was
       // written.
       plugin.released.insert(call.ArgNumber(0));
       return JS_UNDEFINED;
     }},
    {"readDataFile", "read data files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       RequireData(plugin);
       const std::string name = call.ArgString(0);
       const bool binary = call.ArgBool(1);
       const auto found = plugin.dataFiles.find(name);
       if (found == plugin.dataFiles.end()) throw scripting::ScriptException{4, "No data file '" + name + "'"};
       return Answer(call, found->second, binary);
     }},
    {"writeDataFile", "write data files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       RequireData(plugin);
       const std::string name = call.ArgString(0);
       // Creates the file or replaces it whole. The data is read before the entry is made, so an
       // unreadable argument doesn't leave an empty file.
       plugin.dataFiles[name] = ReadData(call, 1);
       return JS_UNDEFINED;
     }},
    {"removeDataFile", "remove data files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       RequireData(plugin);
       // Removing a file that doesn't exist is no error.
       plugin.dataFiles.erase(call.ArgString(0));
       return JS_UNDEFINED;
     }},
    {"listDataFiles", "list data files",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       RequireData(plugin);
       std::vector<std::string> names;
       // The map is sorted, so names come in alphabetical byte order and not in the order of
       // writing.
       for (const auto& [name, contents] : plugin.dataFiles) names.push_back(name);
       return Strings(call, names);
     }},
    {"setCommandState", "change command state",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string id = call.ArgString(0);
       const bool enabled = call.ArgBool(1);
       // Kept for any id, registered or not; a later call replaces both flags.
       plugin.commandStates[id] = {enabled, call.ArgBool(2)};
       return JS_UNDEFINED;
     }},
    {"registerCommand", "register commands",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string id = call.ArgString(0);
       for (std::uint64_t text : {1, 2, 3}) (void)call.ArgString(text);
       (void)call.ArgBool(4);
       (void)call.ArgString(5);
       (void)call.ArgBool(6);
       (void)call.ArgBool(7);
       const std::string icon = call.ArgString(8);
       const bool toolbar = call.ArgBool(9);
       const bool tool = call.ArgBool(10);
       (void)call.ArgBool(11);
       // An empty icon passes here and is refused only for toolbar commands, by the next check.
       if (!icon.empty() && !icon.ends_with(".svg")) {
         throw MakeTypeError("Command icons must be .svg files inside the plugin folder, not '" + icon + "'");
       }
       if (toolbar && icon.empty()) throw MakeTypeError("Commands shown in the toolbar need an icon");
       // The command that would be number 1001 is refused. Ids aren't compared, so registering one
       // id twice counts twice.
       if (plugin.commands.size() >= 1000) throw MakeRangeError("A plugin may register at most 1000 commands");
       // Recorded after all the checks, so a refused command appears in the call log but not in
       // `commands` or `tools`.
       plugin.commands.push_back(id);
       // This set is what selectTool consults, so a command without the tool flag can't be
       // selected.
       if (tool) plugin.tools.insert(id);
       return JS_UNDEFINED;
     }},
    {"showMessage", "show messages",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       plugin.messages.push_back(call.ArgString(0));
       return JS_UNDEFINED;
     }},
    {"getSetting", "read settings",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const auto found = plugin.settings.find(call.ArgString(0));
       // A key that was never set answers null, not an empty string.
       return found == plugin.settings.end() ? JS_NULL : call.MakeString(found->second);
     }},
    {"setSetting", "change settings",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       const std::string key = call.ArgString(0);
       const std::string json = call.ArgString(1);
       // Exactly 1048576 bytes are accepted, one more is refused, and the old value then stays.
       if (json.size() > 1048576) throw MakeRangeError("A plugin's settings can't exceed 1048576 bytes of JSON");
       // Empty text removes the setting, so the next getSetting for the key answers null.
       if (json.empty()) {
         plugin.settings.erase(key);
       } else {
         plugin.settings[key] = json;
       }
       return JS_UNDEFINED;
     }},
    {"getDocumentData", "read document data",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Document and entity data live in the model itself, under pluginId, not in the double.
       // Doubles that keep the default id "demo" share the same data on one document.
       return OptionalText(call, call.ModelOf().FindPluginData(plugin.pluginId));
     }},
    {"getEntityData", "read entity data",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       return OptionalText(call, EntityData(call.ArgEntity(0), plugin.pluginId));
     }},
    {"setEntityData", "change entity data",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       // Entity changes go through Mutate, while setDocumentData below makes its own checks.
       return scripting::Mutate(call, [&] {
         const model::Entity entity = call.ArgEntity(0);
         std::optional<std::string> data = OptionalData(call.ArgString(1));
         (void)EntityData(entity, plugin.pluginId);
         model::ModelOperation& operation = scripting::OperationOf(call);
         // Faces and edges are written through their drawing element; the other kinds that passed
         // the check above take the data on the entity itself.
         if (entity.Kind() == model::EntityKind::Face || entity.Kind() == model::EntityKind::Edge) {
           scripting::ModelResult(
               model::SetElementPluginData(*entity.AsDrawingElement(), operation, plugin.pluginId, std::move(data)));
         } else {
           scripting::ModelResult(entity.SetPluginData(operation, plugin.pluginId, std::move(data)));
         }
         return JS_UNDEFINED;
       });
     }},
    {"getSkpModelAttributes", nullptr, [](Call&, PluginDouble&) -> JSValue { return JS_NULL; }},
    {"getSkpAttributes", nullptr,
     [](Call& call, PluginDouble&) -> JSValue {
       (void)call.ArgEntity(0);
       return JS_NULL;
     }},
    {"setDocumentData", "change document data",
     [](Call& call, PluginDouble& plugin) -> JSValue {
       (void)call.Document();
       // Both requirements come before the argument is read, so a call outside an operation fails
       // without touching the model.
       call.RequireWritable();
       call.RequireOperation();
       std::optional<std::string> data = OptionalData(call.ArgString(0));
       scripting::ModelResult(
           call.ModelOf().SetPluginData(scripting::OperationOf(call), plugin.pluginId, std::move(data)));
       return JS_UNDEFINED;
     }},
}};

// Records the calls of engines that are no plugin's, whose natives answer nothing else.
PluginDouble unchecked;

// The function behind each native. The row index is a template argument because a plain function
// pointer has no room for data. It checks the caller, logs the call, runs the hook and then the
// body; a call refused for lack of a plugin is not logged.
template <std::size_t I>
JSValue Entry(Call& call) {
  const NativeRow& row = kRows[I];
  const void* record = call.State().plugin;
  if (record == nullptr && row.words != nullptr) throw MakeTypeError(std::string("Only plugins can ") + row.words);
  // The engine carries the record as an untyped const pointer, so whatever a test hands out as
  // plugin index must point to a PluginDouble that isn't itself const and outlives the engine.
  PluginDouble& plugin = record == nullptr ? unchecked : *static_cast<PluginDouble*>(const_cast<void*>(record));
  std::uint64_t count = 0;
  // Finds the last argument that isn't undefined, so trailing ones are dropped and gaps are kept:
  // ("a", undefined, 3, undefined) is logged as "a", undefined, 3. Arguments past the sixteenth
  // are not logged.
  for (std::uint64_t i = 0; i < 16; ++i) {
    if (!JS_IsUndefined(call.Arg(i))) count = i + 1;
  }
  std::string line = std::string(row.name) + "(";
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i > 0) line += ", ";
    line += Json(call.Context(), call.Arg(i));
  }
  // Logged before the hook and the body, so calls that end in an error are counted too.
  plugin.calls.push_back(line + ")");
  // What the hook has changed stays changed if the body then throws, and a hook that throws keeps
  // the body from running.
  if (plugin.hook) plugin.hook(row.name, call);
  return row.body(call, plugin);
}

// Pairs each name with the Entry made for the same index, so names and functions can't drift apart
// when rows move.
template <std::size_t... I>
constexpr std::array<scripting::NativeFunction, sizeof...(I)> Table(std::index_sequence<I...>) {
  return {{{kRows[I].name, &Entry<I>}...}};
}

// A compile-time constant, so it is ready before the initialiser below uses it, and it lives as
// long as the program.
constexpr auto kTable = Table(std::make_index_sequence<kRows.size()>());

// Installs the table during static initialisation, so linking this code in is enough and a test
// needs no call of its own. The comma expression only gives the variable a value.
[[maybe_unused]] const bool installed = (InstallPluginNatives(), true);

}  // namespace

std::vector<std::string> PluginDouble::CallsTo(const std::string& native) const {
  std::vector<std::string> found;
  for (const std::string& line : calls) {
    // The parenthesis ends the name, so asking for "createImage" doesn't also return calls to
    // "createImageFromPixels".
    if (line.starts_with(native + "(")) found.push_back(line);
  }
  return found;
}

void InstallPluginNatives() { scripting::SetPluginHostFunctions(kTable); }

std::vector<std::string> PluginNativeNames() {
  std::vector<std::string> names;
  for (const NativeRow& row : kRows) names.emplace_back(row.name);
  return names;
}

}  // namespace scripting_testing
