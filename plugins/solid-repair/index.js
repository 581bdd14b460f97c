// Finds what keeps a group or component from being a solid, shows each error in the model and
// fixes what can be fixed in one undo step.

const { Transformation, Camera } = plenora;

const kKinds = [
  { kind: "reversedFace", name: "Reversed Faces", fix: "reverse",
    description: "The front of every face of a solid must face outward, or many applications won't treat it as a solid. Fixed by reversing the faces." },
  { kind: "internalFace", name: "Internal Faces", fix: "erase",
    description: "Faces inside a mesh that should be a solid. Fixed by erasing them." },
  { kind: "externalFace", name: "External Faces", fix: "erase",
    description: "Faces sticking out of a mesh that should be a solid. Fixed by erasing them." },
  { kind: "strayEdge", name: "Stray Edges", fix: "erase",
    description: "Edges that bound no face, so they aren't part of any solid. Fixed by erasing them." },
  { kind: "faceHole", name: "Face Holes", fix: "erase",
    description: "Edges that cut a hole in a face. Fixed by erasing the hole's edges." },
  { kind: "hiddenFace", name: "Hidden Faces", fix: "show",
    description: "Hidden faces aren't exported to STL files and may leave holes in the mesh. Fixed by showing them." },
  { kind: "surfaceBorder", name: "Surface Borders", fix: null,
    description: "Edges that bound only one face: the border of a surface or a hole in the mesh. These can't be fixed automatically: close the mesh by hand and inspect it again." },
  { kind: "internalFaceEdge", name: "Internal Face Edges", fix: null,
    description: "Edges of internal faces. While the mesh has holes, it isn't possible to tell which faces are internal: fix the holes and inspect it again." },
  { kind: "sharedEdge", name: "Shared Edges", fix: null,
    description: "Edges where closed volumes meet, so they don't form one solid. These can't be fixed automatically: move the volumes apart or join them into one." },
  { kind: "nestedInstance", name: "Nested Instances", fix: null,
    description: "Solid tools don't count groups and components inside a solid as part of it. Explode them to make their geometry part of the solid." },
  { kind: "shortEdge", name: "Short Edges", fix: null,
    description: "Very small geometry can give unpredictable results through precision errors. These can't be fixed automatically; scaling the model up by a factor of 10 can work around them." },
];
const kKindInfo = new Map(kKinds.map((info, order) => [info.kind, { ...info, order }]));
const kEpsilon = 0.000000001;
const kParallel = 0.000000000001;
const kRayLength = Math.hypot(0.5773, 0.5774, 0.5776);
const kRay = [0.5773 / kRayLength, 0.5774 / kRayLength, 0.5776 / kRayLength];
const kErrorLine = { r: 1, g: 0, b: 0, a: 1 };
const kErrorFace = { r: 1, g: 0, b: 0, a: 0.5 };
const kCurrentLine = { r: 1, g: 0.58, b: 0.03, a: 1 };
const kCurrentFace = { r: 1, g: 0.58, b: 0.03, a: 0.6 };

// ---- Vector helpers on plain arrays -------------------------------------------------------------

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const scale = (a, s) => [a[0] * s, a[1] * s, a[2] * s];
const norm = (a) => Math.hypot(a[0], a[1], a[2]);
const unit = (a) => {
  const n = norm(a);
  return n > 0 ? scale(a, 1 / n) : [0, 0, 0];
};
const angleBetween = (a, b) => {
  const n = norm(a) * norm(b);
  if (n === 0) return 0;
  return Math.acos(Math.max(-1, Math.min(1, dot(a, b) / n)));
};

// Möller-Trumbore: whether the ray from `origin` along `direction` crosses the triangle beyond ε.
function crosses(origin, direction, [a, b, c]) {
  const e1 = sub(b, a);
  const e2 = sub(c, a);
  const p = cross(direction, e2);
  const det = dot(e1, p);
  if (Math.abs(det) < kParallel) return false;
  const inv = 1 / det;
  const s = sub(origin, a);
  const u = dot(s, p) * inv;
  if (u < 0 || u > 1) return false;
  const q = cross(s, e1);
  const v = dot(direction, q) * inv;
  if (v < 0 || u + v > 1) return false;
  return dot(e2, q) * inv > kEpsilon;
}

