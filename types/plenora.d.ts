/**
 * The Plenora scripting API, for JavaScript (ES2023) in Plenora's embedded QuickJS engine.
 * Scripts may be written in TypeScript: compile them with tsc against this file and run the
 * emitted .js file (from the script editor, with the Run Script command, or with the
 * command-line option "--run-script"). The console runs JavaScript directly.
 * Everything lives on the global `plenora` namespace; nothing needs importing.
 * Lengths are metres, face areas square metres and angles radians.
 * Entities, collections and the model borrow the open document and stop working once it is
 * replaced.
 */

declare namespace plenora {
  /** The error of every refused model change; its message is the model's own text. */
  class ModelError extends Error {
    readonly name: "ModelError";
  }

  /** The kind names of the model's entities. */
  type EntityType =
    | "Vertex" | "Edge" | "Curve" | "ArcCurve" | "Loop" | "EdgeUse" | "Face"
    | "ComponentDefinition" | "ComponentInstance" | "Group" | "Material" | "Guide" | "Text"
    | "LinearDimension" | "Layer" | "SectionPlane";

  /** A point or vector as three numbers in metres. */
  type Point3dLike = readonly [number, number, number] | Point3d | Vector3d | Iterable<number>;
  type Vector3dLike = Point3dLike;
  /** Components from 0 to 1. */
  interface Color {
    readonly r: number;
    readonly g: number;
    readonly b: number;
    readonly a: number;
  }
  /** A colour to set; a defaults to 1. */
  interface ColorLike {
    r: number;
    g: number;
    b: number;
    a?: number;
  }
  interface Texture {
    /** The PNG or JPEG file's bytes. */
    readonly image: Uint8Array;
    /** Metres per repeat. */
    readonly width: number;
    readonly height: number;
  }
  /** A texture to set: the bytes of a PNG or JPEG file (at most 32 MiB) and metres per repeat (1 unless given). */
  interface TextureLike {
    image: Uint8Array | ArrayBuffer;
    width?: number;
    height?: number;
  }

  /** A position in metres; immutable. */
  class Point3d implements Iterable<number> {
    constructor(x?: number, y?: number, z?: number);
    readonly x: number;
    readonly y: number;
    readonly z: number;
    /** The point itself, or a new point from three finite numbers. */
    static from(value: Point3dLike): Point3d;
    /** This point moved by the vector. */
    offset(vector: Vector3dLike): Point3d;
    /** The vector from this point to the other. */
    vectorTo(point: Point3dLike): Vector3d;
    distance(point: Point3dLike): number;
    transform(transformation: Transformation): Point3d;
    /** Exact comparison of the coordinates. */
    equals(other: Point3dLike): boolean;
    toArray(): [number, number, number];
    [Symbol.iterator](): Iterator<number>;
    toJSON(): [number, number, number];
    /** "Point3d(x, y, z)". */
    toString(): string;
  }

  /** A direction and length in metres; immutable. */
  class Vector3d implements Iterable<number> {
    constructor(x?: number, y?: number, z?: number);
    readonly x: number;
    readonly y: number;
    readonly z: number;
    static from(value: Vector3dLike): Vector3d;
    readonly length: number;
    add(other: Vector3dLike): Vector3d;
    subtract(other: Vector3dLike): Vector3d;
    negate(): Vector3d;
    scale(factor: number): Vector3d;
    dot(other: Vector3dLike): number;
    cross(other: Vector3dLike): Vector3d;
    /** The unit vector of this direction; a zero vector throws a RangeError. */
    normalize(): Vector3d;
    /** The angle to the other vector in radians, 0 to pi. */
    angleBetween(other: Vector3dLike): number;
    /** The vector mapped without the translation. */
    transform(transformation: Transformation): Vector3d;
    equals(other: Vector3dLike): boolean;
    toArray(): [number, number, number];
    [Symbol.iterator](): Iterator<number>;
    toJSON(): [number, number, number];
    /** "Vector3d(x, y, z)". */
    toString(): string;
  }

  /** An affine map: twelve numbers, the 3-by-4 matrix row by row; immutable. */
  class Transformation {
    /** The identity. */
    constructor();
    static translation(vector: Vector3dLike): Transformation;
    /** Scales by one factor or three about the origin point; negative factors mirror. */
    static scaling(factors: number | Vector3dLike, origin?: Point3dLike): Transformation;
    /** The map taking the unit axes to the given axes and the origin to the given point. */
    static axes(origin: Point3dLike, xAxis: Vector3dLike, yAxis: Vector3dLike, zAxis: Vector3dLike): Transformation;
    /** The right-handed rotation by angle radians about the axis through origin. */
    static rotation(origin: Point3dLike, axis: Vector3dLike, angle: number): Transformation;
    readonly origin: Point3d;
    readonly xAxis: Vector3d;
    readonly yAxis: Vector3d;
    readonly zAxis: Vector3d;
    /** A copy of the twelve numbers. */
    toArray(): number[];
    toJSON(): number[];
    toString(): string;
    /** This times other for a transformation (other applied first); the mapped point or vector otherwise. */
    multiply(other: Transformation): Transformation;
    multiply(other: Point3d): Point3d;
    multiply(other: Vector3d): Vector3d;
    /** The inverse; a singular map throws a RangeError. */
    inverse(): Transformation;
    equals(other: unknown): boolean;
  }

  /** An axis-aligned box; immutable. */
  class BoundingBox {
    constructor(min: Point3dLike, max: Point3dLike);
    readonly min: Point3d;
    readonly max: Point3d;
    readonly center: Point3d;
    /** The extent along x. */
    readonly width: number;
    /** The extent along y. */
    readonly depth: number;
    /** The extent along z. */
    readonly height: number;
    readonly diagonal: number;
    /** Whether the point lies inside or on the box. */
    contains(point: Point3dLike): boolean;
    toJSON(): { min: Point3d; max: Point3d };
    toString(): string;
  }

