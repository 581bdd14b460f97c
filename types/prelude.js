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
  const triple = (value, what) => {
    if (typeof value === "string" || value === null || typeof value !== "object" ||
        typeof value[Symbol.iterator] !== "function") {
      throw new TypeError(`Expected ${what} or a three-number array`);
    }
    const values = Array.from(value);
    if (values.length !== 3) throw new TypeError("Expected three coordinates");
    return values.map((v) => finite(v));
  };
  const coordinates = (value) => value;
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
  class DrawingElement extends Entity {}
  class Vertex extends Entity {}
  class Edge extends DrawingElement {}
  class Face extends DrawingElement {
    get area() { return native.faceArea(ids.get(this)); }
  }
  class Loop extends Entity {}
  class EdgeUse extends Entity {}
  class Curve extends Entity {}
  class ArcCurve extends Curve {}
  class ComponentDefinition extends DrawingElement {}
  class ComponentInstance extends DrawingElement {}
  class Group extends DrawingElement {}
  class Material extends Entity {}
  class Layer extends Entity {}
  class Guide extends DrawingElement {}
  class Text extends DrawingElement {}
  class LinearDimension extends DrawingElement {}
  class SectionPlane extends DrawingElement {}
  for (const [name, Type] of Object.entries({
    Vertex, Edge, Face, Loop, EdgeUse, Curve, ArcCurve, ComponentDefinition, ComponentInstance,
    Group, Material, Layer, Guide, Text, LinearDimension, SectionPlane,
  })) {
    types[name] = Type;
    Object.defineProperty(Type.prototype, "type", {
      value: name, writable: false, enumerable: false, configurable: false,
    });
  }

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
    addFace(points) {
      return mutate(() =>
        wrap(native.addFace(contextIds.get(this), Array.from(points, coordinates), false)));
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

  // ---- The model ----------------------------------------------------------------------------
  class Model {
    constructor(key) {
      check(key);
      Object.freeze(this);
    }
    get entities() { return entities(native.rootContext()); }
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
    ModelError, Entity, DrawingElement, Vertex, Edge, Face, Loop, EdgeUse, Curve, ArcCurve,
    ComponentDefinition, ComponentInstance, Group, Material, Layer, Guide, Text, LinearDimension,
    SectionPlane, Entities, Model,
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
  void matrix; void triple; void positive; void count; void elementIds; void id;
})
