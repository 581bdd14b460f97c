// Parametric solids: each shape is a group whose entity data holds its kind and parameters, so
// the Properties section can draw it again from edited values.

const { Vector3d } = plenora;

const length = (label, extra = {}) => ({ type: "length", label, min: 0.001, ...extra });
const integer = (label, min, max, extra = {}) => ({ type: "integer", label, min, max, ...extra });
const turnsField = { type: "number", label: "Turns", decimals: 2, tip: "Negative turns run clockwise" };
const pitchField = { type: "length", label: "Pitch", tip: "Rise per turn; negative pitches go down" };
const segmentsPerTurn = integer("Segments per turn", 3, 360);
const roundFields = { radius: length("Radius"), height: length("Height"), segments: integer("Segments", 3, 360) };
const polygonFields = {
  radius: length("Radius", { tip: "From the center to a corner" }), height: length("Height"),
  sides: integer("Sides", 3, 360),
};
const curvedFields = { radius: length("Radius"), segments: integer("Segments per 90°", 1, 24) };

const kShapes = [
  { id: "box", title: "Box", tip: "Adds a box from its width, depth and height.",
    defaults: { width: 1, depth: 1, height: 1 },
    fields: { width: length("Width"), depth: length("Depth"), height: length("Height") } },
  { id: "cylinder", title: "Cylinder", tip: "Adds a cylinder standing on its base circle.",
    defaults: { radius: 0.5, height: 1, segments: 24 }, fields: roundFields },
  { id: "cone", title: "Cone", tip: "Adds a cone standing on its base circle.",
    defaults: { radius: 0.5, height: 1, segments: 24 }, fields: roundFields },
  { id: "torus", title: "Torus", tip: "Adds a ring with a round profile, lying flat.",
    defaults: { outerRadius: 1, profileRadius: 0.25, profileSegments: 12, segments: 24 },
    fields: {
      outerRadius: length("Outer radius", { tip: "From the center to the outside of the ring" }),
      profileRadius: length("Profile radius", { tip: "Radius of the ring's round cross-section" }),
      profileSegments: integer("Profile segments", 3, 96), segments: integer("Ring segments", 3, 96),
    } },
  { id: "tube", title: "Tube", tip: "Adds a hollow cylinder from its outer radius and wall thickness.",
    defaults: { radius: 0.5, thickness: 0.05, height: 1, segments: 24 },
    fields: {
      radius: length("Outer radius"), thickness: length("Wall thickness"), height: length("Height"),
      segments: integer("Segments", 3, 360),
    } },
  { id: "prism", title: "Prism", tip: "Adds a prism on a regular polygon.",
    defaults: { radius: 0.5, height: 1, sides: 6 }, fields: polygonFields },
  { id: "pyramid", title: "Pyramid", tip: "Adds a pyramid on a regular polygon.",
    defaults: { radius: 0.5, height: 1, sides: 4 }, fields: polygonFields },
  { id: "dome", title: "Dome", tip: "Adds a half sphere standing on its flat side.",
    defaults: { radius: 0.5, segments: 6 }, fields: curvedFields },
  { id: "sphere", title: "Sphere", tip: "Adds a sphere around the origin.",
    defaults: { radius: 0.5, segments: 6 }, fields: curvedFields },
  { id: "helix", title: "Helix", tip: "Adds a helix or spiral line around the Z axis.",
    defaults: { startRadius: 0.5, endRadius: 0.5, pitch: 0.5, turns: 2, segments: 24, startAngle: 0 },
    fields: {
      startRadius: length("Start radius"), endRadius: length("End radius"), pitch: pitchField, turns: turnsField,
      segments: segmentsPerTurn,
      startAngle: { type: "angle", label: "Start angle", tip: "Where the helix starts, from the X axis" },
    } },
  { id: "helical-ramp", title: "Helical Ramp", tip: "Adds a spiral ramp surface around the Z axis.",
    defaults: { startRadius: 0.5, endRadius: 0.5, startWidth: 1, endWidth: 1, pitch: 2, turns: 1, segments: 24,
      startAngle: 0 },
    fields: {
      startRadius: length("Start radius", { tip: "Inner radius where the ramp starts" }),
      endRadius: length("End radius", { tip: "Inner radius where the ramp ends" }),
      startWidth: length("Start width"), endWidth: length("End width"), pitch: pitchField, turns: turnsField,
      segments: segmentsPerTurn,
      startAngle: { type: "angle", label: "Start angle", tip: "Where the ramp starts, from the X axis" },
    } },
];
const kById = new Map(kShapes.map((shape) => [shape.id, shape]));
const kSmoothAngle = (46 * Math.PI) / 180;
const kTolerance = 0.000000001;