  /** Collects points and polygons for adding a whole mesh at once; equal points are shared. */
  /** A view: eye, target, up, and a perspective or parallel projection. Immutable. */
  class Camera {
    /** up defaults to [0, 0, 1], perspective to true, fieldOfView (vertical, degrees) to 45. Eye and target must lie apart, up must not lie along the view, and 0 < fieldOfView < 180. */
    constructor(eye: Point3dLike, target: Point3dLike, options?: { up?: Vector3dLike; perspective?: boolean; fieldOfView?: number } | null);
    readonly eye: Point3d;
    readonly target: Point3d;
    readonly up: Vector3d;
    readonly perspective: boolean;
    readonly fieldOfView: number;
    /** "Camera(eye …, target …)". */
    toString(): string;
  }
  /** The export view of this engine: its own camera, not the window's, kept between runs. */
  class View {
    private constructor();
    /** Setting it needs no operation and is not undone by undo. */
    get camera(): Camera;
    set camera(value: Camera);
    /** Renders the model as the export view's camera sees it and writes a PNG file (name ending in ".png"), 800 × 600 unless given, each side 1 to 8192 pixels; not inside an operation. */
    writeImage(filename: string, options?: { width?: number; height?: number } | null): void;
  }
  /** A saved view of the model. */
  interface SceneValue {
    readonly name: string;
    readonly camera: Camera;
  }
  class MeshBuilder {
    constructor();
    readonly pointCount: number;
    readonly polygonCount: number;
    /** The index of the point, added unless an equal point is there. */
    addPoint(point: Point3dLike): number;
    /** Adds a polygon of points or point indices, listed anticlockwise seen from its front; returns its index. */
    addPolygon(corners: Iterable<Point3dLike | number>, options?: { material?: Material | null }): number;
  }

  /** The JSON form of an entity. */
  interface EntityJSON {
    type: EntityType;
    entityId: number;
    name?: string;
  }

  /** An entity of the model. Each entity has one wrapper object while it is referenced, so identity comparison works. */
  abstract class Entity {
    protected constructor();
    /** The kind name of the entity's class. */
    readonly type: EntityType;
    /** The persistent id of the entity; it stays the same across undo and redo. */
    readonly entityId: number;
    /** Whether the entity still exists and is not erased. */
    readonly isValid: boolean;
    /** Whether the entity was erased. */
    readonly isDeleted: boolean;
    /** {type, entityId} and the name when the entity has one. */
    toJSON(): EntityJSON;
    /** The type, then the entity id in parentheses, such as Face(12). */
    toString(): string;
  }

  /** An entity drawn in a context: an edge, face, group, component instance, guide, text, dimension or section plane. */
  abstract class DrawingElement extends Entity {
    /** The element's own hidden flag; hidden containers above it play no part. Set inside an operation. */
    hidden: boolean;
    /** The negation of hidden. */
    visible: boolean;
    /** The element's layer, or null for the default layer. Set inside an operation. */
    layer: Layer | null;
    /** The element's box in its context's coordinates, or null when it has none; a container's box may be a little larger than its contents. */
    readonly bounds: BoundingBox | null;
  }