// Whether the ray meets the box [min, max] ahead of its origin.
function rayMeetsBox(origin, inverse, min, max) {
  let near = -Infinity;
  let far = Infinity;
  for (let axis = 0; axis < 3; axis += 1) {
    if (!Number.isFinite(inverse[axis])) {
      if (origin[axis] < min[axis] || origin[axis] > max[axis]) return false;
      continue;
    }
    let t0 = (min[axis] - origin[axis]) * inverse[axis];
    let t1 = (max[axis] - origin[axis]) * inverse[axis];
    if (t0 > t1) [t0, t1] = [t1, t0];
    near = Math.max(near, t0);
    far = Math.min(far, t1);
    if (near > far) return false;
  }
  return far >= 0;
}

// A bounding volume tree over boxes {min, max, index}, built and walked with explicit stacks.
function buildTree(boxes) {
  const nodes = [];
  const stack = [{ items: boxes, parent: -1, side: 0 }];
  while (stack.length > 0) {
    const { items, parent, side } = stack.pop();
    const min = [Infinity, Infinity, Infinity];
    const max = [-Infinity, -Infinity, -Infinity];
    for (const item of items) {
      for (let axis = 0; axis < 3; axis += 1) {
        min[axis] = Math.min(min[axis], item.min[axis]);
        max[axis] = Math.max(max[axis], item.max[axis]);
      }
    }
    const node = { min, max, items: null, children: [-1, -1] };
    const at = nodes.length;
    nodes.push(node);
    if (parent >= 0) nodes[parent].children[side] = at;
    if (items.length <= 4) {
      node.items = items;
      continue;
    }
    const extent = sub(max, min);
    const axis = extent[0] >= extent[1] && extent[0] >= extent[2] ? 0 : extent[1] >= extent[2] ? 1 : 2;
    const sorted = items.slice().sort((a, b) => a.min[axis] + a.max[axis] - b.min[axis] - b.max[axis]);
    const half = sorted.length >> 1;
    stack.push({ items: sorted.slice(0, half), parent: at, side: 0 });
    stack.push({ items: sorted.slice(half), parent: at, side: 1 });
  }
  return nodes;
}

function boxesOnRay(nodes, origin, direction, visit) {
  if (nodes.length === 0) return;
  const inverse = direction.map((d) => (d === 0 ? Infinity : 1 / d));
  const stack = [0];
  while (stack.length > 0) {
    const node = nodes[stack.pop()];
    if (!rayMeetsBox(origin, inverse, node.min, node.max)) continue;
    if (node.items !== null) {
      for (const item of node.items) if (rayMeetsBox(origin, inverse, item.min, item.max)) visit(item.index);
    } else {
      stack.push(node.children[0], node.children[1]);
    }
  }
}

// ---- Analysis ---------------------------------------------------------------------------------

