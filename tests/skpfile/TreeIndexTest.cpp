// The search index of a record tree against the plain depth-first searches, over random trees
// large enough for the index to answer.
#include <gtest/gtest.h>

#include <random>

#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/records/TreeIndex.h"
#include "support/RecordWriter.h"

namespace {

using namespace skptest;
using namespace skpfile;

// Containers and leaves from the tags the scans search for, nested at random.
Bytes RandomRecords(std::mt19937& rng, int depth) {
  static const char* kContainers[] = {"C409", "6419", "D007", "AE0D", "9411", "F401"};
  static const char* kLeaves[] = {"C509", "6619", "DC05", "DE05", "0702", "A00F"};
  Bytes out;
  const int count = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int i = 0; i < count; ++i) {
    if (depth < 7 && std::bernoulli_distribution(0.5)(rng)) {
      Append(out, Record(kContainers[rng() % 6], RandomRecords(rng, depth + 1)));
    } else {
      const char* tag = kLeaves[rng() % 6];
      Bytes payload = Uint(rng() % 1000, 1 + rng() % 4);
      if (std::string_view(tag) == "DC05" && std::bernoulli_distribution(0.5)(rng)) {
        payload = IdRecord(rng() % 1000);
      }
      Append(out, Record(tag, payload));
    }
  }
  return out;
}

// The id rule as written: the first fitting child, else the same for each child in order.
const TlvNode* ReferenceIdRecord(const TlvNode& node) {
  for (const TlvNode& child : node.children) {
    if (detail::IsIdChild(child)) return &child;
  }
  for (const TlvNode& child : node.children) {
    if (const TlvNode* found = ReferenceIdRecord(child)) return found;
  }
  return nullptr;
}

void Visit(const TlvNode& node, std::vector<const TlvNode*>& all) {
  all.push_back(&node);
  for (const TlvNode& child : node.children) Visit(child, all);
}

TEST(TreeIndex, AgreesWithDepthFirstSearches) {
  std::mt19937 rng(39);
  for (int round = 0; round < 40; ++round) {
    Bytes content;
    while (content.size() < 2000) Append(content, RandomRecords(rng, 0));
    const Bytes bytes = Record("F601", content);
    const std::vector<TlvNode> roots = parse_tlv(bytes, 0, bytes.size());
    ASSERT_GT(bytes.size(), 256u);  // large enough that the index answers at the top
    const detail::TreeIndex index(roots);
    std::vector<const TlvNode*> nodes;
    for (const TlvNode& root : roots) Visit(root, nodes);
    for (const TlvNode* node : nodes) {
      for (const char* tag : {"C509", "DC05", "9411", "A00F", "0702", "D007"}) {
        ASSERT_EQ(index.First(*node, tag), find_descendant(node->children, tag)) << round;
        std::vector<const TlvNode*> expected;
        for (const TlvNode& child : node->children) {
          std::vector<const TlvNode*> below;
          Visit(child, below);
          for (const TlvNode* n : below) {
            if (n->tag == tag) expected.push_back(n);
          }
        }
        ASSERT_EQ(index.All(*node, tag), expected) << round;
      }
      ASSERT_EQ(index.IdRecord(*node), ReferenceIdRecord(*node)) << round;
    }
  }
}

}  // namespace