  /** A point where edges meet. */
  class Vertex extends Entity {
    readonly type: "Vertex";
    /** The vertex's position in its context; set inside an operation to move it there. */
    position: Point3d;
    /** The edges meeting at the vertex. */
    readonly edges: readonly Edge[];
  }
  /** A straight edge between two vertices. */
  class Edge extends DrawingElement {
    readonly type: "Edge";
    readonly start: Vertex;
    readonly end: Vertex;
    /** The distance between the two vertices, in metres. */
    readonly length: number;
    /** Soft edges are hidden unless hidden geometry is shown. Set inside an operation. */
    soft: boolean;
    /** Smooth edges blend the shading of their faces. Set inside an operation. */
    smooth: boolean;
    /** The curve or arc curve the edge belongs to, or null. */
    readonly curve: Curve | null;
    /** The edge's material, kept for plugins and files; edges are drawn in the edge colour. Set inside an operation. */
    material: Material | null;
    /** The faces the edge bounds: none for a loose edge. */
    readonly faces: readonly Face[];
    /** The length after the transformation. */
    transformedLength(transformation: Transformation): number;
  }
  /** A planar face bounded by loops of edges. */
  class Face extends DrawingElement {
    readonly type: "Face";
    /** The outer loop's area minus the holes' areas, in square metres. */
    readonly area: number;
    /** The area after the transformation. */
    transformedArea(transformation: Transformation): number;
    /** The unit front normal, or null for a degenerate face. */
    readonly normal: Vector3d | null;
    readonly outerLoop: Loop;
    /** The loops, the outer loop first. */
    readonly loops: readonly Loop[];
    /** The triangles the face is drawn with, each wound about its front normal; holes stay open. */
    readonly triangles: readonly (readonly [Point3d, Point3d, Point3d])[];
    /** The face's material, or null; both sides show it. Set inside an operation. */
    material: Material | null;
    /** Nine numbers, a row-major 3-by-3 projective matrix in inches, or null for the default projection. Set inside an operation. */
    uvTransform: readonly number[] | null;
    /** Places the texture so that each pin's point shows its uv (in repeats of the image); one to four pins. */
    positionTexture(pins: Iterable<{ point: Point3dLike; uv: readonly [number, number] }>): void;
    /** The texture position the face shows at a point of its plane, in repeats of the image (metres without one). */
    uvAt(point: Point3dLike): readonly [number, number];
    /** Pushes or pulls the face along its normal; the resulting face, or null when the face was cut through. */
    extrude(distance: number): Face | null;
    /** Sweeps the face along the path, which replaces it. */
    sweep(path: Iterable<Point3dLike>): void;
    /** Swaps the face's front and back. */
    reverse(): void;
  }
  /** One boundary of a face. */
  class Loop extends Entity {
    readonly type: "Loop";
    /** The edge uses in order around the loop. */
    readonly edgeUses: readonly EdgeUse[];
    /** The edges of the edge uses, in the same order. */
    readonly edges: readonly Edge[];
    readonly face: Face;
  }
  /** One use of an edge by a loop. */
  class EdgeUse extends Entity {
    readonly type: "EdgeUse";
    readonly edge: Edge;
    /** Where the loop enters the edge: its end vertex when reversed. */
    readonly start: Vertex;
    /** Where the loop leaves the edge. */
    readonly end: Vertex;
    /** The loop runs from the edge's end to its start. */
    readonly isReversed: boolean;
  }
  /** A run of edges drawn as one curve. */
  class Curve extends Entity {
    readonly type: "Curve" | "ArcCurve";
    /** The curve's edges in order. */
    readonly edges: readonly Edge[];
  }
  /** A curve on a circle or an arc of one. */
  class ArcCurve extends Curve {
    readonly type: "ArcCurve";
    readonly center: Point3d;
    /** The unit normal of the arc's plane. */
    readonly normal: Vector3d;
    /** The direction of angle 0. */
    readonly xAxis: Vector3d;
    readonly radius: number;
    /** Radians from the x axis around the normal. */
    readonly startAngle: number;
    readonly endAngle: number;
    /** The arc is a full circle. */
    readonly isCircle: boolean;
  }
  /** The shared contents of component instances or of a group. */
  class ComponentDefinition extends Entity {
    readonly type: "ComponentDefinition";
    /** Empty for a group's definition. Set inside an operation. */
    name: string;
    /** Whether views turn its instances about their blue axis to face the camera. Set inside an operation. */
    facingCamera: boolean;
    /** The definition's own drawing context. */
    readonly entities: Entities;
  }
  /** A placed copy of a component definition. */
  class ComponentInstance extends DrawingElement {
    readonly type: "ComponentInstance";
    /** Whether the definition's geometry is a closed solid. */
    readonly isSolid: boolean;
    /** The solid's volume in cubic metres, scaled by the transformation, or null when it is not a solid. */
    readonly volume: number | null;
    /** The instance's own name. Set inside an operation. */
    name: string;
    readonly definition: ComponentDefinition;
    /** Maps the definition's coordinates into the parent context. Set inside an operation. */
    transformation: Transformation;
    /** Applies the transformation after the present one, in the parent context. */
    transform(transformation: Transformation): void;
    /** Shown on faces inside that have no material of their own. Set inside an operation. */
    material: Material | null;
    /** Gives this instance a private copy of its definition when others share it. */
    makeUnique(): void;
  }
  /** A group of elements with a context of its own. */
  class Group extends DrawingElement {
    readonly type: "Group";
    /** Whether the definition's geometry is a closed solid. */
    readonly isSolid: boolean;
    /** The solid's volume in cubic metres, scaled by the transformation, or null when it is not a solid. */
    readonly volume: number | null;
    /** Set inside an operation. */
    name: string;
    readonly definition: ComponentDefinition;
    /** The entities of its definition. */
    readonly entities: Entities;
    /** Maps the group's coordinates into the parent context. Set inside an operation. */
    transformation: Transformation;
    /** Applies the transformation after the present one, in the parent context. */
    transform(transformation: Transformation): void;
    /** Shown on faces inside that have no material of their own. Set inside an operation. */
    material: Material | null;
    /** Gives the group its own copy of a definition it shares with copies of it. */
    makeUnique(): void;
  }
  /** A material that faces, edges and containers are painted with. */
  class Material extends Entity {
    readonly type: "Material";
    /** Names need not be unique. Set inside an operation. */
    name: string;
    /** Read back as single precision; a colour set without a has a = 1. Set inside an operation. */
    get color(): Color;
    set color(value: ColorLike);
    /** The image and the size of one repeat in metres, or null; reading gives a new copy of the bytes. Set inside an operation; null removes it. */
    get texture(): Texture | null;
    set texture(value: TextureLike | null);
  }
  /** A layer that elements are placed on. */
  class Layer extends Entity {
    readonly type: "Layer";
    /** Names need not be unique. Set inside an operation. */
    name: string;
    /** The colour shown in the Layers panel. Set inside an operation. */
    get color(): Color;
    set color(value: ColorLike);
    /** Hiding a layer hides what is on it, containers with all their contents. Set inside an operation. */
    visible: boolean;
  }
  /** A guide line or guide point. */
  class Guide extends DrawingElement {
    readonly type: "Guide";
    readonly position: Point3d;
    /** Zero for a guide point. */
    readonly direction: Vector3d;
    readonly isPoint: boolean;
  }
  /** A leader text or screen text. */
  class Text extends DrawingElement {
    readonly type: "Text";
    /** Never empty. Set inside an operation. */
    text: string;
    /** The point the text is pinned to (the origin for screen text). */
    readonly point: Point3d;
    /** From the point to the label; zero when the label sits on the point. */
    readonly leader: Vector3d;
    /** Fractions of the view's width and height from its top-left corner, or null for a leader text. */
    readonly screenPosition: { readonly x: number; readonly y: number } | null;
    readonly isScreenText: boolean;
    /** The font id: "" for the default face, or such as "system/Arial/Bold"; stored as given. Set inside an operation. */
    font: string;
    /** Pixels, from 4 to 400. Set inside an operation. */
    size: number;
    /** The colour of text and leader; alpha is always 1. Set inside an operation. */
    get color(): Color;
    set color(value: ColorLike);
  }
  /** A linear dimension. */
  class LinearDimension extends DrawingElement {
    readonly type: "LinearDimension";
    readonly start: Point3d;
    readonly end: Point3d;
    /** From the measured points to the dimension line. */
    readonly offset: Vector3d;
    /** The distance between start and end, whatever the text. */
    readonly length: number;
    /** Empty shows the measured length; otherwise each "<>" stands for it. Set inside an operation. */
    text: string;
  }
  /** A section plane. */
  class SectionPlane extends DrawingElement {
    readonly type: "SectionPlane";
    readonly point: Point3d;
    /** Unit normal, toward the kept side. */
    readonly normal: Vector3d;
    /** Set inside an operation. */
    name: string;
    /** Set inside an operation. */
    symbol: string;
    /** At most one plane of a context is active; activating one deactivates the others. Set inside an operation. */
    active: boolean;
    /** Turns the plane to keep the side it used to cut away. */
    reverse(): void;
  }

