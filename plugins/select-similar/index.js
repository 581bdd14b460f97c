// Select Similar: grows the selection by the faces of the active context that share a plane,
// a direction or a material with a selected face, and filters the selection by kind.

const kTolerance = 0.000001;
// Two unit normals within the tolerance of a dot product of 1 differ by at most
// sqrt(2 * tolerance) in each component.
const kNormalReach = Math.sqrt(2 * kTolerance) * 1.001;
const kNormalCell = 4 * kNormalReach;
const kDistanceReach = kTolerance * 1.001;
const kDistanceCell = 4 * kDistanceReach;

/// A face's unit normal and its distance from the origin, or null without a normal.
function planeOf(face) {
  const normal = face.normal;
  if (normal === null) return null;
  const start = face.outerLoop.edges[0].start.position;
  return { x: normal.x, y: normal.y, z: normal.z, d: normal.x * start.x + normal.y * start.y + normal.z * start.z };
}

const dot = (a, b) => a.x * b.x + a.y * b.y + a.z * b.z;
const parallel = (a, b) => Math.abs(Math.abs(dot(a, b)) - 1) <= kTolerance;
const sameWay = (a, b) => Math.abs(dot(a, b) - 1) <= kTolerance;
function coplanar(a, b) {
  const cosine = dot(a, b);
  if (Math.abs(Math.abs(cosine) - 1) > kTolerance) return false;
  return Math.abs(a.d - (cosine < 0 ? -b.d : b.d)) <= kTolerance;
}

/// The cells a value may share with values within `reach` of it: its own, and the neighbour it
/// lies near.
function cellsNear(value, cell, reach) {
  const index = Math.floor(value / cell);
  const cells = [index];
  const offset = value - index * cell;
  if (offset < reach) cells.push(index - 1);
  if (cell - offset < reach) cells.push(index + 1);
  return cells;
}

/// Seeds filed by the cells of their rounded normal and, for planes, their rounded distance.
class SeedIndex {
  constructor(withDistance) {
    this.withDistance = withDistance;
    this.cells = new Map();
    this.seen = new Set();
  }
  key(x, y, z, d) {
    const base = `${Math.floor(x / kNormalCell)},${Math.floor(y / kNormalCell)},${Math.floor(z / kNormalCell)}`;
    return this.withDistance ? `${base},${Math.floor(d / kDistanceCell)}` : base;
  }
  add(seed) {
    // Seeds on exactly the same plane are one seed.
    const exact = this.withDistance ? `${seed.x},${seed.y},${seed.z},${seed.d}` : `${seed.x},${seed.y},${seed.z}`;
    if (this.seen.has(exact)) return;
    this.seen.add(exact);
    const key = this.key(seed.x, seed.y, seed.z, seed.d);
    const list = this.cells.get(key);
    if (list === undefined) this.cells.set(key, [seed]);
    else list.push(seed);
  }
  /// Whether a seed near the plane (x, y, z, d) passes `matches`.
  any(x, y, z, d, matches, probe) {
    for (const i of cellsNear(x, kNormalCell, kNormalReach)) {
      for (const j of cellsNear(y, kNormalCell, kNormalReach)) {
        for (const k of cellsNear(z, kNormalCell, kNormalReach)) {
          const base = `${i},${j},${k}`;
          const distances = this.withDistance ? cellsNear(d, kDistanceCell, kDistanceReach) : [null];
          for (const l of distances) {
            const list = this.cells.get(l === null ? base : `${base},${l}`);
            if (list !== undefined && list.some((seed) => matches(probe, seed))) return true;
          }
        }
      }
    }
    return false;
  }
}

/// A matcher of faces against the seeds for one growing command, the seeds given one by one.
function seedMatcher(kind) {
  if (kind === "same-material") {
    const ids = new Set();
    return {
      add: (face) => ids.add(face.material?.entityId ?? null),
      matches: (face) => ids.has(face.material?.entityId ?? null),
    };
  }
  const index = new SeedIndex(kind === "coplanar");
  const describe = kind === "coplanar" ? planeOf : (face) => face.normal;
  const test = { coplanar, parallel, "same-direction": sameWay }[kind];
  const bothWays = kind !== "same-direction";
  return {
    add(face) {
      const seed = describe(face);
      if (seed !== null) index.add({ x: seed.x, y: seed.y, z: seed.z, d: seed.d ?? 0 });
    },
    matches(face) {
      if (index.cells.size === 0) return false;
      const probe = describe(face);
      if (probe === null) return false;
      const p = { x: probe.x, y: probe.y, z: probe.z, d: probe.d ?? 0 };
      if (index.any(p.x, p.y, p.z, p.d, test, p)) return true;
      return bothWays && index.any(-p.x, -p.y, -p.z, -p.d, test, p);
    },
  };
}

