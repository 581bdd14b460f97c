// The selection and its four apply modes, pruning and the one-curve test.
#include "model/Selection.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "model/Entities.h"
#include "model/ModelChangeSet.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {
namespace detail {

/// A set of entity ids in one flat array (linear probing, at most half full), so that copying
/// it is one block copy however large it is.
class SelectionIds {
 public:
  [[nodiscard]] bool Contains(std::uint64_t id) const {
    if (id == kEmpty) return holdsEmptyKey_;
    if (slots_.empty()) return false;
    for (std::size_t i = Home(id);; i = Next(i)) {
      if (slots_[i] == id) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

  bool Insert(std::uint64_t id) {
    if (id == kEmpty) return !std::exchange(holdsEmptyKey_, true);
    if ((size_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
    std::size_t i = Home(id);
    for (; slots_[i] != kEmpty; i = Next(i)) {
      if (slots_[i] == id) return false;
    }
    slots_[i] = id;
    ++size_;
    return true;
  }

  // Backward-shift deletion keeps every probe run unbroken, so no tombstones are left.
  bool Erase(std::uint64_t id) {
    if (id == kEmpty) return std::exchange(holdsEmptyKey_, false);
    if (slots_.empty()) return false;
    std::size_t hole = Home(id);
    for (; slots_[hole] != id; hole = Next(hole)) {
      if (slots_[hole] == kEmpty) return false;
    }
    for (std::size_t j = Next(hole); slots_[j] != kEmpty; j = Next(j)) {
      const std::size_t home = Home(slots_[j]);
      // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
      const bool homeBetween = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (homeBetween) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole] = kEmpty;
    --size_;
    return true;
  }

  void Clear() {
    slots_.clear();
    size_ = 0;
    holdsEmptyKey_ = false;
  }

  void Reserve(std::size_t count) {
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    if (wanted > slots_.size()) Rehash(wanted);
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  static std::uint64_t Mix(std::uint64_t id) {
    id ^= id >> 33;
    id *= 0xff51afd7ed558ccdULL;
    id ^= id >> 33;
    return id;
  }
  [[nodiscard]] std::size_t Home(std::uint64_t id) const { return Mix(id) & (slots_.size() - 1); }
  [[nodiscard]] std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Rehash(std::size_t slots) {
    std::vector<std::uint64_t> old(slots, kEmpty);
    old.swap(slots_);
    for (const std::uint64_t id : old) {
      if (id == kEmpty) continue;
      std::size_t i = Home(id);
      while (slots_[i] != kEmpty) i = Next(i);
      slots_[i] = id;
    }
  }

  std::vector<std::uint64_t> slots_;  // empty or a power of two long
  std::size_t size_ = 0;
  bool holdsEmptyKey_ = false;
};

}  // namespace detail
namespace {

[[nodiscard]] ModelError NotInContext(const DrawingElement& element) {
  std::vector<EntityId> ids;
  if (element.Id().IsValid()) ids.push_back(element.Id());
  return ModelError(ModelError::kInvalidEntity, "selected element does not belong to the active context",
                    std::move(ids));
}

/// The curve of a live edge, if it has one.
std::optional<Curve> CurveOfEdge(const DrawingElement& element) {
  if (!element.IsValid() || element.Kind() != EntityKind::Edge) return std::nullopt;
  return Edge(element.State(), element.Id()).Curve();
}

/// Revisions come from one counter for all selections, so that a selection put in another's
/// place never shows a revision its predecessor showed with other elements.
std::uint64_t NextRevision() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Selection::Selection(InstancePath context)
    : elements_(std::make_shared<std::vector<DrawingElement>>()),
      ids_(std::make_shared<detail::SelectionIds>()),
      revision_(NextRevision()) {
  if (!context.HasLeaf()) {
    context_ = std::move(context);
  } else if (std::optional<InstancePath> parent = context.Parent()) {
    context_ = std::move(*parent);
  }
}

bool Selection::Belongs(const DrawingElement& element) const {
  if (!context_ || !context_->IsValid() || context_->HasLeaf()) return false;
  return context_->Context().Contains(element);
}

std::optional<std::uint64_t> Selection::SettledGeneration() const {
  if (!context_) return std::nullopt;
  const detail::ModelState* state = detail::ResolveState(context_->Context().State());
  if (state == nullptr || !state->history->writers.empty()) return std::nullopt;
  return state->model_generation;
}

// Whatever can take an element out of the context (erasing it or a step of the path, moving
// it, undo and redo) is a write, which raises the model's generation when its writer ends.
void Selection::PruneIfModelChanged() {
  if (AllInContextKnown()) return;
  Prune();
}

bool Selection::AllInContextKnown() const {
  if (!belonging_ || belonging_->revision != revision_) return false;
  const std::optional<std::uint64_t> generation = SettledGeneration();
  return generation && *generation == belonging_->generation;
}

bool Selection::AllInContext() const {
  if (elements_->empty()) return true;
  if (AllInContextKnown()) return true;
  return std::ranges::all_of(*elements_, [&](const DrawingElement& element) { return Belongs(element); });
}

void Selection::ChangedBelonging() {
  const bool held = belonging_ && belonging_->revision == revision_;
  revision_ = NextRevision();
  if (held) {
    belonging_->revision = revision_;
  } else {
    belonging_.reset();
  }
}

void Selection::SeenBelonging() {
  belonging_.reset();
  if (!context_) return;
  const detail::ModelState* state = detail::ResolveState(context_->Context().State());
  if (state == nullptr || !state->history->writers.empty()) return;
  belonging_ = Belonging{revision_, state->model_generation, state->revision};
}

template <typename T>
std::shared_ptr<T> Selection::TakeSpare(Spare<T>& spare) {
  std::shared_ptr<T> block = std::move(spare.block);
  if (!block || block.use_count() != 1) block = std::make_shared<T>();
  return block;
}

void Selection::DropSpares() {
  spareElements_.block.reset();
  spareIds_.block.reset();
}

std::vector<DrawingElement>& Selection::OwnElements() {
  if (elements_.use_count() != 1) {
    std::shared_ptr<std::vector<DrawingElement>> own = TakeSpare(spareElements_);
    *own = *elements_;
    spareElements_.block = std::exchange(elements_, std::move(own));
  }
  return *elements_;
}

detail::SelectionIds& Selection::OwnIds() {
  if (ids_.use_count() != 1) {
    std::shared_ptr<detail::SelectionIds> own = TakeSpare(spareIds_);
    *own = *ids_;
    spareIds_.block = std::exchange(ids_, std::move(own));
  }
  return *ids_;
}

void Selection::Reindex() {
  if (ids_.use_count() != 1) {
    std::shared_ptr<detail::SelectionIds> own = TakeSpare(spareIds_);
    spareIds_.block = std::exchange(ids_, std::move(own));
  }
  ids_->Clear();
  ids_->Reserve(elements_->size());
  kinds_ = {};
  for (const DrawingElement& element : *elements_) {
    ids_->Insert(element.Id().GetValue());
    CountKind(element.Kind(), true);
  }
}

void Selection::CountKind(EntityKind kind, bool added) {
  const std::uint32_t index = ToIndex(kind);
  if (index >= kinds_.size()) return;
  if (added) {
    ++kinds_[index];
  } else if (kinds_[index] != 0) {
    --kinds_[index];
  }
}

std::uint64_t Selection::CountOf(EntityKind kind) const {
  const std::uint32_t index = ToIndex(kind);
  return index < kinds_.size() ? kinds_[index] : 0;
}

void Selection::Assign(std::vector<DrawingElement> elements) {
  if (elements == *elements_) return;
  DropSpares();
  elements_ = std::make_shared<std::vector<DrawingElement>>(std::move(elements));
  Reindex();
  revision_ = NextRevision();
}

std::expected<bool, ModelError> Selection::Add(const DrawingElement& element) {
  PruneIfModelChanged();
  if (!Belongs(element)) return std::unexpected(NotInContext(element));
  if (Contains(element)) return false;
  OwnElements().push_back(element);
  OwnIds().Insert(element.Id().GetValue());
  CountKind(element.Kind(), true);
  ChangedBelonging();
  return true;
}

bool Selection::Remove(const DrawingElement& element) {
  if (!Contains(element)) return false;
  // Equal handles may differ in kind: the count drops for the kind held.
  auto selected = [&](const DrawingElement& e) {
    if (!(e == element)) return false;
    CountKind(e.Kind(), false);
    return true;
  };
  if (elements_.use_count() != 1) {
    // A copy of all but the element, rather than a copy to erase from.
    std::shared_ptr<std::vector<DrawingElement>> kept = TakeSpare(spareElements_);
    kept->clear();
    kept->reserve(elements_->size() - 1);
    std::ranges::remove_copy_if(*elements_, std::back_inserter(*kept), selected);
    spareElements_.block = std::exchange(elements_, std::move(kept));
  } else {
    std::erase_if(*elements_, selected);
  }
  OwnIds().Erase(element.Id().GetValue());
  ChangedBelonging();
  return true;
}

std::expected<bool, ModelError> Selection::Toggle(DrawingElement element) {
  if (Remove(element)) return false;
  return Add(element);
}

std::expected<void, ModelError> Selection::SelectOnly(DrawingElement element) {
  if (!Belongs(element)) return std::unexpected(NotInContext(element));
  Assign(std::vector<DrawingElement>(1, std::move(element)));
  SeenBelonging();
  return {};
}

std::expected<void, ModelError> Selection::Apply(const std::vector<DrawingElement>& elements, SelectionMode mode) {
  std::unordered_set<std::uint64_t> given;
  given.reserve(elements.size());
  for (const DrawingElement& element : elements) {
    if (!Belongs(element)) return std::unexpected(NotInContext(element));
    given.insert(element.Id().GetValue());
  }

  std::vector<DrawingElement> result;
  result.reserve(elements_->size() + elements.size());
  std::unordered_set<std::uint64_t> kept;
  if (mode != SelectionMode::Replace) {
    const bool dropGiven = mode == SelectionMode::Remove || mode == SelectionMode::Toggle;
    for (const DrawingElement& element : *elements_) {
      if (!Belongs(element)) continue;
      const std::uint64_t id = element.Id().GetValue();
      kept.insert(id);
      if (dropGiven && given.contains(id)) continue;
      result.push_back(element);
    }
  }
  if (mode != SelectionMode::Remove) {
    for (const DrawingElement& element : elements) {
      const std::uint64_t id = element.Id().GetValue();
      if (given.erase(id) == 0) continue;  // met earlier in the given list
      if (kept.contains(id)) continue;     // selected before and still belongs
      result.push_back(element);
    }
  }
  Assign(std::move(result));
  SeenBelonging();
  return {};
}

template <typename Gone>
void Selection::DropWhere(Gone gone) {
  if (std::ranges::any_of(*elements_, gone)) {
    std::erase_if(OwnElements(), gone);
    Reindex();
    revision_ = NextRevision();
  }
}

void Selection::Prune() {
  DropWhere([&](const DrawingElement& element) { return !Belongs(element); });
  SeenBelonging();
}

// An element that a change did not touch kept its record and its list memberships, so it
// still belongs unless the context itself changed: a step of its path touched, the path
// broken, or writes the change set does not cover.
std::optional<std::vector<std::uint64_t>> Selection::SuspectsOf(const ModelChangeSet& changes) const {
  if (!context_ || !belonging_ || belonging_->revision != revision_) return std::nullopt;
  if (belonging_->modelRevision != changes.RevisionBefore() || changes.RequiresFullRebuild()) return std::nullopt;
  const Entities context = context_->Context();
  const std::weak_ptr<detail::ModelState>& held = context.State();
  const detail::ModelState* state = detail::ResolveState(held);
  // A change set names the contexts it changed, each a handle of its model.
  const std::vector<Entities>& contexts = changes.Contexts();
  if (state == nullptr || !state->history->writers.empty() || state->revision != changes.RevisionAfter() ||
      contexts.empty() || !detail::SameModel(contexts.front().State(), held)) {
    return std::nullopt;
  }
  const std::optional<std::vector<std::uint64_t>>& touched = changes.TouchedEntities();
  if (!touched || !context_->IsValid() || context_->HasLeaf()) return std::nullopt;
  for (const DrawingElement& step : context_->Steps()) {
    if (std::ranges::binary_search(*touched, step.Id().GetValue())) return std::nullopt;
  }
  std::vector<std::uint64_t> suspects;
  for (const std::uint64_t id : *touched) {
    if (ids_->Contains(id)) suspects.push_back(id);
  }
  return suspects;
}

void Selection::Prune(const ModelChangeSet* changes) {
  if (AllInContextKnown()) return;
  const std::optional<std::vector<std::uint64_t>> suspects = changes ? SuspectsOf(*changes) : std::nullopt;
  if (!suspects) {
    Prune();
    return;
  }
  if (!suspects->empty()) {
    DropWhere([&](const DrawingElement& element) {
      return std::ranges::binary_search(*suspects, element.Id().GetValue()) && !Belongs(element);
    });
  }
  SeenBelonging();
}

std::expected<void, ModelError> Selection::SetContext(InstancePath context) {
  if (!context.IsValid() || context.HasLeaf()) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "selection context must be a valid leafless path"));
  }
  if (!context_ || !(*context_ == context)) Clear();
  context_ = std::move(context);
  belonging_.reset();
  return {};
}

void Selection::Clear() {
  if (elements_->empty()) return;
  DropSpares();
  elements_ = std::make_shared<std::vector<DrawingElement>>();
  ids_ = std::make_shared<detail::SelectionIds>();
  kinds_ = {};
  ChangedBelonging();
}

// Every element is of the context's model, so an id found is an equal handle when the model
// is the same.
bool Selection::Contains(const DrawingElement& element) const {
  return ids_->Contains(element.Id().GetValue()) && detail::SameModel(elements_->front().State(), element.State());
}

std::optional<Curve> Selection::SelectedCurve() const {
  if (elements_->empty()) return std::nullopt;
  const std::optional<Curve> candidate = CurveOfEdge(elements_->front());
  if (!candidate) return std::nullopt;
  if (candidate->Edges().size() != elements_->size()) return std::nullopt;
  for (const DrawingElement& element : *elements_) {
    const std::optional<Curve> curve = CurveOfEdge(element);
    if (!curve || !(*curve == *candidate)) return std::nullopt;
  }
  return candidate;
}

}  // namespace model
