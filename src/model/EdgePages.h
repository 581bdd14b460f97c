// A context's edges a page at a time, for readers that stop early: a hover outline that ends
// after a few thousand edges reads that many instead of the context's whole list.
#pragma once

#include <cstddef>
#include <vector>

#include "model/Entity.h"
#include "model/Id.h"

namespace model {

class Entities;

/// At most `limit` of the edges `context.Edges()` lists, those with ids from `first` on, in
/// the same ascending order; empty where that list is.
[[nodiscard]] std::vector<Edge> EdgesFrom(const Entities& context, EntityId first, std::size_t limit);

}  // namespace model
