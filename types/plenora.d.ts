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
  type Point3dLike = readonly [number, number, number];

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
  abstract class DrawingElement extends Entity {}

  /** A point where edges meet. */
  class Vertex extends Entity {
    readonly type: "Vertex";
  }
  /** A straight edge between two vertices. */
  class Edge extends DrawingElement {
    readonly type: "Edge";
  }
  /** A planar face bounded by loops of edges. */
  class Face extends DrawingElement {
    readonly type: "Face";
    /** The outer loop's area minus the holes' areas, in square metres. */
    readonly area: number;
  }
  /** One boundary of a face. */
  class Loop extends Entity {
    readonly type: "Loop";
  }
  /** One use of an edge by a loop. */
  class EdgeUse extends Entity {
    readonly type: "EdgeUse";
  }
  /** A run of edges drawn as one curve. */
  class Curve extends Entity {
    readonly type: "Curve" | "ArcCurve";
  }
  /** A curve on a circle or an arc of one. */
  class ArcCurve extends Curve {
    readonly type: "ArcCurve";
  }
  /** The shared contents of component instances or of a group. */
  class ComponentDefinition extends DrawingElement {
    readonly type: "ComponentDefinition";
  }
  /** A placed copy of a component definition. */
  class ComponentInstance extends DrawingElement {
    readonly type: "ComponentInstance";
  }
  /** A group of elements with a context of its own. */
  class Group extends DrawingElement {
    readonly type: "Group";
  }
  /** A material that faces, edges and containers are painted with. */
  class Material extends Entity {
    readonly type: "Material";
  }
  /** A layer that elements are placed on. */
  class Layer extends Entity {
    readonly type: "Layer";
  }
  /** A guide line or guide point. */
  class Guide extends DrawingElement {
    readonly type: "Guide";
  }
  /** A leader text or screen text. */
  class Text extends DrawingElement {
    readonly type: "Text";
  }
  /** A linear dimension. */
  class LinearDimension extends DrawingElement {
    readonly type: "LinearDimension";
  }
  /** A section plane. */
  class SectionPlane extends DrawingElement {
    readonly type: "SectionPlane";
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
    [Symbol.iterator](): Iterator<DrawingElement>;
    toJSON(): DrawingElement[];
    /** "Entities(" + length + ")". */
    toString(): string;
    /** Draws the polyline through the points as edges and returns the edges lying on it. Edges never make faces on their own. */
    addEdges(points: Iterable<Point3dLike>): Edge[];
    /** Draws a closed planar outline and returns the one face it bounds, its front on the side about which the points run counterclockwise. */
    addFace(points: Iterable<Point3dLike>): Face;
  }

  /** The open model. */
  class Model {
    private constructor();
    /** The elements of the model's root context. */
    readonly entities: Entities;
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
