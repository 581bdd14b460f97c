/*
 * Turns an assimp scene into a model in two stages, joined by the ImportContext. SceneConverter
 * first walks the node tree and builds materials, definitions, groups and instances, while noting
 * in context.records which meshes belong in which drawing context. AddFaces then finishes the
 * builder and fills those contexts with faces inside one operation. The order is fixed, since the
 * records hold definitions that must exist before faces can go into them. Definitions store
 * geometry in model coordinates, so placements are file transforms re-expressed between model
 * coordinates.
 */
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>

#include "ImportContext.h"
#include "cgmath/Srgb.h"
#include "import/MeshImport.h"
#include "platform/PathText.h"

namespace mesh {
namespace {

using Affine = cgmath::Affine3<double>;

std::string Text(const aiString& text) {
  return platform::ReplaceInvalidUtf8(std::string_view(text.data, text.length));
}

// assimp keeps the translation in the fourth column of its matrix, so each axis here is read down
// a column: a1, b1, c1 and so on.
Affine NodeTransform(const aiNode& node) {
  const aiMatrix4x4& m = node.mTransformation;
  return Affine{{m.a1, m.b1, m.c1}, {m.a2, m.b2, m.c2}, {m.a3, m.b3, m.c3}, {m.a4, m.b4, m.c4}};
}

// NaN and infinities become 1, because std::clamp would let a NaN through.
float Clamp(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f; }

// Adds exactly one entry to context.materials per file material, empty ones included, so that a
// mesh's material index can be used on the list directly.
void ConvertMaterials(ImportContext& context) {
  const aiScene& scene = *context.scene;
  std::set<std::string> taken;
  for (std::uint32_t i = 0; i < scene.mNumMaterials; ++i) {
    const aiMaterial* material = scene.mMaterials[i];
    if (material == nullptr) {
      context.materials.emplace_back();
      continue;
    }
    const std::string original = Text(material->GetName());
    // assimp gives this name to the material it makes up for meshes without one, so such faces
    // stay unpainted.
    if (original == "DefaultMaterial") {
      context.materials.emplace_back();
      continue;
    }
    const std::string base = original.empty() ? std::string("Material") : original;
    std::string name = base;
    // Names must be unique in the model. Three materials called "Wood" become "Wood", "Wood (2)"
    // and "Wood (3)"; a suffixed name that the file already used earlier is skipped too.
    for (int n = 2; taken.contains(name); ++n) name = base + " (" + std::to_string(n) + ")";
    taken.insert(name);

    model::Color color{0.8f, 0.8f, 0.8f, 1.0f};
    aiColor4D read;
    bool fromFile = true;
    // The base colour wins over the diffuse one and brings its own alpha; the diffuse alpha is
    // ignored.
    if (aiGetMaterialColor(material, "$clr.base", 0, 0, &read) == aiReturn_SUCCESS) {
      color = {read.r, read.g, read.b, read.a};
    } else if (aiGetMaterialColor(material, "$clr.diffuse", 0, 0, &read) == aiReturn_SUCCESS) {
      color = {read.r, read.g, read.b, 1.0f};
    } else {
      fromFile = false;
    }
    float opacity = 1.0f;
    // Only values strictly between 0 and 1 count, so an opacity of 0 does not make the material
    // invisible. The lower of the two alphas stays: 0.5 from the colour and 0.8 here give 0.5.
    if (aiGetMaterialFloat(material, "$mat.opacity", 0, 0, &opacity) == aiReturn_SUCCESS && opacity > 0.0f &&
        opacity < 1.0f) {
      color.a = std::min(color.a, opacity);
    }
    color = {Clamp(color.r), Clamp(color.g), Clamp(color.b), Clamp(color.a)};
    // The grey default is already meant as sRGB, so only colours read from the file are converted.
    // Alpha is not a colour channel and stays as it is.
    if (context.linearColours && fromFile) {
      color = {cgmath::LinearToSrgb(color.r), cgmath::LinearToSrgb(color.g), cgmath::LinearToSrgb(color.b), color.a};
    }
    context.materials.emplace_back(context.builder.AddMaterial(std::move(name), color, std::nullopt));
  }
}

// The walks of the node tree, without recursion: the nodes in depth-first order, each with
// its parent's position; fails on a node met twice or nested deeper than kMaxNodeNesting.
struct NodeOrder {
  std::vector<const aiNode*> nodes;  // depth first, children in order
};

// An explicit stack keeps deep files from exhausting the call stack. The root has depth 0, so a
// node at depth 256 is accepted and one at 257 fails the walk. Refusing a node met twice also ends
// cycles.
std::optional<NodeOrder> OrderNodes(const aiNode& root) {
  NodeOrder order;
  std::unordered_set<const aiNode*> seen;
  std::vector<std::pair<const aiNode*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxNodeNesting || !seen.insert(node).second) return std::nullopt;
    order.nodes.push_back(node);
    // Pushed last to first, so the first child is popped first and file order is kept.
    for (std::uint32_t c = node->mNumChildren; c-- > 0;) {
      if (node->mChildren != nullptr && node->mChildren[c] != nullptr) stack.emplace_back(node->mChildren[c], depth + 1);
    }
  }
  return order;
}

