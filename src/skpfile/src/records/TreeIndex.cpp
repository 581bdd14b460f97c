// Search index of one record tree.
#include "skpfile/src/records/TreeIndex.h"

#include <algorithm>

#include "skpfile/src/records/Tlv.h"

namespace skpfile::detail {

namespace {

// Answers tag and id searches below a node of a record tree, either by walking the subtree or by
// binary search in lists sorted by offset. Each query on a node with children first asks
// SearchDirectly, which picks the walk for small nodes and the first few large ones, then has
// Build fill the lists in one pre-order pass. If Build finds offsets out of order it drops the
// lists, and later large searches walk as well. The lists hold pointers into the caller's nodes,
// so the tree must outlive the index and stay unchanged.
std::optional<std::uint16_t> TagKey(std::string_view tag) {
  if (tag.size() != 4) return std::nullopt;
  std::uint16_t key = 0;
  for (const char c : tag) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    key = static_cast<std::uint16_t>((key << 4) | digit);
  }
  return key;
}

// Exclusive end, counting the 6 header bytes: a node at offset 100 with length 20 ends at 126.
std::uint64_t End(const TlvNode& node) { return node.offset + 6 + node.length; }

// Pre-order over the subtrees of `roots` by explicit stack: `visit(node, parent)` for every
// node, parent null at the top; a visit that returns true ends the walk.
template <typename Visit>
void PreOrder(std::span<const TlvNode> roots, Visit visit) {
  std::vector<std::pair<const TlvNode*, std::size_t>> stack;  // parent, next child
  for (const TlvNode& root : roots) {
    if (visit(root, nullptr)) return;
    stack.emplace_back(&root, 0);
    while (!stack.empty()) {
      auto& [parent, next] = stack.back();
      if (next == parent->children.size()) {
        stack.pop_back();
        continue;
      }
      // The child is taken and `next` advanced before emplace_back, which may reallocate the stack
      // and leave `parent` and `next` dangling.
      const TlvNode* child = &parent->children[next++];
      if (visit(*child, parent)) return;
      stack.emplace_back(child, 0);
    }
  }
}

// Needs `nodes` in ascending offset order. With offsets 10, 40 and 90, the range [11, 50) gives
// the node at 40 and [41, 80) gives null.
const TlvNode* FirstAfter(const std::vector<const TlvNode*>& nodes, std::uint64_t from,
                          std::uint64_t end) {
  const auto it = std::lower_bound(nodes.begin(), nodes.end(), from,
                                   [](const TlvNode* n, std::uint64_t o) { return n->offset < o; });
  return it != nodes.end() && (*it)->offset < end ? *it : nullptr;
}

const TlvNode* IdChildOf(const TlvNode& node) {
  for (const TlvNode& child : node.children) {
    if (IsIdChild(child)) return &child;
  }
  return nullptr;
}

// The walk starts at `node` itself, so its own id child wins over one deeper down.
const TlvNode* DepthFirstIdRecord(const TlvNode& node) {
  const TlvNode* found = nullptr;
  PreOrder(std::span<const TlvNode>(&node, 1), [&](const TlvNode& n, const TlvNode*) {
    found = IdChildOf(n);
    return found != nullptr;
  });
  return found;
}

// Starts at the children, so `node` is not collected even when it carries the tag itself.
void CollectDepthFirst(const TlvNode& node, std::string_view tag,
                       std::vector<const TlvNode*>& out) {
  PreOrder(node.children, [&](const TlvNode& n, const TlvNode*) {
    if (n.tag == tag) out.push_back(&n);
    return false;
  });
}

// Small subtrees are searched directly: cheaper than the index, and a search never visits
// more than this many bytes' worth of records, however records nest.
constexpr std::uint64_t kDirectSearchBytes = 256;

// A few searches of large subtrees (the pages and model attributes of a whole record) are
// cheaper as walks than an index of every node; more than this many build the index.
constexpr int kDirectLargeSearches = 4;

bool IsSmall(const TlvNode& node) { return node.length <= kDirectSearchBytes; }

}  // namespace

