// Search index of one record tree: first-descendant, all-descendant and entity-id queries in
// logarithmic time, so that nested records never make a search walk a subtree again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "skpfile/TlvNode.h"

namespace skpfile::detail {

/// Records of one walk lie in file order and a node's descendants are exactly the nodes
/// inside its byte range; the index relies on that and checks it. A tree that breaks it (a
/// tree built by hand) is searched depth first instead, with the same results.
class TreeIndex {
 public:
  explicit TreeIndex(std::span<const TlvNode> roots) : roots_(roots) {}

  /// First descendant of `node` with the tag, in pre-order, or null.
  [[nodiscard]] const TlvNode* First(const TlvNode& node, std::string_view tag) const;
  /// Every descendant of `node` with the tag, in pre-order.
  [[nodiscard]] std::vector<const TlvNode*> All(const TlvNode& node, std::string_view tag) const;
  /// The record holding the entity id of `node`: a direct child of the first node, in
  /// pre-order from `node` itself, that has a fitting "DE05" or "DC05" child.
  [[nodiscard]] const TlvNode* IdRecord(const TlvNode& node) const;

 private:
  /// Whether to walk the subtree instead of asking the index (building it when it is time).
  [[nodiscard]] bool SearchDirectly(const TlvNode& node) const;
  void Build() const;
  [[nodiscard]] const std::vector<const TlvNode*>* Nodes(std::string_view tag) const;

  std::span<const TlvNode> roots_;
  mutable bool built_ = false;
  mutable int largeSearches_ = 0;
  mutable bool ordered_ = true;
  mutable std::unordered_map<std::uint16_t, std::vector<const TlvNode*>> byTag_;
  mutable std::vector<const TlvNode*> holders_;  ///< nodes with an id child, in pre-order
  mutable std::vector<const TlvNode*> idChildren_;
};

/// The id child rule: "DE05" with a payload, or "DC05" whose payload wraps a fitting id.
[[nodiscard]] bool IsIdChild(const TlvNode& child);

}  // namespace skpfile::detail
