// The natives of the bindings table, by the file that holds them.
#pragma once

#include "scripting/src/natives/Call.h"

namespace scripting::natives {

// EntityNatives.cpp
JSValue Kind(Call& call);
JSValue AdoptEntity(Call& call);
JSValue AdoptContext(Call& call);
JSValue ReleaseEntity(Call& call);
JSValue ReleaseContext(Call& call);
JSValue EntityId(Call& call);
JSValue FollowEntity(Call& call);
JSValue Valid(Call& call);
JSValue Deleted(Call& call);
JSValue Hidden(Call& call);
JSValue SetHidden(Call& call);
JSValue Layer(Call& call);
JSValue SetLayer(Call& call);

// FaceNatives.cpp
JSValue FaceArea(Call& call);
JSValue AddFace(Call& call);
JSValue AddMesh(Call& call);
JSValue FindFaces(Call& call);
JSValue ReverseFace(Call& call);
JSValue SweepFace(Call& call);
JSValue Bevel(Call& call);

// TopologyNatives.cpp
JSValue VertexEdges(Call& call);
JSValue EdgeStart(Call& call);
JSValue EdgeEnd(Call& call);
JSValue EdgeLength(Call& call);
JSValue EdgeSoft(Call& call);
JSValue SetEdgeSoft(Call& call);
JSValue EdgeSmooth(Call& call);
JSValue SetEdgeSmooth(Call& call);
JSValue EdgeFaces(Call& call);
JSValue EdgeCurve(Call& call);
JSValue EdgeMaterial(Call& call);
JSValue SetEdgeMaterial(Call& call);
JSValue FaceNormal(Call& call);
JSValue FaceTriangles(Call& call);
JSValue FaceOuterLoop(Call& call);
JSValue FaceLoops(Call& call);
JSValue FaceMaterial(Call& call);
JSValue Extrude(Call& call);
JSValue LoopEdgeUses(Call& call);
JSValue LoopEdges(Call& call);
JSValue LoopFace(Call& call);
JSValue EdgeUseEdge(Call& call);
JSValue EdgeUseStart(Call& call);
JSValue EdgeUseEnd(Call& call);
JSValue EdgeUseReversed(Call& call);
JSValue CurveEdges(Call& call);
JSValue ArcCenter(Call& call);
JSValue ArcNormal(Call& call);
JSValue ArcXAxis(Call& call);
JSValue ArcRadius(Call& call);
JSValue ArcStartAngle(Call& call);
JSValue ArcEndAngle(Call& call);
JSValue ArcIsCircle(Call& call);

// ContainerNatives.cpp
JSValue DefinitionName(Call& call);
JSValue SetDefinitionName(Call& call);
JSValue DefinitionFacingCamera(Call& call);
JSValue SetDefinitionFacingCamera(Call& call);
JSValue DefinitionEntities(Call& call);
JSValue InstanceName(Call& call);
JSValue SetInstanceName(Call& call);
JSValue MakeInstanceUnique(Call& call);
JSValue GroupName(Call& call);
JSValue MakeGroupUnique(Call& call);
JSValue SetGroupName(Call& call);
JSValue ContainerDefinition(Call& call);
JSValue ContainerTransformation(Call& call);
JSValue SetContainerTransformation(Call& call);
JSValue TransformContainer(Call& call);
JSValue ContainerMaterial(Call& call);
JSValue SetContainerMaterial(Call& call);

// CreationNatives.cpp
JSValue AddGroup(Call& call);
JSValue AddComponent(Call& call);
JSValue AddInstance(Call& call);
JSValue AddGuide(Call& call);
JSValue AddText(Call& call);
JSValue AddScreenText(Call& call);
JSValue AddLinearDimension(Call& call);
JSValue AddSectionPlane(Call& call);
JSValue Erase(Call& call);
JSValue EraseEdges(Call& call);
JSValue TryEraseEdges(Call& call);
JSValue TransformEntities(Call& call);
JSValue CopyEntities(Call& call);

// MaterialNatives.cpp
JSValue SetFaceMaterial(Call& call);
// Takes a face; returns the numbers of its texture placement, or null when it has none.
JSValue FaceUvTransform(Call& call);
// Takes a face, then nine numbers or null. The numbers have the layout FaceUvTransform returns, so
// a placement read from one face can be given to another.
JSValue SetFaceUvTransform(Call& call);
// Takes a face, a list of points and one flat list of texture coordinates, two for each point in
// the same order. The coordinates are not nested in pairs.
JSValue PositionFaceTexture(Call& call);
// Takes a face and a point; returns the two texture coordinates there as an array of two numbers.
JSValue FaceTextureCoordinates(Call& call);
// Takes name, colour, image, width and height, in that order, and returns the key of the new
// material. With a null image the width and height are not read.
JSValue CreateMaterial(Call& call);
// Takes the material to erase and returns undefined.
JSValue EraseMaterial(Call& call);
// Takes a name and a colour, and returns the key of the new layer for use with the layer natives
// below.
JSValue CreateLayer(Call& call);
// Takes the layer to erase and returns undefined.
JSValue EraseLayer(Call& call);
// Takes a layer and its new name. Like the other setters of this group it returns undefined, so a
// script that wants the stored name has to ask LayerName.
JSValue SetLayerName(Call& call);
// Takes a layer and a colour of four components, the form LayerColor returns.
JSValue SetLayerColor(Call& call);
// Takes a layer and a boolean, true to show it; LayerVisible reads the state back.
JSValue SetLayerVisible(Call& call);
// Takes a material and its new name.
JSValue SetMaterialName(Call& call);
// Takes a material and a colour of four components. The texture is not an argument here; it has
// its own setter.
JSValue SetMaterialColor(Call& call);
// Takes a material, then image, width and height. The image must be the bytes of a PNG or JPEG
// file, with both sizes finite and above 0; a null image passes no texture on.
JSValue SetMaterialTexture(Call& call);
// Takes a material; returns null when it has no texture, otherwise an array of the image bytes as
// a Uint8Array, the width and the height. Each call copies the whole image, so a script should
// keep the result rather than ask repeatedly.
JSValue MaterialTexture(Call& call);
// Takes a material and returns its name as a string.
JSValue MaterialName(Call& call);
// Takes a material; returns red, green, blue and alpha as an array of four numbers.
JSValue MaterialColor(Call& call);
// Takes a layer and returns its name as a string.
JSValue LayerName(Call& call);
// Takes a layer; returns its colour in the same four-number form as MaterialColor.
JSValue LayerColor(Call& call);
// Takes a layer and returns its own visibility flag as a boolean.
JSValue LayerVisible(Call& call);

// AnnotationNatives.cpp
JSValue GuidePosition(Call& call);
JSValue GuideDirection(Call& call);
JSValue GuideIsPoint(Call& call);
JSValue TextText(Call& call);
JSValue SetTextText(Call& call);
JSValue TextPoint(Call& call);
JSValue TextLeader(Call& call);
JSValue TextScreenPosition(Call& call);
JSValue TextStyle(Call& call);
JSValue TextFont(Call& call);
JSValue SetTextStyle(Call& call);
JSValue DimensionStart(Call& call);
JSValue DimensionEnd(Call& call);
JSValue DimensionOffset(Call& call);
JSValue DimensionText(Call& call);
JSValue SetDimensionText(Call& call);
JSValue SectionPoint(Call& call);
JSValue SectionNormal(Call& call);
JSValue SectionName(Call& call);
JSValue SetSectionName(Call& call);
JSValue SectionSymbol(Call& call);
JSValue SetSectionSymbol(Call& call);
JSValue SectionActive(Call& call);
JSValue SetSectionActive(Call& call);
JSValue ReverseSection(Call& call);
JSValue ContextActiveSection(Call& call);

// UnitNatives.cpp
JSValue FormatLength(Call& call);
JSValue FormatArea(Call& call);
JSValue UnitsLengthUnit(Call& call);
JSValue UnitsDecimals(Call& call);
JSValue UnitsShowSuffix(Call& call);
JSValue ParseLength(Call& call);
JSValue FormatVolume(Call& call);

// QueryNatives.cpp
JSValue Bounds(Call& call);
JSValue ContextBounds(Call& call);
JSValue FindEntity(Call& call);
JSValue ContextContains(Call& call);
JSValue ContextIsSolid(Call& call);
JSValue ContextVolume(Call& call);
JSValue FaceAreaIn(Call& call);
JSValue EdgeLengthIn(Call& call);
JSValue ActivePath(Call& call);
JSValue Raytest(Call& call);
JSValue IsVisible(Call& call);

// SolidNatives.cpp
JSValue IntersectWith(Call& call);
JSValue SolidUnion(Call& call);
JSValue SolidIntersect(Call& call);
JSValue SolidSubtract(Call& call);
JSValue SolidTrim(Call& call);
JSValue SolidSplit(Call& call);
JSValue SolidModify(Call& call);
JSValue SolidOuterShell(Call& call);

// ContextNatives.cpp
JSValue RootContext(Call& call);
JSValue ActiveContext(Call& call);
JSValue ContextElements(Call& call);
JSValue ContextVertices(Call& call);
JSValue AddEdges(Call& call);

// OperationNatives.cpp
JSValue StartOperation(Call& call);
JSValue EndOperation(Call& call);
JSValue InOperation(Call& call);
JSValue AbortOperation(Call& call);

// EdgeNatives.cpp
JSValue AddCurve(Call& call);
JSValue IntersectFaces(Call& call);
JSValue WeldEdges(Call& call);
JSValue Explode(Call& call);
JSValue MergeCollinearEdges(Call& call);
JSValue MoveVertices(Call& call);
JSValue MergeVertices(Call& call);
JSValue VertexPosition(Call& call);
JSValue SetVertexPosition(Call& call);
JSValue PurgeUnused(Call& call);

// SelectionNatives.cpp
JSValue SelectionElements(Call& call);
JSValue SelectionHas(Call& call);
JSValue SelectionAdd(Call& call);
JSValue SelectionRemove(Call& call);
JSValue SelectionClear(Call& call);
JSValue Definitions(Call& call);
JSValue Now(Call& call);
JSValue Materials(Call& call);
JSValue Layers(Call& call);
JSValue Undo(Call& call);
JSValue Redo(Call& call);

}  // namespace scripting::natives