class SceneConverter {
 public:
  SceneConverter(ImportContext& context, std::string_view componentName)
      : context_(context), componentName_(componentName) {}

  // Needs a scene with a root node. Mesh lists, sharing counts and the geometry marks must all be
  // ready before ConvertRoot, which relies on them to choose between group, instance and nothing.
  bool Run() {
    const aiScene& scene = *context_.scene;
    ConvertMaterials(context_);
    std::optional<NodeOrder> order = OrderNodes(*scene.mRootNode);
    if (!order) return false;
    for (const aiNode* node : order->nodes) lists_.emplace(node, UsableMeshes(*node));
    CountSharing(order->nodes);
    // Reversed depth-first order reaches children before their parents, so one pass carries the
    // geometry mark from a leaf up to the root.
    for (auto it = order->nodes.rbegin(); it != order->nodes.rend(); ++it) {
      const aiNode* node = *it;
      bool geometry = !lists_.at(node).empty();
      for (std::uint32_t c = 0; c < node->mNumChildren && !geometry; ++c) {
        geometry = node->mChildren[c] != nullptr && context_.nodesWithGeometry.contains(node->mChildren[c]);
      }
      if (geometry) context_.nodesWithGeometry.insert(node);
    }
    ConvertRoot(*scene.mRootNode);
    return true;
  }

 private:
  // Sorting and removing repeats gives equal sets of meshes equal lists, which the sharing lookup
  // depends on: {3, 1, 3} and {1, 3} both become {1, 3}. Indices out of range and meshes without
  // faces are left out.
  std::vector<std::uint32_t> UsableMeshes(const aiNode& node) const {
    const aiScene& scene = *context_.scene;
    std::vector<std::uint32_t> list;
    for (std::uint32_t i = 0; i < node.mNumMeshes && node.mMeshes != nullptr; ++i) {
      const std::uint32_t index = node.mMeshes[i];
      if (index < scene.mNumMeshes && scene.mMeshes[index] != nullptr && scene.mMeshes[index]->mNumFaces > 0) {
        list.push_back(index);
      }
    }
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  }

  // Sharing goes by the whole list: two nodes with {4} share a definition, while a node with {4,
  // 5} does not join them. The definitions start empty and are made on first use.
  void CountSharing(const std::vector<const aiNode*>& nodes) {
    std::map<std::vector<std::uint32_t>, std::uint32_t> counts;
    for (const aiNode* node : nodes) {
      const std::vector<std::uint32_t>& list = lists_.at(node);
      if (!list.empty()) ++counts[list];
    }
    for (const auto& [list, count] : counts) {
      if (count >= 2) context_.definitions.emplace(list, std::nullopt);
    }
  }

