// The nesting validator: an explicit depth-first walk over the definitions' instances.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "document/ProjectValidation.h"

namespace document {

namespace {

// Refuses definitions whose containers form a cycle or nest deeper than 256 levels. The walk keeps
// its own stack of frames instead of recursing, marks the state of each definition, and settles
// depths from the bottom up as frames finish. A finished definition is not walked again, however
// many containers refer to it.
constexpr std::size_t kMaxNestingDepth = 256;

enum class VisitState : std::uint8_t { NotVisited, OnPath, Finished };

struct Frame {
  std::uint32_t definition;
  std::uint32_t nextContainer;
};

}  // namespace

std::expected<void, std::string> ValidateComponentNesting(const format::Project& project) {
  const auto& definitions = *project.definitions();
  const std::size_t count = definitions.size();
  std::vector<VisitState> state(count, VisitState::NotVisited);
  std::vector<std::uint64_t> depth(count, 1);
  std::vector<Frame> stack;
  stack.reserve(kMaxNestingDepth);
  const std::string tooDeep = "Project component nesting exceeds the supported depth of 256";

  for (std::uint32_t root = 0; root < count; ++root) {
    if (state[root] != VisitState::NotVisited) continue;
    state[root] = VisitState::OnPath;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& containers = *definitions.Get(top.definition)->context()->containers();
      if (top.nextContainer < containers.size()) {
        // Used below as an index without a range test, so container references must be below count
        // before this runs.
        const std::uint32_t next = containers.Get(top.nextContainer)->definition();
        ++top.nextContainer;
        if (state[next] == VisitState::NotVisited) {
          if (stack.size() >= kMaxNestingDepth) return std::unexpected(tooDeep);
          state[next] = VisitState::OnPath;
          stack.push_back({next, 0});
        } else if (state[next] == VisitState::OnPath) {
          return std::unexpected(std::string("Project contains cyclic component definitions"));
        }
        continue;
      }
      const std::uint32_t d = top.definition;
      // Every child is Finished by now, so its depth is final; without containers the depth stays
      // 1.
      for (const format::Container* container : containers) {
        depth[d] = std::max(depth[d], depth[container->definition()] + 1);
      }
      // Catches depth the stack does not show: 100 new definitions above a finished chain of 200
      // need 100 frames but reach depth 300.
      if (depth[d] > kMaxNestingDepth) return std::unexpected(tooDeep);
      state[d] = VisitState::Finished;
      stack.pop_back();
    }
  }
  return {};
}

}  // namespace document