// The context's faces and edges in flat arrays: edge ends, per-edge face lists and per-face
// edge uses, indexed by position in the context's lists; entities are kept by id only.
function readContext(entities) {
  const faceList = entities.ofType("Face");
  const edgeList = entities.ofType("Edge");
  const faceCount = faceList.length;
  const edgeCount = edgeList.length;
  const faceAt = new Map();
  for (let i = 0; i < faceCount; i += 1) faceAt.set(faceList[i].entityId, i);
  const edgeAt = new Map();
  for (let i = 0; i < edgeCount; i += 1) edgeAt.set(edgeList[i].entityId, i);
  const ends = new Float64Array(6 * edgeCount);
  const vertexIds = new Float64Array(2 * edgeCount);
  const edgeIds = new Float64Array(edgeCount);
  const edgeFaces = [];
  for (let e = 0; e < edgeCount; e += 1) {
    const edge = edgeList[e];
    const start = edge.start;
    const end = edge.end;
    const a = start.position;
    const b = end.position;
    ends.set([a.x, a.y, a.z, b.x, b.y, b.z], 6 * e);
    vertexIds[2 * e] = start.entityId;
    vertexIds[2 * e + 1] = end.entityId;
    edgeIds[e] = edge.entityId;
    const faces = edge.faces;
    const list = new Int32Array(faces.length);
    for (let k = 0; k < faces.length; k += 1) list[k] = faceAt.get(faces[k].entityId);
    edgeFaces.push(list);
  }
  const normals = new Float64Array(3 * faceCount);
  const faceIds = new Float64Array(faceCount);
  const hidden = new Uint8Array(faceCount);
  const useStart = new Int32Array(faceCount + 1);
  const useEdge = [];
  const useFlags = [];  // bit 0: the loop runs the edge backward; bit 1: the outer loop
  for (let f = 0; f < faceCount; f += 1) {
    const face = faceList[f];
    const normal = face.normal;
    if (normal !== null) normals.set([normal.x, normal.y, normal.z], 3 * f);
    faceIds[f] = face.entityId;
    hidden[f] = face.hidden ? 1 : 0;
    useStart[f] = useEdge.length;
    const loops = face.loops;
    for (let l = 0; l < loops.length; l += 1) {
      for (const use of loops[l].edgeUses) {
        useEdge.push(edgeAt.get(use.edge.entityId));
        useFlags.push((use.isReversed ? 1 : 0) | (l === 0 ? 2 : 0));
      }
    }
  }
  useStart[faceCount] = useEdge.length;
  return {
    faceCount, edgeCount, ends, vertexIds, edgeIds, edgeFaces, normals, faceIds, hidden, useStart,
    useEdge: Int32Array.from(useEdge), useFlags: Uint8Array.from(useFlags), triangles: new Map(), entities,
  };
}

const endPoint = (data, e, which) => {
  const at = 6 * e + 3 * which;
  return [data.ends[at], data.ends[at + 1], data.ends[at + 2]];
};
const normalOf = (data, f) => [data.normals[3 * f], data.normals[3 * f + 1], data.normals[3 * f + 2]];
const faceEntity = (data, f) => plenora.activeModel.findEntity(data.faceIds[f]);
const edgeEntity = (data, e) => plenora.activeModel.findEntity(data.edgeIds[e]);

// The face's triangles as nine numbers each, read once.
function trianglesOf(data, f) {
  let flat = data.triangles.get(f);
  if (flat === undefined) {
    const triangles = faceEntity(data, f).triangles;
    flat = new Float64Array(9 * triangles.length);
    triangles.forEach((triangle, i) => {
      for (let k = 0; k < 3; k += 1) flat.set([triangle[k].x, triangle[k].y, triangle[k].z], 9 * i + 3 * k);
    });
    data.triangles.set(f, flat);
  }
  return flat;
}
const triangleAt = (flat, i) => [
  [flat[9 * i], flat[9 * i + 1], flat[9 * i + 2]],
  [flat[9 * i + 3], flat[9 * i + 4], flat[9 * i + 5]],
  [flat[9 * i + 6], flat[9 * i + 7], flat[9 * i + 8]],
];

// Union of faces through edges bounded by two or more faces.
function findParts(data) {
  const parent = new Int32Array(data.faceCount);
  for (let i = 0; i < data.faceCount; i += 1) parent[i] = i;
  const root = (i) => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  for (const faces of data.edgeFaces) {
    for (let k = 1; k < faces.length; k += 1) {
      const a = root(faces[0]);
      const b = root(faces[k]);
      if (a !== b) parent[b] = a;
    }
  }
  const byRoot = new Map();
  for (let f = 0; f < data.faceCount; f += 1) {
    const r = root(f);
    let part = byRoot.get(r);
    if (part === undefined) {
      part = [];
      byRoot.set(r, part);
    }
    part.push(f);
  }
  return [...byRoot.values()].map((faces) => {
    const edges = new Set();
    for (const f of faces) for (let u = data.useStart[f]; u < data.useStart[f + 1]; u += 1) edges.add(data.useEdge[u]);
    return { faces, edges: [...edges] };
  });
}

// Whether face f's loop runs edge e from its end to its start.
function runsBackward(data, f, e) {
  for (let u = data.useStart[f]; u < data.useStart[f + 1]; u += 1) {
    if (data.useEdge[u] === e) return (data.useFlags[u] & 1) !== 0;
  }
  return false;
}

