// The public face of the model's parallel loop.
#include "model/ParallelRanges.h"

#include "model/src/state/ParallelFor.h"

namespace model {

void ParallelRanges(std::uint64_t count, const std::function<void(std::uint64_t begin, std::uint64_t end)>& body) {
  detail::ParallelFor(count, body);
}

}  // namespace model