// ---- Building blocks ----------------------------------------------------------------------------

function ring(radius, segments, z, startAngle = 0) {
  const points = [];
  for (let i = 0; i < segments; i += 1) {
    const t = startAngle + (2 * Math.PI * i) / segments;
    points.push([radius * Math.cos(t), radius * Math.sin(t), z]);
  }
  return points;
}

function helixSteps(p) {
  return Math.max(1, Math.round(Math.abs(p.turns) * p.segments));
}

function helixPoints(p, r0, r1) {
  const steps = helixSteps(p);
  const points = [];
  for (let s = 0; s <= steps; s += 1) {
    const radius = r0 + ((r1 - r0) * s) / steps;
    const angle = p.startAngle + 2 * Math.PI * (p.turns / steps) * s;
    points.push([radius * Math.cos(angle), radius * Math.sin(angle), p.pitch * (p.turns / steps) * s]);
  }
  return points;
}

function helixProblem(p, width) {
  if (Math.abs(p.turns) * p.segments < 1) return "Too few turns to draw one segment.";
  if (p.pitch === 0 && Math.abs(p.turns) > 1 && Math.abs(p.endRadius - p.startRadius) / Math.abs(p.turns) <= width) {
    return "Without a pitch, the turns would overlap.";
  }
  return null;
}

function problemOf(shapeId, p) {
  switch (shapeId) {
    case "torus":
      return 2 * p.profileRadius >= p.outerRadius ? "The profile radius must be less than half the outer radius." : null;
    case "tube": return p.thickness >= p.radius ? "The wall must be thinner than the radius." : null;
    case "helix": return helixProblem(p, 0);
    case "helical-ramp": return helixProblem(p, Math.max(p.startWidth, p.endWidth));
    default: return null;
  }
}

function newellNormal(points) {
  let x = 0;
  let y = 0;
  let z = 0;
  for (let i = 0; i < points.length; i += 1) {
    const [ax, ay, az] = points[i];
    const [bx, by, bz] = points[(i + 1) % points.length];
    x += (ay - by) * (az + bz);
    y += (az - bz) * (ax + bx);
    z += (ax - bx) * (ay + by);
  }
  return new Vector3d(x, y, z);
}

function smooth(entities) {
  for (const edge of entities.ofType("Edge")) {
    const faces = edge.faces;
    if (faces.length !== 2) continue;
    const [a, b] = [faces[0].normal, faces[1].normal];
    if (a === null || b === null || a.angleBetween(b) >= kSmoothAngle) continue;
    edge.soft = true;
    edge.smooth = true;
  }
}

// Faces through each polygon, turned to their winding; faces that closing the loops filled
// besides these and those in `keep` go.
function addPolygons(entities, polygons, keep = []) {
  const made = new Set(keep);
  for (const polygon of polygons) {
    const face = entities.addFace(polygon);
    const normal = face.normal;
    if (normal !== null && normal.dot(newellNormal(polygon)) < 0) face.reverse();
    made.add(face);
  }
  for (const face of entities.ofType("Face")) if (!made.has(face)) entities.erase(face);
}

function revolve(entities, profile, radius, segments) {
  const face = entities.addFace(profile);
  const path = ring(radius, segments, 0);
  path.push(path[0]);
  face.sweep(path);
}