// The walk over one side of a part: the faces reached and, for each, whether it was reversed.
function searchShell(data, part, internal, outside) {
  const usable = (f) => !internal.has(f);
  const anyUsable = (e) => data.edgeFaces[e].some(usable);
  let bestVertex = null;
  let bestHeight = -Infinity;
  for (const e of part.edges) {
    if (!anyUsable(e)) continue;
    for (const which of [0, 1]) {
      const z = data.ends[6 * e + 3 * which + 2];
      if (z > bestHeight) {
        bestHeight = z;
        bestVertex = data.vertexIds[2 * e + which];
      }
    }
  }
  const reversed = new Map();
  if (bestVertex === null) return reversed;
  let startEdge = -1;
  let flattest = Infinity;
  for (const e of part.edges) {
    if ((data.vertexIds[2 * e] !== bestVertex && data.vertexIds[2 * e + 1] !== bestVertex) || !anyUsable(e)) continue;
    const rise = Math.abs(unit(sub(endPoint(data, e, 1), endPoint(data, e, 0)))[2]);
    if (rise < flattest) {
      flattest = rise;
      startEdge = e;
    }
  }
  let start = -1;
  let steepest = -Infinity;
  for (const f of data.edgeFaces[startEdge]) {
    if (!usable(f)) continue;
    const size = Math.abs(data.normals[3 * f + 2]);
    if (size > steepest) {
      steepest = size;
      start = f;
    }
  }
  const z = data.normals[3 * start + 2];
  reversed.set(start, outside ? z < 0 : z > 0);
  const handled = new Set();
  const stack = [start];
  while (stack.length > 0) {
    const f = stack.pop();
    const flipped = reversed.get(f);
    for (let u = data.useStart[f]; u < data.useStart[f + 1]; u += 1) {
      const e = data.useEdge[u];
      if (handled.has(e)) continue;
      const candidates = Array.prototype.filter.call(data.edgeFaces[e], usable);
      if (candidates.length < 2) continue;
      handled.add(e);
      const backward = ((data.useFlags[u] & 1) !== 0) !== flipped;
      let other = -1;
      let otherReversed = false;
      if (candidates.length === 2) {
        other = candidates[0] === f ? candidates[1] : candidates[0];
        otherReversed = runsBackward(data, other, e) === backward;
      } else {
        const normal = flipped ? scale(normalOf(data, f), -1) : normalOf(data, f);
        const a = endPoint(data, e, 0);
        const b = endPoint(data, e, 1);
        const along = unit(backward ? sub(a, b) : sub(b, a));
        const inward = cross(normal, along);
        let smallest = Infinity;
        for (const g of candidates) {
          if (g === f) continue;
          const sameWay = runsBackward(data, g, e) === backward;
          let second = cross(along, normalOf(data, g));
          if (sameWay) second = scale(second, -1);
          let angle = angleBetween(inward, second);
          if (dot(second, normal) < 0) angle = 2 * Math.PI - angle;
          if (angle < smallest) {
            smallest = angle;
            other = g;
            otherReversed = sameWay;
          }
        }
      }
      if (other < 0 || reversed.has(other)) continue;
      reversed.set(other, otherReversed);
      stack.push(other);
    }
  }
  return reversed;
}

function resolvePart(data, part, outside) {
  const first = searchShell(data, part, new Set(), outside);
  const internal = new Set(part.faces.filter((f) => !first.has(f)));
  const second = searchShell(data, part, internal, !outside);
  const shell = part.faces.filter((f) => first.has(f) && second.has(f));
  const onShell = new Set(shell);
  const external = part.faces.filter((f) => !internal.has(f) && !onShell.has(f));
  const reversed = shell.filter((f) => first.get(f));
  return { internal: [...internal], shell, external, reversed };
}

// The bounds of a part's shell triangles, or null when it has none.
function shellBounds(data, resolved) {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  let any = false;
  for (const f of resolved.shell) {
    const flat = trianglesOf(data, f);
    for (let i = 0; i < flat.length; i += 3) {
      any = true;
      for (let axis = 0; axis < 3; axis += 1) {
        min[axis] = Math.min(min[axis], flat[i + axis]);
        max[axis] = Math.max(max[axis], flat[i + axis]);
      }
    }
  }
  return any ? { min, max } : null;
}

