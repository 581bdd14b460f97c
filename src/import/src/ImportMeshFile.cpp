/*
 * Turns a mesh file into an imported model in two steps: Assimp reads the file into a scene, then
 * ConvertScene builds the model from it. ImportMeshFile picks the format by extension and turns
 * exceptions into errors, while Import checks the path, sets up the reader and works out the scale
 * and axis turn. The scene belongs to the Assimp importer, so the conversion has to finish while
 * that importer is alive. The cancel flag is polled during reading and then passed on to the
 * conversion.
 */
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <exception>
#include <system_error>

#include "ImportContext.h"
#include "import/MeshFormats.h"
#include "import/MeshImport.h"
#include "platform/PathText.h"

namespace mesh {
namespace {

namespace fs = std::filesystem;
using Affine = cgmath::Affine3<double>;

// Asks the reader to stop once the cancel flag is set.
class CancelProgress final : public Assimp::ProgressHandler {
 public:
  explicit CancelProgress(const std::atomic<bool>* cancel) : cancel_(cancel) {}
  // Returning false makes Assimp give up the read; with a null flag it is never asked to stop.
  bool Update(float) override { return cancel_ == nullptr || !cancel_->load(); }

 private:
  const std::atomic<bool>* cancel_;
};

// The importer owns a progress handler it is given; this hands ours back before it is destroyed.
struct ProgressBinding {
  Assimp::Importer& importer;
  ProgressBinding(Assimp::Importer& importer, CancelProgress& progress) : importer(importer) {
    importer.SetProgressHandler(&progress);
  }
  ~ProgressBinding() { importer.SetProgressHandler(nullptr); }
  ProgressBinding(const ProgressBinding&) = delete;
  ProgressBinding& operator=(const ProgressBinding&) = delete;
};

double FbxUnitFactor(const aiScene& scene) {
  if (scene.mMetaData == nullptr) return 1.0;
  float single = 0.0f;
  // Get succeeds only when the stored type matches, so the factor is tried as a float and then as
  // a double. Zero, negative, infinite and NaN values fall through to 1.
  if (scene.mMetaData->Get("UnitScaleFactor", single) && single > 0.0f && std::isfinite(single)) return single;
  double wide = 0.0;
  if (scene.mMetaData->Get("UnitScaleFactor", wide) && wide > 0.0 && std::isfinite(wide)) return wide;
  return 1.0;
}

Affine FileToModel(double s, bool keepAxes) {
  if (keepAxes) return Affine::Scaling(s, s, s);
  // A quarter turn about x combined with the scale: y and z trade places and one changes sign. The
  // determinant is s cubed, so nothing is mirrored.
  return Affine{{s, 0.0, 0.0}, {0.0, 0.0, s}, {0.0, -s, 0.0}, {}};
}

ImportResult Import(const fs::path& path, const MeshFormat& format, const std::string& name,
                    const application::ImportOptions& options, std::string_view componentName,
                    const std::atomic<bool>* cancel) {
  const auto readFailure = [&](const std::string& reason) {
    return std::unexpected(ImportError{ImportError::Kind::Parse, "failed to read '" + name + "': " + reason});
  };
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return readFailure("the file does not exist");
  if (!fs::is_regular_file(status)) return readFailure("not a regular file");

  const bool stl = format.extension == "stl";
  Assimp::Importer importer;
  importer.SetPropertyInteger("PP_SBP_REMOVE", aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  importer.SetPropertyInteger("IMPORT_FBX_PRESERVE_PIVOTS", 0);
  importer.SetPropertyInteger("IMPORT_COLLADA_USE_COLLADA_NAMES", 1);
  CancelProgress progress(cancel);
  // Declared after the importer and the handler, so it is destroyed first, on early returns and
  // exceptions too.
  const ProgressBinding binding(importer, progress);
  const unsigned flags = aiProcess_SortByPType | (stl ? 0u : unsigned{aiProcess_JoinIdenticalVertices});
  const aiScene* scene = importer.ReadFile(platform::ToUtf8(path), flags);
  // Tested before the null scene, because a cancelled read also yields no scene and would
  // otherwise be reported with the reader's own error text.
  if (cancel != nullptr && cancel->load()) return readFailure("the import was cancelled");
  if (scene == nullptr || scene->mRootNode == nullptr) return readFailure(importer.GetErrorString());

  double s = 1.0;
  if (format.asksUnits && options.unit < 5) s = ImportUnitMetres(options.unit);
  // The factor counts centimetres: 1 gives 0.01 m per file unit, and 2.54 gives 0.0254 m.
  if (format.extension == "fbx") s = FbxUnitFactor(*scene) * 0.01;
  const bool keepAxes = options.axes != application::kImportYAxisUp && format.asksUpAxis;
  const Affine toModel = FileToModel(s, keepAxes);

  // The initialisers are positional and must follow the field order of ImportContext. The inverse
  // exists because s is positive on each path above.
  ImportContext context{scene,
                        toModel,
                        toModel.Inverse(),
                        model::ModelBuilder(model::LengthUnit::Metres, 0, scene->mNumMaterials, 0, {}),
                        {},
                        {},
                        {},
                        {}};
  // This covers .glb files too, since both extensions share the format entry whose extension is
  // "gltf".
  context.linearColours = format.extension == "gltf";
  ImportResult result = std::unexpected(ImportError{});
  ConvertScene(context, result, options, !stl, componentName, cancel);
  if (!result) result.error().message = "failed to import '" + name + "': " + result.error().message;
  return result;
}

}  // namespace

std::expected<skpimport::ImportedModel, ImportError> ImportMeshFile(const fs::path& path,
                                                                    const application::ImportOptions& options,
                                                                    std::string_view componentName,
                                                                    const std::atomic<bool>* cancel) {
  const std::string name = platform::ToUtf8(path.filename());
  const MeshFormat* format = IsMeshFormat(path);
  if (format == nullptr) {
    return std::unexpected(ImportError{ImportError::Kind::Read, "'" + name + "' is not a mesh format Plenora reads"});
  }
  // Whatever the reader or the conversion throws as a std::exception reaches the caller as an
  // error value.
  try {
    return Import(path, *format, name, options, componentName, cancel);
  } catch (const std::exception& e) {
    return std::unexpected(ImportError{ImportError::Kind::Parse, "failed to import '" + name + "': " + e.what()});
  }
}

}  // namespace mesh
