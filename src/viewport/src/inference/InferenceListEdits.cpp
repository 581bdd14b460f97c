// Edits of the inference and kind lists the solver assembles.
#include <algorithm>
#include <utility>
#include <variant>

#include "viewport/InferenceFromCandidate.h"

namespace viewport::detail {

// Edits the inference and kind lists in place on vectors the caller owns, so each change shows at
// once in the caller's list.
void AppendKind(std::vector<InferenceKind>& kinds, InferenceKind kind) { kinds.push_back(kind); }

void ClearInferences(std::vector<Inference>& inferences) { inferences.clear(); }

void EraseFaceInferences(std::vector<Inference>& inferences) {
  // An entry left valueless by an exception holds no alternative, so it stays; the remaining
  // entries keep their order.
  std::erase_if(inferences, [](const Inference& i) { return std::holds_alternative<OnFaceInference>(i); });
}

std::size_t EraseKind(std::vector<InferenceKind>& kinds, InferenceKind kind) { return std::erase(kinds, kind); }

void AppendCustomInference(std::vector<Inference>& inferences, std::string&& label) {
  inferences.emplace_back(std::in_place_type<CustomInference>, std::move(label));
  // A moved-from string has an unspecified value; the clear makes the caller's label reliably
  // empty.
  label.clear();
}

}  // namespace viewport::detail