  /** Where a shape lies: its front faces along normal ([0, 0, 1] unless given), and its first axis is the part of xAxis across the normal (horizontal unless given). */
  interface PlaneOptions {
    normal?: Vector3dLike;
    xAxis?: Vector3dLike;
  }
  /** Plane options with the number of straight segments around a circle: an integer from 3 to 360 (96 for spheres), 24 unless given. */
  interface RoundOptions extends PlaneOptions {
    segments?: number;
  }

  /** The elements of one drawing context: the model root or the contents of a group or component. */
  class Entities implements Iterable<DrawingElement> {
    private constructor();
    /** The number of elements, listed afresh on every read. */
    readonly length: number;
    /** The element at an integer index, counting from the end when negative; undefined outside. */
    at(index: number): DrawingElement | undefined;
    /** A fresh snapshot of the elements: drawing elements, then guides, texts, dimensions and section planes. */
    toArray(): DrawingElement[];
    /** The elements of one type. */
    ofType<T extends EntityType>(type: T): DrawingElement[];
    /** The context's vertices. */
    readonly vertices: readonly Vertex[];
    /** The context's active section plane, or null. */
    readonly activeSectionPlane: SectionPlane | null;
    /** The box of everything in the context, or null when it is empty. */
    readonly bounds: BoundingBox | null;
    /** Whether the context's geometry is a closed solid. */
    readonly isSolid: boolean;
    /** The enclosed volume in cubic metres, or null when the context holds no solid. */
    readonly volume: number | null;
    [Symbol.iterator](): Iterator<DrawingElement>;
    toJSON(): DrawingElement[];
    /** "Entities(" + length + ")". */
    toString(): string;
    /** Draws the polyline through the points as edges and returns the edges lying on it. Edges never make faces on their own. */
    addEdges(points: Iterable<Point3dLike>): Edge[];
    /** Draws the polyline through the points as one curve and returns the curves of its edges; a stroke over existing edges returns none. */
    addCurve(points: Iterable<Point3dLike>): readonly Curve[];
    /** Draws edges where the first faces cross the others, each face seen through its transformation (the identity for a plain face). */
    intersectFaces(faces: Iterable<Face | { face: Face; transformation: Transformation }>, others: Iterable<Face | { face: Face; transformation: Transformation }>): readonly Edge[];
    /** Joins a chain of edges into one curve. */
    weld(edges: Iterable<Edge>): Curve;
    /** Replaces groups and component instances by their placed contents and returns those. */
    explode(containers: Iterable<Group | ComponentInstance>): DrawingElement[];
    /** Removes the given vertices, or every vertex of the context, where two collinear edges alike in every property meet; the number removed. */
    mergeCollinearEdges(vertices?: Iterable<Vertex>): number;
    /** Moves each vertex by its own offset. */
    moveVertices(vertices: Iterable<Vertex>, offsets: Iterable<Vector3dLike>): void;
    /** Joins merged into kept, which stays where it is. */
    mergeVertices(kept: Vertex, merged: Vertex): void;
    /** Draws a closed planar outline and returns the one face it bounds, its front on the side about which the points run counterclockwise. */
    addFace(points: Iterable<Point3dLike>): Face;
    /** Adds the builder's polygons as faces in one step, in polygon order; edges between faces meeting at less than smoothAngle (radians) are softened and smoothed. */
    addMesh(mesh: MeshBuilder, options?: { smoothAngle?: number }): readonly Face[];
    /** Fills the regions the edge bounds that have no face yet. */
    findFaces(edge: Edge): Face[];
    /** Draws edges where the faces of the elements (groups and instances with everything inside) cross those of the others, or each other when others is left out; returns the edges along the crossings, those drawn before included. Faces inside containers are only read. */
    intersectWith(elements: Iterable<DrawingElement>, others?: Iterable<DrawingElement>): Edge[];
    /** One new group holding the union of the solids, which go. */
    union(solids: Iterable<Group | ComponentInstance>): Group;
    /** One new group holding what all the solids share, taken in order. */
    intersect(solids: Iterable<Group | ComponentInstance>): Group;
    /** A new group holding the target minus the cutter; both go. */
    subtract(target: Group | ComponentInstance, cutter: Group | ComponentInstance): Group;
    /** The target minus the cutter replaces the target and the cutter stays; null when nothing of the target is left. */
    trim(target: Group | ComponentInstance, cutter: Group | ComponentInstance): Group | null;
    /** What lies only in the first, in both, and only in the second, as groups; empty parts are left out. */
    split(first: Group | ComponentInstance, second: Group | ComponentInstance): Group[];
    /** Changes the target in place by the modifier, which stays. */
    modifySolid(target: Group | ComponentInstance, modifier: Group | ComponentInstance, operation: "union" | "subtract" | "intersect"): void;
    /** One new group holding the outside of the solids together, without what lies inside. */
    outerShell(solids: Iterable<Group | ComponentInstance>): Group;
    /** A new group holding the elements, faces with their edges; with none, an empty group to draw into. */
    addGroup(elements?: Iterable<DrawingElement>): Group;
    /** Moves the elements into a new component definition of that name and places its first instance where they were. */
    addComponent(elements: Iterable<DrawingElement>, name?: string): ComponentInstance;
    /** Places another instance of the definition, mapped by the transformation (the identity unless given). */
    addInstance(definition: ComponentDefinition, transformation?: Transformation): ComponentInstance;
    addGuidePoint(position: Point3dLike): Guide;
    /** A guide line through the position along the direction, which must not be zero. */
    addGuideLine(position: Point3dLike, direction: Vector3dLike): Guide;
    /** A text at the point with a leader (none unless given). */
    addText(text: string, point: Point3dLike, leader?: Vector3dLike): Text;
    /** A text fixed on the screen: x and y are fractions of the view's width and height from its top-left corner. */
    addScreenText(text: string, position: { x: number; y: number }): Text;
    /** A dimension of the distance between the points, drawn at the offset; a text replaces the measured one, "<>" standing for the length. */
    addDimension(start: Point3dLike, end: Point3dLike, offset: Vector3dLike, text?: string): LinearDimension;
    /** A new, inactive section plane through the point with that normal. */
    addSectionPlane(point: Point3dLike, normal: Vector3dLike, options?: { name?: string; symbol?: string }): SectionPlane;
    /** Erases one entity of this context. */
    erase(entity: Entity): void;
    /** Erases the edges with their whole curves and heals the faces around them. */
    eraseEdges(edges: Iterable<Edge>): void;
    /** Moves the elements by the transformation, in this context's coordinates; false when there were none. */
    transformEntities(transformation: Transformation, elements: Iterable<DrawingElement>): boolean;
    /** Copies the elements, moved by the transformation; the copies do not merge with what they touch. */
    copyEntities(transformation: Transformation, elements: Iterable<DrawingElement>): DrawingElement[];
    /** Rounds the edges with the radius, in segments strips (6 unless given). */
    fillet(edges: Iterable<Edge>, radius: number, options?: { segments?: number }): void;
    /** Cuts the edges with one flat strip set back distance on both faces. */
    chamfer(edges: Iterable<Edge>, distance: number): void;
    /** Cuts the edges with one flat strip set back distance on the reference face, at angle degrees (45 unless given) or to secondDistance on the other face. */
    bevel(edges: Iterable<Edge>, referenceFaces: Face | Iterable<Face>, distance: number, options?: { angle?: number; secondDistance?: number }): void;
    /** A rectangle's face from origin, width along the first axis and height along the second. */
    addRectangle(origin: Point3dLike, width: number, height: number, options?: PlaneOptions): Face;
    /** A circle's face; its sides share one ArcCurve. The first corner lies on the first axis. */
    addCircle(center: Point3dLike, radius: number, options?: RoundOptions): Face;
    /** A regular polygon's face with 3 to 360 sides, its corners on the circle of the radius. */
    addPolygon(center: Point3dLike, radius: number, sides: number, options?: PlaneOptions): Face;
    /** An arc from startAngle to endAngle (radians from the first axis toward the second, at most a full turn) as curves; one segment per 15 degrees unless segments (1 to 360) is given. */
    addArc(center: Point3dLike, radius: number, startAngle: number, endAngle: number, options?: PlaneOptions & { segments?: number }): readonly Curve[];
    /** A new group holding a closed box, width by depth on the plane and height along the normal, placed at origin. */
    addBox(origin: Point3dLike, width: number, depth: number, height: number, options?: PlaneOptions): Group;
    /** A new group holding a closed cylinder on the circle about center; its rims are arc curves and its side edges soft and smooth. */
    addCylinder(center: Point3dLike, radius: number, height: number, options?: RoundOptions): Group;
    /** A new group holding a closed cone on the circle about center, its tip height along the normal; its slanted edges are soft and smooth. */
    addCone(center: Point3dLike, radius: number, height: number, options?: RoundOptions): Group;
    /** A new group holding a closed sphere about center with every edge soft and smooth; segments at most 96. */
    addSphere(center: Point3dLike, radius: number, options?: RoundOptions): Group;
    /** Splits an edge of this context at a parameter from 0 to 1 along it, or at a point on it strictly between its ends; the two parts from its start. */
    splitEdge(edge: Edge, at: number | Point3dLike): readonly [Edge, Edge];
    /** Draws the outline of a face of this context moved into the face by distance (outward when negative), each contour as one closed curve. */
    offsetFace(face: Face, distance: number): readonly Curve[];
    /** Erases the edges between coplanar faces (of the same material unless sameMaterials is false) and returns how many went; edges the model cannot erase stay. */
    mergeCoplanarFaces(options?: { sameMaterials?: boolean }): number;
  }