const plural = (count, one, many) => (count === 1 ? one : many);

function selectedFaces(selection) {
  return selection.toArray().filter((element) => element.type === "Face");
}

function grow(context, kind) {
  const model = plenora.activeModel;
  const selection = model.selection;
  const matcher = seedMatcher(kind);
  // Both loops iterate rather than list, so that a large selection or context never holds a
  // wrapper for each of its elements.
  let seeds = 0;
  for (const element of selection) {
    if (element.type !== "Face") continue;
    matcher.add(element);
    ++seeds;
  }
  if (seeds === 0) {
    context.showMessage("Select at least one face first.");
    return;
  }
  let added = 0;
  for (const face of model.activeEntities) {
    if (face.type !== "Face" || selection.has(face) || !matcher.matches(face)) continue;
    if (selection.add(face)) ++added;
  }
  context.showMessage(added === 0 ? `No more ${kind} faces.`
    : `Added ${added} ${kind} ${plural(added, "face", "faces")}.`);
}

function growConnected(context) {
  const selection = plenora.activeModel.selection;
  const seeds = selectedFaces(selection);
  if (seeds.length === 0) {
    context.showMessage("Select at least one face first.");
    return;
  }
  const reached = new Set(seeds.map((face) => face.entityId));
  const planes = new Map();
  const planeFor = (face) => {
    if (!planes.has(face.entityId)) planes.set(face.entityId, planeOf(face));
    return planes.get(face.entityId);
  };
  const stack = [...seeds].reverse();
  let added = 0;
  while (stack.length > 0) {
    const face = stack.pop();
    const plane = planeFor(face);
    if (plane === null) continue;
    for (const loop of face.loops) {
      for (const edge of loop.edges) {
        for (const other of edge.faces) {
          if (reached.has(other.entityId)) continue;
          const otherPlane = planeFor(other);
          if (otherPlane === null || !coplanar(plane, otherPlane)) continue;
          reached.add(other.entityId);
          stack.push(other);
          if (selection.add(other)) ++added;
        }
      }
    }
  }
  context.showMessage(added === 0 ? "No more connected faces on the same plane."
    : `Added ${added} connected ${plural(added, "face", "faces")}.`);
}

function keep(context, describe, kept) {
  const selection = plenora.activeModel.selection;
  let removed = 0;
  for (const element of selection.toArray()) {
    if (!kept(element.type) && selection.remove(element)) ++removed;
  }
  context.showMessage(`Kept ${selection.length} ${describe}; removed ${removed} other ${plural(removed, "item", "items")}.`);
}

const kGrowing = [
  ["coplanar-faces", "Select Coplanar Faces", "Adds every face in the current context that lies on the plane of a selected face.", "coplanar", true],
  ["parallel-faces", "Select Parallel Faces", "Adds every face in the current context that is parallel to a selected face, facing either way.", "parallel", false],
  ["same-direction-faces", "Select Faces Facing the Same Way", "Adds every face in the current context whose front faces the same direction as a selected face.", "same-direction", false],
  ["same-material-faces", "Select Faces with the Same Material", "Adds every face in the current context whose material matches a selected face.", "same-material", true],
];

const kFilters = [
  ["keep-faces", "Keep Only Faces", "faces", (type) => type === "Face"],
  ["keep-edges", "Keep Only Edges", "edges", (type) => type === "Edge"],
  ["keep-containers", "Keep Only Groups and Components", "groups and components",
    (type) => type === "Group" || type === "ComponentInstance"],
];

export function activate(context) {
  for (const [id, title, tip, kind, contextMenu] of kGrowing) {
    context.registerCommand({ id, title, tip, when: "selection", contextMenu, run: () => grow(context, kind) });
  }
  context.registerCommand({
    id: "connected-planar-faces", title: "Select Connected Faces on the Same Plane",
    tip: "Adds the faces that connect to a selected face through shared edges without leaving its plane.",
    when: "selection", contextMenu: true, run: () => growConnected(context),
  });
  for (const [id, title, describe, kept] of kFilters) {
    context.registerCommand({
      id, title, tip: `Removes everything but ${describe} from the selection.`, when: "selection",
      run: () => keep(context, describe, kept),
    });
  }
}