function removeFan(entities) {
  const near = (value) => Math.abs(value) <= kTolerance;
  const atOrigin = (p) => near(p.x) && near(p.y) && near(p.z);
  const fan = entities.ofType("Edge").filter((edge) => {
    const a = edge.start.position;
    const b = edge.end.position;
    return near(a.z) && near(b.z) && (atOrigin(a) || atOrigin(b));
  });
  if (fan.length > 0) entities.eraseEdges(fan);
}

function addApex(entities, base, apex) {
  const corners = base.outerLoop.edgeUses.map((use) => use.start.position.toArray());
  base.reverse();
  const triangles = corners.map((corner, i) => [corner, corners[(i + 1) % corners.length], apex]);
  addPolygons(entities, triangles, [base]);
}

// ---- Drawing each shape into a group's context ----------------------------------------------

function drawShape(entities, shapeId, p) {
  switch (shapeId) {
    case "box":
      entities.addRectangle([0, 0, 0], p.width, p.depth).extrude(p.height);
      break;
    case "cylinder":
      entities.addCircle([0, 0, 0], p.radius, { segments: p.segments }).extrude(p.height);
      entities.addCircle([0, 0, p.height], p.radius, { segments: p.segments });
      smooth(entities);
      break;
    case "cone":
      addApex(entities, entities.addCircle([0, 0, 0], p.radius, { segments: p.segments }), [0, 0, p.height]);
      smooth(entities);
      break;
    case "torus": {
      const middle = p.outerRadius - p.profileRadius;
      const profile = ring(p.profileRadius, p.profileSegments, 0).map(([x, y]) => [middle + x, 0, y]);
      revolve(entities, profile, middle, p.segments);
      smooth(entities);
      break;
    }
    case "tube": {
      const outer = entities.addCircle([0, 0, 0], p.radius, { segments: p.segments });
      const inner = entities.addCircle([0, 0, 0], p.radius - p.thickness, { segments: p.segments });
      entities.erase(inner);
      const remaining = outer.isValid ? outer : entities.ofType("Face")[0];
      remaining.extrude(p.height);
      smooth(entities);
      break;
    }
    case "prism":
      entities.addPolygon([0, 0, 0], p.radius, p.sides).extrude(p.height);
      break;
    case "pyramid":
      addApex(entities, entities.addPolygon([0, 0, 0], p.radius, p.sides), [0, 0, p.height]);
      break;
    case "dome": {
      const profile = [[0, 0, 0]];
      for (let i = 0; i <= p.segments; i += 1) {
        const angle = ((Math.PI / 2) * i) / p.segments;
        profile.push([i === p.segments ? 0 : p.radius * Math.cos(angle), 0, p.radius * Math.sin(angle)]);
      }
      revolve(entities, profile, p.radius, 4 * p.segments);
      removeFan(entities);
      smooth(entities);
      break;
    }
    case "sphere": {
      const profile = [];
      for (let i = 0; i <= 2 * p.segments; i += 1) {
        const angle = (Math.PI * i) / (2 * p.segments) - Math.PI / 2;
        const onAxis = i === 0 || i === 2 * p.segments;
        profile.push([onAxis ? 0 : p.radius * Math.cos(angle), 0, p.radius * Math.sin(angle)]);
      }
      revolve(entities, profile, p.radius, 4 * p.segments);
      smooth(entities);
      break;
    }
    case "helix":
      entities.addEdges(helixPoints(p, p.startRadius, p.endRadius));
      break;
    case "helical-ramp": {
      const inner = helixPoints(p, p.startRadius, p.endRadius);
      const outer = helixPoints(p, p.startRadius + p.startWidth, p.endRadius + p.endWidth);
      const triangles = [];
      for (let s = 0; s + 1 < inner.length; s += 1) {
        const first = [inner[s], outer[s], inner[s + 1]];
        const second = [outer[s], outer[s + 1], inner[s + 1]];
        if (p.turns < 0) {
          first.reverse();
          second.reverse();
        }
        triangles.push(first, second);
      }
      addPolygons(entities, triangles);
      smooth(entities);
      break;
    }
    default:
      throw new Error(`No shape '${shapeId}'`);
  }
}