  // Moves a uniform scale of the root into toModel, so that geometry carries it and placements do
  // not. With a scale of 2 and an offset of 10, toModel's axes double and the root keeps scale 1
  // and offset 5; their product is unchanged. Must run before any record or placement copies
  // toModel.
  void FoldRootScale(Affine& root) {
    const double determinant = std::abs(root.Determinant());
    const double s = std::cbrt(determinant);
    // Written as a negation so that NaN is turned away too, along with a flattened root whose
    // determinant is 0.
    if (!(s > 0.0) || !std::isfinite(s) || s == 1.0) return;
    const double s2 = s * s;
    const cgmath::Vector3<double> columns[3] = {root.x_axis, root.y_axis, root.z_axis};
    // The axes must have equal length and be square to each other within the tolerance; a
    // stretched or skewed root is left untouched. The determinant's sign was dropped, so a
    // mirrored root passes and keeps its mirroring.
    for (const auto& column : columns) {
      if (std::abs(cgmath::LengthSquared(column) / s2 - 1.0) > 1e-6) return;
    }
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 3; ++j) {
        if (std::abs(cgmath::Dot(columns[i], columns[j]) / s2) > 1e-6) return;
      }
    }
    context_.toModel.x_axis *= s;
    context_.toModel.y_axis *= s;
    context_.toModel.z_axis *= s;
    context_.toModelInverse = context_.toModel.Inverse();
    std::array<double, 12> values = root.ToArray();
    for (double& v : values) v /= s;
    root = Affine::FromArray(values);
  }

  // Call only for a list that IsShared accepts, as at() throws for others. The first call makes
  // the definition and its one face record; later calls return the same definition, so shared
  // meshes are built once.
  model::ComponentDefinition SharedDefinition(const std::vector<std::uint32_t>& list) {
    std::optional<model::ComponentDefinition>& entry = context_.definitions.at(list);
    if (entry) return *entry;
    std::string name = Text(context_.scene->mMeshes[list.front()]->mName);
    if (name.empty()) name = "Mesh";
    entry = context_.builder.AddDefinition(std::move(name), {});
    context_.records.push_back(MeshRecord{entry, list, context_.toModel});
    return *entry;
  }

  bool IsShared(const std::vector<std::uint32_t>& list) const {
    return !list.empty() && context_.definitions.contains(list);
  }

  struct Pending {
    const aiNode* node;
    model::Entities parent;
    Affine transform;
  };

  void ConvertRoot(const aiNode& root) {
    Affine r = NodeTransform(root);
    FoldRootScale(r);
    model::Entities target = context_.builder.RootContext();
    std::optional<model::ComponentDefinition> wrapper;
    if (!componentName_.empty()) {
      wrapper = context_.builder.AddDefinition(std::string(componentName_), {});
      context_.builder.AddComponentInstance(target, "", *wrapper, Affine::Identity(), std::nullopt,
                                            model::Visibility::Visible);
      target = wrapper->Entities();
    }
    // Maps the root's file coordinates to the model, the scale having been folded above.
    const Affine w = context_.toModel * r;
    const std::vector<std::uint32_t>& list = lists_.at(&root);
    if (IsShared(list)) {
      const model::ComponentDefinition shared = SharedDefinition(list);
      // The definition's points already went through toModel, so its inverse comes first here: w *
      // inverse * toModel * v is w * v.
      context_.builder.AddComponentInstance(target, Text(root.mName), shared, w * context_.toModelInverse,
                                            std::nullopt, model::Visibility::Visible);
    } else if (!list.empty()) {
      // The root's own meshes need no group. They go straight into the wrapper, or into the root
      // context when wrapper is empty, with w applied to the points.
      context_.records.push_back(MeshRecord{wrapper, list, w});
    }
    std::vector<Pending> stack;
    // Nothing encloses these children that holds the root's transform, so w goes into theirs.
    PushChildren(stack, root, target, [&](const Affine& m) { return w * m * context_.toModelInverse; });
    while (!stack.empty()) {
      Pending item = std::move(stack.back());
      stack.pop_back();
      ConvertNode(stack, item);
    }
  }

  template <typename MakeTransform>
  void PushChildren(std::vector<Pending>& stack, const aiNode& node, const model::Entities& parent,
                    MakeTransform&& make) {
    for (std::uint32_t c = node.mNumChildren; c-- > 0;) {
      const aiNode* child = node.mChildren[c];
      if (child == nullptr) continue;
      stack.push_back(Pending{child, parent, make(NodeTransform(*child))});
    }
  }

  void ConvertNode(std::vector<Pending>& stack, const Pending& item) {
    const aiNode& node = *item.node;
    // Skips the whole subtree, since a node with geometry anywhere below it would be marked.
    if (!context_.nodesWithGeometry.contains(&node)) return;
    std::string name = Text(node.mName);
    const std::vector<std::uint32_t>& list = lists_.at(&node);
    const bool shared = IsShared(list);
    // A leaf with shared meshes becomes a bare instance; a group around it would hold nothing
    // else.
    if (node.mNumChildren == 0 && shared) {
      context_.builder.AddComponentInstance(item.parent, std::move(name), SharedDefinition(list), item.transform,
                                            std::nullopt, model::Visibility::Visible);
      return;
    }
    const model::ComponentDefinition definition = context_.builder.AddDefinition(name, {});
    context_.builder.AddGroup(item.parent, std::move(name), definition, item.transform, std::nullopt,
                              model::Visibility::Visible);
    const model::Entities inside = definition.Entities();
    // Shared meshes sit unmoved inside the group, whose own transform places them.
    if (shared) {
      context_.builder.AddComponentInstance(inside, "", SharedDefinition(list), Affine::Identity(), std::nullopt,
                                            model::Visibility::Visible);
    } else if (!list.empty()) {
      context_.records.push_back(MeshRecord{definition, list, context_.toModel});
    }
    // The group already applies the transforms above it, so a child needs only its own, taken from
    // model to file coordinates and back. With a pure scale of 0.001 in toModel, an offset of 500
    // becomes 0.5 and a rotation stays as it is.
    PushChildren(stack, node, inside,
                 [&](const Affine& m) { return context_.toModel * m * context_.toModelInverse; });
  }

  ImportContext& context_;
  std::string_view componentName_;
  std::unordered_map<const aiNode*, std::vector<std::uint32_t>> lists_;
};

