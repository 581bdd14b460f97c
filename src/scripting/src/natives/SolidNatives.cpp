// Intersecting faces of elements and containers, and the solid tools: union, intersect,
// subtract, trim, split, modify in place and outer shell.
#include <string>
#include <unordered_map>

#include "model/SolidBooleans.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

/// The groups and component instances at 1, each directly in `context`, at least `minimum`.
std::vector<model::DrawingElement> ArgSolids(const Call& call, const model::Entities& context, std::size_t minimum) {
  // Keeps the script's order, which the callers rely on when they pick solids[0] and solids[1].
  const std::vector<model::DrawingElement> solids = ArgDrawingElements(call, 1);
  for (const model::DrawingElement& solid : solids) {
    // The kind is checked before membership, so a face gives the TypeError wherever it lies.
    if (solid.Kind() != model::EntityKind::Group && solid.Kind() != model::EntityKind::ComponentInstance) {
      throw MakeTypeError("Solid tools take Group and ComponentInstance values");
    }
    if (!context.Contains(solid)) throw MakeRangeError("A solid is outside this context");
  }
  // Lets callers index up to minimum - 1 without a test of their own. The count is of list
  // entries; they aren't compared with one another.
  if (solids.size() < minimum) {
    throw MakeRangeError("This solid tool needs at least " + std::to_string(minimum) + " solids");
  }
  return solids;
}

// Unlike ArgSolids, this takes any kind of drawing element and accepts an empty list.
std::vector<model::DrawingElement> ArgContextElements(const Call& call, const model::Entities& context,
                                                      std::uint64_t index) {
  std::vector<model::DrawingElement> elements = ArgDrawingElements(call, index);
  for (const model::DrawingElement& element : elements) {
    if (!context.Contains(element)) throw MakeRangeError("Elements to intersect must belong to this context");
  }
  return elements;
}

}  // namespace

JSValue IntersectWith(Call& call) {
  // All reading and editing happens inside the callback, because OperationOf needs the mutation
  // gate to have been passed. The solid tools below have the same shape.
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> elements = ArgContextElements(call, context, 1);
    const std::vector<model::DrawingElement> others = ArgContextElements(call, context, 2);
    // Shared by both walks, so a container in both lists has the same source number on each side.
    std::unordered_map<std::uint64_t, std::uint64_t> sources;
    std::vector<model::FaceOccurrence> faces;
    AddFaceOccurrences(elements, faces, sources);
    std::vector<model::Edge> edges;
    // Equal lists use one set of faces for both sides and save a second walk. The same elements in
    // another order compare as different and are walked again.
    if (others == elements) {
      edges = ModelResult(context.IntersectFaces(OperationOf(call), faces, faces, model::IntersectionEdges::All));
    } else {
      // Needs its own vector, because AddFaceOccurrences clears its output first. The limit on
      // faces and placements also counts from zero for this second call.
      std::vector<model::FaceOccurrence> otherFaces;
      AddFaceOccurrences(others, otherFaces, sources);
      edges = ModelResult(context.IntersectFaces(OperationOf(call), faces, otherFaces, model::IntersectionEdges::All));
    }
    return MakeKeys(call, edges);
  });
}

JSValue SolidUnion(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    // A single solid is enough to reach the model's union; the pairwise tools ask for 2 because
    // they read solids[1].
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 1);
    return call.MakeEntityKey(ModelResult(model::SolidUnion(context, OperationOf(call), solids)));
  });
}

JSValue SolidIntersect(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 2);
    model::Group result = ModelResult(model::SolidIntersectOrSubtract(context, OperationOf(call), solids[0], solids[1],
                                                                      model::SolidBooleanMode::Intersect));
    // Folds the remaining solids into the running result: for A, B and C it intersects A with B,
    // then that group with C. With two solids the loop doesn't run, and a failed step ends it with
    // a ModelError.
    for (std::size_t i = 2; i < solids.size(); ++i) {
      result = ModelResult(model::SolidIntersectOrSubtract(context, OperationOf(call), result, solids[i],
                                                           model::SolidBooleanMode::Intersect));
    }
    return call.MakeEntityKey(result);
  });
}

JSValue SolidSubtract(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 2);
    // Subtraction isn't symmetric, so the two solids are passed in the order the script gave them.
    return call.MakeEntityKey(ModelResult(model::SolidIntersectOrSubtract(
        context, OperationOf(call), solids[0], solids[1], model::SolidBooleanMode::Subtract)));
  });
}

JSValue SolidTrim(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 2);
    // Null is a successful answer here, given when the trim yields no group or one that is no
    // longer valid; a failed trim throws before the key is made.
    return MakeOptionalKey(call, ModelResult(model::SolidTrim(context, OperationOf(call), solids[0], solids[1])));
  });
}

JSValue SolidSplit(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 2);
    // A split can yield several pieces, so the script gets a list of keys in the order the model
    // returns them.
    return MakeKeys(call, ModelResult(model::SolidSplit(context, OperationOf(call), solids[0], solids[1])));
  });
}

JSValue SolidModify(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 2);
    // Read after the solids, so a bad solid is reported before a bad word. The match is exact:
    // "Union" is refused.
    const std::string word = call.ArgString(2);
    model::SolidBooleanMode mode;
    if (word == "union") {
      mode = model::SolidBooleanMode::Union;
    } else if (word == "subtract") {
      mode = model::SolidBooleanMode::Subtract;
    } else if (word == "intersect") {
      mode = model::SolidBooleanMode::Intersect;
    } else {
      throw MakeRangeError("Expected \"union\", \"subtract\" or \"intersect\"");
    }
    // Called for its check alone: an error throws, and on success the script gets undefined
    // instead of a key.
    ModelResult(model::SolidBoolean(context, OperationOf(call), solids[0], solids[1], mode));
    return JS_UNDEFINED;
  });
}

JSValue SolidOuterShell(Call& call) {
  return Mutate(call, [&] {
    const model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> solids = ArgSolids(call, context, 1);
    return call.MakeEntityKey(ModelResult(model::SolidOuterShell(context, OperationOf(call), solids)));
  });
}

}  // namespace scripting::natives