// Each part resolved by how many other parts hold it: a ray from one of its shell triangles
// counts the parts it crosses an odd number of times, testing only the parts whose bounds it meets.
function resolveParts(data, parts) {
  const outward = parts.map((part) => resolvePart(data, part, true));
  if (parts.length < 2) return outward;
  const boxes = [];
  outward.forEach((resolved, index) => {
    const bounds = shellBounds(data, resolved);
    if (bounds !== null) boxes.push({ min: bounds.min, max: bounds.max, index });
  });
  const tree = buildTree(boxes);
  return outward.map((resolved, p) => {
    const firstFace = resolved.shell.find((f) => trianglesOf(data, f).length > 0);
    if (firstFace === undefined) return resolved;
    const [a, b, c] = triangleAt(trianglesOf(data, firstFace), 0);
    const origin = [(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3];
    let depth = 0;
    boxesOnRay(tree, origin, kRay, (q) => {
      if (q === p) return;
      let count = 0;
      for (const f of outward[q].shell) {
        const flat = trianglesOf(data, f);
        for (let i = 0; 9 * i < flat.length; i += 1) if (crosses(origin, kRay, triangleAt(flat, i))) count += 1;
      }
      if (count % 2 === 1) depth += 1;
    });
    return depth % 2 === 0 ? resolved : resolvePart(data, parts[p], false);
  });
}

// Sets of edges connected at their vertices.
function connectedSets(data, edgeIndices) {
  const byVertex = new Map();
  for (const e of edgeIndices) {
    for (const v of [data.vertexIds[2 * e], data.vertexIds[2 * e + 1]]) {
      if (!byVertex.has(v)) byVertex.set(v, []);
      byVertex.get(v).push(e);
    }
  }
  const seen = new Set();
  const sets = [];
  for (const e of edgeIndices) {
    if (seen.has(e)) continue;
    const set = [];
    const stack = [e];
    seen.add(e);
    while (stack.length > 0) {
      const at = stack.pop();
      set.push(at);
      for (const v of [data.vertexIds[2 * at], data.vertexIds[2 * at + 1]]) {
        for (const next of byVertex.get(v)) {
          if (!seen.has(next)) {
            seen.add(next);
            stack.push(next);
          }
        }
      }
    }
    sets.push(set);
  }
  return sets;
}

/**
 * The errors of one context, sorted by kind: {kind, faces, edges, instances, triangles,
 * segments}. `shortEdge` is the short-edge threshold in metres, 0 for none.
 */
export function analyseContext(entities, shortEdge = 0) {
  const data = readContext(entities);
  const errors = [];
  const faceError = (kind, f) => errors.push({ kind, faces: [f], edges: [], instances: [] });
  const edgeError = (kind, list) => errors.push({ kind, faces: [], edges: list, instances: [] });
  for (let f = 0; f < data.faceCount; f += 1) if (data.hidden[f]) faceError("hiddenFace", f);
  const borders = [];
  const holes = [];
  const internalEdges = [];
  const outerUse = (f, e) => {
    for (let u = data.useStart[f]; u < data.useStart[f + 1]; u += 1) {
      if (data.useEdge[u] === e && (data.useFlags[u] & 2) !== 0) return true;
    }
    return false;
  };
  for (let e = 0; e < data.edgeCount; e += 1) {
    const faces = data.edgeFaces[e];
    if (faces.length === 0) edgeError("strayEdge", [e]);
    else if (faces.length === 1) (outerUse(faces[0], e) ? borders : holes).push(e);
    else if (faces.length > 2) internalEdges.push(e);
  }

  const parts = findParts(data);
  const shell = new Set();
  const internal = new Set();
  const external = new Set();
  const reversed = new Set();
  for (const resolved of resolveParts(data, parts)) {
    for (const f of resolved.shell) shell.add(f);
    for (const f of resolved.internal) internal.add(f);
    for (const f of resolved.external) external.add(f);
    for (const f of resolved.reversed) reversed.add(f);
  }
  const countIn = (e, set) => {
    let count = 0;
    for (const g of data.edgeFaces[e]) if (set.has(g)) count += 1;
    return count;
  };
  const edgesOf = (f) => data.useEdge.subarray(data.useStart[f], data.useStart[f + 1]);
  let valid = shell.size > 0;
  for (const f of shell) {
    if (!valid) break;
    for (const e of edgesOf(f)) {
      if (countIn(e, shell) < 2) {
        valid = false;
        break;
      }
    }
  }
  if (valid) {
    // Faces off the shell that close volumes of their own survive peeling.
    const remaining = new Set([...internal, ...external]);
    let peeled = true;
    while (peeled) {
      peeled = false;
      for (const f of [...remaining]) {
        if (edgesOf(f).some((e) => countIn(e, remaining) < 2)) {
          remaining.delete(f);
          peeled = true;
        }
      }
    }
    for (const f of reversed) if (!remaining.has(f)) faceError("reversedFace", f);
    for (const f of internal) if (!remaining.has(f)) faceError("internalFace", f);
    for (const f of external) if (!remaining.has(f)) faceError("externalFace", f);
    for (const e of internalEdges) {
      let kept = 0;
      for (const g of data.edgeFaces[e]) if (shell.has(g) || remaining.has(g)) kept += 1;
      if (kept > 2) edgeError("sharedEdge", [e]);
    }
  } else {
    for (const set of connectedSets(data, borders)) edgeError("surfaceBorder", set);
    for (const set of connectedSets(data, holes)) edgeError("faceHole", set);
    for (const e of internalEdges) edgeError("internalFaceEdge", [e]);
  }
  for (const element of entities.toArray()) {
    if (element.type === "Group" || element.type === "ComponentInstance") {
      errors.push({ kind: "nestedInstance", faces: [], edges: [], instances: [element] });
    }
  }
  if (shortEdge > 0) {
    for (let e = 0; e < data.edgeCount; e += 1) {
      if (norm(sub(endPoint(data, e, 1), endPoint(data, e, 0))) < shortEdge) edgeError("shortEdge", [e]);
    }
  }
  errors.sort((a, b) => kKindInfo.get(a.kind).order - kKindInfo.get(b.kind).order);
  return errors.map((error) => prepare(data, error));
}

// The entities of an error and the triangles and segments that draw it, in the analysed
// context's coordinates.
function prepare(data, error) {
  const triangles = [];
  const segments = [];
  const loopsToo = error.kind !== "internalFace" && error.kind !== "externalFace";
  const faces = error.faces.map((f) => faceEntity(data, f));
  error.faces.forEach((f, i) => {
    const flat = trianglesOf(data, f);
    for (let t = 0; 9 * t < flat.length; t += 1) triangles.push(triangleAt(flat, t));
    if (loopsToo || flat.length === 0) {
      for (const loop of faces[i].loops) {
        for (const edge of loop.edges) segments.push([edge.start.position.toArray(), edge.end.position.toArray()]);
      }
    }
  });
  for (const e of error.edges) segments.push([endPoint(data, e, 0), endPoint(data, e, 1)]);
  for (const instance of error.instances) {
    const box = instance.bounds;
    if (box === null) continue;
    const lo = box.min.toArray();
    const hi = box.max.toArray();
    const corner = (i) => [i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]];
    for (let i = 0; i < 8; i += 1) {
      for (const bit of [1, 2, 4]) if (!(i & bit)) segments.push([corner(i), corner(i | bit)]);
    }
  }
  return {
    kind: error.kind,
    faces,
    edges: error.edges.map((e) => edgeEntity(data, e)),
    instances: error.instances,
    triangles,
    segments,
  };
}

