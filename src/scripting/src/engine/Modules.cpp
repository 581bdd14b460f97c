// Module names, the module loader, import.meta, and reading script files.
#include <filesystem>
#include <string>

#include "platform/RegularFile.h"
#include "scripting/Engine.h"
#include "scripting/src/engine/EngineImpl.h"
#include "scripting/src/natives/Call.h"

namespace scripting {
namespace {

// Turns import specifiers into normalized paths, reads and compiles the modules, and runs a script
// file as the main module. QuickJS calls NormalizeModuleName for an import and passes the result
// to LoadModuleFile, which shares CompileModule with RunModuleFile. A module's name is also its
// path: relative imports resolve against it and import.meta.url is built from it.
constexpr std::uint64_t kDefaultReadLimit = 1073741824;

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = path.starts_with("/") ? "file://" : "file:///";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      url += '/';
    } else if ((byte < 0x80 && std::isalnum(byte)) || std::string_view("-._~/:").find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

}  // namespace

std::optional<std::string> ReadFileText(const std::filesystem::path& path, std::uint64_t sizeLimit) {
  auto bytes = platform::ReadRegularFile(path, sizeLimit);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::uint64_t Engine::Impl::ReadLimit() const {
  // During a run with a memory limit of 64 MiB a file may have at most 64 MiB. Without a limit, or
  // outside a run, 1 GiB applies.
  return options != nullptr && options->memoryLimit != 0 ? options->memoryLimit : kDefaultReadLimit;
}

JSValue Engine::Impl::CompileModule(const std::string& name, const std::string& contents, bool main) {
  JSValue function = JS_Eval(context, contents.c_str(), contents.size(), name.c_str(),
                             JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(function)) return function;
  auto* module = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(function));
  JSValue meta = JS_GetImportMeta(context, module);
  if (JS_IsException(meta)) {
    // The compiled module is still owned here, so it is released before the failure is returned.
    JS_FreeValue(context, function);
    return JS_EXCEPTION;
  }
  const std::string url = FileUrl(name);
  JS_DefinePropertyValueStr(context, meta, "url", JS_NewStringLen(context, url.data(), url.size()), JS_PROP_C_W_E);
  JS_DefinePropertyValueStr(context, meta, "main", JS_NewBool(context, main), JS_PROP_C_W_E);
  JS_FreeValue(context, meta);
  return function;
}

// From "/s/main.js", "../lib/a.js" becomes "/lib/a.js". Normalizing gives two spellings of one
// path the same name and so one module; links on disk are not resolved. QuickJS frees the returned
// string, hence js_strdup, and takes null as a pending exception.
char* NormalizeModuleName(JSContext* context, const char* base, const char* requested, void*) {
  const std::string specifier(requested);
  const bool relative =
      (specifier.size() >= 2 && specifier.starts_with("./")) || (specifier.size() >= 3 && specifier.starts_with("../"));
  const bool absolute = specifier.starts_with("/");
  if (!relative && !absolute) {
    ThrowNamedError(context, "TypeError",
                    "Cannot import '" + specifier +
                        "': only relative or absolute file paths can be imported, and the "
                        "plenora API is available as a global");
    return nullptr;
  }
  const std::string baseName(base);
  // The console has no folder, so a relative path would silently depend on the working directory.
  if (relative && baseName == "<console>") {
    ThrowNamedError(context, "TypeError", "Cannot import '" + specifier + "' from the console: use an absolute path");
    return nullptr;
  }
  const std::filesystem::path path =
      relative ? std::filesystem::path(baseName).parent_path() / specifier : std::filesystem::path(specifier);
  const std::string name = path.lexically_normal().generic_string();
  return js_strdup(context, name.c_str());
}

JSModuleDef* LoadModuleFile(JSContext* context, const char* normalized, void* opaque) {
  auto& impl = *static_cast<Engine::Impl*>(opaque);
  const std::string name(normalized);
  std::optional<std::string> contents;
  // An exception from the reader must not pass through QuickJS's C frames.
  try {
    contents = impl.moduleReader ? impl.moduleReader(std::filesystem::path(name))
                                 : ReadFileText(std::filesystem::path(name), impl.ReadLimit());
  } catch (const std::exception& exception) {
    ThrowNamedError(context, "InternalError", exception.what());
    return nullptr;
  }
  if (!contents) {
    ThrowNamedError(context, "ReferenceError",
                    impl.moduleReader
                        ? "Could not read module '" + name + "': plugins import only modules in their own folder"
                        : "Could not read module '" + name + "'");
    return nullptr;
  }
  JSValue function = impl.CompileModule(name, *contents, false);
  if (JS_IsException(function)) return nullptr;
  auto* module = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(function));
  // The context's module list keeps the module alive, so the pointer stays valid after this
  // reference is dropped.
  JS_FreeValue(context, function);
  return module;
}

std::optional<ScriptError> Engine::RunModuleFile(Lease& lease, const RunOptions& options,
                                                 const std::filesystem::path& path, const std::string& contents) {
  Impl& impl = *impl_;
  const std::string name = path.string();
  // Begins before compiling, so that the run's options and limits already apply to the module's
  // compilation.
  RunScope scope(impl, lease, options);
  std::optional<RunFailure> failure;
  JSValue function = impl.CompileModule(name, contents, true);
  if (JS_IsException(function)) {
    // A failed compile goes through DrainJobs too, so syntax errors are reported the same way as
    // errors thrown at run time.
    failure = impl.DrainJobs(function, name);
  } else {
    // JS_EvalFunction consumes `function`, so it is not freed here. It returns a promise, which
    // DrainJobs settles.
    failure = impl.DrainJobs(JS_EvalFunction(impl.context, function), name);
  }
  return scope.Finish(std::move(failure));
}

}  // namespace scripting
