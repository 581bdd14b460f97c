(function (native) {
  "use strict";

  // ---- Private state ------------------------------------------------------------------------
  const token = Symbol("plenora");
  // ids.get(wrapper): the entity key of an entity wrapper, or undefined for anything else. The
  // key lives in the wrapper's private field (set up with the Entity class below).
  let ids;
  const matrices = new WeakMap();
  // Entity keys are small slot numbers, so the wrapper caches are arrays indexed by key.
  // cache[key]: a WeakRef of the wrapper, made when the wrapper leaves `recent` (until then
  // `recent` holds it strongly, so it cannot be collected and needs no weak reference).
  const cache = [];
  // recent: recentWrappers[key] is the strongly held wrapper; recentKeys is a ring of the held
  // keys in insertion order, recentHead its oldest entry.
  const kRecentWrappers = 100000;
  const recentWrappers = [];
  const recentKeys = [];
  let recentHead = 0;
  const releasedEntities = new FinalizationRegistry((key) => {
    if (recentWrappers[key] !== undefined) return;
    const held = cache[key];
    if (held !== undefined && held.deref() !== undefined) return;
    cache[key] = undefined;
    native.releaseEntity(key);
  });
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

  const types = {};
  /// Lets the wrapper of `key` go from `recent`: from now on it lives as long as scripts hold
  /// it, and its collection releases the key.
  const forget = (key) => {
    const wrapper = recentWrappers[key];
    recentWrappers[key] = undefined;
    if (cache[key]?.deref() === wrapper) return;
    cache[key] = new WeakRef(wrapper);
    releasedEntities.register(wrapper, key);
  };
  // `Type`, when given, is the class of an entity the native has already adopted.
  const wrap = (value, Type) => {
    if (value === null || value === undefined) return null;
    // Reads past an array's end search its prototypes, so new keys skip them.
    const kept = value < recentWrappers.length ? recentWrappers[value] : undefined;
    if (kept !== undefined) return kept;
    const weak = value < cache.length ? cache[value] : undefined;
    let wrapper = weak?.deref();
    if (wrapper === undefined) {
      if (Type === undefined) {
        const kind = native.adoptEntity(value);
        Type = types[kind];
        if (typeof Type !== "function") throw new TypeError(`No class for entities of kind ${kind}`);
      }
      wrapper = new Type(token, value);
      if (weak !== undefined) cache[value] = undefined;
    }
    if (recentKeys.length < kRecentWrappers) {
      recentKeys.push(value);
    } else {
      forget(recentKeys[recentHead]);
      recentKeys[recentHead] = value;
      recentHead = (recentHead + 1) % kRecentWrappers;
    }
    recentWrappers[value] = wrapper;
    return wrapper;
  };
  const wrapAll = (values) => values.map((value) => wrap(value));
  const wrapEdges = (values) => {
    const wrappers = [];
    for (let i = 0; i < values.length; ++i) wrappers.push(wrap(values[i], Edge));
    return wrappers;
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
  class Entity {
    #key;
    static {
      ids = Object.freeze({
        get: (value) => (value !== null && typeof value === "object" && #key in value ? value.#key : undefined),
      });
    }
    constructor(key, value) {
      check(key);
      this.#key = value;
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
    ofType(type) { return this.toArray().filter((element) => element.type === type); }
    get vertices() { return freeze(wrapAll(native.contextVertices(contextIds.get(this)))); }
    get bounds() { return box(native.contextBounds(contextIds.get(this))); }
    get isSolid() { return native.contextIsSolid(contextIds.get(this)); }
    get volume() { return native.contextVolume(contextIds.get(this), native.identity()); }
    get activeSectionPlane() { return wrap(native.contextActiveSection(contextIds.get(this))); }
    [Symbol.iterator]() { return this.toArray()[Symbol.iterator](); }
    toJSON() { return this.toArray(); }
    toString() { return `Entities(${this.length})`; }
    addEdges(points) {
      // mutate, written out: this runs once per drawn polyline.
      try {
        return wrapEdges(native.addEdges(contextIds.get(this), Array.from(points, coordinates)));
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
        return freeze(wrapEdges(native.intersectFaces(contextIds.get(this), faceKeys, faceMatrices, otherKeys,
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
        return wrapEdges(native.intersectWith(contextIds.get(this), keys,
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
        const first = native.addEdges(context, [start.toArray(), split.toArray()]);
        const second = native.addEdges(context, [split.toArray(), end.toArray()]);
        return freeze([wrap(first[0], Edge), wrap(second[0], Edge)]);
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
    [Symbol.iterator]() { return this.toArray()[Symbol.iterator](); }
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

  // ---- Plugins ------------------------------------------------------------------------------
  const createPluginContext = (info) => {
    const commands = new Map();
    const listeners = new Map();
    const surfaces = new Map();
    const context = freeze({ id: String(info.id), name: String(info.name), version: String(info.version) });
    const dispatch = (commandId) => {
      const command = commands.get(commandId);
      if (command === undefined) throw new ReferenceError(`This plugin has no command '${commandId}'`);
      return command.run();
    };
    const notify = async (events) => {
      const errors = [];
      for (const event of events) {
        for (const listener of [...(listeners.get(event) ?? [])]) {
          try {
            await listener();
          } catch (error) {
            errors.push(error);
          }
        }
      }
      if (errors.length === 1) throw errors[0];
      if (errors.length > 1) {
        throw new AggregateError(errors,
          `${errors.length} plugin callbacks failed: ${errors.map((e) => e?.message ?? format(e)).join("; ")}`);
      }
    };
    const surface = async (action, surfaceId) => {
      if (!surfaces.has(surfaceId)) {
        throw new ReferenceError(`This plugin has no panel or dialog '${surfaceId}'`);
      }
      return "";
    };
    return { context, dispatch, notify, surface };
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
