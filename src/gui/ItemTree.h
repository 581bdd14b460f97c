// The item tree: keyed nodes with one selected key; an arrow click only opens or closes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct ItemListNode {
  std::string key;  ///< identity, also the node's id
  std::string label;
  std::vector<ItemListNode> children;
  bool defaultOpen = false;
};

/// True when a click selected a node whose key differs from `*selectedKey`.
[[nodiscard]] bool ItemList(std::string_view id, std::span<const ItemListNode> nodes, std::string* selectedKey);

}  // namespace gui
