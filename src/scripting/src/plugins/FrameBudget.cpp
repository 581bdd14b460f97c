// The frame budget's turn rule and the start of a frame.
#include "scripting/FrameBudget.h"

#include <map>

namespace scripting {
namespace {

/// Whether `spent` nanoseconds reach `budget`: `spent` >= `budget` x 1,000,000, compared
/// through the floor of `spent` in milliseconds so that no budget overflows.
bool Reaches(std::int64_t spent, std::chrono::milliseconds budget) {
  constexpr std::int64_t kPerMillisecond = 1'000'000;
  std::int64_t milliseconds = spent / kPerMillisecond;
  if (spent % kPerMillisecond < 0) --milliseconds;
  return milliseconds >= budget.count();
}

}  // namespace

void FrameBudget::BeginFrame() {
  ++frame;
  spent = 0;
  std::erase_if(waiting, [this](const auto& entry) { return !asked.contains(entry.first); });
  asked.clear();
  priority.reset();
  auto oldest = waiting.cend();
  for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
    if (oldest == waiting.cend() || it->second < oldest->second) oldest = it;  // strict: the first key wins ties
  }
  if (oldest != waiting.cend()) priority = oldest->first;
}

bool FrameBudget::TakeTurn(const std::string& key) {
  asked.insert(key);
  const bool isPriority = priority == key;
  if (budget && Reaches(spent, *budget) && !isPriority) {
    waiting.try_emplace(key, frame);
    return false;
  }
  if (isPriority) priority.reset();
  waiting.erase(key);
  return true;
}

}  // namespace scripting
