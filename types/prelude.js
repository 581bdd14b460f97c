(function (native) {
  "use strict";

  // ---- Private state ------------------------------------------------------------------------
  const token = Symbol("plenora");
  // ids.get(wrapper): the entity key of an entity wrapper, or undefined for anything else. The
  // engine keeps the key with the wrapper object it made.
  const ids = Object.freeze({ get: native.wrapperKey });
  const matrices = new WeakMap();
  // native.wrapEntity(key) answers the key's wrapper from the engine's weak table of entity
  // keys for as long as anything holds it, or makes one from the prototype registered for the
  // entity's kind; once it is freed the engine releases its key.
  // recent: recentWrappers[key] is the strongly held wrapper (keys are small slot numbers, so an
  // array indexed by key); recentKeys is a ring of the held keys in insertion order,
  // recentHead its oldest entry.
  const kRecentWrappers = 100000;
  const recentWrappers = [];
  const recentKeys = [];
  let recentHead = 0;
  const contexts = new Map();
  const contextIds = new WeakMap();
  const releasedContexts = new FinalizationRegistry((key) => {
    const held = contexts.get(key);
    if (held !== undefined && held.deref() !== undefined) return;
    contexts.delete(key);
    native.releaseContext(key);
  });

  class ModelError extends Error {}
  Object.defineProperty(ModelError.prototype, "name", {
    value: "ModelError", writable: true, configurable: true, enumerable: false,
  });

  // ---- Shared checks and conversions --------------------------------------------------------
  const check = (key) => {
    if (key !== token) throw new TypeError("Illegal constructor");
  };
  const finite = (value, what = "Coordinates") => {
    if (typeof value !== "number") throw new TypeError(`${what} must be numbers`);
    if (!Number.isFinite(value)) throw new RangeError(`${what} must be finite`);
    return value;
  };
  const positive = (value, what) => {
    finite(value, what);
    if (!(value > 0)) throw new RangeError(`${what} must be positive`);
    return value;
  };
  const count = (value, what, maximum = 360) => {
    if (!Number.isInteger(value)) throw new TypeError(`${what} must be an integer`);
    if (value < 3 || value > maximum) throw new RangeError(`${what} must be between 3 and ${maximum}`);
    return value;
  };
  // Three values of a non-string iterable, unchecked.
  const three = (value, what) => {
    if (typeof value === "string" || value === null || typeof value !== "object" ||
        typeof value[Symbol.iterator] !== "function") {
      throw new TypeError(`Expected ${what} or a three-number array`);
    }
    const values = Array.from(value);
    if (values.length !== 3) throw new TypeError("Expected three coordinates");
    return values;
  };
  const triple = (value, what) => three(value, what).map((v) => finite(v));
  const coordinates = (value) =>
    (value instanceof Point3d || value instanceof Vector3d ? value.toArray() : value);
  const matrix = (value) => matrices.get(value);
  const id = (value) => (value !== null && typeof value === "object" ? ids.get(value) : undefined);
  const mutate = (body) => {
    try {
      return body();
    } catch (error) {
      native.abortOperation();
      throw error;
    }
  };
  const freeze = (values) => Object.freeze(values);
  const at = (values, index) => {
    if (!Number.isInteger(index)) throw new TypeError("Index must be an integer");
    return values.at(index);
  };
  const elementIds = (values) => Array.from(values, id);

  // The entity classes by kind name, registered with the engine once they are all defined.
  const types = {};
  const wrap = (value) => {
    if (value === null || value === undefined) return null;
    // Reads past an array's end search its prototypes, so new keys skip them.
    const kept = value < recentWrappers.length ? recentWrappers[value] : undefined;
    if (kept !== undefined) return kept;
    const wrapper = native.wrapEntity(value);
    if (recentKeys.length < kRecentWrappers) {
      recentKeys.push(value);
    } else {
      // The oldest wrapper now lives as long as scripts hold it.
      delete recentWrappers[recentKeys[recentHead]];
      recentKeys[recentHead] = value;
      recentHead = (recentHead + 1) % kRecentWrappers;
    }
    recentWrappers[value] = wrapper;
    return wrapper;
  };
  const wrapAll = (values) => {
    const wrappers = new Array(values.length);
    for (let i = 0; i < values.length; ++i) wrappers[i] = wrap(values[i]);
    return wrappers;
  };
  // Iterates a listing's keys, wrapping each only when it is reached, so that a loop over a
  // large context holds no more wrappers than the script keeps. Keys the loop has not reached
  // by the end of the turn are wrapped then, since an unwrapped key lapses when the run ends.
  const wrapEach = (keys) => {
    let next = 0;
    let rest = null;
    Promise.resolve().then(() => {
      if (next < keys.length) rest = wrapAll(keys.slice(next));
    });
    return (function* () {
      try {
        while (next < keys.length) {
          const index = next++;
          yield rest === null ? wrap(keys[index]) : rest[index - (keys.length - rest.length)];
        }
      } finally {
        next = keys.length;
      }
    })();
  };

  const format = (value, nested = false) => {
    if (typeof value === "string") return nested ? JSON.stringify(value) : value;
    if (value instanceof Error) return value.stack ? `${value}\n${value.stack}` : String(value);
    if (value === null || (typeof value !== "object" && typeof value !== "function")) {
      return String(value);
    }
    if (Array.isArray(value)) return "[" + value.map((item) => format(item, true)).join(", ") + "]";
    if (value instanceof Set) {
      return "Set {" + Array.from(value, (item) => format(item, true)).join(", ") + "}";
    }
    if (value instanceof Map) {
      return "Map {" + Array.from(value, ([k, v]) => `${format(k, true)} => ${format(v, true)}`)
        .join(", ") + "}";
    }
    if (typeof value === "function" || value.toString !== Object.prototype.toString) {
      return String(value);
    }
    try {
      const text = JSON.stringify(value);
      return text === undefined ? String(value) : text;
    } catch {
      return String(value);
    }
  };

  // ---- Geometry values ----------------------------------------------------------------------
  class Point3d {
    constructor(x = 0, y = 0, z = 0) {
      this.x = finite(x);
      this.y = finite(y);
      this.z = finite(z);
      Object.freeze(this);
    }
    static from(value) {
      if (value instanceof Point3d) return value;
      return new Point3d(...triple(value, "a Point3d"));
    }
    offset(vector) {
      const v = Vector3d.from(vector);
      return new Point3d(this.x + v.x, this.y + v.y, this.z + v.z);
    }
    vectorTo(point) {
      const p = Point3d.from(point);
      return new Vector3d(p.x - this.x, p.y - this.y, p.z - this.z);
    }
    distance(point) { return native.distance(this.toArray(), Point3d.from(point).toArray()); }
    transform(transformation) { return Transformation.prototype.multiply.call(transformation, this); }
    equals(other) {
      const p = Point3d.from(other);
      return p.x === this.x && p.y === this.y && p.z === this.z;
    }
    toArray() { return [this.x, this.y, this.z]; }
    *[Symbol.iterator]() { yield this.x; yield this.y; yield this.z; }
    toJSON() { return this.toArray(); }
    toString() { return `Point3d(${this.x}, ${this.y}, ${this.z})`; }
  }

  class Vector3d {
    constructor(x = 0, y = 0, z = 0) {
      this.x = finite(x);
      this.y = finite(y);
      this.z = finite(z);
      Object.freeze(this);
    }
    static from(value) {
      if (value instanceof Vector3d) return value;
      return new Vector3d(...triple(value, "a Vector3d"));
    }
    get length() { return native.length(this.toArray()); }
    add(other) {
      const v = Vector3d.from(other);
      return new Vector3d(this.x + v.x, this.y + v.y, this.z + v.z);
    }
    subtract(other) {
      const v = Vector3d.from(other);
      return new Vector3d(this.x - v.x, this.y - v.y, this.z - v.z);
    }
    negate() { return new Vector3d(-this.x, -this.y, -this.z); }
    scale(factor) {
      finite(factor, "Scale factors");
      return new Vector3d(this.x * factor, this.y * factor, this.z * factor);
    }
    dot(other) {
      const v = Vector3d.from(other);
      return this.x * v.x + this.y * v.y + this.z * v.z;
    }
    cross(other) {
      const v = Vector3d.from(other);
      return new Vector3d(this.y * v.z - this.z * v.y, this.z * v.x - this.x * v.z, this.x * v.y - this.y * v.x);
    }
    normalize() { return new Vector3d(...native.normalize(this.toArray())); }
    angleBetween(other) { return native.angleBetween(this.toArray(), Vector3d.from(other).toArray()); }
    transform(transformation) { return Transformation.prototype.multiply.call(transformation, this); }
    equals(other) {
      const v = Vector3d.from(other);
      return v.x === this.x && v.y === this.y && v.z === this.z;
    }
    toArray() { return [this.x, this.y, this.z]; }
    *[Symbol.iterator]() { yield this.x; yield this.y; yield this.z; }
    toJSON() { return this.toArray(); }
    toString() { return `Vector3d(${this.x}, ${this.y}, ${this.z})`; }
  }

  // Transformations keep their twelve numbers in `matrices`; `transformation` makes one.
  let transformation;
  class Transformation {
    static {
      transformation = (numbers) => {
        const made = Object.create(Transformation.prototype);
        matrices.set(made, Object.freeze(numbers));
        return Object.freeze(made);
      };
    }
    constructor() {
      matrices.set(this, Object.freeze(native.identity()));
      Object.freeze(this);
    }
    static translation(vector) { return transformation(native.translation(Vector3d.from(vector).toArray())); }
    static scaling(factors, origin = [0, 0, 0]) {
      const [x, y, z] = (typeof factors === "number" ? [factors, factors, factors] : three(factors, "a Vector3d"))
        .map((factor) => finite(factor, "Scale factors"));
      const o = Point3d.from(origin);
      return transformation([x, 0, 0, o.x * (1 - x), 0, y, 0, o.y * (1 - y), 0, 0, z, o.z * (1 - z)]);
    }
    static axes(origin, xAxis, yAxis, zAxis) {
      const o = Point3d.from(origin);
      const x = Vector3d.from(xAxis);
      const y = Vector3d.from(yAxis);
      const z = Vector3d.from(zAxis);
      if (Math.abs(x.cross(y).dot(z)) < 1e-12) throw new RangeError("The axes must not lie in one plane");
      return transformation([x.x, y.x, z.x, o.x, x.y, y.y, z.y, o.y, x.z, y.z, z.z, o.z]);
    }
    static rotation(origin, axis, angle) {
      finite(angle, "Angles");
      return transformation(native.rotation(Point3d.from(origin).toArray(), Vector3d.from(axis).toArray(), angle));
    }
    get origin() {
      const m = matrix(this);
      return new Point3d(m[3], m[7], m[11]);
    }
    get xAxis() {
      const m = matrix(this);
      return new Vector3d(m[0], m[4], m[8]);
    }
    get yAxis() {
      const m = matrix(this);
      return new Vector3d(m[1], m[5], m[9]);
    }
    get zAxis() {
      const m = matrix(this);
      return new Vector3d(m[2], m[6], m[10]);
    }
    toArray() { return Array.from(matrix(this)); }
    toJSON() { return this.toArray(); }
    toString() { return `Transformation(${matrix(this).join(", ")})`; }
    multiply(other) {
      const m = matrix(this);
      if (m === undefined) throw new TypeError("Expected a Transformation");
      if (other instanceof Transformation) return transformation(native.multiply(m, matrix(other)));
      if (other instanceof Point3d) return new Point3d(...native.transformPoint(m, other.toArray()));
      if (other instanceof Vector3d) return new Vector3d(...native.transformVector(m, other.toArray()));
      throw new TypeError("Transformation.multiply expects a Transformation, Point3d, or Vector3d");
    }
    inverse() { return transformation(native.inverse(matrix(this))); }
    equals(other) {
      const a = matrix(this);
      const b = matrix(other);
      return a !== undefined && b !== undefined && a.every((value, i) => value === b[i]);
    }
  }

  class BoundingBox {
    #min;
    #max;
    constructor(min, max) {
      const low = Point3d.from(min);
      const high = Point3d.from(max);
      if (low.x > high.x || low.y > high.y || low.z > high.z) {
        throw new RangeError("A bounding box's min can't exceed its max");
      }
      this.#min = low;
      this.#max = high;
      Object.freeze(this);
    }
    get min() { return this.#min; }
    get max() { return this.#max; }
    get center() {
      return new Point3d((this.#min.x + this.#max.x) / 2, (this.#min.y + this.#max.y) / 2,
        (this.#min.z + this.#max.z) / 2);
    }
    get width() { return this.#max.x - this.#min.x; }
    get depth() { return this.#max.y - this.#min.y; }
    get height() { return this.#max.z - this.#min.z; }
    get diagonal() { return this.#min.distance(this.#max); }
    contains(point) {
      const p = Point3d.from(point);
      return this.#min.x <= p.x && p.x <= this.#max.x && this.#min.y <= p.y && p.y <= this.#max.y &&
        this.#min.z <= p.z && p.z <= this.#max.z;
    }
    toJSON() { return { min: this.#min, max: this.#max }; }
    toString() { return `BoundingBox(${this.#min}, ${this.#max})`; }
  }
  // Six numbers from a bounds native, or null, as a box.
  const box = (values) =>
    values === null ? null : new BoundingBox(values.slice(0, 3), values.slice(3, 6));

  // A typed array that grows by doubling, so that a built mesh is handed over without a copy.
  const growing = (Type) => {
    let data = new Type(64);
    let length = 0;
    return {
      push(value) {
        if (length === data.length) {
          const bigger = new Type(data.length * 2);
          bigger.set(data);
          data = bigger;
        }
        data[length++] = value;
      },
      get length() { return length; },
      view() { return data.subarray(0, length); },
    };
  };
  class MeshBuilder {
    #coordinates = growing(Float64Array);
    #lookup = new Map();
    #counts = growing(Uint32Array);
    #indices = growing(Uint32Array);
    #polygonMaterials = growing(Int32Array);
    #materials = [];
    constructor() { Object.freeze(this); }
    get pointCount() { return this.#coordinates.length / 3; }
    get polygonCount() { return this.#counts.length; }
    addPoint(point) {
      const p = Point3d.from(point);
      const key = `${p.x},${p.y},${p.z}`;
      const known = this.#lookup.get(key);
      if (known !== undefined) return known;
      const index = this.#coordinates.length / 3;
      this.#coordinates.push(p.x);
      this.#coordinates.push(p.y);
      this.#coordinates.push(p.z);
      this.#lookup.set(key, index);
      return index;
    }
    addPolygon(corners, options) {
      const indices = [];
      for (const corner of corners) {
        if (typeof corner === "number") {
          if (!Number.isInteger(corner) || corner < 0 || corner >= this.pointCount) {
            throw new RangeError("Polygon corners must be points or indices of added points");
          }
          indices.push(corner);
        } else {
          indices.push(this.addPoint(corner));
        }
      }
      if (indices.length < 3) throw new RangeError("A polygon needs three corners");
      const material = options?.material ?? null;
      if (material !== null && !(material instanceof Material)) {
        throw new TypeError("A polygon's material must be a Material or null");
      }
      let slot = -1;
      if (material !== null) {
        slot = this.#materials.indexOf(material);
        if (slot < 0) slot = this.#materials.push(material) - 1;
      }
      this.#polygonMaterials.push(slot);
      this.#counts.push(indices.length);
      for (const index of indices) this.#indices.push(index);
      return this.#counts.length - 1;
    }
    static meshOf(builder) {
      if (!(builder instanceof MeshBuilder)) throw new TypeError("addMesh expects a MeshBuilder");
      return [
        builder.#coordinates.view(), builder.#counts.view(), builder.#indices.view(),
        builder.#polygonMaterials.view(), builder.#materials.map((material) => ids.get(material)),
      ];
    }
  }
  // The hand-off to addMesh, private to the prelude.
  const meshOf = MeshBuilder.meshOf;
  delete MeshBuilder.meshOf;

  // ---- Entities -----------------------------------------------------------------------------
  // Scripts cannot construct wrappers; the wrapper cache makes them with their class's prototype
  // and runs no constructor, so the entity classes have no instance fields.
  class Entity {
    constructor(key) {
      check(key);
    }
    get entityId() { return native.entityId(ids.get(this)); }
    get isValid() { return native.valid(ids.get(this)); }
    get isDeleted() { return native.deleted(ids.get(this)); }
    toJSON() {
      const json = { type: this.type, entityId: this.entityId };
      if ("name" in this) json.name = this.name;
      return json;
    }
    toString() { return `${this.type}(${this.entityId})`; }
  }
  const layerId = (value) => {
    if (value === null) return null;
    if (!(value instanceof Layer)) throw new TypeError("Expected a Layer or null");
    return ids.get(value);
  };
  class DrawingElement extends Entity {
    get hidden() { return native.hidden(ids.get(this)); }
    set hidden(value) { mutate(() => native.setHidden(ids.get(this), value)); }
    get visible() { return !native.hidden(ids.get(this)); }
    set visible(value) {
      mutate(() => native.setHidden(ids.get(this), typeof value === "boolean" ? !value : value));
    }
    get layer() { return wrap(native.layer(ids.get(this))); }
    set layer(value) { mutate(() => native.setLayer(ids.get(this), layerId(value))); }
    get bounds() { return box(native.bounds(ids.get(this))); }
  }
  const rgba = (value) => {
    if (value === null || typeof value !== "object") {
      throw new TypeError("Colors must be objects with r, g, b and optionally a");
    }
    const { r, g, b, a = 1 } = value;
    return [finite(r, "Color components"), finite(g, "Color components"), finite(b, "Color components"),
      finite(a, "Color components")];
  };
  const colorOf = ([r, g, b, a]) => freeze({ r, g, b, a });
  const textureArguments = (value) => {
    if (value === null) return [null, 0, 0];
    if (typeof value !== "object" || !(value.image instanceof Uint8Array || value.image instanceof ArrayBuffer)) {
      throw new TypeError("Textures need an image: the bytes of a PNG or JPEG file as a Uint8Array");
    }
    return [value.image, finite(value.width ?? 1, "Texture sizes"), finite(value.height ?? 1, "Texture sizes")];
  };
  const materialId = (value) => {
    if (value === null) return null;
    if (!(value instanceof Material)) throw new TypeError("Expected a Material or null");
    return ids.get(value);
  };
  const point = (values) => new Point3d(...values);
  const vector = (values) => new Vector3d(...values);
  class Vertex extends Entity {
    get position() { return point(native.vertexPosition(ids.get(this))); }
    set position(value) {
      mutate(() => native.setVertexPosition(ids.get(this), Point3d.from(value).toArray()));
    }
    get edges() { return freeze(wrapAll(native.vertexEdges(ids.get(this)))); }
  }
  class Edge extends DrawingElement {
    get start() { return wrap(native.edgeStart(ids.get(this))); }
    get end() { return wrap(native.edgeEnd(ids.get(this))); }
    get length() { return native.edgeLength(ids.get(this)); }
    get soft() { return native.edgeSoft(ids.get(this)); }
    set soft(value) { mutate(() => native.setEdgeSoft(ids.get(this), value)); }
    get smooth() { return native.edgeSmooth(ids.get(this)); }
    set smooth(value) { mutate(() => native.setEdgeSmooth(ids.get(this), value)); }
    get curve() { return wrap(native.edgeCurve(ids.get(this))); }
    get material() { return wrap(native.edgeMaterial(ids.get(this))); }
    set material(value) { mutate(() => native.setEdgeMaterial(ids.get(this), materialId(value))); }
    get faces() { return freeze(wrapAll(native.edgeFaces(ids.get(this)))); }
    transformedLength(transformation) { return native.edgeLengthIn(ids.get(this), matrix(transformation)); }
  }
  class Face extends DrawingElement {
    get normal() {
      const normal = native.faceNormal(ids.get(this));
      return normal === null ? null : vector(normal);
    }
    get area() { return native.faceArea(ids.get(this)); }
    transformedArea(transformation) { return native.faceAreaIn(ids.get(this), matrix(transformation)); }
    get outerLoop() { return wrap(native.faceOuterLoop(ids.get(this))); }
    get triangles() {
      const corners = native.faceTriangles(ids.get(this));
      const triangles = [];
      for (let i = 0; i + 2 < corners.length; i += 3) {
        triangles.push(freeze([point(corners[i]), point(corners[i + 1]), point(corners[i + 2])]));
      }
      return freeze(triangles);
    }
    get loops() { return freeze(wrapAll(native.faceLoops(ids.get(this)))); }
    get material() { return wrap(native.faceMaterial(ids.get(this))); }
    set material(value) { mutate(() => native.setFaceMaterial(ids.get(this), materialId(value))); }
    get uvTransform() {
      const numbers = native.faceUvTransform(ids.get(this));
      return numbers === null ? null : freeze(numbers);
    }
    set uvTransform(value) {
      mutate(() => native.setFaceUvTransform(ids.get(this), value === null ? null : Array.from(value)));
    }
    positionTexture(pins) {
      const list = Array.from(pins);
      mutate(() => native.positionFaceTexture(ids.get(this), list.map((pin) => coordinates(pin.point)),
        list.flatMap((pin) => [pin.uv[0], pin.uv[1]])));
    }
    uvAt(point) { return freeze(native.faceTextureCoordinates(ids.get(this), coordinates(point))); }
    extrude(distance) { return mutate(() => wrap(native.extrude(ids.get(this), distance))); }
    sweep(path) { mutate(() => native.sweepFace(ids.get(this), Array.from(path, coordinates))); }
    reverse() { mutate(() => native.reverseFace(ids.get(this))); }
  }
  class Loop extends Entity {
    get edgeUses() { return freeze(wrapAll(native.loopEdgeUses(ids.get(this)))); }
    get edges() { return freeze(wrapAll(native.loopEdges(ids.get(this)))); }
    get face() { return wrap(native.loopFace(ids.get(this))); }
  }
  class EdgeUse extends Entity {
    get edge() { return wrap(native.edgeUseEdge(ids.get(this))); }
    get start() { return wrap(native.edgeUseStart(ids.get(this))); }
    get end() { return wrap(native.edgeUseEnd(ids.get(this))); }
    get isReversed() { return native.edgeUseReversed(ids.get(this)); }
  }
  class Curve extends Entity {
    get edges() { return freeze(wrapAll(native.curveEdges(ids.get(this)))); }
  }
  class ArcCurve extends Curve {
    get center() { return point(native.arcCenter(ids.get(this))); }
    get normal() { return vector(native.arcNormal(ids.get(this))); }
    get xAxis() { return vector(native.arcXAxis(ids.get(this))); }
    get radius() { return native.arcRadius(ids.get(this)); }
    get startAngle() { return native.arcStartAngle(ids.get(this)); }
    get endAngle() { return native.arcEndAngle(ids.get(this)); }
    get isCircle() { return native.arcIsCircle(ids.get(this)); }
  }
  class ComponentDefinition extends Entity {
    get name() { return native.definitionName(ids.get(this)); }
    set name(value) { mutate(() => native.setDefinitionName(ids.get(this), value)); }
    get facingCamera() { return native.definitionFacingCamera(ids.get(this)); }
    set facingCamera(value) { mutate(() => native.setDefinitionFacingCamera(ids.get(this), value)); }
    get entities() { return entities(native.definitionEntities(ids.get(this))); }
  }
  // The members both kinds of container share, copied onto each prototype.
  const containerMembers = Object.getOwnPropertyDescriptors(class {
    get definition() { return wrap(native.containerDefinition(ids.get(this))); }
    get transformation() { return transformation(native.containerTransformation(ids.get(this))); }
    set transformation(value) {
      mutate(() => native.setContainerTransformation(ids.get(this), matrix(value)));
    }
    transform(value) { mutate(() => native.transformContainer(ids.get(this), matrix(value))); }
    get material() { return wrap(native.containerMaterial(ids.get(this))); }
    set material(value) { mutate(() => native.setContainerMaterial(ids.get(this), materialId(value))); }
    get isSolid() {
      return native.contextIsSolid(native.definitionEntities(native.containerDefinition(ids.get(this))));
    }
    get volume() {
      return native.contextVolume(native.definitionEntities(native.containerDefinition(ids.get(this))),
        native.containerTransformation(ids.get(this)));
    }
  }.prototype);
  delete containerMembers.constructor;
  class ComponentInstance extends DrawingElement {
    get name() { return native.instanceName(ids.get(this)); }
    set name(value) { mutate(() => native.setInstanceName(ids.get(this), value)); }
    makeUnique() { mutate(() => native.makeInstanceUnique(ids.get(this))); }
  }
  class Group extends DrawingElement {
    get name() { return native.groupName(ids.get(this)); }
    set name(value) { mutate(() => native.setGroupName(ids.get(this), value)); }
    get entities() { return this.definition.entities; }
    makeUnique() { mutate(() => native.makeGroupUnique(ids.get(this))); }
  }
  Object.defineProperties(ComponentInstance.prototype, containerMembers);
  Object.defineProperties(Group.prototype, containerMembers);
  class Material extends Entity {
    get name() { return native.materialName(ids.get(this)); }
    set name(value) { mutate(() => native.setMaterialName(ids.get(this), value)); }
    get color() { return colorOf(native.materialColor(ids.get(this))); }
    set color(value) { mutate(() => native.setMaterialColor(ids.get(this), rgba(value))); }
    get texture() {
      const texture = native.materialTexture(ids.get(this));
      return texture === null ? null : freeze({ image: texture[0], width: texture[1], height: texture[2] });
    }
    set texture(value) {
      mutate(() => native.setMaterialTexture(ids.get(this), ...textureArguments(value)));
    }
  }
  class Layer extends Entity {
    get name() { return native.layerName(ids.get(this)); }
    set name(value) { mutate(() => native.setLayerName(ids.get(this), value)); }
    get color() { return colorOf(native.layerColor(ids.get(this))); }
    set color(value) { mutate(() => native.setLayerColor(ids.get(this), rgba(value))); }
    get visible() { return native.layerVisible(ids.get(this)); }
    set visible(value) {
      if (typeof value !== "boolean") throw new TypeError("Layer visibility must be a boolean");
      mutate(() => native.setLayerVisible(ids.get(this), value));
    }
  }
  class Guide extends DrawingElement {
    get position() { return point(native.guidePosition(ids.get(this))); }
    get direction() { return vector(native.guideDirection(ids.get(this))); }
    get isPoint() { return native.guideIsPoint(ids.get(this)); }
  }
  class Text extends DrawingElement {
    get text() { return native.textText(ids.get(this)); }
    set text(value) { mutate(() => native.setTextText(ids.get(this), String(value))); }
    get point() { return point(native.textPoint(ids.get(this))); }
    get leader() { return vector(native.textLeader(ids.get(this))); }
    get screenPosition() {
      const position = native.textScreenPosition(ids.get(this));
      return position === null ? null : freeze({ x: position[0], y: position[1] });
    }
    get isScreenText() { return this.screenPosition !== null; }
    get font() { return native.textFont(ids.get(this)); }
    set font(value) {
      if (typeof value !== "string") throw new TypeError("Text fonts must be font id strings");
      const [size, r, g, b, a] = native.textStyle(ids.get(this));
      mutate(() => native.setTextStyle(ids.get(this), value, size, [r, g, b, a]));
    }
    get size() { return native.textStyle(ids.get(this))[0]; }
    set size(value) {
      const [, r, g, b, a] = native.textStyle(ids.get(this));
      const font = native.textFont(ids.get(this));
      mutate(() => native.setTextStyle(ids.get(this), font, finite(value, "Text size"), [r, g, b, a]));
    }
    get color() {
      const [, r, g, b, a] = native.textStyle(ids.get(this));
      return freeze({ r, g, b, a });
    }
    set color(value) {
      const [size] = native.textStyle(ids.get(this));
      const font = native.textFont(ids.get(this));
      mutate(() => native.setTextStyle(ids.get(this), font, size, rgba(value)));
    }
  }
  class LinearDimension extends DrawingElement {
    get start() { return point(native.dimensionStart(ids.get(this))); }
    get end() { return point(native.dimensionEnd(ids.get(this))); }
    get offset() { return vector(native.dimensionOffset(ids.get(this))); }
    get length() { return this.start.distance(this.end); }
    get text() { return native.dimensionText(ids.get(this)); }
    set text(value) { mutate(() => native.setDimensionText(ids.get(this), String(value))); }
  }
  class SectionPlane extends DrawingElement {
    get point() { return point(native.sectionPoint(ids.get(this))); }
    get normal() { return vector(native.sectionNormal(ids.get(this))); }
    get name() { return native.sectionName(ids.get(this)); }
    set name(value) { mutate(() => native.setSectionName(ids.get(this), String(value))); }
    get symbol() { return native.sectionSymbol(ids.get(this)); }
    set symbol(value) { mutate(() => native.setSectionSymbol(ids.get(this), String(value))); }
    get active() { return native.sectionActive(ids.get(this)); }
    set active(value) { mutate(() => native.setSectionActive(ids.get(this), Boolean(value))); }
    reverse() { mutate(() => native.reverseSection(ids.get(this))); }
  }
  for (const [name, Type] of Object.entries({
    Vertex, Edge, Face, Loop, EdgeUse, Curve, ArcCurve, ComponentDefinition, ComponentInstance,
    Group, Material, Layer, Guide, Text, LinearDimension, SectionPlane,
  })) {
    types[name] = Type;
    Object.defineProperty(Type.prototype, "type", {
      value: name, writable: false, enumerable: false, configurable: false,
    });
  }
  native.entityPrototypes(types);

  // ---- Shape helpers ------------------------------------------------------------------------
  // The unit axes of a shape: z along the normal, x across it (horizontal unless xAxis says
  // otherwise), y = z × x.
  const frame = (options) => {
    const { normal = [0, 0, 1], xAxis } = options ?? {};
    const z = Vector3d.from(normal).normalize();
    let x;
    if (xAxis === undefined) {
      const h = new Vector3d(-z.y, z.x, 0);
      x = h.length > 1e-9 ? h.normalize() : new Vector3d(1, 0, 0);
    } else {
      const a = Vector3d.from(xAxis);
      const p = a.subtract(z.scale(a.dot(z)));
      if (!(p.length > 1e-9 * a.length)) throw new RangeError("xAxis must not be zero or parallel to normal");
      x = p.normalize();
    }
    return { x, y: z.cross(x), z };
  };
  const localAxes = Object.freeze({ x: new Vector3d(1, 0, 0), y: new Vector3d(0, 1, 0) });
  const localOrigin = new Point3d(0, 0, 0);
  // `sides` points counterclockwise about x × y, the first on the x axis.
  const ring = (center, radius, sides, { x, y }) => {
    const points = [];
    for (let i = 0; i < sides; ++i) {
      const angle = 2 * Math.PI * i / sides;
      const c = radius * Math.cos(angle);
      const s = radius * Math.sin(angle);
      points.push([center.x + x.x * c + y.x * s, center.y + x.y * c + y.y * s, center.z + x.z * c + y.z * s]);
    }
    return points;
  };
  const addFace = (context, points, circle) => native.addFace(context, points, circle);
  // An empty group placed at `origin` with the axes as its local X, Y and Z; its key and the
  // key of its context.
  const addPlacedGroup = (context, origin, { x, y, z }) => {
    const group = native.addGroup(context, []);
    native.setContainerTransformation(group,
      [x.x, y.x, z.x, origin.x, x.y, y.y, z.y, origin.y, x.z, y.z, z.z, origin.z]);
    return [group, native.definitionEntities(native.containerDefinition(group))];
  };
  // The edges of the context, each with its start and end positions.
  const edgesOf = (context) => {
    const edges = [];
    for (const key of native.contextElements(context)) {
      if (native.kind(key) !== "Edge") continue;
      edges.push([key, native.vertexPosition(native.edgeStart(key)), native.vertexPosition(native.edgeEnd(key))]);
    }
    return edges;
  };
  const soften = (context, isFacet) => {
    for (const [edge, start, end] of edgesOf(context)) {
      if (!isFacet(start, end)) continue;
      native.setEdgeSoft(edge, true);
      native.setEdgeSmooth(edge, true);
    }
  };
  // The profile (in the local XZ plane) as a face, swept once around the local Z axis.
  const revolve = (context, profile, radius, segments) => {
    const face = addFace(context, profile, false);
    const path = ring(localOrigin, radius, segments, localAxes);
    path.push(path[0]);
    native.sweepFace(face, path);
  };
  const steep = (height) => (start, end) => Math.abs(start[2] - end[2]) > height / 2;
  // Whether every side of the closed outline runs along its first side.
  const isSliver = (points) => {
    const side = (i) => {
      const a = points[i];
      const b = points[(i + 1) % points.length];
      return [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    };
    const first = side(0);
    const firstLength = Math.hypot(...first);
    for (let i = 1; i < points.length; ++i) {
      const [x, y, z] = side(i);
      const cross = Math.hypot(y * first[2] - z * first[1], z * first[0] - x * first[2], x * first[1] - y * first[0]);
      if (cross > 1e-9 * Math.hypot(x, y, z) * firstLength) return false;
    }
    return true;
  };

  // ---- Drawing contexts ---------------------------------------------------------------------
  class Entities {
    constructor(key) {
      check(key);
      Object.freeze(this);
    }
    get length() { return native.contextElements(contextIds.get(this)).length; }
    at(index) {
      const key = at(native.contextElements(contextIds.get(this)), index);
      return key === undefined ? undefined : wrap(key);
    }
    toArray() { return wrapAll(native.contextElements(contextIds.get(this))); }
    // Kinds are listed natively, so elements of other kinds are never wrapped.
    ofType(type) { return typeof type === "string" ? wrapAll(native.contextElements(contextIds.get(this), type)) : []; }
    get vertices() { return freeze(wrapAll(native.contextVertices(contextIds.get(this)))); }
    get bounds() { return box(native.contextBounds(contextIds.get(this))); }
    get isSolid() { return native.contextIsSolid(contextIds.get(this)); }
    get volume() { return native.contextVolume(contextIds.get(this), native.identity()); }
    get activeSectionPlane() { return wrap(native.contextActiveSection(contextIds.get(this))); }
    [Symbol.iterator]() { return wrapEach(native.contextElements(contextIds.get(this))); }
    toJSON() { return this.toArray(); }
    toString() { return `Entities(${this.length})`; }
    addEdges(points) {
      // mutate, written out: this runs once per drawn polyline.
      try {
        return wrapAll(native.addEdges(contextIds.get(this), Array.from(points, coordinates)));
      } catch (error) {
        native.abortOperation();
        throw error;
      }
    }
    addCurve(points) {
      return mutate(() => freeze(wrapAll(native.addCurve(contextIds.get(this), Array.from(points, coordinates)))));
    }
    intersectFaces(faces, others) {
      return mutate(() => {
        const split = (values) => {
          const keys = [];
          const matrixList = [];
          for (const value of values) {
            if (value instanceof Face) {
              keys.push(ids.get(value));
              matrixList.push(native.identity());
            } else if (value !== null && typeof value === "object" && value.face instanceof Face &&
                value.transformation instanceof Transformation) {
              keys.push(ids.get(value.face));
              matrixList.push(value.transformation.toArray());
            } else {
              throw new TypeError("intersectFaces expects faces, or { face, transformation } objects");
            }
          }
          return [keys, matrixList];
        };
        const [faceKeys, faceMatrices] = split(faces);
        const [otherKeys, otherMatrices] = split(others);
        return freeze(wrapAll(native.intersectFaces(contextIds.get(this), faceKeys, faceMatrices, otherKeys,
          otherMatrices)));
      });
    }
    weld(edges) { return mutate(() => wrap(native.weldEdges(contextIds.get(this), elementIds(edges)))); }
    explode(containers) {
      return mutate(() => wrapAll(native.explode(contextIds.get(this), elementIds(containers))));
    }
    mergeCollinearEdges(vertices) {
      return mutate(() =>
        native.mergeCollinearEdges(contextIds.get(this), vertices === undefined ? [] : elementIds(vertices)));
    }
    moveVertices(vertices, offsets) {
      return mutate(() => {
        native.moveVertices(contextIds.get(this), elementIds(vertices),
          Array.from(offsets, (offset) => Vector3d.from(offset).toArray()));
      });
    }
    mergeVertices(kept, merged) {
      return mutate(() => {
        if (!(kept instanceof Vertex) || !(merged instanceof Vertex)) {
          throw new TypeError("mergeVertices expects two vertices");
        }
        native.mergeVertices(contextIds.get(this), ids.get(kept), ids.get(merged));
      });
    }
    addFace(points) {
      return mutate(() =>
        wrap(native.addFace(contextIds.get(this), Array.from(points, coordinates), false)));
    }
    addMesh(mesh, options) {
      const smoothAngle = options?.smoothAngle ?? 0;
      return mutate(() => {
        const [coordinateArray, countArray, cornerArray, slotArray, materialKeys] = meshOf(mesh);
        finite(smoothAngle, "Smooth angles");
        return freeze(wrapAll(native.addMesh(contextIds.get(this), coordinateArray, countArray, cornerArray,
          slotArray, materialKeys, smoothAngle)));
      });
    }
    findFaces(edge) {
      return mutate(() => {
        if (!(edge instanceof Edge)) throw new TypeError("findFaces expects an Edge");
        return wrapAll(native.findFaces(contextIds.get(this), ids.get(edge)));
      });
    }
    intersectWith(elements, others) {
      return mutate(() => {
        const keys = elementIds(elements);
        return wrapAll(native.intersectWith(contextIds.get(this), keys,
          others === undefined ? keys : elementIds(others)));
      });
    }
    union(solids) { return mutate(() => wrap(native.solidUnion(contextIds.get(this), elementIds(solids)))); }
    intersect(solids) { return mutate(() => wrap(native.solidIntersect(contextIds.get(this), elementIds(solids)))); }
    subtract(target, cutter) {
      return mutate(() => wrap(native.solidSubtract(contextIds.get(this), [id(target), id(cutter)])));
    }
    trim(target, cutter) {
      return mutate(() => wrap(native.solidTrim(contextIds.get(this), [id(target), id(cutter)])));
    }
    split(first, second) {
      return mutate(() => wrapAll(native.solidSplit(contextIds.get(this), [id(first), id(second)])));
    }
    modifySolid(target, modifier, operation) {
      mutate(() => native.solidModify(contextIds.get(this), [id(target), id(modifier)], operation));
    }
    outerShell(solids) {
      return mutate(() => wrap(native.solidOuterShell(contextIds.get(this), elementIds(solids))));
    }
    addGroup(elements = []) {
      return mutate(() => wrap(native.addGroup(contextIds.get(this), elementIds(elements))));
    }
    addComponent(elements, name = "Component") {
      return mutate(() => wrap(native.addComponent(contextIds.get(this), elementIds(elements), name)));
    }
    addInstance(definition, transformation = new Transformation()) {
      return mutate(() => {
        if (!(definition instanceof ComponentDefinition)) {
          throw new TypeError("addInstance expects a ComponentDefinition");
        }
        return wrap(native.addInstance(contextIds.get(this), ids.get(definition), matrix(transformation)));
      });
    }
    addGuidePoint(position) {
      return mutate(() => wrap(native.addGuide(contextIds.get(this), Point3d.from(position).toArray(), [0, 0, 0])));
    }
    addGuideLine(position, direction) {
      return mutate(() => wrap(native.addGuide(contextIds.get(this), Point3d.from(position).toArray(),
        Vector3d.from(direction).normalize().toArray())));
    }
    addText(text, point, leader = [0, 0, 0]) {
      return mutate(() => wrap(native.addText(contextIds.get(this), String(text), Point3d.from(point).toArray(),
        Vector3d.from(leader).toArray())));
    }
    addScreenText(text, position) {
      const x = finite(position?.x, "Screen positions");
      const y = finite(position?.y, "Screen positions");
      return mutate(() => wrap(native.addScreenText(contextIds.get(this), String(text), x, y)));
    }
    addDimension(start, end, offset, text = "") {
      return mutate(() => wrap(native.addLinearDimension(contextIds.get(this), Point3d.from(start).toArray(),
        Point3d.from(end).toArray(), Vector3d.from(offset).toArray(), String(text))));
    }
    addSectionPlane(point, normal, options = {}) {
      return mutate(() => wrap(native.addSectionPlane(contextIds.get(this), Point3d.from(point).toArray(),
        Vector3d.from(normal).toArray(), String(options.name ?? ""), String(options.symbol ?? ""))));
    }
    erase(entity) { mutate(() => native.erase(contextIds.get(this), id(entity))); }
    eraseEdges(edges) { mutate(() => native.eraseEdges(contextIds.get(this), elementIds(edges))); }
    transformEntities(transformation, elements) {
      return mutate(() => native.transformEntities(contextIds.get(this), matrix(transformation), elementIds(elements)));
    }
    copyEntities(transformation, elements) {
      return mutate(() => wrapAll(native.copyEntities(contextIds.get(this), matrix(transformation),
        elementIds(elements))));
    }
    fillet(edges, radius, options) {
      const segments = options?.segments ?? 6;
      if (!Number.isInteger(segments)) throw new TypeError("segments must be an integer");
      const keys = elementIds(edges);
      mutate(() => {
        positive(radius, "radius");
        native.bevel(contextIds.get(this), keys, 0, radius, segments, 0, 0, []);
      });
    }
    chamfer(edges, distance) {
      const keys = elementIds(edges);
      mutate(() => {
        positive(distance, "distance");
        native.bevel(contextIds.get(this), keys, 1, distance, 1, 0, 0, []);
      });
    }
    bevel(edges, referenceFaces, distance, options) {
      const keys = elementIds(edges);
      const faces = referenceFaces instanceof Face ? keys.map(() => ids.get(referenceFaces))
        : elementIds(referenceFaces);
      if (faces.length !== keys.length) throw new RangeError("Give one reference face, or one per edge");
      const angle = options?.angle ?? 45;
      if (typeof angle !== "number" || !(angle > 0 && angle < 180)) {
        throw new RangeError("angle must be between 0 and 180 degrees");
      }
      const secondDistance = options?.secondDistance === undefined ? 0
        : positive(options.secondDistance, "secondDistance");
      mutate(() => {
        positive(distance, "distance");
        native.bevel(contextIds.get(this), keys, 2, distance, 1, angle * Math.PI / 180, secondDistance, faces);
      });
    }
    addRectangle(origin, width, height, options) {
      return mutate(() => {
        const o = Point3d.from(origin);
        const { x, y } = frame(options);
        positive(width, "width");
        positive(height, "height");
        const corner = (u, v) => [o.x + x.x * u + y.x * v, o.y + x.y * u + y.y * v, o.z + x.z * u + y.z * v];
        return wrap(addFace(contextIds.get(this),
          [corner(0, 0), corner(width, 0), corner(width, height), corner(0, height)], false));
      });
    }
    addCircle(center, radius, options) {
      return mutate(() => {
        const segments = count(options?.segments ?? 24, "segments");
        const c = Point3d.from(center);
        positive(radius, "radius");
        return wrap(addFace(contextIds.get(this), ring(c, radius, segments, frame(options)), true));
      });
    }
    addPolygon(center, radius, sides, options) {
      return mutate(() => {
        const c = Point3d.from(center);
        positive(radius, "radius");
        count(sides, "sides");
        return wrap(addFace(contextIds.get(this), ring(c, radius, sides, frame(options)), false));
      });
    }
    addArc(center, radius, startAngle, endAngle, options) {
      return mutate(() => {
        const c = Point3d.from(center);
        const axes = frame(options);
        positive(radius, "radius");
        finite(startAngle, "Angles");
        finite(endAngle, "Angles");
        const sweep = endAngle - startAngle;
        if (!(Math.abs(sweep) > 1e-9 && Math.abs(sweep) <= 2 * Math.PI + 1e-9)) {
          throw new RangeError("An arc must turn more than zero and at most a full turn");
        }
        let segments = Math.max(1, Math.ceil(24 * Math.abs(sweep) / (2 * Math.PI)));
        if (options?.segments !== undefined) {
          segments = options.segments;
          if (!Number.isInteger(segments) || segments < 1 || segments > 360) {
            throw new RangeError("Arc segments must be an integer from 1 to 360");
          }
        }
        const points = [];
        for (let i = 0; i <= segments; ++i) {
          const angle = startAngle + sweep * i / segments;
          const u = radius * Math.cos(angle);
          const v = radius * Math.sin(angle);
          points.push([c.x + axes.x.x * u + axes.y.x * v, c.y + axes.x.y * u + axes.y.y * v,
            c.z + axes.x.z * u + axes.y.z * v]);
        }
        if (Math.abs(Math.abs(sweep) - 2 * Math.PI) <= 1e-9) points[segments] = points[0];
        return freeze(wrapAll(native.addCurve(contextIds.get(this), points)));
      });
    }
    addBox(origin, width, depth, height, options) {
      return mutate(() => {
        const o = Point3d.from(origin);
        const axes = frame(options);
        positive(width, "width");
        positive(depth, "depth");
        positive(height, "height");
        const [group, inside] = addPlacedGroup(contextIds.get(this), o, axes);
        const base = addFace(inside, [[0, 0, 0], [width, 0, 0], [width, depth, 0], [0, depth, 0]], false);
        native.extrude(base, height);
        return wrap(group);
      });
    }
    addCylinder(center, radius, height, options) {
      return mutate(() => {
        const c = Point3d.from(center);
        const axes = frame(options);
        const segments = count(options?.segments ?? 24, "segments");
        positive(radius, "radius");
        positive(height, "height");
        const [group, inside] = addPlacedGroup(contextIds.get(this), c, axes);
        native.extrude(addFace(inside, ring(localOrigin, radius, segments, localAxes), true), height);
        // The extruded top has plain edges; drawing its circle again gives them an arc curve.
        addFace(inside, ring(new Point3d(0, 0, height), radius, segments, localAxes), true);
        soften(inside, steep(height));
        return wrap(group);
      });
    }
    addCone(center, radius, height, options) {
      return mutate(() => {
        const c = Point3d.from(center);
        const axes = frame(options);
        const segments = count(options?.segments ?? 24, "segments");
        positive(radius, "radius");
        positive(height, "height");
        const [group, inside] = addPlacedGroup(contextIds.get(this), c, axes);
        revolve(inside, [[0, 0, 0], [radius, 0, 0], [0, 0, height]], radius, segments);
        // The revolved base is a fan around the axis; erasing its spokes leaves one face.
        const nearAxis = (p) => Math.hypot(p[0], p[1]) < radius / 2;
        const spokes = edgesOf(inside)
          .filter(([, start, end]) => start[2] < height / 2 && end[2] < height / 2 && (nearAxis(start) || nearAxis(end)))
          .map(([edge]) => edge);
        if (spokes.length > 0) native.eraseEdges(inside, spokes);
        soften(inside, steep(height));
        return wrap(group);
      });
    }
    addSphere(center, radius, options) {
      return mutate(() => {
        const c = Point3d.from(center);
        const axes = frame(options);
        const segments = count(options?.segments ?? 24, "segments", 96);
        positive(radius, "radius");
        const [group, inside] = addPlacedGroup(contextIds.get(this), c, axes);
        const rings = Math.max(2, Math.round(segments / 2));
        const profile = [];
        for (let i = 0; i <= rings; ++i) {
          const angle = Math.PI * i / rings - Math.PI / 2;
          profile.push([i === 0 || i === rings ? 0 : radius * Math.cos(angle), 0, radius * Math.sin(angle)]);
        }
        revolve(inside, profile, radius, segments);
        soften(inside, () => true);
        return wrap(group);
      });
    }
    splitEdge(edge, at) {
      return mutate(() => {
        if (!(edge instanceof Edge)) throw new TypeError("splitEdge expects an Edge");
        const context = contextIds.get(this);
        const key = ids.get(edge);
        if (!native.contextContains(context, key)) throw new RangeError("The edge must belong to these entities");
        const start = point(native.vertexPosition(native.edgeStart(key)));
        const end = point(native.vertexPosition(native.edgeEnd(key)));
        const along = start.vectorTo(end);
        const split = typeof at === "number" ? start.offset(along.scale(finite(at, "Edge parameters")))
          : Point3d.from(at);
        const squared = along.dot(along);
        const t = start.vectorTo(split).dot(along) / squared;
        const length = Math.sqrt(squared);
        if (!(start.offset(along.scale(t)).distance(split) <= 1e-9 && t * length > 1e-9 && (1 - t) * length > 1e-9)) {
          throw new RangeError("The split point must lie on the edge, between its ends");
        }
        // The insertion remakes the faces along the edge; each old face's key follows the face
        // that took its place: its corners with the split point added, facing the same way.
        const corners = (face) => native.faceLoops(face).map((loop) =>
          native.loopEdgeUses(loop).map((use) => native.vertexPosition(native.edgeUseStart(use))));
        const before = native.edgeFaces(key).map((face) => [face, corners(face), native.faceNormal(face)]);
        const first = native.addEdges(context, [start.toArray(), split.toArray()]);
        const second = native.addEdges(context, [split.toArray(), end.toArray()]);
        const near = (p, q) => Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= 1e-9;
        const added = split.toArray();
        const takesPlace = (loops, normal, candidate) => {
          const now = corners(candidate);
          const turned = native.faceNormal(candidate);
          if (now.length !== loops.length || normal[0] * turned[0] + normal[1] * turned[1] + normal[2] * turned[2] < 0.999999) {
            return false;
          }
          return loops.every((loop, i) => {
            const extra = now[i].length - loop.length;
            return (extra === 0 || extra === 1) && loop.every((p) => now[i].some((q) => near(p, q))) &&
              now[i].every((q) => near(q, added) || loop.some((p) => near(p, q)));
          });
        };
        const candidates = [...new Set([...first, ...second].flatMap((edge) => native.edgeFaces(edge)))];
        for (const [face, loops, normal] of before) {
          if (native.valid(face)) continue;
          const successors = candidates.filter((candidate) => takesPlace(loops, normal, candidate));
          if (successors.length === 1) native.followEntity(face, successors[0]);
        }
        return freeze([wrap(first[0]), wrap(second[0])]);
      });
    }
    offsetFace(face, distance) {
      return mutate(() => {
        if (!(face instanceof Face)) throw new TypeError("offsetFace expects a Face");
        const context = contextIds.get(this);
        const key = ids.get(face);
        if (!native.contextContains(context, key)) throw new RangeError("The face must belong to these entities");
        finite(distance, "Distances");
        if (distance === 0) throw new RangeError("Offset distances must not be zero");
        const loops = native.faceLoops(key).map((loop) =>
          native.loopEdgeUses(loop).map((use) => native.vertexPosition(native.edgeUseStart(use))));
        const normal = native.faceNormal(key);
        if (normal === null) throw new ModelError("The face has no normal");
        const curves = [];
        for (const contour of native.offsetContours(loops, true, normal, -distance)) {
          for (const curve of native.addCurve(context, [...contour, contour[0]])) curves.push(curve);
        }
        return freeze(wrapAll(curves));
      });
    }
    mergeCoplanarFaces(options) {
      return mutate(() => {
        const { sameMaterials = true } = options ?? {};
        if (typeof sameMaterials !== "boolean") throw new TypeError("sameMaterials must be a boolean");
        const context = contextIds.get(this);
        const faces = new Map();
        const facts = (face) => {
          let known = faces.get(face);
          if (known === undefined) {
            const corners = native.loopEdgeUses(native.faceOuterLoop(face)).map((use) => native.edgeUseStart(use));
            const points = corners.map((corner) => native.vertexPosition(corner));
            known = {
              normal: native.faceNormal(face), material: sameMaterials ? native.faceMaterial(face) : null,
              corners, points, sliver: isSliver(points),
            };
            faces.set(face, known);
          }
          return known;
        };
        const between = (edge, start) => {
          const pair = native.edgeFaces(edge);
          if (pair.length !== 2 || pair[0] === pair[1]) return false;
          const a = facts(pair[0]);
          const b = facts(pair[1]);
          if (a.normal === null || b.normal === null || a.sliver || b.sliver) return false;
          const n = a.normal;
          if (n[0] * b.normal[0] + n[1] * b.normal[1] + n[2] * b.normal[2] < 1 - 1e-9) return false;
          for (const p of b.points) {
            if (Math.abs((p[0] - start[0]) * n[0] + (p[1] - start[1]) * n[1] + (p[2] - start[2]) * n[2]) > 1e-9) {
              return false;
            }
          }
          if (sameMaterials && a.material !== b.material) return false;
          if (a.corners.length !== b.corners.length) return true;
          const shared = new Set(a.corners);
          return !b.corners.every((corner) => shared.has(corner));
        };
        const candidates = new Set();
        for (const [edge, start] of edgesOf(context)) {
          if (between(edge, start)) candidates.add(edge);
        }
        // Erasing one edge of a curve erases all of it, so a curve goes whole or not at all.
        const curves = new Map();
        const kept = [];
        for (const edge of candidates) {
          const curve = native.edgeCurve(edge);
          if (curve !== null) {
            let whole = curves.get(curve);
            if (whole === undefined) {
              whole = native.curveEdges(curve).every((part) => candidates.has(part));
              curves.set(curve, whole);
            }
            if (!whole) continue;
          }
          kept.push(edge);
        }
        // Faces the model cannot merge keep the edges between them; halving finds those.
        const erase = (list) => {
          const live = list.filter((edge) => native.valid(edge));
          if (live.length === 0) return 0;
          if (native.tryEraseEdges(context, live)) return live.length;
          if (live.length === 1) return 0;
          const half = Math.ceil(live.length / 2);
          return erase(live.slice(0, half)) + erase(live.slice(half));
        };
        return erase(kept);
      });
    }
  }
  const entities = (context) => {
    const held = contexts.get(context)?.deref();
    if (held !== undefined) return held;
    const wrapper = new Entities(token);
    native.adoptContext(context);
    contextIds.set(wrapper, context);
    contexts.set(context, new WeakRef(wrapper));
    releasedContexts.register(wrapper, context);
    return wrapper;
  };

  // ---- Cameras and the export view ---------------------------------------------------------
  let storedCamera;
  class Camera {
    static {
      // A camera the model stored: the model accepted it already, so the script's tests of a
      // new camera (which imported files need not meet) are not made again.
      storedCamera = ([eye, target, up, perspective, fieldOfView]) => {
        const made = Object.create(Camera.prototype);
        Object.defineProperties(made, {
          eye: { value: new Point3d(...eye), enumerable: true }, target: { value: new Point3d(...target), enumerable: true },
          up: { value: new Vector3d(...up), enumerable: true }, perspective: { value: perspective, enumerable: true },
          fieldOfView: { value: fieldOfView, enumerable: true },
        });
        return Object.freeze(made);
      };
    }
    constructor(eye, target, options = {}) {
      const { up = [0, 0, 1], perspective = true, fieldOfView = 45 } = options ?? {};
      if (typeof perspective !== "boolean") throw new TypeError("perspective must be a boolean");
      this.eye = Point3d.from(eye);
      this.target = Point3d.from(target);
      this.up = Vector3d.from(up);
      this.perspective = perspective;
      this.fieldOfView = finite(fieldOfView, "fieldOfView");
      native.validateCamera(this.eye.toArray(), this.target.toArray(), this.up.toArray(), perspective,
        this.fieldOfView);
      Object.freeze(this);
    }
    toString() { return `Camera(eye ${this.eye}, target ${this.target})`; }
  }
  const cameraValues = (camera) => [camera.eye.toArray(), camera.target.toArray(), camera.up.toArray(),
    camera.perspective, camera.fieldOfView];
  class View {
    constructor(key) {
      check(key);
      Object.freeze(this);
    }
    get camera() { return storedCamera(native.camera()); }
    set camera(value) {
      if (!(value instanceof Camera)) throw new TypeError("View.camera expects a Camera");
      native.setCamera(...cameraValues(value));
    }
    writeImage(filename, options = {}) {
      const { width = 800, height = 600 } = options ?? {};
      if (typeof filename !== "string") throw new TypeError("writeImage expects a file name string");
      if (!Number.isInteger(width) || !Number.isInteger(height)) {
        throw new TypeError("Image width and height must be integers");
      }
      native.writeImage(filename, width, height);
    }
  }
  const view = new View(token);
  const sceneOf = ([name, ...camera]) => freeze({ name, camera: storedCamera(camera) });
  const sceneArguments = (name, camera) => {
    if (typeof name !== "string") throw new TypeError("Scene names must be strings");
    if (!(camera instanceof Camera)) throw new TypeError("Scenes expect a Camera");
    return [name, ...cameraValues(camera)];
  };
  const sceneIndex = (index) => {
    if (!Number.isInteger(index)) throw new RangeError("There is no such scene");
    return index;
  };

  // ---- The selection and the model ----------------------------------------------------------
  class Selection {
    constructor(key) {
      check(key);
      Object.freeze(this);
    }
    get length() { return native.selectionElements().length; }
    at(index) {
      const key = at(native.selectionElements(), index);
      return key === undefined ? undefined : wrap(key);
    }
    toArray() { return wrapAll(native.selectionElements()); }
    toJSON() { return this.toArray(); }
    [Symbol.iterator]() { return wrapEach(native.selectionElements()); }
    has(entity) { return native.selectionHas(id(entity)); }
    add(entity) { return native.selectionAdd(id(entity)); }
    remove(entity) { return native.selectionRemove(id(entity)); }
    clear() { native.selectionClear(); }
  }
  const selection = new Selection(token);

  class Model {
    constructor(key) {
      check(key);
      Object.freeze(this);
    }
    get entities() { return entities(native.rootContext()); }
    get activeView() { return view; }
    get scenes() { return freeze(native.scenes().map(sceneOf)); }
    addScene(name, camera) {
      return mutate(() => {
        native.addScene(...sceneArguments(name, camera));
        return this.scenes.at(-1);
      });
    }
    updateScene(index, changes = {}) {
      return mutate(() => {
        const current = this.scenes[sceneIndex(index)];
        if (current === undefined) throw new RangeError("There is no such scene");
        const { name = current.name, camera = current.camera } = changes ?? {};
        native.setScene(index, ...sceneArguments(name, camera));
        return this.scenes[index];
      });
    }
    removeScene(index) { mutate(() => native.removeScene(sceneIndex(index))); }
    moveScene(index, newIndex) {
      return mutate(() => {
        native.moveScene(sceneIndex(index), sceneIndex(newIndex));
        return this.scenes[newIndex];
      });
    }
    get activeEntities() { return entities(native.activeContext()); }
    get selection() { return selection; }
    get definitions() { return freeze(wrapAll(native.definitions())); }
    get materials() { return freeze(wrapAll(native.materials())); }
    get layers() { return freeze(wrapAll(native.layers())); }
    findEntity(entityId) { return wrap(native.findEntity(entityId)); }
    get activePath() { return freeze(wrapAll(native.activePath())); }
    get activeTransformation() { return activeTransformation(); }
    raytest(origin, direction, options = {}) {
      const { includeHidden = false } = options ?? {};
      const hit = native.raytest(Point3d.from(origin).toArray(), Vector3d.from(direction).toArray(), !!includeHidden);
      if (hit === null) return null;
      return freeze({
        point: new Point3d(hit[1], hit[2], hit[3]), face: wrap(hit[0]), path: freeze(wrapAll(hit.slice(5))),
        distance: hit[4],
      });
    }
    isDrawingElementVisible(path, options = {}) {
      const { showHiddenGeometry = false, showHiddenObjects = false } = options ?? {};
      return native.isVisible(elementIds(path), !!showHiddenGeometry, !!showHiddenObjects);
    }
    get units() {
      return freeze({
        lengthUnit: native.unitsLengthUnit(), decimals: native.unitsDecimals(), showSuffix: native.unitsShowSuffix(),
      });
    }
    formatLength(meters) { return native.formatLength(finite(meters, "Lengths")); }
    formatArea(squareMeters) { return native.formatArea(finite(squareMeters, "Areas")); }
    formatVolume(cubicMeters) { return native.formatVolume(finite(cubicMeters, "Volumes")); }
    parseLength(text) {
      if (typeof text !== "string") throw new TypeError("parseLength expects a string");
      return native.parseLength(text);
    }
    addMaterial(name, options = {}) {
      if (typeof name !== "string") throw new TypeError("Material names must be strings");
      const { color = { r: 1, g: 1, b: 1, a: 1 }, texture = null } = options ?? {};
      return mutate(() => wrap(native.createMaterial(name, rgba(color), ...textureArguments(texture))));
    }
    addLayer(name, options = {}) {
      if (typeof name !== "string") throw new TypeError("Layer names must be strings");
      const { color = { r: 0.5, g: 0.5, b: 0.5, a: 1 } } = options ?? {};
      return mutate(() => wrap(native.createLayer(name, rgba(color))));
    }
    removeLayer(layer) {
      if (!(layer instanceof Layer)) throw new TypeError("removeLayer expects a Layer");
      mutate(() => native.eraseLayer(ids.get(layer)));
    }
    removeMaterial(material) {
      if (!(material instanceof Material)) throw new TypeError("removeMaterial expects a Material");
      mutate(() => native.eraseMaterial(ids.get(material)));
    }
    purgeUnused() {
      return mutate(() => {
        const [definitions, materials, layers] = native.purgeUnused();
        return freeze({ definitions, materials, layers });
      });
    }
    undo() { native.undo(); }
    redo() { native.redo(); }
    operation(name, body) {
      if (typeof name !== "string") throw new TypeError("Operation names must be strings");
      if (typeof body !== "function") throw new TypeError("model.operation expects a function");
      native.startOperation(name);
      let result;
      try {
        result = body();
      } catch (error) {
        native.endOperation(false);
        throw error;
      }
      if (result !== null && (typeof result === "object" || typeof result === "function") &&
          typeof result.then === "function") {
        native.endOperation(false);
        throw new ModelError("Operation bodies must be synchronous; await outside model.operation()");
      }
      native.endOperation(true);
      return result;
    }
  }
  const model = new Model(token);

  // ---- Plugin tools -------------------------------------------------------------------------
  const kCommandId = /^[A-Za-z0-9._-]+$/;
  // Queued event type to the handler that runs for it.
  const kToolEvents = new Map([
    ["activate", "activate"], ["deactivate", "deactivate"], ["suspend", "suspend"], ["resume", "resume"],
    ["move", "onMouseMove"], ["down", "onMouseDown"], ["up", "onMouseUp"], ["doubleClick", "onDoubleClick"],
    ["keyDown", "onKeyDown"], ["keyUp", "onKeyUp"], ["value", "onValue"], ["cancel", "onCancel"],
  ]);
  const kToolHandlers = [...kToolEvents.values(), "draw", "options"];
  const kSynchronousHandlers = "Tool handlers must be synchronous: don't use async functions or await";
  const kDrawSelects = "A tool's draw only describes its preview; select tools in its event handlers";
  const toolStates = new WeakMap();
  const imageIds = new WeakMap();
  const isThenable = (value) => value !== null && (typeof value === "object" || typeof value === "function") &&
    typeof value.then === "function";
  const refuseThenable = (value, message) => {
    if (isThenable(value)) throw new TypeError(message);
    return value;
  };
  // Runs `body` under a restricted-access frame that later promise jobs keep.
  const restricted = (mutation, tool, body) => {
    const previous = native.restrictAccess(mutation, tool);
    try {
      return body();
    } finally {
      native.restoreAccess(previous);
    }
  };
  // The product of the transformations of the open groups and instances, outermost first.
  const activeTransformation = () => {
    let result = new Transformation();
    for (const key of native.activePath()) result = result.multiply(wrap(key).transformation);
    return result;
  };
  const selectTool = (toolId) => native.selectTool(toolId);

  const createToolHandle = (toolId) => {
    const state = { status: "", label: "", value: "", reference: null };
    const handle = freeze({
      get id() { return toolId; },
      get status() { return state.status; },
      set status(value) { state.status = value === null || value === undefined ? "" : format(value); },
      get measurement() { return freeze({ label: state.label, value: state.value }); },
      set measurement(value) {
        if (value === null || typeof value !== "object") {
          throw new TypeError("A tool's measurement is an object with a label and a value");
        }
        state.label = format(value.label ?? "");
        state.value = format(value.value ?? "");
      },
      get reference() { return state.reference; },
      set reference(value) { state.reference = value === null || value === undefined ? null : Point3d.from(value); },
      select() { selectTool(toolId); },
    });
    toolStates.set(handle, state);
    return handle;
  };

  const registerTool = (plugin, definition) => {
    if (definition === null || typeof definition !== "object") {
      throw new TypeError("registerTool expects a tool definition object");
    }
    const { id: toolId, title, tip = "", shortcut = "", icon = "", toolbar = false, snap = true } = definition;
    if (typeof toolId !== "string" || !kCommandId.test(toolId)) {
      throw new TypeError("Tool ids must be letters, digits, dots, dashes or underscores");
    }
    if (typeof title !== "string" || title === "") throw new TypeError("Tool titles must be non-empty strings");
    if (plugin.commands.has(toolId)) throw new TypeError(`The command '${toolId}' already uses this id`);
    for (const name of kToolHandlers) {
      if (definition[name] !== undefined && typeof definition[name] !== "function") {
        throw new TypeError(`A tool's ${name} must be a function`);
      }
    }
    if (typeof tip !== "string" || typeof shortcut !== "string" || typeof icon !== "string") {
      throw new TypeError("A tool's tip, shortcut and icon must be strings");
    }
    native.registerCommand(toolId, title, tip, "always", false, shortcut, false, true, icon, Boolean(toolbar), true,
      Boolean(snap));
    const handle = createToolHandle(toolId);
    let optionsId = null;
    if (typeof definition.options === "function") {
      optionsId = `@tool/${toolId}`;
      native.addSurface(optionsId, title, "toolOptions", false, 0, 0);
      plugin.surfaces.set(optionsId, {
        kind: "toolOptions", draw: (ui) => definition.options(ui), onClose: undefined, when: undefined,
        drafts: new Map(),
      });
    }
    plugin.tools.set(toolId, freeze({ definition, handle, optionsId }));
    return handle;
  };

  const entityOf = (entityId) => (entityId === null || entityId === undefined ? null : wrap(native.findEntity(entityId)));
  const pathOf = (entityIds) => freeze(Array.from(entityIds ?? [], entityOf).filter((entity) => entity !== null));
  const toolEvent = (raw, local) => {
    let point = null;
    if (raw.point !== null && raw.point !== undefined) {
      const worldPosition = Point3d.from(raw.point.position);
      point = freeze({
        position: local.multiply(worldPosition), worldPosition, inferences: freeze([...(raw.point.inferences ?? [])]),
        vertex: entityOf(raw.point.vertex), edge: entityOf(raw.point.edge), face: entityOf(raw.point.face),
        path: pathOf(raw.point.path),
      });
    }
    const picked = raw.picked === null || raw.picked === undefined ? null :
      freeze({ entity: entityOf(raw.picked.leaf), path: pathOf(raw.picked.path) });
    return freeze({
      type: raw.type, x: raw.x, y: raw.y, shift: raw.shift === true, ctrl: raw.ctrl === true, alt: raw.alt === true,
      repeat: raw.repeat === true, key: raw.key ?? null, text: raw.text ?? null, reason: raw.reason ?? null, point,
      picked,
    });
  };

  const runTool = (entry, json) => {
    if (entry === undefined) throw new ReferenceError("This plugin has no such tool");
    const { definition, handle, optionsId } = entry;
    for (const raw of JSON.parse(json)) {
      if (optionsId !== null && (raw.type === "activate" || raw.type === "deactivate")) {
        native.setSurfaceOpen(optionsId, raw.type === "activate");
      }
      const name = kToolEvents.get(raw.type);
      const handler = name === undefined ? undefined : definition[name];
      if (typeof handler !== "function") continue;
      const event = toolEvent(raw, activeTransformation().inverse());
      let result;
      if (raw.type === "value") {
        result = handler.call(definition, event.text, event);
      } else if (raw.type === "cancel") {
        result = handler.call(definition, event.reason, event);
      } else {
        result = handler.call(definition, event);
      }
      refuseThenable(result, kSynchronousHandlers);
    }
    const world = activeTransformation();
    const shapes = [];
    if (typeof definition.draw === "function") {
      restricted("", kDrawSelects, () => refuseThenable(definition.draw(createToolView(shapes, world)),
        kSynchronousHandlers));
    }
    const state = toolStates.get(handle);
    return JSON.stringify({
      status: state.status, measurementLabel: state.label, measurement: state.value,
      reference: state.reference === null ? null : world.multiply(state.reference).toArray(), shapes,
    });
  };

  const kStipples = ["solid", "dashed", "dotted"];
  const kBoxEdges = [0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7];
  const previewStyle = (style, defaultWidth = 1) => {
    if (style === null || typeof style !== "object") throw new TypeError("Preview styles must be objects");
    const { color = null, width = defaultWidth, stipple = "solid", screen = false } = style;
    if (!kStipples.includes(stipple)) throw new RangeError('A stipple is "solid", "dashed" or "dotted"');
    const [r, g, b, a] = color === null ? [0.1, 0.1, 0.1, 1] : rgba(color);
    return { screen: Boolean(screen), color: { r, g, b, a }, width: Math.max(0, finite(width, "Widths")), stipple };
  };
  const createToolView = (shapes, world) => {
    const m = matrix(world);
    const place = (value) => {
      const p = Point3d.from(value);
      return [m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
        m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]];
    };
    const placeAll = (points, screen) => Array.from(points, (point) => {
      if (!screen) return place(point);
      if (!Array.isArray(point) || point.length < 2) throw new TypeError("Screen points must be [x, y] arrays");
      return [finite(point[0], "Screen points"), finite(point[1], "Screen points")];
    });
    const add = (kind, points, style, defaultWidth = 1, extra = {}) => {
      const { screen, color, width, stipple } = previewStyle(style, defaultWidth);
      shapes.push({ kind, points: placeAll(points, screen), screen, color, width, stipple, ...extra });
    };
    return freeze({
      lines(points, style = {}) { add("lines", points, style); },
      polyline(points, style = {}) { add("polyline", points, style); },
      polygon(points, style = {}) { add("polygon", points, style); },
      points(points, style = {}) { add("points", points, style, 6); },
      text(position, content, style = {}) { add("text", [position], style, 1, { text: format(content) }); },
      box(origin, size, style = {}) {
        if (style === null || typeof style !== "object") throw new TypeError("Preview styles must be objects");
        const { transformation: placed = null, ...rest } = style;
        if (placed !== null && !(placed instanceof Transformation)) {
          throw new TypeError("A box's transformation must be a Transformation");
        }
        if (style.screen) throw new TypeError("Boxes are in model space; draw screen rectangles with polyline");
        const o = Point3d.from(origin);
        const [w, d, h] = three(size, "a box size").map((value) => finite(value, "Box sizes"));
        const corners = [];
        for (let i = 0; i < 8; ++i) {
          const corner = new Point3d(o.x + (i & 1 ? w : 0), o.y + (i & 2 ? d : 0), o.z + (i & 4 ? h : 0));
          corners.push(placed === null ? corner : placed.multiply(corner));
        }
        add("lines", kBoxEdges.map((i) => corners[i]), rest);
      },
      image(image, corners, style = {}) {
        const imageId = image !== null && typeof image === "object" ? imageIds.get(image) : undefined;
        if (imageId === undefined) {
          throw new TypeError("view.image draws an image from context.loadImage or context.createImage");
        }
        const list = Array.from(corners ?? []);
        if (list.length !== 4) {
          throw new TypeError("An image needs four corners: its top left, top right, bottom right and bottom left");
        }
        if (style === null || typeof style !== "object") throw new TypeError("Preview styles must be objects");
        const opacity = Math.min(1, Math.max(0, finite(style.opacity ?? 1, "Opacity")));
        add("image", list, style, 1, { image: imageId, opacity });
      },
    });
  };

  const createImageHandle = ([imageId, width, height]) => {
    const handle = freeze({
      width, height,
      pixels() { return native.imagePixels(imageId); },
      toPng() { return native.encodeImagePng(imageId); },
      dispose() { native.disposeImage(imageId); },
      toString() { return `Image(${width} x ${height})`; },
    });
    imageIds.set(handle, imageId);
    return handle;
  };

  // ---- Plugin widgets and forms --------------------------------------------------------------
  const kTones = ["normal", "muted", "success", "warning", "error"];
  const kFieldTypes = ["text", "textBox", "number", "integer", "length", "angle", "slider", "checkbox", "toggle",
    "radio", "dropdown", "color", "material"];
  const kCanvasEvents = ["click", "doubleClick", "drag", "release"];
  const kMaxNesting = 64;
  const kSynchronousDraw = "Drawing must be synchronous: don't use async functions or await in draw";
  const kValidateReads = "A form's validate only checks the values; change the model, the selection or the tool " +
    "with the values the form returns";
  const label = (value, what = "Labels") => {
    if (typeof value !== "string") throw new TypeError(`${what} must be strings`);
    return value;
  };
  const widgetOptions = (options) => {
    if (options === undefined) return {};
    if (options === null || typeof options !== "object") throw new TypeError("Widget options must be objects");
    return options;
  };
  const optionalNumber = (value, what) => (value === undefined || value === null ? undefined : finite(value, what));
  const uiColor = (value) => {
    if (value === null || typeof value !== "object") throw new TypeError("Colors must be objects with r, g, b and a");
    const { r, g, b, a = 1 } = value;
    return { r: finite(r, "Color components"), g: finite(g, "Color components"), b: finite(b, "Color components"),
      a: finite(a, "Color components") };
  };
  const body = (value, what) => {
    if (typeof value !== "function") throw new TypeError(`${what} needs a function that draws its content`);
    return value;
  };
  const readOnly = (reason, callback) => restricted(reason, "", callback);
  const sameValue = (a, b) => {
    if (Object.is(a, b)) return true;
    if (a instanceof Entity || b instanceof Entity) return false;
    if (a === null || b === null || typeof a !== "object" || typeof b !== "object") return false;
    return JSON.stringify(a) === JSON.stringify(b);
  };
  const keySegment = (text) =>
    String(text).replace(/[%/#]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  const snapshot = (values) => {
    const copy = {};
    for (const [key, value] of Object.entries(values)) {
      copy[key] = value !== null && typeof value === "object" && !(value instanceof Entity) ?
        JSON.parse(JSON.stringify(value)) : value;
    }
    return copy;
  };
  const groupDigits = (whole, grouping, repeats, separator) => {
    if (grouping.length === 0 || separator === "") return whole;
    const groups = [];
    let end = whole.length;
    for (let index = 0; end > 0; ++index) {
      let size = 0;
      if (index < grouping.length) size = grouping[index];
      else if (repeats) size = grouping[grouping.length - 1];
      if (!(size > 0) || size >= end) {
        groups.unshift(whole.slice(0, end));
        break;
      }
      groups.unshift(whole.slice(end - size, end));
      end -= size;
    }
    return groups.join(separator);
  };
  const formatNumberAs = (numberFormat, value, options = {}) => {
    finite(value, "Formatted values");
    if (options === null || typeof options !== "object") throw new TypeError("Number format options must be objects");
    const { decimals, grouping = true } = options;
    let text;
    if (decimals === undefined) {
      text = String(Math.abs(value));
    } else {
      if (typeof decimals !== "number" || !Number.isInteger(decimals) || decimals < 0 || decimals > 20) {
        throw new RangeError("Decimals must be whole numbers from 0 to 20");
      }
      text = Math.abs(value).toFixed(decimals);
    }
    const exponentAt = text.search(/e/i);
    const mantissa = exponentAt < 0 ? text : text.slice(0, exponentAt);
    const exponent = exponentAt < 0 ? "" : text.slice(exponentAt);
    const [whole, fraction] = mantissa.split(".");
    const grouped = grouping && exponentAt < 0 ?
      groupDigits(whole, numberFormat.grouping, numberFormat.groupingRepeats, numberFormat.group) : whole;
    const written = grouped + (fraction === undefined ? "" : numberFormat.decimal + fraction) + exponent;
    return value < 0 && /[1-9]/.test(mantissa) ? `-${written}` : written;
  };
  const formatCsvAs = (numberFormat, rows) => {
    if (!Array.isArray(rows) || !rows.every((row) => Array.isArray(row))) {
      throw new TypeError("CSV rows must be an array of arrays");
    }
    const separator = numberFormat.list;
    const field = (cell) => {
      let text;
      if (cell === null || cell === undefined) text = "";
      else if (typeof cell === "number") text = Number.isFinite(cell) ? formatNumberAs(numberFormat, cell, { grouping: false }) : "";
      else text = String(cell);
      const quoted = (separator !== "" && text.includes(separator)) || /["\r\n]/.test(text) || /^\s|\s$/.test(text);
      return quoted ? `"${text.replaceAll('"', '""')}"` : text;
    };
    return rows.map((row) => `${row.map(field).join(separator)}\r\n`).join("");
  };

  const createUi = (inputs, close, base = "", drafts = new Map()) => {
    const root = [];
    const used = new Map();
    const formCounts = new Map();
    let scope = base;
    let nodes = root;
    let depth = 0;
    let disabledDepth = 0;

    const keyOf = (segment) => {
      const key = `${scope}/${keySegment(segment)}`;
      const uses = (used.get(key) ?? 0) + 1;
      used.set(key, uses);
      return uses === 1 ? key : `${key}#${uses}`;
    };
    const node = (kind, name, options, fields = {}) => {
      const { id: widgetId, tip, error } = options;
      if (widgetId !== undefined && (typeof widgetId !== "string" || widgetId === "")) {
        throw new TypeError("Widget ids must be non-empty strings");
      }
      if (tip !== undefined && typeof tip !== "string") throw new TypeError("Widget tips must be strings");
      if (error !== undefined && error !== null && typeof error !== "string") {
        throw new TypeError("Widget errors must be strings");
      }
      if (depth >= kMaxNesting) throw new RangeError(`Widgets may nest at most ${kMaxNesting} levels deep`);
      const made = { kind, key: keyOf(widgetId ?? (name === "" ? kind : name)), label: name };
      if (tip) made.tip = tip;
      if (error) made.error = error;
      if (options.disabled === true || disabledDepth > 0) made.disabled = true;
      Object.assign(made, fields);
      nodes.push(made);
      return made;
    };
    // The user's change of a widget that is not disabled, as {value}, or undefined.
    const changeOf = (made) =>
      (made.disabled !== true && Object.hasOwn(inputs, made.key) ? { value: inputs[made.key] } : undefined);
    const within = (made, draw, ...args) => {
      const saved = [scope, nodes];
      scope = made.key;
      nodes = made.children;
      ++depth;
      try {
        refuseThenable(draw(...args), kSynchronousDraw);
      } finally {
        --depth;
        [scope, nodes] = saved;
      }
    };

    const textField = (kind, name, value, options, fields) => {
      if (typeof value !== "string") throw new TypeError("Text field values must be strings");
      const made = node(kind, label(name), options, { text: value, ...fields });
      const change = changeOf(made);
      if (change === undefined || typeof change.value !== "string") return value;
      made.text = change.value;
      return change.value;
    };
    const numeric = (kind, name, value, options, fields = {}, integer = false) => {
      finite(value, "Field values");
      const shown = integer ? Math.round(value) : value;
      const made = node(kind, label(name), options, {
        number: shown, min: optionalNumber(options.min, "Minimums"), max: optionalNumber(options.max, "Maximums"),
        ...fields,
      });
      const change = changeOf(made);
      if (change === undefined || typeof change.value !== "number" || !Number.isFinite(change.value)) return shown;
      made.number = integer ? Math.round(change.value) : change.value;
      return made.number;
    };
    const decimals = (options, fallback) => Math.round(finite(options.decimals ?? fallback, "Decimals"));
    const flag = (kind, name, value, options) => {
      if (typeof value !== "boolean") throw new TypeError("Checkbox and toggle values must be booleans");
      const made = node(kind, label(name), options, { flag: value });
      const change = changeOf(made);
      if (change === undefined || typeof change.value !== "boolean") return value;
      made.flag = change.value;
      return change.value;
    };
    const choice = (kind, name, value, choices, options) => {
      if (!Array.isArray(choices) || !choices.every((c) => typeof c === "string")) {
        throw new TypeError("Choices must be an array of strings");
      }
      const made = node(kind, label(name), options, { index: choices.indexOf(value), choices: [...choices] });
      const change = changeOf(made);
      if (change === undefined || !Number.isInteger(change.value) || change.value < 0 ||
          change.value >= choices.length) {
        return value;
      }
      made.index = change.value;
      return choices[change.value];
    };
    const canvasPoint = (point) => {
      if (!Array.isArray(point) || point.length !== 2 || !point.every((v) => typeof v === "number" && Number.isFinite(v))) {
        throw new TypeError("Canvas points must be [x, y] arrays");
      }
      return [point[0], point[1]];
    };
    const createCanvas = (shapes) => {
      const add = (shape, points, style, extra = {}) => {
        if (style === null || typeof style !== "object") throw new TypeError("Canvas styles must be objects");
        const { id: shapeId = "", fill = null, width = 1 } = style;
        if (typeof shapeId !== "string") throw new TypeError("Canvas shape ids must be strings");
        const filled = fill === null ? null : uiColor(fill);
        let stroke = null;
        if (style.stroke === undefined) {
          if (filled === null && shape !== "text") stroke = { r: 0.85, g: 0.87, b: 0.9, a: 1 };
        } else if (style.stroke !== null) {
          stroke = uiColor(style.stroke);
        }
        shapes.push({ shape, id: shapeId, points: points.map(canvasPoint), stroke, fill: filled,
          width: Math.max(0, finite(width, "Widths")), ...extra });
      };
      return freeze({
        line(points, style = {}) {
          if (!Array.isArray(points) || points.length < 2) {
            throw new TypeError("A canvas line needs two or more [x, y] points");
          }
          add("polyline", points, style);
        },
        polygon(points, style = {}) {
          if (!Array.isArray(points) || points.length < 3) {
            throw new TypeError("A canvas polygon needs three or more [x, y] points");
          }
          add("polygon", points, style);
        },
        rect(x, y, width, height, style = {}) {
          const [left, top] = canvasPoint([x, y]);
          const [w, h] = canvasPoint([width, height]);
          add("polygon", [[left, top], [left + w, top], [left + w, top + h], [left, top + h]], style);
        },
        circle(center, radius, style = {}) {
          add("circle", [center], style, { radius: Math.max(0, finite(radius, "Radii")) });
        },
        text(position, content, style = {}) { add("text", [position], style, { text: format(content) }); },
      });
    };
    const treeItems = (items, level) => {
      if (!Array.isArray(items)) throw new TypeError("Tree items must be an array");
      if (level > kMaxNesting && items.length > 0) {
        throw new RangeError(`Tree items may nest at most ${kMaxNesting} levels deep`);
      }
      return items.map((item) => {
        if (item === null || typeof item !== "object" || typeof item.id !== "string") {
          throw new TypeError("Tree items must be objects with a string id");
        }
        return {
          id: item.id, label: label(item.label ?? item.id, "Tree item labels"), open: item.open === true,
          children: item.children === undefined ? [] : treeItems(item.children, level + 1),
        };
      });
    };
    const fieldDefault = (field) => {
      switch (field.type) {
        case "text": case "textBox": return "";
        case "slider": return field.min ?? 0;
        case "checkbox": case "toggle": return false;
        case "radio": case "dropdown": return Array.isArray(field.choices) ? field.choices[0] : undefined;
        case "color": return { r: 1, g: 1, b: 1, a: 1 };
        case "material": return null;
        default: return 0;
      }
    };

    const ui = {
      text(content, options) {
        const o = widgetOptions(options);
        const tone = o.tone ?? "normal";
        if (!kTones.includes(tone)) throw new RangeError(`Text tones are ${kTones.join(", ")}`);
        node("text", "", o, { text: format(content), tone });
      },
      heading(content, options) { node("heading", "", widgetOptions(options), { text: format(content) }); },
      separator(title = "", options) { node("separator", label(title, "Separator titles"), widgetOptions(options)); },
      spacing() { node("spacing", "", {}); },
      readOnly(name, value, options) { node("readOnly", label(name), widgetOptions(options), { text: format(value) }); },
      textField(name, value, options) {
        const o = widgetOptions(options);
        return textField("textField", name, value, o, { hint: label(o.hint ?? "", "Hints") });
      },
      textBox(name, value, options) {
        const o = widgetOptions(options);
        return textField("textBox", name, value, o, { index: Math.max(1, Math.round(finite(o.lines ?? 4, "Lines"))) });
      },
      number(name, value, options) {
        const o = widgetOptions(options);
        return numeric("number", name, value, o, { decimals: decimals(o, 3) });
      },
      integer(name, value, options) { return numeric("integer", name, value, widgetOptions(options), {}, true); },
      length(name, value, options) { return numeric("length", name, value, widgetOptions(options)); },
      angle(name, value, options) {
        const o = widgetOptions(options);
        return numeric("angle", name, value, o, { decimals: decimals(o, 1) });
      },
      slider(name, value, options) {
        const o = widgetOptions(options);
        const min = finite(o.min ?? 0, "Minimums");
        const max = finite(o.max ?? 1, "Maximums");
        if (!(min < max)) throw new RangeError("A slider's min must be less than its max");
        const integer = o.integer === true;
        return numeric(integer ? "integerSlider" : "slider", name, value, { ...o, min, max },
          { decimals: decimals(o, 2), hint: label(o.suffix ?? "", "Suffixes") }, integer);
      },
      checkbox(name, value, options) { return flag("checkbox", name, value, widgetOptions(options)); },
      toggle(name, value, options) { return flag("toggle", name, value, widgetOptions(options)); },
      radio(name, value, choices, options) { return choice("radio", name, value, choices, widgetOptions(options)); },
      dropdown(name, value, choices, options) {
        return choice("dropdown", name, value, choices, widgetOptions(options));
      },
      color(name, value, options) {
        const o = widgetOptions(options);
        const made = node("color", label(name), o, { color: uiColor(value), alpha: o.alpha === true });
        const change = changeOf(made);
        if (change === undefined || change.value === null || typeof change.value !== "object") return value;
        made.color = uiColor(change.value);
        return freeze({ ...made.color });
      },
      material(name, value, options) {
        if (value !== null && !(value instanceof Material)) {
          throw new TypeError("A material field's value must be a Material or null");
        }
        const materials = model.materials;
        const found = value === null ? -1 : materials.findIndex((m) => ids.get(m) === ids.get(value));
        const made = node("swatches", label(name), widgetOptions(options), {
          choices: ["Default Material", ...materials.map((m) => m.name)],
          swatches: [{ r: 1, g: 1, b: 1, a: 1 }, ...materials.map((m) => ({ ...m.color }))],
          index: found + 1,
        });
        const change = changeOf(made);
        if (change === undefined || !Number.isInteger(change.value) || change.value < 0 ||
            change.value > materials.length) {
          return value;
        }
        made.index = change.value;
        return change.value === 0 ? null : materials[change.value - 1];
      },
      button(name, options) {
        const o = widgetOptions(options);
        const made = node("button", label(name), o, { flag: o.primary === true });
        return changeOf(made)?.value === true;
      },
      image(image, options) {
        const imageId = image !== null && typeof image === "object" ? imageIds.get(image) : undefined;
        if (imageId === undefined) {
          throw new TypeError("ui.image shows an image from context.loadImage or context.createImage");
        }
        const o = widgetOptions(options);
        node("image", "", o, { text: String(imageId), width: Math.max(0, finite(o.width ?? 0, "Image widths")),
          height: Math.max(0, finite(o.height ?? 0, "Image heights")) });
      },
      progress(fraction, options) {
        const o = widgetOptions(options);
        node("progress", "", o, { number: Math.min(1, Math.max(0, finite(fraction, "Progress"))),
          text: label(o.text ?? "", "Progress texts") });
      },
      tree(name, items, selected, options) {
        if (selected !== null && typeof selected !== "string") {
          throw new TypeError("A tree's selected item must be an id string or null");
        }
        const made = node("tree", label(name), widgetOptions(options), { items: treeItems(items, 1),
          text: selected ?? "" });
        const change = changeOf(made);
        if (change === undefined || typeof change.value !== "string") return selected;
        made.text = change.value;
        return change.value;
      },
      table(name, columns, rows, selection, options) {
        const o = widgetOptions(options);
        if (!Array.isArray(columns) || columns.length === 0) throw new TypeError("A table needs an array of columns");
        if (!Array.isArray(rows)) throw new TypeError("A table's rows must be an array");
        const multiple = Array.isArray(selection);
        if (!(selection === null || typeof selection === "string" || multiple)) {
          throw new TypeError("A table's selection must be a row id, null, or an array of row ids");
        }
        const selected = multiple ? selection.map((rowId) => label(rowId, "Selected row ids")) :
          selection === null ? [] : [selection];
        const { onActivate } = o;
        if (onActivate !== undefined && typeof onActivate !== "function") {
          throw new TypeError("A table's onActivate must be a function");
        }
        const made = node("table", label(name), o, {
          columns: columns.map((column) => (typeof column === "string" ? { title: column, numeric: false } :
            { title: label(column?.title, "Column titles"), numeric: column.numeric === true })),
          rows: rows.map((row) => {
            if (row === null || typeof row !== "object" || typeof row.id !== "string" || !Array.isArray(row.cells)) {
              throw new TypeError("Table rows must be objects with a string id and an array of cells");
            }
            return { id: row.id, cells: row.cells.map((cell) => format(cell)) };
          }),
          selection: selected, flag: multiple,
          index: Math.max(1, Math.round(finite(o.visibleRows ?? 10, "Visible rows"))),
          activates: onActivate !== undefined,
        });
        const change = changeOf(made);
        if (change === undefined) return selection;
        const idList = (value) => Array.isArray(value) && value.every((v) => typeof v === "string");
        let chosen;
        let activated;
        if (idList(change.value)) {
          chosen = change.value;
        } else if (onActivate !== undefined && change.value !== null && typeof change.value === "object" &&
                   idList(change.value.selection)) {
          chosen = change.value.selection;
          activated = change.value.activated;
        } else {
          return selection;
        }
        made.selection = [...chosen];
        if (activated !== undefined && made.rows.some((row) => row.id === activated)) {
          refuseThenable(onActivate(activated),
            "onActivate must be synchronous: don't use async functions or await in it");
        }
        return multiple ? freeze([...chosen]) : (chosen[0] ?? null);
      },
      canvas(name, height, draw, options) {
        body(draw, "A canvas");
        const shapes = [];
        const made = node("canvas", label(name), widgetOptions(options),
          { number: Math.max(1, finite(height, "Canvas heights")), shapes });
        const change = changeOf(made)?.value;
        const event = change !== null && typeof change === "object" && kCanvasEvents.includes(change.type) ?
          freeze({ type: change.type, x: change.x, y: change.y, dx: change.dx, dy: change.dy,
            item: change.item === "" || change.item === undefined ? null : change.item, button: change.button }) :
          null;
        refuseThenable(draw(createCanvas(shapes), event), kSynchronousDraw);
        return event;
      },
      section(title, draw, options) {
        body(draw, "A section");
        const o = widgetOptions(options);
        within(node("section", label(title, "Section titles"), o, { flag: o.open !== false, children: [] }), draw);
      },
      row(draw, options) {
        body(draw, "A row");
        within(node("row", "row", widgetOptions(options), { children: [] }), draw);
      },
      columns(draws, options) {
        if (!Array.isArray(draws) || draws.length === 0 || !draws.every((d) => typeof d === "function")) {
          throw new TypeError("columns needs an array of functions, one per column");
        }
        const made = node("columns", "columns", widgetOptions(options), { children: [] });
        within(made, () => {
          draws.forEach((draw, index) => within(node("column", String(index), {}, { children: [] }), draw));
        });
      },
      tabs(pages, options) {
        if (pages === null || typeof pages !== "object" || Array.isArray(pages) ||
            !Object.values(pages).every((page) => typeof page === "function")) {
          throw new TypeError("tabs needs an object from tab title to a function that draws the tab");
        }
        const made = node("tabs", "tabs", widgetOptions(options), { children: [] });
        within(made, () => {
          for (const [title, page] of Object.entries(pages)) within(node("tab", title, {}, { children: [] }), page);
        });
      },
      disabled(when, draw) {
        body(draw, "disabled");
        if (when) ++disabledDepth;
        try {
          refuseThenable(draw(), kSynchronousDraw);
        } finally {
          if (when) --disabledDepth;
        }
      },
      list(name, items, drawItem, options) {
        if (!Array.isArray(items)) throw new TypeError("list needs an array of items");
        if (typeof drawItem !== "function") throw new TypeError("list needs a function that draws an item");
        const o = widgetOptions(options);
        const { add, remove, key: itemKeyOf, addLabel = "Add", removeLabel = "Remove", open = true } = o;
        if (add !== undefined && typeof add !== "function") {
          throw new TypeError("A list's add must be a function that returns a new item");
        }
        if (itemKeyOf !== undefined && typeof itemKeyOf !== "function") {
          throw new TypeError("A list's key must be a function of an item and its index");
        }
        const made = node("section", label(name), { id: o.id, tip: o.tip, error: o.error, disabled: o.disabled },
          { flag: open !== false, children: [] });
        const result = [];
        within(made, () => {
          const seen = new Set();
          items.forEach((item, index) => {
            const itemKey = itemKeyOf === undefined ? String(index) : String(itemKeyOf(item, index));
            if (seen.has(itemKey)) throw new TypeError(`A list's items need different keys; '${itemKey}' repeats`);
            seen.add(itemKey);
            scope = `${made.key}/${keySegment(itemKey)}`;
            ui.separator(String(index + 1), { id: "item" });
            refuseThenable(drawItem(item, index), kSynchronousDraw);
            const removed = remove ? ui.button(label(removeLabel, "Button labels"), { id: "remove" }) : false;
            if (!removed) result.push(item);
          });
          scope = made.key;
          if (add !== undefined && ui.button(label(addLabel, "Button labels"), { id: "add" })) {
            result.push(refuseThenable(add(), "A list's add must be synchronous: don't use async functions or await in it"));
          }
        });
        return result;
      },
      form(values, schema, options) {
        if (values === null || typeof values !== "object" || schema === null || typeof schema !== "object") {
          throw new TypeError("form needs a values object and a schema object");
        }
        if (options !== undefined && (options === null || typeof options !== "object")) {
          throw new TypeError("Form options must be objects");
        }
        const validate = options?.validate;
        if (validate !== undefined && typeof validate !== "function") {
          throw new TypeError("A form's validate must be a function");
        }
        const count = (formCounts.get(scope) ?? 0) + 1;
        formCounts.set(scope, count);
        const formKey = `${scope}/form#${count}`;
        const keys = Object.keys(schema);
        let draft = drafts.get(formKey);
        if (draft !== undefined && keys.some((key) => !sameValue(draft.base[key], values[key]))) {
          drafts.delete(formKey);
          draft = undefined;
        }
        const shown = draft === undefined ? values : draft.values;
        const copy = { ...values };
        const fieldNodes = new Map();
        for (const key of keys) {
          const field = schema[key];
          if (field === null || typeof field !== "object" || !kFieldTypes.includes(field.type)) {
            throw new TypeError(`The form field '${key}' needs a type: ${kFieldTypes.join(", ")}`);
          }
          const { type, label: fieldLabel = key, ...rest } = field;
          const fieldOptions = { ...rest, id: key };
          const current = shown[key] === undefined ? fieldDefault(field) : shown[key];
          const before = nodes.length;
          switch (type) {
            case "text": copy[key] = ui.textField(fieldLabel, current, fieldOptions); break;
            case "radio": case "dropdown": copy[key] = ui[type](fieldLabel, current, field.choices, fieldOptions); break;
            default: copy[key] = ui[type](fieldLabel, current, fieldOptions); break;
          }
          fieldNodes.set(key, nodes[before]);
        }
        if (validate === undefined) return copy;
        let errors;
        if (keys.some((key) => !sameValue(copy[key], shown[key]))) {
          const result = readOnly(kValidateReads, () => refuseThenable(validate({ ...copy }),
            "A form's validate must be synchronous: don't use async functions or await in it"));
          if (result !== null && result !== undefined && typeof result !== "object") {
            throw new TypeError("A form's validate returns an object of messages by field, or nothing");
          }
          errors = Object.entries(result ?? {}).filter(([, message]) => message);
        } else {
          errors = draft === undefined ? [] : Object.entries(draft.errors);
        }
        if (errors.length === 0) {
          drafts.delete(formKey);
          return copy;
        }
        drafts.set(formKey, { base: snapshot(values), values: copy, errors: Object.fromEntries(errors) });
        for (const [key, message] of errors) {
          const target = fieldNodes.get(key);
          if (target !== undefined) target.error = format(message);
          else ui.text(message, { tone: "error" });
        }
        return values;
      },
      close() { close(); },
    };
    return { ui: freeze(ui), root };
  };

  // ---- Plugin context ------------------------------------------------------------------------
  const kListenerEvents = new Map([
    ["onDocumentClosed", "documentClosed"], ["onDocumentOpened", "documentOpened"],
    ["onActiveContextChanged", "activeContextChanged"], ["onSelectionChanged", "selectionChanged"],
    ["onModelChanged", "modelChanged"], ["onCameraChanged", "cameraChanged"], ["onViewResized", "viewResized"],
  ]);
  const kSurfaceIds = "Panel and dialog ids must be letters, digits, dots, dashes or underscores";
  const jsonOf = (value, what) => {
    let text;
    try {
      text = JSON.stringify(value);
    } catch {
      text = undefined;
    }
    if (typeof text !== "string") throw new TypeError(`${what} must be JSON values`);
    return text;
  };
  const extensionsOf = (list) => Array.from(list ?? [], (extension) => {
    const bare = typeof extension === "string" && extension.startsWith(".") ? extension.slice(1) : extension;
    if (typeof bare !== "string" || !/^[A-Za-z0-9]+$/.test(bare)) {
      throw new TypeError('File extensions are letters and digits, such as "stl"');
    }
    return bare.toLowerCase();
  });
  const currentNumberFormat = () => {
    const [decimal, group, list, grouping, groupingRepeats] = native.numberFormat();
    return freeze({ decimal, group, grouping: freeze([...grouping]), groupingRepeats, list });
  };
  const releasedFiles = new FinalizationRegistry((handle) => native.releaseChosenFile(handle));
  const createChosenFile = (handle, name) => {
    // Every method closes over the lifetime object, so the handle is released only when
    // neither the file nor any of its methods can be reached.
    const lifetime = { handle };
    const file = freeze({
      name,
      readText: () => native.readChosenFile(lifetime.handle, false),
      readBytes: () => native.readChosenFile(lifetime.handle, true),
      writeText: (text) => native.writeChosenFile(lifetime.handle, label(text, "Text to write")),
      writeBytes: (bytes) => native.writeChosenFile(lifetime.handle, bytes),
      toString: () => `File(${name})`,
    });
    releasedFiles.register(lifetime, handle);
    return file;
  };
  const createResponse = (requestId, status, headers) => {
    const joined = new Map();
    for (const [name, value] of headers) {
      joined.set(name, joined.has(name) ? `${joined.get(name)}, ${value}` : value);
    }
    let read = false;
    const bytes = () => {
      if (read) throw new TypeError("A response's body reads only once");
      read = true;
      const body = native.takeResponseBody(requestId);
      if (body === null) {
        throw new TypeError("Read a response's body in the code that awaits it; it isn't kept for later");
      }
      return body;
    };
    const text = () => native.decodeUtf8(bytes());
    return freeze({
      status, ok: status >= 200 && status <= 299,
      headers: freeze({
        get: (name) => joined.get(String(name).toLowerCase()) ?? null,
        has: (name) => joined.has(String(name).toLowerCase()),
        entries: () => Array.from(joined, ([name, value]) => [name, value]),
      }),
      bytes, text, json: () => JSON.parse(text()),
    });
  };
  const changeTimers = (plugin) => {
    let due = -1;
    for (const timer of plugin.timers.values()) {
      if (due < 0 || timer.due < due) due = timer.due;
    }
    native.setTimerDue(due);
  };
  const addTimer = (plugin, member, callback, delay, interval, animation) => {
    if (typeof callback !== "function") throw new TypeError(`${member} needs a callback function`);
    const wait = Number(delay ?? 0);
    if (!Number.isFinite(wait) || wait < 0) throw new RangeError(`${member} needs a delay of zero or more milliseconds`);
    const now = native.now();
    const timerId = plugin.nextTimer++;
    const timer = { callback, due: now + wait, interval: interval ? wait : null, animation };
    if (animation) Object.assign(timer, { interval: 0, start: now, last: now });
    plugin.timers.set(timerId, timer);
    changeTimers(plugin);
    return timerId;
  };
  const changeHooks = (plugin) => native.setViewportHooks(plugin.overlays.size + plugin.snapProviders.size +
    plugin.itemProviders.size > 0);
  const addHook = (plugin, set, entry) => {
    set.add(entry);
    changeHooks(plugin);
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      set.delete(entry);
      changeHooks(plugin);
    };
  };
  const waitForUser = (plugin) => {
    for (const wait of [...plugin.userWaits]) wait();
  };
  const defineSurface = (plugin, member, kind, definition) => {
    if (definition === null || typeof definition !== "object") throw new TypeError(`${member} expects a definition object`);
    const { id: surfaceId, title, draw, modal = false, width = 0, height = 0, onClose, when } = definition;
    if (typeof surfaceId !== "string" || !kCommandId.test(surfaceId)) throw new TypeError(kSurfaceIds);
    if (typeof title !== "string" || title === "") throw new TypeError("Panel and dialog titles must be non-empty strings");
    if (typeof draw !== "function") throw new TypeError(`${member} needs a draw function`);
    if (onClose !== undefined && typeof onClose !== "function") throw new TypeError("onClose must be a function");
    if (when !== undefined && (kind !== "properties" || typeof when !== "function")) {
      throw new TypeError("Only Properties sections take a when function");
    }
    native.addSurface(surfaceId, title, kind, Boolean(modal), finite(width, "Widths"), finite(height, "Heights"));
    const entry = { kind, draw: draw.bind(definition), onClose: onClose?.bind(definition),
      when: when?.bind(definition), drafts: new Map() };
    if (kind === "properties") Object.assign(entry, { containerDrafts: new WeakMap(), shown: null, previous: null });
    plugin.surfaces.set(surfaceId, entry);
    return surfaceId;
  };
  const surfaceHandle = (surfaceId, extra) => freeze({
    id: surfaceId,
    get isOpen() { return native.isSurfaceOpen(surfaceId); },
    ...extra,
  });
  const fileFilters = (filters) => Array.from(filters ?? [], (filter) => {
    if (filter === null || typeof filter !== "object" || typeof filter.name !== "string") {
      throw new TypeError("File filters are objects with a name and extensions");
    }
    return { name: filter.name, extensions: extensionsOf(filter.extensions) };
  });
  const registerFormat = (plugin, member, exporter, definition) => {
    if (definition === null || typeof definition !== "object") throw new TypeError(`${member} expects a definition object`);
    const { id: formatId, name = "", extensions } = definition;
    if (typeof formatId !== "string" || !kCommandId.test(formatId)) {
      throw new TypeError("Format ids are letters, digits, dots, dashes or underscores");
    }
    const run = exporter ? definition.export : definition.import;
    if (typeof run !== "function") {
      throw new TypeError(`${member} needs ${exporter ? "an export" : "an import"} function`);
    }
    const list = extensionsOf(extensions);
    if (list.length === 0) throw new TypeError(`${member} needs the extensions of its files, such as ["stl"]`);
    native.registerFileFormat(exporter, formatId, label(name, "Format names"), JSON.stringify(list));
    plugin.formats.set(`${exporter ? "export" : "import"}/${formatId}`, { name, run: run.bind(definition) });
  };
  const inOperationOrStep = (plugin, set) => {
    if (native.inOperation()) return set();
    return model.operation(`Change ${plugin.info.name} Data`, set);
  };

  const createContext = (plugin) => {
    const { info } = plugin;
    const viewport = freeze({
      get camera() { return storedCamera(native.viewportState().slice(0, 5)); },
      get width() { return native.viewportState()[5]; },
      get height() { return native.viewportState()[6]; },
      setCamera(camera, options = {}) {
        if (!(camera instanceof Camera)) throw new TypeError("setCamera expects a Camera");
        if (options === null || typeof options !== "object") throw new TypeError("Camera move options must be objects");
        const seconds = finite(options.duration ?? 0, "duration");
        native.setViewportCamera(...cameraValues(camera), seconds * 1000);
      },
      project(point) {
        const projected = native.projectToViewport(Point3d.from(point).toArray());
        return projected === null ? null : freeze(projected);
      },
      ray(x, y) {
        const ray = native.viewportRay(finite(x, "Screen points"), finite(y, "Screen points"));
        return ray === null ? null : freeze({ origin: new Point3d(...ray[0]), direction: new Vector3d(...ray[1]) });
      },
    });
    const dataName = (name) => label(name, "Data file names");
    const userFile = (save, options = {}) => {
      if (options === null || typeof options !== "object") throw new TypeError("File dialog options must be objects");
      const { title = save ? "Save" : "Open", filters, name = "" } = options;
      const requestId = native.requestFileDialog(save, label(title, "Titles"), JSON.stringify(fileFilters(filters)),
        label(name, "File names"));
      waitForUser(plugin);
      return new Promise((resolve, reject) => plugin.fileDialogs.set(requestId, { resolve, reject }));
    };
    const settingKey = (key) => {
      if (typeof key !== "string" || key === "") throw new TypeError("Setting keys must be non-empty strings");
      return key;
    };
    const messageDialog = (dialogId, message, options, draw, onClose) => {
      if (options === null || typeof options !== "object") throw new TypeError("Dialog options must be objects");
      const { title = info.name } = options;
      defineSurface(plugin, dialogId === "plenora.alert" ? "alert" : "confirm", "dialog",
        { id: dialogId, title, modal: true, draw, onClose });
      native.setSurfaceOpen(dialogId, true);
    };
    const members = {
      id: info.id, name: info.name, version: info.version,
      registerCommand(definition) {
        if (definition === null || typeof definition !== "object") {
          throw new TypeError("registerCommand expects a command definition object");
        }
        const { id: commandId, title, tip = "", when = "always", contextMenu = false, run, shortcut = "", icon = "",
          toolbar = false, isEnabled, isChecked } = definition;
        if (typeof commandId !== "string" || !kCommandId.test(commandId)) {
          throw new TypeError("Command ids must be letters, digits, dots, dashes or underscores");
        }
        if (typeof title !== "string" || title === "") throw new TypeError("Command titles must be non-empty strings");
        if (typeof tip !== "string") throw new TypeError("Command tips must be strings");
        if (when !== "always" && when !== "selection") {
          throw new RangeError('A command\'s "when" must be "always" or "selection"');
        }
        if (typeof run !== "function") throw new TypeError("Commands need a run function");
        if (typeof shortcut !== "string") throw new TypeError("Command shortcuts must be strings");
        if (typeof icon !== "string") throw new TypeError("Command icons must be paths, relative to the plugin folder");
        if ((isEnabled !== undefined && typeof isEnabled !== "function") ||
            (isChecked !== undefined && typeof isChecked !== "function")) {
          throw new TypeError("A command's isEnabled and isChecked must be functions");
        }
        if (plugin.tools.has(commandId)) throw new TypeError(`The tool '${commandId}' already uses this id`);
        native.registerCommand(commandId, title, tip, when, Boolean(contextMenu), shortcut,
          isEnabled !== undefined || isChecked !== undefined, isChecked !== undefined, icon, Boolean(toolbar), false,
          true);
        plugin.commands.set(commandId, { run: run.bind(definition), isEnabled: isEnabled?.bind(definition),
          isChecked: isChecked?.bind(definition) });
      },
      registerTool: (definition) => registerTool(plugin, definition),
      showMessage(text) { native.showMessage(format(text)); },
      selectDefaultTool() { selectTool(""); },
      get locale() { return native.locale(); },
      get numberFormat() { return currentNumberFormat(); },
      formatNumber: (value, options) => formatNumberAs(currentNumberFormat(), value, options),
      formatCsv: (rows) => formatCsvAs(currentNumberFormat(), rows),
      addPanel(definition) {
        const surfaceId = defineSurface(plugin, "addPanel", "panel", definition);
        return surfaceHandle(surfaceId, {
          show() { native.setSurfaceOpen(surfaceId, true); },
          hide() { native.setSurfaceOpen(surfaceId, false); },
        });
      },
      showDialog(definition) {
        const surfaceId = defineSurface(plugin, "showDialog", "dialog", definition);
        native.setSurfaceOpen(surfaceId, true);
        return surfaceHandle(surfaceId, { close() { native.setSurfaceOpen(surfaceId, false); } });
      },
      alert(message, options = {}) {
        messageDialog("plenora.alert", message, options, (ui) => {
          ui.text(message);
          ui.spacing();
          if (ui.button("OK", { primary: true })) ui.close();
        });
      },
      confirm(message, options = {}) {
        if (options === null || typeof options !== "object") throw new TypeError("Dialog options must be objects");
        const { confirmLabel = "OK", cancelLabel = "Cancel", onConfirm = () => {}, onCancel = () => {} } = options;
        if (typeof onConfirm !== "function" || typeof onCancel !== "function") {
          throw new TypeError("onConfirm and onCancel must be functions");
        }
        label(confirmLabel, "Button labels");
        label(cancelLabel, "Button labels");
        messageDialog("plenora.confirm", message, options, (ui) => {
          ui.text(message);
          ui.spacing();
          ui.row(() => {
            if (ui.button(confirmLabel, { primary: true })) {
              ui.close();
              onConfirm();
            }
            if (ui.button(cancelLabel, { id: "cancel" })) {
              ui.close();
              onCancel();
            }
          });
        }, onCancel);
      },
      files: freeze({
        open: (options) => userFile(false, options),
        save: (options) => userFile(true, options),
        data: freeze({
          readText: (name) => native.readDataFile(dataName(name), false),
          readBytes: (name) => native.readDataFile(dataName(name), true),
          writeText: (name, text) => native.writeDataFile(dataName(name), label(text, "Text to write")),
          writeBytes: (name, bytes) => native.writeDataFile(dataName(name), bytes),
          remove: (name) => native.removeDataFile(dataName(name)),
          list: () => freeze(native.listDataFiles()),
        }),
      }),
      fetch(url, options = {}) {
        if (typeof url !== "string") throw new TypeError("fetch expects a URL string");
        if (options === null || typeof options !== "object") throw new TypeError("fetch options must be objects");
        const { method = "GET", headers = {}, body: requestBody = null } = options;
        if (headers === null || typeof headers !== "object") {
          throw new TypeError("Request headers are an object of names and values");
        }
        const requestId = native.fetch(String(method).toUpperCase(), url, JSON.stringify(headers), requestBody);
        waitForUser(plugin);
        return new Promise((resolve, reject) => plugin.requests.set(requestId, { resolve, reject }));
      },
      viewport,
      settings: freeze({
        get(key, defaultValue) {
          const text = native.getSetting(settingKey(key));
          return text === null ? defaultValue : JSON.parse(text);
        },
        set(key, value) {
          settingKey(key);
          native.setSetting(key, value === undefined ? "" : jsonOf(value, "Settings"));
        },
      }),
      entityData: freeze({
        get(container) {
          const text = native.getEntityData(id(container));
          return text === null ? undefined : JSON.parse(text);
        },
        set(container, value) {
          const text = value === undefined ? "" : jsonOf(value, "Entity data");
          if (native.inOperation()) {
            mutate(() => native.setEntityData(id(container), text));
          } else {
            model.operation(`Change ${info.name} Data`, () => native.setEntityData(id(container), text));
          }
        },
      }),
      skpAttributes(container) {
        const text = container === undefined ? native.getSkpModelAttributes() : native.getSkpAttributes(id(container));
        return text === null ? undefined : JSON.parse(text);
      },
      addPropertiesSection(definition) { defineSurface(plugin, "addPropertiesSection", "properties", definition); },
      addOverlay(draw) {
        if (typeof draw !== "function") throw new TypeError("addOverlay expects a draw function");
        return addHook(plugin, plugin.overlays, { draw });
      },
      loadImage(path) {
        if (typeof path !== "string") {
          throw new TypeError("loadImage expects the path of a PNG or JPEG file in the plugin folder");
        }
        return createImageHandle(native.loadImage(path));
      },
      createImage(source) {
        if (source !== null && typeof source === "object" && !(source instanceof Uint8Array) &&
            !(source instanceof ArrayBuffer)) {
          return createImageHandle(native.createImageFromPixels(finite(source.width, "Image widths"),
            finite(source.height, "Image heights"), source.pixels));
        }
        return createImageHandle(native.createImage(source));
      },
      registerImporter(definition) { registerFormat(plugin, "registerImporter", false, definition); },
      registerExporter(definition) { registerFormat(plugin, "registerExporter", true, definition); },
      addPickableItems(definition) {
        if (definition === null || typeof definition !== "object" || typeof definition.items !== "function") {
          throw new TypeError("addPickableItems expects an object with an items function");
        }
        if (definition.onDelete !== undefined && typeof definition.onDelete !== "function") {
          throw new TypeError("onDelete must be a function");
        }
        return addHook(plugin, plugin.itemProviders, { items: definition.items.bind(definition),
          onDelete: definition.onDelete?.bind(definition) });
      },
      get selectedItems() { return freeze(native.selectedItems()); },
      get permissions() {
        const [filesDialog, pluginData, network] = native.permissions();
        return freeze({ filesDialog, pluginData, network: freeze(network) });
      },
      get features() { return freeze(native.features()); },
      addSnapProvider(provide) {
        if (typeof provide !== "function") throw new TypeError("addSnapProvider expects a function that returns snap targets");
        return addHook(plugin, plugin.snapProviders, { provide });
      },
      setTimeout: (callback, delay) => addTimer(plugin, "setTimeout", callback, delay, false, false),
      setInterval: (callback, interval) => addTimer(plugin, "setInterval", callback, interval, true, false),
      animate: (frame) => addTimer(plugin, "animate", frame, 0, false, true),
      clearTimer(timerId) {
        if (plugin.timers.delete(timerId)) changeTimers(plugin);
      },
      documentData: freeze({
        get() {
          const text = native.getDocumentData();
          return text === null ? undefined : JSON.parse(text);
        },
        set(value) {
          const text = value === undefined ? "" : jsonOf(value, "Document data");
          inOperationOrStep(plugin, () => native.setDocumentData(text));
        },
      }),
    };
    for (const [member, event] of kListenerEvents) {
      members[member] = (listener) => {
        if (typeof listener !== "function") throw new TypeError("Change listeners must be functions");
        let entries = plugin.listeners.get(event);
        if (entries === undefined) plugin.listeners.set(event, entries = new Set());
        const entry = { listener };
        entries.add(entry);
        native.setListening(event, true);
        let removed = false;
        return () => {
          if (removed) return;
          removed = true;
          entries.delete(entry);
          native.setListening(event, entries.size > 0);
        };
      };
    }
    return freeze(members);
  };

  // ---- Plugin dispatcher ---------------------------------------------------------------------
  const kWhenReads = "A Properties section's when only picks the containers it shows; edit them in its draw";
  const messageOf = (error) => (typeof error?.message === "string" ? error.message : format(error));
  const throwGathered = (errors, words) => {
    if (errors.length === 1) throw errors[0];
    if (errors.length > 1) {
      throw new AggregateError(errors, `${errors.length} ${words}: ${errors.map(messageOf).join("; ")}`);
    }
  };
  const synchronous = (what) => `${what} must be synchronous: don't use async functions or await in them`;
  const modelPoint = (point) => Point3d.from(point).toArray();
  const snapTarget = (target) => {
    const kinds = "Snap targets are objects with a point, a line or a plane";
    if (target === null || typeof target !== "object") throw new TypeError(kinds);
    const { label: text = "" } = target;
    if (typeof text !== "string") throw new TypeError("Snap target labels must be strings");
    if ("point" in target) return { kind: "point", points: [modelPoint(target.point)], label: text };
    if ("line" in target) {
      if (!Array.isArray(target.line) || target.line.length !== 2) throw new TypeError("A snap line is two points");
      return { kind: "line", points: target.line.map(modelPoint), infinite: Boolean(target.infinite ?? false),
        label: text };
    }
    if (!("plane" in target) || target.plane === null || typeof target.plane !== "object") throw new TypeError(kinds);
    return { kind: "plane", points: [modelPoint(target.plane.point)],
      normal: Vector3d.from(target.plane.normal).toArray(), label: text };
  };
  const pickableItem = (item) => {
    if (item === null || typeof item !== "object" || typeof item.id !== "string" || item.id === "") {
      throw new TypeError("Pickable items are objects with a non-empty string id");
    }
    const segments = [];
    for (const line of item.lines ?? []) {
      if (!Array.isArray(line) || line.length !== 2) throw new TypeError("An item's lines are pairs of points");
      segments.push(modelPoint(line[0]), modelPoint(line[1]));
    }
    const points = Array.from(item.points ?? [], modelPoint);
    if (segments.length === 0 && points.length === 0) {
      throw new TypeError(`The item '${item.id}' has no lines or points to pick it by`);
    }
    return { id: item.id, segments, points };
  };
  // Whether `container` still resolves, is a group or instance, and carries this plugin's data.
  const holdsData = (container) => {
    try {
      return (container instanceof Group || container instanceof ComponentInstance) && container.isValid &&
        native.getEntityData(id(container)) !== null;
    } catch {
      return false;
    }
  };

  const createDispatcher = (plugin, context) => {
    const { info } = plugin;
    const dispatch = (commandId) => {
      const command = plugin.commands.get(commandId);
      if (command === undefined) throw new ReferenceError(`This plugin has no command '${commandId}'`);
      let waiting = false;
      let finish = null;
      const wait = () => {
        waiting = true;
        plugin.userWaits.delete(wait);
        if (finish !== null) finish();
      };
      plugin.userWaits.add(wait);
      let result;
      try {
        result = command.run();
      } catch (error) {
        plugin.userWaits.delete(wait);
        throw error;
      }
      if (!isThenable(result)) {
        plugin.userWaits.delete(wait);
        return result;
      }
      return new Promise((resolve, reject) => {
        finish = () => resolve(undefined);
        if (waiting) resolve(undefined);
        Promise.resolve(result).then((value) => {
          plugin.userWaits.delete(wait);
          resolve(value);
        }, (error) => {
          plugin.userWaits.delete(wait);
          if (waiting) native.showMessage(`${info.name}: ${messageOf(error)}`);
          else reject(error);
        });
      });
    };

    const notify = async (events) => {
      const errors = [];
      for (const event of events) {
        for (const entry of [...(plugin.listeners.get(event) ?? [])]) {
          try {
            await entry.listener();
          } catch (error) {
            errors.push(error);
          }
        }
      }
      for (const [commandId, command] of plugin.commands) {
        if (command.isEnabled === undefined && command.isChecked === undefined) continue;
        let enabled = false;
        let checked = false;
        try {
          enabled = command.isEnabled === undefined || Boolean(command.isEnabled());
          checked = command.isChecked !== undefined && Boolean(command.isChecked());
        } catch (error) {
          enabled = false;
          checked = false;
          errors.push(error);
        }
        native.setCommandState(commandId, enabled, checked);
      }
      throwGathered(errors, "plugin callbacks failed");
    };

    const runTimers = () => {
      const now = native.now();
      const due = [...plugin.timers].filter(([, timer]) => timer.due <= now).sort((a, b) => a[1].due - b[1].due);
      const errors = [];
      for (const [timerId, timer] of due) {
        if (plugin.timers.get(timerId) !== timer) continue;
        let values = [];
        if (timer.interval === null) {
          plugin.timers.delete(timerId);
        } else if (timer.animation) {
          values = [(now - timer.start) / 1000, (now - timer.last) / 1000];
          timer.last = now;
          timer.due = now;
        } else if (timer.interval > 0) {
          timer.due += timer.interval * (Math.floor((now - timer.due) / timer.interval) + 1);
        } else {
          timer.due = now;
        }
        try {
          const result = timer.callback(...values);
          refuseThenable(result, "Timer callbacks must be synchronous: don't use async functions or await in them");
          if (timer.animation && result === false) plugin.timers.delete(timerId);
        } catch (error) {
          plugin.timers.delete(timerId);
          errors.push(error);
        }
      }
      changeTimers(plugin);
      throwGathered(errors, "plugin timers failed");
      return "";
    };

    const runViewport = () => {
      const shapes = [];
      const snaps = [];
      const items = [];
      const errors = [];
      const view = createToolView(shapes, new Transformation());
      const fail = (set, hook, what, error) => {
        set.delete(hook);
        errors.push(`${what} was removed after it failed: ${messageOf(error)}`);
      };
      for (const overlay of [...plugin.overlays]) {
        const before = shapes.length;
        try {
          refuseThenable(overlay.draw(view), synchronous("Overlays"));
        } catch (error) {
          shapes.length = before;
          fail(plugin.overlays, overlay, "An overlay", error);
        }
      }
      for (const provider of [...plugin.snapProviders]) {
        try {
          snaps.push(...Array.from(refuseThenable(provider.provide(context.viewport), synchronous("Snap providers")) ?? [],
            snapTarget));
        } catch (error) {
          fail(plugin.snapProviders, provider, "A snap provider", error);
        }
      }
      const owners = new Map();
      for (const provider of [...plugin.itemProviders]) {
        try {
          const read = Array.from(refuseThenable(provider.items(context.viewport), synchronous("Pickable items")) ?? [],
            pickableItem);
          const seen = new Set();
          for (const item of read) {
            if (owners.has(item.id) || seen.has(item.id)) {
              throw new TypeError(`Two pickable items have the id '${item.id}'`);
            }
            seen.add(item.id);
          }
          for (const item of read) owners.set(item.id, provider);
          items.push(...read);
        } catch (error) {
          fail(plugin.itemProviders, provider, "A pickable item provider", error);
        }
      }
      plugin.itemOwners = owners;
      if (errors.length > 0) changeHooks(plugin);
      return JSON.stringify({ shapes, snaps, items, errors });
    };

    const deleteItems = (inputs) => {
      const byProvider = new Map();
      for (const itemId of JSON.parse(inputs)) {
        const owner = plugin.itemOwners.get(itemId);
        if (owner?.onDelete === undefined) continue;
        if (!byProvider.has(owner)) byProvider.set(owner, []);
        byProvider.get(owner).push(itemId);
      }
      if (byProvider.size === 0) return "";
      model.operation(`Delete ${info.name} Items`, () => {
        for (const [owner, list] of byProvider) {
          refuseThenable(owner.onDelete(freeze(list)),
            "onDelete must be synchronous: don't use async functions or await in it");
        }
      });
      return "";
    };

    const runFileFormat = (formatId, inputs) => {
      const { handle, name, export: exporting } = JSON.parse(inputs);
      const fileFormat = plugin.formats.get(`${exporting ? "export" : "import"}/${formatId}`);
      if (fileFormat === undefined) throw new ReferenceError(`This plugin has no file format '${formatId}'`);
      const file = createChosenFile(handle, name);
      const refusal = "Importers and exporters must be synchronous: don't use async functions or await";
      if (exporting) {
        refuseThenable(fileFormat.run(file), refusal);
      } else {
        model.operation(`Import ${fileFormat.name}`, () => {
          refuseThenable(fileFormat.run(file), refusal);
        });
      }
      return "";
    };

    const settle = (table, inputs, closedMessage, settled) => {
      const answer = JSON.parse(inputs);
      const waiting = table.get(answer.id);
      if (waiting === undefined) return "";
      table.delete(answer.id);
      if (answer.closed) waiting.reject(new ReferenceError(closedMessage));
      else settled(answer, waiting);
      return "";
    };

    const picked = (entry, container) =>
      entry.when === undefined || readOnly(kWhenReads, () => entry.when(container)) === true;
    const drawFor = (entry, container, changes, close) => {
      let drafts = entry.containerDrafts.get(container);
      if (drafts === undefined) entry.containerDrafts.set(container, drafts = new Map());
      const { ui, root } = createUi(changes, close, `/@${id(container)}`, drafts);
      refuseThenable(entry.draw(ui, container), kSynchronousDraw);
      return root;
    };
    const drawSection = (entry, changes, close) => {
      // Two keys tell one selected element from more.
      const selected = native.selectionElements(2);
      const current = selected.length === 1 ? wrap(selected[0]) : null;
      // A late change applies only to a container whose wrapper the section still holds, so
      // its key cannot have passed to another entity.
      const named = new Set();
      for (const key of Object.keys(changes)) {
        const match = /^\/@(\d+)\//.exec(key);
        if (match !== null) named.add(Number(match[1]));
      }
      for (const container of new Set([entry.shown, entry.previous])) {
        if (container === null || container === current || !named.has(id(container))) continue;
        if (!holdsData(container) || !picked(entry, container)) continue;
        drawFor(entry, container, changes, close);
      }
      if (current === null || !holdsData(current) || !picked(entry, current)) return "null";
      if (current !== entry.shown) {
        entry.previous = entry.shown;
        entry.shown = current;
      }
      return JSON.stringify(drawFor(entry, current, changes, close));
    };

    const surface = async (action, surfaceId, inputs) => {
      switch (action) {
        case "tool": return runTool(plugin.tools.get(surfaceId), inputs);
        case "timers": return runTimers();
        case "viewport": return runViewport();
        case "deleteItems": return deleteItems(inputs);
        case "fileFormat": return runFileFormat(surfaceId, inputs);
        case "fetch":
          return settle(plugin.requests, inputs, "The model the request was sent from is no longer open",
            (answer, waiting) => {
              if (answer.error !== undefined && answer.error !== null) {
                waiting.reject(new TypeError(`The request failed: ${answer.error}`));
              } else {
                waiting.resolve(createResponse(answer.id, answer.status, answer.headers ?? []));
              }
            });
        case "fileDialog":
          return settle(plugin.fileDialogs, inputs, "The model the dialog was opened from is no longer open",
            (answer, waiting) => waiting.resolve(answer.file === null || answer.file === undefined ? null :
              createChosenFile(answer.file.handle, answer.file.name)));
        default: break;
      }
      const entry = plugin.surfaces.get(surfaceId);
      if (entry === undefined) throw new ReferenceError(`This plugin has no panel or dialog '${surfaceId}'`);
      if (action === "close") {
        if (entry.onClose !== undefined) await entry.onClose();
        return "";
      }
      const parsed = inputs ? JSON.parse(inputs) : {};
      const changes = parsed !== null && typeof parsed === "object" ? parsed : {};
      const close = () => native.setSurfaceOpen(surfaceId, false);
      if (entry.kind === "properties") return drawSection(entry, changes, close);
      const { ui, root } = createUi(changes, close, "", entry.drafts);
      refuseThenable(entry.draw(ui), kSynchronousDraw);
      return JSON.stringify(root);
    };
    return { dispatch, notify, surface };
  };

  const createPluginContext = (info) => {
    const plugin = {
      info: freeze({ id: String(info.id), name: String(info.name), version: String(info.version) }),
      commands: new Map(), tools: new Map(), listeners: new Map(), timers: new Map(), nextTimer: 1,
      fileDialogs: new Map(), requests: new Map(), userWaits: new Set(), formats: new Map(), overlays: new Set(),
      snapProviders: new Set(), itemProviders: new Set(), itemOwners: new Map(), surfaces: new Map(),
    };
    const context = createContext(plugin);
    return { context, ...createDispatcher(plugin, context) };
  };

  // ---- Namespace and console ----------------------------------------------------------------
  const namespace = {
    Point3d, Vector3d, Transformation, BoundingBox, MeshBuilder, Camera, View,
    ModelError, Entity, DrawingElement, Vertex, Edge, Face, Loop, EdgeUse, Curve, ArcCurve,
    ComponentDefinition, ComponentInstance, Group, Material, Layer, Guide, Text, LinearDimension,
    SectionPlane, Entities, Selection, Model,
    inches: (value) => finite(value, "Lengths") * 0.0254,
    mm: (value) => finite(value, "Lengths") * 0.001,
    toInches: (value) => finite(value, "Lengths") / 0.0254,
    toMm: (value) => finite(value, "Lengths") * 1000,
  };
  Object.defineProperty(namespace, "activeModel", { get: () => model, enumerable: true });
  Object.freeze(namespace);

  native.initialize(ModelError, (value) => format(value, true), createPluginContext);

  const print = (...values) => native.print(values.map((value) => format(value)).join(" "));
  const consoleObject = Object.freeze({
    log: print, info: print, debug: print, warn: print, error: print,
  });
  Object.defineProperty(globalThis, "plenora", {
    value: namespace, writable: false, enumerable: false, configurable: false,
  });
  Object.defineProperty(globalThis, "console", {
    value: consoleObject, writable: true, enumerable: false, configurable: true,
  });
  void box; void meshOf; void triple; void positive; void count; void id;
})
