// The bindings table: the natives built so far, in the table's order.
#include "scripting/src/natives/Natives.h"

namespace scripting {
namespace {

using namespace natives;

// Pairs each name with the function that implements it, as one constant table, which
// BindingFunctions exposes as a read-only view. A native joins that view only through a row here,
// and the order of the rows is the order in which a reader of the span meets them. The names are
// plain strings, so the compiler does not notice a misspelt or repeated one.
constexpr NativeFunction kBindingFunctions[] = {
    {"kind", Kind},
    {"adoptEntity", AdoptEntity},
    {"adoptContext", AdoptContext},
    {"releaseEntity", ReleaseEntity},
    {"releaseContext", ReleaseContext},
    {"entityId", EntityId},
    {"valid", Valid},
    {"deleted", Deleted},
    {"hidden", Hidden},
    {"setHidden", SetHidden},
    {"layer", Layer},
    {"setLayer", SetLayer},
    {"faceArea", FaceArea},
    {"rootContext", RootContext},
    {"activeContext", ActiveContext},
    {"contextElements", ContextElements},
    {"contextVertices", ContextVertices},
    {"vertexPosition", VertexPosition},
    {"setVertexPosition", SetVertexPosition},
    {"addEdges", AddEdges},
    {"addCurve", AddCurve},
    {"intersectFaces", IntersectFaces},
    {"weldEdges", WeldEdges},
    {"explode", Explode},
    {"mergeCollinearEdges", MergeCollinearEdges},
    {"moveVertices", MoveVertices},
    {"mergeVertices", MergeVertices},
    {"addFace", AddFace},
    {"selectionElements", SelectionElements},
    {"selectionHas", SelectionHas},
    {"selectionAdd", SelectionAdd},
    {"selectionRemove", SelectionRemove},
    {"selectionClear", SelectionClear},
    {"definitions", Definitions},
    {"now", Now},
    {"materials", Materials},
    {"layers", Layers},
    {"startOperation", StartOperation},
    {"endOperation", EndOperation},
    {"inOperation", InOperation},
    {"abortOperation", AbortOperation},
    {"undo", Undo},
    {"redo", Redo},
    {"purgeUnused", PurgeUnused},
};

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run, and
// its length follows the table.
std::span<const NativeFunction> BindingFunctions() { return kBindingFunctions; }

}  // namespace scripting