  /** The model's one selection, in selection order. */
  class Selection implements Iterable<DrawingElement> {
    private constructor();
    /** The number of selected elements. */
    readonly length: number;
    /** The element at an integer index, counting from the end when negative; undefined outside. */
    at(index: number): DrawingElement | undefined;
    /** A fresh snapshot of the selected elements. */
    toArray(): DrawingElement[];
    toJSON(): DrawingElement[];
    [Symbol.iterator](): Iterator<DrawingElement>;
    /** Whether the element, which must lie in the active editing context, is selected. */
    has(entity: DrawingElement): boolean;
    /** Selects the element; false when it was selected already. */
    add(entity: DrawingElement): boolean;
    /** Unselects the element; false when it was not selected. */
    remove(entity: DrawingElement): boolean;
    clear(): void;
  }

  /** The open model. */
  class Model {
    private constructor();
    /** The elements of the model's root context. */
    readonly entities: Entities;
    /** The elements of the context being edited: the root, or the inside of the group or component open for editing. */
    readonly activeEntities: Entities;
    /** The current selection. */
    readonly selection: Selection;
    /** Every component and group definition. */
    readonly definitions: readonly ComponentDefinition[];
    /** Every material. */
    readonly materials: readonly Material[];
    /** Every layer in the order they were added; the default layer is not one. */
    readonly layers: readonly Layer[];
    /** The live entity of that model entity id, or null. */
    findEntity(entityId: number): Entity | null;
    /** The groups and component instances being edited, root first; empty at the root. */
    readonly activePath: readonly (Group | ComponentInstance)[];
    /** The product of the transformations of activePath, root first: the active context's coordinates into the model's. */
    readonly activeTransformation: Transformation;
    /** The nearest face the ray meets from either side, with the containers above it; hidden faces and containers only with includeHidden; never faces on hidden layers. The distance is in multiples of the direction's length. */
    raytest(origin: Point3dLike, direction: Vector3dLike, options?: { includeHidden?: boolean }): { readonly point: Point3d; readonly face: Face; readonly path: readonly (Group | ComponentInstance)[]; readonly distance: number } | null;
    /** Whether the element at the end of the path (root first) shows. */
    isDrawingElementVisible(path: Iterable<DrawingElement>, options?: { showHiddenGeometry?: boolean; showHiddenObjects?: boolean }): boolean;
    /** The export view. */
    readonly activeView: View;
    /** The scenes in order. */
    readonly scenes: readonly SceneValue[];
    /** Appends a scene; the new scene. */
    addScene(name: string, camera: Camera): SceneValue;
    /** Changes a scene's name or camera, keeping what else it saves; the scene afresh. */
    updateScene(index: number, changes?: { name?: string; camera?: Camera }): SceneValue;
    removeScene(index: number): void;
    /** Moves the scene at index to newIndex, the scenes between shifting by one; the scene now at newIndex. */
    moveScene(index: number, newIndex: number): SceneValue;
    /** How the model shows lengths: "in", "ft", "mm", "cm", "m" or "yd", decimal places, and whether the unit follows a value. */
    readonly units: { readonly lengthUnit: "in" | "ft" | "mm" | "cm" | "m" | "yd"; readonly decimals: number; readonly showSuffix: boolean };
    /** A length in metres as the model shows it, such as "1.200 m". */
    formatLength(meters: number): string;
    formatArea(squareMeters: number): string;
    formatVolume(cubicMeters: number): string;
    /** Metres of a typed length ("5' 3 1/2\"", "18cm", or a number in the model's unit), or null when the text is no length. */
    parseLength(text: string): number | null;
    /** A new material: white and without texture unless given. */
    addMaterial(name: string, options?: { color?: ColorLike; texture?: TextureLike | null }): Material;
    /** A new visible layer: grey unless given. */
    addLayer(name: string, options?: { color?: ColorLike }): Layer;
    /** Erases the layer; what was on it goes to the default layer. */
    removeLayer(layer: Layer): void;
    removeMaterial(material: Material): void;
    /** Erases the definitions, materials and layers nothing uses; how many of each went. */
    purgeUnused(): { readonly definitions: number; readonly materials: number; readonly layers: number };
    /** Undoes the newest operation; not inside an operation. */
    undo(): void;
    /** Redoes the newest undone operation; not inside an operation. */
    redo(): void;
    /** Runs body as one named undo step; a failed edit inside it undoes the whole step. The body must be synchronous. */
    operation<T>(name: string, body: () => T): T;
  }

