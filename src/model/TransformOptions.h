// Options of transforming drawing elements of a context.
#pragma once

namespace model {

/// What texts and linear dimensions attached to moved vertices do. Copies and pastes move
/// fresh geometry, so the annotations pinned to the source stay where they are.
enum class AttachedAnnotations {
  Follow,  // pinned points and dimension ends at a moved vertex move with it
  Stay,
};

}  // namespace model