// ---- The tool ---------------------------------------------------------------------------------

function targetOf(model) {
  for (const element of model.selection) {
    if (element.type === "Group") {
      return { container: element, entities: element.entities, name: element.name || "Group" };
    }
    if (element.type === "ComponentInstance") {
      return { container: element, entities: element.definition.entities,
        name: element.name || element.definition.name };
    }
  }
  return { container: null, entities: model.activeEntities, name: "the context being edited" };
}

export function activate(context) {
  let active = false;
  let target = null;
  let errors = [];
  let shownKind = null;
  let current = null;
  let threshold = 0;

  const shownErrors = () => (shownKind === null ? errors : errors.filter((error) => error.kind === shownKind));

  const analyse = () => {
    const model = plenora.activeModel;
    target = targetOf(model);
    const found = analyseContext(target.entities, threshold);
    const placement = target.container === null ? null : target.container.transformation;
    errors = found.map((error) => {
      if (placement === null) return error;
      const place = (p) => plenora.Point3d.from(p).transform(placement).toArray();
      return { ...error, triangles: error.triangles.map((t) => t.map(place)),
        segments: error.segments.map((s) => s.map(place)) };
    });
    if (shownKind !== null && !errors.some((error) => error.kind === shownKind)) shownKind = null;
    current = null;
  };

  const hasFaces = () => target !== null && target.entities.ofType("Face").length > 0;

  const fix = (list) => {
    let unfixed = 0;
    const eraseFaces = new Set();
    const eraseEdges = new Set();
    const reverse = [];
    const show = [];
    for (const error of list) {
      const fixKind = kKindInfo.get(error.kind).fix;
      if (fixKind === null) {
        unfixed += 1;
        continue;
      }
      if (error.kind === "reversedFace") reverse.push(...error.faces);
      else if (error.kind === "hiddenFace") show.push(...error.faces);
      else {
        for (const face of error.faces) eraseFaces.add(face);
        for (const edge of error.edges) eraseEdges.add(edge);
      }
    }
    for (const face of eraseFaces) {
      for (const loop of face.loops) {
        for (const edge of loop.edges) if (edge.faces.every((f) => eraseFaces.has(f))) eraseEdges.add(edge);
      }
    }
    let dropped = false;
    for (const edge of [...eraseEdges]) {
      const curve = edge.curve;
      if (curve !== null && !curve.edges.every((e) => eraseEdges.has(e))) {
        eraseEdges.delete(edge);
        dropped = true;
      }
    }
    if (dropped) unfixed += 1;
    const model = plenora.activeModel;
    const entities = target.entities;
    model.operation("Repair Solid", () => {
      for (const face of eraseFaces) if (face.isValid) entities.erase(face);
      const edges = [...eraseEdges].filter((edge) => edge.isValid);
      if (edges.length > 0) entities.eraseEdges(edges);
      for (const face of reverse) if (face.isValid) face.reverse();
      for (const face of show) if (face.isValid) face.hidden = false;
    });
    analyse();
    if (unfixed > 0) context.showMessage("Some errors can't be fixed automatically and remain.");
    else if (errors.length === 0 && hasFaces()) context.showMessage("All errors fixed: it's a solid.");
    else context.showMessage("Errors fixed.");
  };

  // The product of the transformations of the containers being edited.
  const activeToWorld = () => {
    let transformation = new Transformation();
    for (const container of plenora.activeModel.activePath) {
      transformation = transformation.multiply(container.transformation);
    }
    return transformation;
  };

  const glideTo = (error) => {
    const toWorld = activeToWorld();
    const min = [Infinity, Infinity, Infinity];
    const max = [-Infinity, -Infinity, -Infinity];
    const points = [...error.triangles.flat(), ...error.segments.flat()];
    if (points.length === 0) return;
    for (const point of points) {
      const world = plenora.Point3d.from(point).transform(toWorld).toArray();
      for (let axis = 0; axis < 3; axis += 1) {
        min[axis] = Math.min(min[axis], world[axis]);
        max[axis] = Math.max(max[axis], world[axis]);
      }
    }
    const viewport = context.viewport;
    const camera = viewport.camera;
    const centre = scale([min[0] + max[0], min[1] + max[1], min[2] + max[2]], 0.5);
    const radius = Math.max(norm(sub(max, min)) / 2, 0.05);
    const aspect = viewport.height > 0 ? viewport.width / viewport.height : 1;
    const reach = Math.tan((camera.fieldOfView * Math.PI) / 360) * Math.min(1, aspect);
    const distance = (1.5 * radius) / reach + radius;
    const direction = unit(camera.eye.vectorTo(camera.target).toArray());
    const eye = sub(centre, scale(direction, distance));
    viewport.setCamera(new Camera(eye, centre, { up: camera.up, perspective: camera.perspective,
      fieldOfView: camera.fieldOfView }), { duration: 0.4 });
  };

  const step = (by) => {
    const shown = shownErrors();
    if (shown.length === 0) return;
    current = current === null ? 0 : (current + by + shown.length) % shown.length;
    if (context.settings.get("zoomToErrors", true)) glideTo(shown[current]);
  };

  const updateStatus = (tool) => {
    const shown = shownErrors();
    tool.status = current === null || current >= shown.length
      ? "Click a group or component to inspect it. The arrow keys cycle through the errors."
      : `Error ${current + 1} of ${shown.length}: ${kKindInfo.get(shown[current].kind).name}. ` +
        "The arrow keys cycle through the errors.";
  };

  const tool = context.registerTool({
    id: "inspect", title: "Solid Repair", tip: "Finds and fixes what keeps a group or component from being a solid.",
    snap: false,
    activate() {
      active = true;
      shownKind = null;
      analyse();
    },
    deactivate() {
      active = false;
      target = null;
      errors = [];
      current = null;
    },
    onMouseUp(event) {
      const model = plenora.activeModel;
      model.selection.clear();
      const picked = event.picked;
      if (picked !== null && picked.entity !== null) {
        const element = picked.path.length > 0 ? picked.path[0] : picked.entity;
        if (element.isValid) model.selection.add(element);
      }
      shownKind = null;
      analyse();
    },
    onKeyDown(event) {
      if (event.key === "up" || event.key === "right") step(1);
      else if (event.key === "down" || event.key === "left") step(-1);
    },
    onCancel() {
      current = null;
    },
    draw(view) {
      updateStatus(tool);
      const shown = shownErrors();
      shown.forEach((error, i) => {
        if (i === current) return;
        for (const triangle of error.triangles) view.polygon(triangle, { color: kErrorFace });
        if (error.segments.length > 0) view.lines(error.segments.flat(), { color: kErrorLine, width: 2 });
      });
      if (current !== null && current < shown.length) {
        const error = shown[current];
        for (const triangle of error.triangles) view.polygon(triangle, { color: kCurrentFace });
        if (error.segments.length > 0) view.lines(error.segments.flat(), { color: kCurrentLine, width: 3 });
      }
    },
    options(ui) {
      if (target === null) return;
      ui.text(`Inspecting ${target.name}`, { tone: "muted" });
      if (errors.length === 0) {
        if (hasFaces()) ui.text("No errors: it's a solid.", { tone: "success" });
        else ui.text("Nothing to inspect.");
      } else {
        const rows = kKinds.filter((info) => errors.some((error) => error.kind === info.kind)).map((info) => ({
          id: info.kind, cells: [info.name, errors.filter((error) => error.kind === info.kind).length],
        }));
        const chosen = ui.table("Errors", ["Error", { title: "Count", numeric: true }], rows, shownKind,
          { visibleRows: Math.min(rows.length, 6) });
        if (chosen !== shownKind && typeof chosen === "string") {
          shownKind = chosen;
          current = null;
        }
        if (shownKind !== null) {
          const info = kKindInfo.get(shownKind);
          ui.text(info.description, { tone: "muted" });
          if (info.fix !== null && ui.button(`Fix ${info.name}`)) fix(shownErrors());
        }
        if (errors.some((error) => kKindInfo.get(error.kind).fix !== null) && ui.button("Fix All", { primary: true })) {
          fix(errors);
        }
      }
      ui.separator();
      const zoom = context.settings.get("zoomToErrors", true);
      const zoomNow = ui.checkbox("Zoom to errors", zoom, { tip: "The arrow keys glide the camera to each error" });
      if (zoomNow !== zoom) context.settings.set("zoomToErrors", zoomNow);
      const finding = threshold > 0;
      const findNow = ui.checkbox("Find short edges", finding);
      if (findNow !== finding) {
        threshold = findNow ? 0.001 : 0;
        analyse();
      }
      if (threshold > 0) {
        const typed = ui.length("Shorter than", threshold, { min: 0.000001 });
        if (typed !== threshold) {
          threshold = typed;
          analyse();
        }
      }
    },
  });

  const again = () => {
    if (active) analyse();
  };
  context.onModelChanged(again);
  context.onActiveContextChanged(again);
  context.onSelectionChanged(again);
  context.onDocumentOpened(again);
}
