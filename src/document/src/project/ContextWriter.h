// Writing one drawing context as a DrawingContext record of the project buffer.
#pragma once

#include <expected>
#include <string>

#include "document/src/project/ProjectEncoder.h"
#include "model/Entities.h"

namespace document {

/// Vertices, edges, curves, loops, faces, guides, texts, dimensions, section planes and
/// containers of `context`, each kind in ascending id order (curves at their lowest edge);
/// references inside the context by position, others through `numbering`. Refuses text,
/// font, dimension text and section plane names that are not UTF-8.
[[nodiscard]] std::expected<flatbuffers::Offset<format::DrawingContext>, std::string> WriteContext(
    ProjectEncoder& encoder, const model::Entities& context, const ProjectNumbering& numbering);

}  // namespace document