ImportError Failure(std::string message) { return ImportError{ImportError::Kind::Parse, std::move(message)}; }

// Writes result on every path. Until the commit the model is local, so an error or a cancel
// returns no half-filled model.
void AddFaces(ImportContext& context, ImportResult& result, const application::ImportOptions& options,
              bool joinedVertices, const std::atomic<bool>* cancel) {
  std::expected<model::Model, model::ModelError> finished = context.builder.Finish();
  if (!finished) {
    result = std::unexpected(ImportError::FromModelError(finished.error()));
    return;
  }
  model::Model& model = *finished;
  if (context.records.empty()) {
    result = std::unexpected(Failure("the file holds no faces"));
    return;
  }
  std::expected<model::ModelOperation, model::ModelError> operation = model.BeginOperation("Import mesh");
  if (!operation) {
    result = std::unexpected(ImportError::FromModelError(operation.error()));
    return;
  }
  FaceBuildState state;
  state.scene = context.scene;
  // A view of the context's list, which therefore has to outlive state.
  state.materials = context.materials;
  state.joinedVertices = joinedVertices;
  std::uint64_t added = 0;
  std::uint64_t leftOut = 0;
  FaceBuildResult faces;
  std::vector<std::uint8_t> flagBytes;
  for (const MeshRecord& record : context.records) {
    if (cancel != nullptr && cancel->load()) {
      result = std::unexpected(Failure("the import was cancelled"));
      return;
    }
    model::Entities target = record.definition ? record.definition->Entities() : model.RootContext();
    const FaceBuildRequest request{state, record, options};
    BuildModelFaces(request, faces, false);
    // A batch whose faces were all dropped is no error; its count still goes into the warning.
    if (faces.polygons.empty()) {
      leftOut += faces.leftOutFaces;
      continue;
    }
    const auto addMesh = [&] {
      // The options need a contiguous run of bool, which std::vector<bool> does not offer. The
      // array lives until AddMesh has returned.
      const std::unique_ptr<bool[]> flags(new bool[faces.softenFlags.size()]);
      for (std::size_t i = 0; i < faces.softenFlags.size(); ++i) flags[i] = faces.softenFlags[i] != 0;
      const model::MeshOptions meshOptions{options.softenAngle, faces.softEdges,
                                           std::span<const bool>(flags.get(), faces.softenFlags.size())};
      return target.AddMesh(*operation, faces.points, faces.polygons, meshOptions);
    };
    auto outcome = addMesh();
    if (!outcome) {
      // The model refused the batch, so it is built again from triangles, which cannot be out of
      // plane. The rebuild replaces faces, so the totals below count only the attempt that was
      // accepted.
      BuildModelFaces(request, faces, true);
      outcome = addMesh();
    }
    if (!outcome && options.mergeCoplanar) {
      // A merged loop the model refuses (one passing a point twice within its tolerance, say)
      // would refuse the triangles' merge as well: the triangles go in unmerged.
      application::ImportOptions unmerged = options;
      unmerged.mergeCoplanar = false;
      BuildModelFaces(FaceBuildRequest{state, record, unmerged}, faces, true);
      outcome = addMesh();
    }
    if (!outcome) {
      result = std::unexpected(ImportError::FromModelError(outcome.error()));
      return;
    }
    added += faces.polygons.size();
    leftOut += faces.leftOutFaces;
  }
  // Records existed but none gave a polygon, unlike the earlier case of a file without any faces.
  if (added == 0) {
    result = std::unexpected(Failure("the file holds no faces with an area"));
    return;
  }
  if (auto committed = operation->Commit(); !committed) {
    result = std::unexpected(ImportError::FromModelError(committed.error()));
    return;
  }
  std::vector<skpimport::ImportWarning> warnings;
  if (leftOut != 0) {
    warnings.push_back(skpimport::ImportWarning{skpimport::ImportWarning::Kind::RecordsSkipped,
                                                std::to_string(leftOut) +
                                                    " face(s) too thin or small to keep were left out."});
  }
  result = skpimport::ImportedModel{std::move(model), std::move(warnings), std::nullopt};
}

}  // namespace

// No faces are built when the tree is refused. The context must stay alive through both stages, as
// the second reads the records, materials and builder that the first one filled.
void ConvertScene(ImportContext& context, ImportResult& result, const application::ImportOptions& options,
                  bool joinedVertices, std::string_view componentName, const std::atomic<bool>* cancel) {
  if (!SceneConverter(context, componentName).Run()) {
    result = std::unexpected(Failure("the file nests its nodes deeper than " + std::to_string(kMaxNodeNesting) +
                                     " levels"));
    return;
  }
  AddFaces(context, result, options, joinedVertices, cancel);
}

}  // namespace mesh