bool IsIdChild(const TlvNode& child) {
  if (detail::IsTag(child.tag, "DE05")) return !child.payload.empty();
  if (detail::IsTag(child.tag, "DC05")) {
    const auto& p = child.payload;
    // The size test comes first so that `p.size() - 6` cannot wrap. The length is little-endian:
    // in an 8-byte payload DE 05 02 00 00 00 plus two bytes, 2 <= 2 fits, while a length of 3
    // would not.
    return p.size() >= 6 && p[0] == 0xDE && p[1] == 0x05 &&
           (static_cast<std::size_t>(p[2]) | (static_cast<std::size_t>(p[3]) << 8) |
            (static_cast<std::size_t>(p[4]) << 16) | (static_cast<std::size_t>(p[5]) << 24)) <=
               p.size() - 6;
  }
  return false;
}

bool TreeIndex::SearchDirectly(const TlvNode& node) const {
  // Small nodes return before the counter moves, so only large searches use up the allowance: the
  // first four walk and the fifth builds the index.
  if (IsSmall(node) || (!built_ && ++largeSearches_ <= kDirectLargeSearches)) return true;
  if (!built_) Build();
  return false;
}

void TreeIndex::Build() const {
  // Set before the walk and kept even if the order check fails, so a tree is indexed at most once.
  built_ = true;
  std::uint64_t last = 0;
  bool first = true;
  PreOrder(roots_, [&](const TlvNode& node, const TlvNode* parent) {
    const bool inParent = parent == nullptr || (node.offset >= parent->offset + 6 &&
                                                 node.offset < End(*parent) &&
                                                 node.length <= End(*parent) - node.offset - 6);
    // Offsets must rise strictly in pre-order, since the binary searches need sorted lists.
    // `first` exempts the first node, which may lie at offset 0 and would otherwise fail against
    // the initial `last` of 0.
    if (!inParent || (!first && node.offset <= last)) {
      ordered_ = false;
      return true;
    }
    first = false;
    last = node.offset;
    if (const auto key = TagKey(node.tag)) byTag_[*key].push_back(&node);
    if (const TlvNode* id = IdChildOf(node)) {
      // Both lists grow together, so a holder and its id child share one position; IdRecord
      // depends on that.
      holders_.push_back(&node);
      idChildren_.push_back(id);
    }
    return false;
  });
  if (!ordered_) {
    byTag_.clear();
    holders_.clear();
    idChildren_.clear();
  }
}

const std::vector<const TlvNode*>* TreeIndex::Nodes(std::string_view tag) const {
  const auto key = TagKey(tag);
  if (!key) return nullptr;
  const auto it = byTag_.find(*key);
  return it == byTag_.end() ? nullptr : &it->second;
}

const TlvNode* TreeIndex::First(const TlvNode& node, std::string_view tag) const {
  if (node.children.empty()) return nullptr;
  if (SearchDirectly(node)) return find_descendant(node.children, std::string(tag));
  if (!ordered_) return find_descendant(node.children, std::string(tag));
  const auto* nodes = Nodes(tag);
  // Starting at offset + 1 leaves out the node itself: for a node at 100 with length 300 the range
  // is [101, 406).
  return nodes ? FirstAfter(*nodes, node.offset + 1, End(node)) : nullptr;
}

std::vector<const TlvNode*> TreeIndex::All(const TlvNode& node, std::string_view tag) const {
  std::vector<const TlvNode*> out;
  if (node.children.empty()) return out;
  // SearchDirectly has to run first, because it may call Build, which decides `ordered_`.
  if (SearchDirectly(node) || !ordered_) {
    CollectDepthFirst(node, tag, out);
    return out;
  }
  const auto* nodes = Nodes(tag);
  if (!nodes) return out;
  auto it = std::lower_bound(nodes->begin(), nodes->end(), node.offset + 1,
                             [](const TlvNode* n, std::uint64_t o) { return n->offset < o; });
  for (; it != nodes->end() && (*it)->offset < End(node); ++it) out.push_back(*it);
  return out;
}

const TlvNode* TreeIndex::IdRecord(const TlvNode& node) const {
  if (node.children.empty()) return nullptr;
  if (SearchDirectly(node)) return DepthFirstIdRecord(node);
  if (!ordered_) return DepthFirstIdRecord(node);
  // The search starts at the node's own offset, not one past it, because the node may be the
  // holder. With holders at 100 and 140, a node spanning [120, 200) gets the id child of the one
  // at 140.
  const auto it =
      std::lower_bound(holders_.begin(), holders_.end(), node.offset,
                       [](const TlvNode* n, std::uint64_t o) { return n->offset < o; });
  if (it == holders_.end() || (*it)->offset >= End(node)) return nullptr;
  return idChildren_[static_cast<std::size_t>(it - holders_.begin())];
}

}  // namespace skpfile::detail