  /** Inches to metres. */
  function inches(value: number): number;
  /** Millimetres to metres. */
  function mm(value: number): number;
  /** Metres to inches. */
  function toInches(value: number): number;
  /** Metres to millimetres. */
  function toMm(value: number): number;
  /** The open model. */
  const activeModel: Model;

  /** One event of a plugin tool, as its handlers receive it. */
  interface ToolEvent {
    readonly type: "activate" | "deactivate" | "suspend" | "resume" | "move" | "down" | "up" | "doubleClick" | "keyDown" | "keyUp" | "value" | "cancel";
    /** Logical viewport pixels. */
    readonly x: number;
    readonly y: number;
    readonly shift: boolean;
    readonly ctrl: boolean;
    readonly alt: boolean;
    readonly repeat: boolean;
    readonly key: string | null;
    readonly text: string | null;
    readonly reason: "escape" | "reselected" | "history" | "focusLost" | null;
    /** The inferred point: position in the context being edited, worldPosition in the model's. */
    readonly point: {
      readonly position: Point3d;
      readonly worldPosition: Point3d;
      readonly inferences: readonly string[];
      readonly vertex: Vertex | null;
      readonly edge: Edge | null;
      readonly face: Face | null;
      readonly path: readonly (Group | ComponentInstance)[];
    } | null;
    readonly picked: { readonly entity: Entity | null; readonly path: readonly (Group | ComponentInstance)[] } | null;
  }

  /** A preview shape's look; colours default to dark grey, widths to 1 (points 6). */
  interface PreviewStyle {
    color?: ColorLike | null;
    width?: number;
    stipple?: "solid" | "dashed" | "dotted";
    /** Points are [x, y] viewport pixels instead of model points. */
    screen?: boolean;
  }

  /** What a tool's draw or an overlay describes; model points in the context being edited. */
  interface PreviewView {
    lines(points: Iterable<Point3dLike | readonly [number, number]>, style?: PreviewStyle): void;
    polyline(points: Iterable<Point3dLike | readonly [number, number]>, style?: PreviewStyle): void;
    /** A filled convex polygon. */
    polygon(points: Iterable<Point3dLike | readonly [number, number]>, style?: PreviewStyle): void;
    points(points: Iterable<Point3dLike | readonly [number, number]>, style?: PreviewStyle): void;
    text(position: Point3dLike | readonly [number, number], content: unknown, style?: PreviewStyle): void;
    /** The twelve edges of a box of size [width, depth, height] from its lowest corner. */
    box(origin: Point3dLike, size: Vector3dLike, style?: PreviewStyle & { transformation?: Transformation | null }): void;
    /** An image on four corners: top left, top right, bottom right, bottom left. */
    image(image: PluginImage, corners: Iterable<Point3dLike>, style?: PreviewStyle & { opacity?: number }): void;
  }

  /** An image the host holds for the plugin. */
  interface PluginImage {
    readonly width: number;
    readonly height: number;
    /** RGBA bytes, row by row. */
    pixels(): Uint8Array;
    toPng(): Uint8Array;
    dispose(): void;
  }

  /** A plugin tool: its handlers run once per frame for the events since the last frame. */
  interface ToolDefinition {
    id: string;
    title: string;
    tip?: string;
    shortcut?: string;
    /** An .svg file inside the plugin folder. */
    icon?: string;
    toolbar?: boolean;
    snap?: boolean;
    activate?(event: ToolEvent): void;
    deactivate?(event: ToolEvent): void;
    suspend?(event: ToolEvent): void;
    resume?(event: ToolEvent): void;
    onMouseMove?(event: ToolEvent): void;
    onMouseDown?(event: ToolEvent): void;
    onMouseUp?(event: ToolEvent): void;
    onDoubleClick?(event: ToolEvent): void;
    onKeyDown?(event: ToolEvent): void;
    onKeyUp?(event: ToolEvent): void;
    /** The text typed into the measurement box. */
    onValue?(text: string, event: ToolEvent): void;
    onCancel?(reason: string, event: ToolEvent): void;
    /** Describes the preview; it can't select tools. */
    draw?(view: PreviewView): void;
    /** Draws the tool's options card while the tool is active. */
    options?(ui: Ui): void;
  }

