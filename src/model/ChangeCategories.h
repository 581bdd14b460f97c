// The bit set of change categories that commits, undo and redo report, and the plain
// record of one change that the model state keeps until the change set is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace model {

namespace detail {
using ChangeCategories = std::uint8_t;

/// What one commit, undo or redo changed, without handles: the public change set is made
/// from it where it is taken. Contexts ascend, each listed once. A record that merges many
/// later ones (the model's pending changes) keeps their contexts and ids apart, unsorted,
/// and folds them in only when they outgrow the sorted lists or Settle is called, so that a
/// long stream of edits costs each merge about its own size.
/// The ids [first, end).
struct IdRun {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  friend bool operator==(const IdRun&, const IdRun&) = default;
};

struct ChangeRecord {
  std::uint64_t revision_before = 0;
  std::uint64_t revision_after = 0;
  bool full_rebuild = false;
  ChangeCategories categories = 0;
  std::vector<std::uint64_t> contexts;
  std::map<std::uint64_t, ChangeCategories> context_categories;
  /// The ids of the entities whose records or list memberships changed, ascending without
  /// repeats; unset where they are not known.
  std::optional<std::vector<std::uint64_t>> entities;
  /// Contexts and entity ids merged in and not yet folded into `contexts` and `entities`, in
  /// any order and with repeats; Settle empties them. `merged_entities` is empty while
  /// `entities` is unset.
  std::vector<std::uint64_t> merged_contexts;
  std::vector<std::uint64_t> merged_entities;
  /// Runs of ids that stand with `entities` (the entities are the union of both), as the
  /// entities one commit created come: a run in place of one id each. Ascending and apart
  /// once settled; empty while `entities` is unset.
  std::vector<IdRun> entity_runs;
  /// How many of `entity_runs` were ascending and apart at the last fold.
  std::size_t settled_runs = 0;

  /// A record whose every context has an entry; one without gets `categories`. It asks for
  /// no full rebuild.
  static ChangeRecord Make(std::uint64_t revisionBefore, std::uint64_t revisionAfter, ChangeCategories categories,
                           std::vector<std::uint64_t> contexts,
                           std::map<std::uint64_t, ChangeCategories> contextCategories);

  bool IsEmpty() const { return revision_before == revision_after; }
  /// Folds a later record of the same model into this one: the span widens to its revision
  /// after, flags and categories are ORed, contexts and entity ids united (once settled).
  void Merge(const ChangeRecord& later);
  /// Folds the merged contexts and ids in: `contexts` and `entities` (with `entity_runs`)
  /// then hold the union of every merged record's, ascending without repeats.
  void Settle();
  /// `entities` and the ids of `entity_runs` united, ascending without repeats; unset where
  /// the entities are not known. Settles first.
  [[nodiscard]] std::optional<std::vector<std::uint64_t>> ExpandedEntities();
  /// ExpandedEntities of a settled record; only reads.
  [[nodiscard]] std::optional<std::vector<std::uint64_t>> ExpandedSettledEntities() const;
};
}  // namespace detail

inline constexpr detail::ChangeCategories kGeometryChange = 1;
inline constexpr detail::ChangeCategories kContainerChange = 2;    // containers and erasure
inline constexpr detail::ChangeCategories kMaterialChange = 4;     // materials, paint, texture placement
inline constexpr detail::ChangeCategories kTransformChange = 8;    // transforms and vertex moves
inline constexpr detail::ChangeCategories kVisibilityChange = 16;  // visibility and edge softening
inline constexpr detail::ChangeCategories kNameChange = 32;        // names, plugin data, material list
// Which paint a kMaterialChange touched; each comes with kMaterialChange, so readers that test
// that bit alone see every paint change as before.
inline constexpr detail::ChangeCategories kGeometryPaintChange = 64;    // faces' and edges' paint,
                                                                        // texture placement
inline constexpr detail::ChangeCategories kContainerPaintChange = 128;  // groups' and instances' paint

}  // namespace model
