// The Outliner panel: the model's groups and component instances as a tree that follows the
// edit context and the selection, kept as a flat row list rebuilt only when its inputs change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "model/Entity.h"
#include "model/InstancePath.h"

namespace gui {

class DockLayout;

/// One visible row of the tree, in drawing order.
struct OutlinerRow {
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

  model::DrawingElement element;
  std::uint32_t parent = kNoParent;  ///< the row of the enclosing container
  std::uint32_t depth = 0;
  std::uint64_t key = 0;  ///< the parent's key combined with the entity id, under the model id
  std::string label;      ///< display name, then " [editing]" for the edit context
  std::string detail;     ///< definition name and "k of n" among same-named siblings
  bool component = false;
  bool leaf = true;
  bool open = false;
  bool hidden = false;          ///< the object's own flag
  bool ancestorHidden = false;  ///< some enclosing container is not visible
  bool layerVisible = true;
  bool selected = false;
  bool editing = false;

  [[nodiscard]] bool EyeHidden() const { return hidden || ancestorHidden || !layerVisible; }
};

/// The root context's path of the edit context's model; empty when the path is invalid.
[[nodiscard]] model::InstancePath HierarchyRoot(const model::InstancePath& editPath);

/// The eye button's tooltip for a row.
[[nodiscard]] std::string_view EyeTooltip(bool hidden, bool ancestorHidden, bool layerVisible);
/// The row's hover text: label and what kind of object it is.
[[nodiscard]] std::string RowTooltip(const OutlinerRow& row);

/// The flat row list. Update rebuilds it only when the model, its revision, the edit context,
/// the selection or an open state changed, without recursion, so nesting of any depth is fine.
class OutlinerRows {
 public:
  /// True when the rows were rebuilt. The reveal target is worked out again when the model,
  /// the edit context or the selection changed (and at the first update).
  bool Update(const application::PresentationState& state);

  [[nodiscard]] const std::vector<OutlinerRow>& Rows() const { return rows_; }
  /// The row of the edit context with its first selected container, else of the edit context;
  /// set by the update that worked the target out, until the next update.
  [[nodiscard]] std::optional<std::size_t> RevealRow() const { return revealRow_; }
  /// The root context has groups or component instances.
  [[nodiscard]] bool HasObjects() const { return hasObjects_; }
  /// The instance path of a row, built from the root down.
  [[nodiscard]] model::InstancePath PathOf(std::size_t row) const;

  /// The key of the root context's rows' parent for a model, and of a row under `parent`.
  [[nodiscard]] static std::uint64_t RootKey(std::uint64_t modelId);
  [[nodiscard]] static std::uint64_t RowKey(std::uint64_t parent, std::uint64_t entityId);

  [[nodiscard]] bool IsOpen(std::uint64_t key) const { return open_.contains(key); }
  /// Changes a row's open state; the next Update rebuilds.
  void SetOpen(std::uint64_t key, bool open);

 private:
  void Rebuild(const application::PresentationState& state, bool reveal);

  std::vector<OutlinerRow> rows_;
  std::optional<std::size_t> revealRow_;
  bool hasObjects_ = false;
  std::unordered_set<std::uint64_t> open_;
  bool openChanged_ = false;
  bool built_ = false;
  std::uint64_t modelId_ = 0;
  std::optional<std::uint64_t> revision_;
  model::InstancePath editPath_;
  std::uint64_t selectionRevision_ = 0;
  const model::Selection* selection_ = nullptr;
  model::InstancePath root_;
};

class ImOutliner {
 public:
  /// The window's name: icon glyph, two spaces, title, "###", id.
  static constexpr const char* kWindowName = "\xEE\x80\x84  Outliner###Outliner";

  bool open = true;

  /// Places the window in the layout's area when the layout knows it; floats otherwise.
  explicit ImOutliner(DockLayout* layout = nullptr) : layout_(layout) {}

  void Draw(const application::PresentationState& state, std::vector<AppRequest>& requests);
  [[nodiscard]] const OutlinerRows& Rows() const { return rows_; }
  [[nodiscard]] OutlinerRows& Rows() { return rows_; }

 private:
  void DrawRows(bool interactive, std::vector<AppRequest>& requests);

  DockLayout* layout_;
  OutlinerRows rows_;
};

}  // namespace gui