  /** The handle registerTool returns. */
  interface ToolHandle {
    readonly id: string;
    status: string;
    measurement: { readonly label: string; readonly value: string };
    /** The inference reference, in the context being edited. */
    reference: Point3d | null;
    select(): void;
  }

  /** Options every widget takes. */
  interface WidgetOptions {
    id?: string;
    tip?: string;
    error?: string | null;
    disabled?: boolean;
  }

  /** A canvas event of one draw. */
  interface CanvasEvent {
    readonly type: "click" | "doubleClick" | "drag" | "release";
    readonly x: number;
    readonly y: number;
    readonly dx: number;
    readonly dy: number;
    readonly item: string | null;
    readonly button: number;
  }

  /** A canvas shape's look: no stroke given outlines unfilled shapes; null draws no outline. */
  interface CanvasStyle {
    id?: string;
    stroke?: ColorLike | null;
    fill?: ColorLike | null;
    width?: number;
  }

  /** Draws a canvas in pixels from its top left, y down. */
  interface CanvasDrawing {
    line(points: readonly (readonly [number, number])[], style?: CanvasStyle): void;
    polygon(points: readonly (readonly [number, number])[], style?: CanvasStyle): void;
    rect(x: number, y: number, width: number, height: number, style?: CanvasStyle): void;
    circle(center: readonly [number, number], radius: number, style?: CanvasStyle): void;
    text(position: readonly [number, number], content: unknown, style?: CanvasStyle): void;
  }

  /** One field of a form. */
  interface FormField {
    type: "text" | "textBox" | "number" | "integer" | "length" | "angle" | "slider" | "checkbox" | "toggle" | "radio" | "dropdown" | "color" | "material";
    label?: string;
    choices?: string[];
    [option: string]: unknown;
  }

  /** The widgets of one draw of a panel, dialog, Properties section or tool options card; each returns the current value. */
  interface Ui {
    text(content: unknown, options?: WidgetOptions & { tone?: "normal" | "muted" | "success" | "warning" | "error" }): void;
    heading(content: unknown, options?: WidgetOptions): void;
    separator(title?: string, options?: WidgetOptions): void;
    spacing(): void;
    readOnly(name: string, value: unknown, options?: WidgetOptions): void;
    textField(name: string, value: string, options?: WidgetOptions & { hint?: string }): string;
    textBox(name: string, value: string, options?: WidgetOptions & { lines?: number }): string;
    number(name: string, value: number, options?: WidgetOptions & { decimals?: number; min?: number; max?: number }): number;
    integer(name: string, value: number, options?: WidgetOptions & { min?: number; max?: number }): number;
    /** Metres. */
    length(name: string, value: number, options?: WidgetOptions & { min?: number; max?: number }): number;
    /** Radians. */
    angle(name: string, value: number, options?: WidgetOptions & { decimals?: number; min?: number; max?: number }): number;
    slider(name: string, value: number, options?: WidgetOptions & { min?: number; max?: number; decimals?: number; suffix?: string; integer?: boolean }): number;
    checkbox(name: string, value: boolean, options?: WidgetOptions): boolean;
    toggle(name: string, value: boolean, options?: WidgetOptions): boolean;
    radio<T>(name: string, value: T, choices: string[], options?: WidgetOptions): T | string;
    dropdown<T>(name: string, value: T, choices: string[], options?: WidgetOptions): T | string;
    color(name: string, value: ColorLike, options?: WidgetOptions & { alpha?: boolean }): ColorLike;
    material(name: string, value: Material | null, options?: WidgetOptions): Material | null;
    /** True in the draw that reports the click. */
    button(name: string, options?: WidgetOptions & { primary?: boolean }): boolean;
    image(image: PluginImage, options?: WidgetOptions & { width?: number; height?: number }): void;
    progress(fraction: number, options?: WidgetOptions & { text?: string }): void;
    tree(name: string, items: { id: string; label?: string; open?: boolean; children?: unknown[] }[], selected: string | null, options?: WidgetOptions): string | null;
    table(name: string, columns: (string | { title: string; numeric?: boolean })[], rows: { id: string; cells: unknown[] }[], selection: string | null | string[], options?: WidgetOptions & { visibleRows?: number; onActivate?: (id: string) => void }): string | null | readonly string[];
    canvas(name: string, height: number, draw: (canvas: CanvasDrawing, event: CanvasEvent | null) => void, options?: WidgetOptions): CanvasEvent | null;
    section(title: string, draw: () => void, options?: WidgetOptions & { open?: boolean }): void;
    row(draw: () => void, options?: WidgetOptions): void;
    columns(draws: (() => void)[], options?: WidgetOptions): void;
    tabs(pages: Record<string, () => void>, options?: WidgetOptions): void;
    /** Widgets drawn inside ignore the user's changes while `when` holds. */
    disabled(when: unknown, draw: () => void): void;
    list<T>(name: string, items: T[], drawItem: (item: T, index: number) => void, options?: WidgetOptions & { add?: () => T; remove?: boolean; key?: (item: T, index: number) => unknown; addLabel?: string; removeLabel?: string; open?: boolean }): T[];
    /** The values with the accepted changes; a refused change keeps showing with its message until the values change. */
    form<T extends object>(values: T, schema: Record<string, FormField>, options?: { validate?: (values: T) => Record<string, string> | null | undefined }): T;
    close(): void;
  }

  /** A file the user chose in a file dialog. */
  interface ChosenFile {
    readonly name: string;
    readText(): string;
    readBytes(): Uint8Array;
    writeText(text: string): void;
    writeBytes(bytes: Uint8Array | ArrayBuffer): void;
  }

  /** The answer to context.fetch; its body reads once, in the code that awaits it. */
  interface PluginResponse {
    readonly status: number;
    readonly ok: boolean;
    readonly headers: { get(name: string): string | null; has(name: string): boolean; entries(): [string, string][] };
    bytes(): Uint8Array;
    text(): string;
    json(): unknown;
  }