// ---- Commands, the dialog and Properties ------------------------------------------------------

// The shape record a container holds, or null.
function shapeOf(context, container) {
  if (container === null || container.type !== "Group") return null;
  const data = context.entityData.get(container);
  if (data === null || typeof data !== "object" || !kById.has(data.shape)) return null;
  const shape = kById.get(data.shape);
  const parameters = { ...shape.defaults };
  if (data.parameters !== null && typeof data.parameters === "object") {
    for (const key of Object.keys(shape.defaults)) {
      if (Number.isFinite(data.parameters[key])) parameters[key] = data.parameters[key];
    }
  }
  return { shape, parameters };
}

export function activate(context) {
  const pending = new Map();
  let adding = null;

  const storedParameters = (shape) => {
    const stored = context.settings.get(shape.id, null);
    const values = { ...shape.defaults };
    if (stored !== null && typeof stored === "object") {
      for (const key of Object.keys(shape.defaults)) if (Number.isFinite(stored[key])) values[key] = stored[key];
    }
    return values;
  };

  const create = (shape, parameters) => {
    const model = plenora.activeModel;
    model.operation(`Add ${shape.title}`, () => {
      const group = model.activeEntities.addGroup();
      group.name = shape.title;
      drawShape(group.entities, shape.id, parameters);
      context.entityData.set(group, { shape: shape.id, parameters });
      model.selection.clear();
      model.selection.add(group);
    });
    try {
      context.settings.set(shape.id, parameters);
    } catch (error) {
      console.warn(`Could not remember the ${shape.title.toLowerCase()} parameters: ${error.message}`);
    }
  };

  const dialog = () => context.showDialog({
    id: "add", title: adding.shape.title, modal: false,
    draw(ui) {
      const { shape } = adding;
      adding.values = ui.form(adding.values, shape.fields);
      const problem = problemOf(shape.id, adding.values);
      if (problem !== null) ui.text(problem, { tone: "warning" });
      ui.spacing();
      let add = false;
      ui.row(() => {
        add = ui.button("Add", { primary: true, disabled: problem !== null });
        if (ui.button("Cancel")) ui.close();
      });
      if (add && problem === null) {
        ui.close();
        create(shape, { ...adding.values });
      }
    },
  });

  for (const shape of kShapes) {
    context.registerCommand({
      id: shape.id, title: `${shape.title}...`, tip: shape.tip,
      run() {
        adding = { shape, values: storedParameters(shape) };
        dialog();
      },
    });
  }

  context.addPropertiesSection({
    id: "shape", title: "Shape",
    when: (container) => shapeOf(context, container) !== null,
    draw(ui, container) {
      const found = shapeOf(context, container);
      if (found === null) return;
      const { shape, parameters } = found;
      ui.readOnly("Shape", shape.title);
      const storedText = JSON.stringify(parameters);
      const key = container.entityId;
      let edit = pending.get(key);
      if (edit !== undefined && edit.base !== storedText) {
        pending.delete(key);
        edit = undefined;
      }
      const values = ui.form(edit === undefined ? parameters : edit.values, shape.fields);
      const problem = problemOf(shape.id, values);
      if (problem !== null) {
        ui.text(problem, { tone: "warning" });
        pending.set(key, { base: storedText, values });
        return;
      }
      pending.delete(key);
      if (JSON.stringify(values) === storedText) return;
      const model = plenora.activeModel;
      model.operation(`Change ${shape.title}`, () => {
        container.makeUnique();
        const entities = container.entities;
        for (const element of entities.toArray()) {
          if (element.isValid && element.type !== "Edge" && element.type !== "Face") entities.erase(element);
        }
        const edges = entities.ofType("Edge");
        if (edges.length > 0) entities.eraseEdges(edges);
        for (const face of entities.ofType("Face")) entities.erase(face);
        drawShape(entities, shape.id, values);
        context.entityData.set(container, { shape: shape.id, parameters: values });
      });
    },
  });
}