  /** A snap target a provider offers. */
  type SnapTarget =
    | { point: Point3dLike; label?: string }
    | { line: [Point3dLike, Point3dLike]; infinite?: boolean; label?: string }
    | { plane: { point: Point3dLike; normal: Vector3dLike }; label?: string };

  /** What a plugin's activate receives. */
  interface PluginContext {
    readonly id: string;
    readonly name: string;
    readonly version: string;
    registerCommand(definition: { id: string; title: string; run(): unknown; tip?: string; when?: "always" | "selection"; contextMenu?: boolean; shortcut?: string; icon?: string; toolbar?: boolean; isEnabled?(): boolean; isChecked?(): boolean }): void;
    registerTool(definition: ToolDefinition): ToolHandle;
    showMessage(text: unknown): void;
    selectDefaultTool(): void;
    readonly locale: string;
    readonly numberFormat: { readonly decimal: string; readonly group: string; readonly grouping: readonly number[]; readonly groupingRepeats: boolean; readonly list: string };
    formatNumber(value: number, options?: { decimals?: number; grouping?: boolean }): string;
    /** Rows of cells as CSV in the user's list separator, each row ending in CR LF. */
    formatCsv(rows: unknown[][]): string;
    addPanel(definition: { id: string; title: string; draw(ui: Ui): void; width?: number; height?: number; onClose?(): void }): { readonly id: string; show(): void; hide(): void; readonly isOpen: boolean };
    showDialog(definition: { id: string; title: string; draw(ui: Ui): void; modal?: boolean; width?: number; height?: number; onClose?(): void }): { readonly id: string; close(): void; readonly isOpen: boolean };
    alert(message: unknown, options?: { title?: string }): void;
    confirm(message: unknown, options?: { title?: string; confirmLabel?: string; cancelLabel?: string; onConfirm?(): void; onCancel?(): void }): void;
    onDocumentClosed(listener: () => unknown): () => void;
    onDocumentOpened(listener: () => unknown): () => void;
    onActiveContextChanged(listener: () => unknown): () => void;
    onSelectionChanged(listener: () => unknown): () => void;
    onModelChanged(listener: () => unknown): () => void;
    onCameraChanged(listener: () => unknown): () => void;
    onViewResized(listener: () => unknown): () => void;
    readonly files: {
      open(options?: { title?: string; filters?: { name: string; extensions: string[] }[]; name?: string }): Promise<ChosenFile | null>;
      save(options?: { title?: string; filters?: { name: string; extensions: string[] }[]; name?: string }): Promise<ChosenFile | null>;
      readonly data: { readText(name: string): string; readBytes(name: string): Uint8Array; writeText(name: string, text: string): void; writeBytes(name: string, bytes: Uint8Array | ArrayBuffer): void; remove(name: string): void; list(): readonly string[] };
    };
    fetch(url: string, options?: { method?: string; headers?: Record<string, string>; body?: string | Uint8Array | null }): Promise<PluginResponse>;
    readonly viewport: { readonly camera: Camera; readonly width: number; readonly height: number; setCamera(camera: Camera, options?: { duration?: number }): void; project(point: Point3dLike): readonly [number, number] | null; ray(x: number, y: number): { readonly origin: Point3d; readonly direction: Vector3d } | null };
    readonly settings: { get<T>(key: string, defaultValue?: T): T; set(key: string, value: unknown): void };
    /** Kept on groups, instances, definitions, materials, faces and edges; a change outside an operation is its own undo step. */
    readonly entityData: { get(container: Entity): unknown; set(container: Entity, value: unknown): void };
    skpAttributes(container?: Entity): unknown;
    addPropertiesSection(definition: { id: string; title: string; draw(ui: Ui, container: Group | ComponentInstance): void; when?(container: Group | ComponentInstance): boolean }): void;
    addOverlay(draw: (view: PreviewView) => void): () => void;
    loadImage(path: string): PluginImage;
    createImage(source: Uint8Array | ArrayBuffer | { width: number; height: number; pixels: Uint8Array }): PluginImage;
    registerImporter(definition: { id: string; name: string; extensions: string[]; import(file: ChosenFile): void }): void;
    registerExporter(definition: { id: string; name: string; extensions: string[]; export(file: ChosenFile): void }): void;
    addPickableItems(definition: { items(viewport: PluginContext["viewport"]): { id: string; lines?: [Point3dLike, Point3dLike][]; points?: Point3dLike[] }[]; onDelete?(ids: readonly string[]): void }): () => void;
    readonly selectedItems: readonly string[];
    readonly permissions: { readonly filesDialog: boolean; readonly pluginData: boolean; readonly network: readonly string[] };
    readonly features: readonly string[];
    addSnapProvider(provide: (viewport: PluginContext["viewport"]) => SnapTarget[]): () => void;
    setTimeout(callback: () => void, delay?: number): number;
    setInterval(callback: () => void, interval: number): number;
    /** Runs every frame with the seconds since it started and since the last frame; false stops it. */
    animate(frame: (elapsed: number, step: number) => boolean | void): number;
    clearTimer(id: number): void;
    readonly documentData: { get(): unknown; set(value: unknown): void };
  }
}

interface Console {
  log(...values: unknown[]): void;
  info(...values: unknown[]): void;
  debug(...values: unknown[]): void;
  warn(...values: unknown[]): void;
  error(...values: unknown[]): void;
}
declare var console: Console;

interface Uint8ArrayConstructor {
  /** Decodes base64 (provided by the JavaScript engine library). */
  fromBase64(text: string, options?: { alphabet?: "base64" | "base64url" }): Uint8Array;
}
interface Uint8Array {
  /** Encodes the bytes as base64 (provided by the JavaScript engine library). */
  toBase64(options?: { alphabet?: "base64" | "base64url"; omitPadding?: boolean }): string;
}
declare function atob(data: string): string;
declare function btoa(data: string): string;

interface ImportMeta {
  /** The module's file URL. */
  url: string;
  /** True for the script that was run, false for the modules it imports. */
  main: boolean;
}
