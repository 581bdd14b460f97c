// Sweeps a surface between a start and an end profile along two rails, which set where each
// section sits, how it turns and how wide it is, with a live preview.

const { MeshBuilder } = plenora;

const kEpsilon = 0.000000001;
const kSlotNames = ["the start profile", "the end profile", "rail 1", "rail 2"];
const kSlotLabels = ["Start", "End", "Rail 1", "Rail 2"];
const kSlotColors = [
  { r: 0.1, g: 0.35, b: 0.9, a: 1 }, { r: 0.6, g: 0.1, b: 0.8, a: 1 },
  { r: 0, g: 0.6, b: 0, a: 1 }, { r: 0, g: 0.6, b: 0, a: 1 },
];
const kPointer = { r: 0.95, g: 0.6, b: 0, a: 1 };
const kPreview = { r: 0.5, g: 0, b: 0, a: 1 };
const kSmoothAngle = (30 * Math.PI) / 180;

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const scale = (a, s) => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const norm = (a) => Math.hypot(a[0], a[1], a[2]);
const unit = (a) => scale(a, 1 / norm(a));
const distance = (a, b) => norm(sub(a, b));
const lerp = (a, b, t) => add(a, scale(sub(b, a), t));
const perpendicular = (v) => unit(cross(v, Math.abs(v[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0]));

class SweepError extends Error {}

// ---- Picks ------------------------------------------------------------------------------------

// The chain of edges through `edge`, leaving out the edges in `excluded` (ids).
function chainThrough(edge, excluded, selection) {
  const selected = selection.filter((element) => element.type === "Edge");
  let allowed = null;
  if (selected.length > 1 && selected.includes(edge)) allowed = new Set(selected.map((e) => e.entityId));
  else if (edge.curve !== null) allowed = new Set(edge.curve.edges.map((e) => e.entityId));
  const inChain = new Set([edge.entityId]);
  const chain = [edge];
  const next = (vertex, from) => {
    const edges = vertex.edges;
    if (edges.some((e) => excluded.has(e.entityId))) return null;
    const others = edges.filter((e) => e !== from && !excluded.has(e.entityId) &&
      (allowed !== null ? allowed.has(e.entityId) : e.curve === null));
    if (others.length !== 1) return null;
    if (allowed === null && edges.length !== 2) return null;
    return others[0];
  };
  for (const forward of [true, false]) {
    let at = edge;
    let vertex = forward ? edge.end : edge.start;
    for (;;) {
      const following = next(vertex, at);
      if (following === null || inChain.has(following.entityId)) break;
      inChain.add(following.entityId);
      if (forward) chain.push(following);
      else chain.unshift(following);
      vertex = following.start === vertex ? following.end : following.start;
      at = following;
    }
  }
  return chain;
}

// A pick's polyline: {points, closed}.
function polylineOf(pick) {
  if (pick.face !== undefined) {
    return { points: pick.face.outerLoop.edgeUses.map((use) => use.start.position.toArray()), closed: true };
  }
  const edges = pick.edges;
  if (edges.length === 1) return { points: [edges[0].start.position.toArray(), edges[0].end.position.toArray()], closed: false };
  const second = edges[1];
  let vertex = edges[0].start === second.start || edges[0].start === second.end ? edges[0].end : edges[0].start;
  const vertices = [vertex];
  for (const edge of edges) {
    vertex = edge.start === vertex ? edge.end : edge.start;
    vertices.push(vertex);
  }
  let closed = false;
  if (vertices.length > 3 && vertices[vertices.length - 1] === vertices[0]) {
    vertices.pop();
    closed = true;
  }
  return { points: vertices.map((v) => v.position.toArray()), closed };
}

const isValidPick = (pick) => (pick.face !== undefined ? pick.face.isValid : pick.edges.every((e) => e.isValid));
const pickIds = (pick) => (pick.face !== undefined ? [pick.face.entityId] : pick.edges.map((e) => e.entityId));
const samePick = (a, b) => a !== null && b !== null && pickIds(a).join(",") === pickIds(b).join(",");

// ---- Polylines --------------------------------------------------------------------------------

function stations(line) {
  const { points, closed } = line;
  const list = [0];
  const count = closed ? points.length : points.length - 1;
  for (let i = 0; i < count; i += 1) list.push(list[i] + distance(points[i], points[(i + 1) % points.length]));
  return list;
}

function pointAt(line, along) {
  const { points, closed } = line;
  const s = stations(line);
  const total = s[s.length - 1];
  let d = closed && total > 0 ? ((along % total) + total) % total : Math.min(Math.max(along, 0), total);
  for (let i = 0; i + 1 < s.length; i += 1) {
    if (d <= s[i + 1] || i + 2 === s.length) {
      const length = s[i + 1] - s[i];
      const t = length > 0 ? (d - s[i]) / length : 0;
      return lerp(points[i], points[(i + 1) % points.length], Math.min(Math.max(t, 0), 1));
    }
  }
  return points[0];
}

// The nearest point's distance along the polyline and how far it is.
function nearest(line, point) {
  const { points, closed } = line;
  const s = stations(line);
  let best = { along: 0, gap: Infinity };
  const count = closed ? points.length : points.length - 1;
  for (let i = 0; i < count; i += 1) {
    const a = points[i];
    const b = points[(i + 1) % points.length];
    const ab = sub(b, a);
    const lengthSquared = dot(ab, ab);
    const t = lengthSquared > 0 ? Math.min(Math.max(dot(sub(point, a), ab) / lengthSquared, 0), 1) : 0;
    const gap = distance(point, lerp(a, b, t));
    if (gap < best.gap) best = { along: s[i] + t * (s[i + 1] - s[i]), gap };
  }
  return best;
}

function railDirection(rail, t) {
  const s = stations(rail);
  const total = s[s.length - 1];
  const at = t * total;
  const segments = rail.points.length - 1;
  let i = 0;
  while (i < segments - 1 && s[i + 1] < at - kEpsilon * total) i += 1;
  const direction = (k) => unit(sub(rail.points[k + 1], rail.points[k]));
  let result = direction(i);
  if (i > 0 && Math.abs(at - s[i]) <= kEpsilon * total) result = add(result, direction(i - 1));
  if (i < segments - 1 && Math.abs(s[i + 1] - at) <= kEpsilon * total) result = add(result, direction(i + 1));
  return result;
}

function mergeFractions(...lists) {
  const all = lists.flat().sort((a, b) => a - b);
  const kept = [];
  for (const value of all) if (kept.length === 0 || value > kept[kept.length - 1] + 0.0000001) kept.push(value);
  return kept;
}

// ---- Sweeping ---------------------------------------------------------------------------------

function signedArea2d(points) {
  let area = 0;
  for (let i = 0; i < points.length; i += 1) {
    const [ax, ay] = points[i];
    const [bx, by] = points[(i + 1) % points.length];
    area += ax * by - bx * ay;
  }
  return area / 2;
}

/** The sweep's sections and polygons, or throws a SweepError with the message to show. */
export function sweep(start, end, rail1, rail2, options) {
  const single = end === start;
  if (start.closed !== end.closed) throw new SweepError("Both profiles must be closed, or both open.");
  const rails = [rail1, rail2].map((rail) => {
    if (rail.closed) throw new SweepError("A rail must be open, from one profile to the other.");
    const first = rail.points[0];
    const last = rail.points[rail.points.length - 1];
    let turn;
    if (single) {
      turn = nearest(start, last).gap < nearest(start, first).gap;
    } else {
      turn = nearest(start, first).gap + nearest(end, last).gap > nearest(start, last).gap + nearest(end, first).gap;
    }
    const turned = turn ? { points: [...rail.points].reverse(), closed: false } : rail;
    const s = stations(turned);
    if (s[s.length - 1] <= kEpsilon) throw new SweepError("A rail has no length.");
    return turned;
  });
  const lengths = rails.map((rail) => {
    const s = stations(rail);
    return s[s.length - 1];
  });
  const fractions = options.sections > 0
    ? Array.from({ length: options.sections + 1 }, (_, i) => i / options.sections)
    : mergeFractions(...rails.map((rail, r) => stations(rail).map((d) => d / lengths[r])));
  const frames = [];
  let previous = null;
  for (const t of fractions) {
    const a = pointAt(rails[0], t * lengths[0]);
    const b = pointAt(rails[1], t * lengths[1]);
    const width = distance(a, b);
    const xAxis = width > kEpsilon ? unit(sub(b, a)) : previous !== null ? previous.xAxis : [1, 0, 0];
    const summed = add(railDirection(rails[0], t), railDirection(rails[1], t));
    let along = sub(summed, scale(xAxis, dot(summed, xAxis)));
    if (norm(along) <= kEpsilon) along = previous !== null ? previous.along : perpendicular(xAxis);
    along = sub(along, scale(xAxis, dot(along, xAxis)));
    along = norm(along) <= kEpsilon ? perpendicular(xAxis) : unit(along);
    const up = cross(along, xAxis);
    const frame = { origin: a, width, xAxis, along, up, t };
    frames.push(frame);
    previous = frame;
  }
  if (frames[0].width <= kEpsilon || frames[frames.length - 1].width <= kEpsilon) {
    throw new SweepError("The rails must touch each profile at two different points.");
  }
  const heightOf = (frame) => (options.scaleHeight ? frame.width : 1);
  const local = (frame, point) => {
    const offset = sub(point, frame.origin);
    const h = Math.max(heightOf(frame), kEpsilon);
    return [dot(offset, frame.xAxis) / Math.max(frame.width, kEpsilon), dot(offset, frame.up) / h,
      dot(offset, frame.along) / h];
  };

  const prepare = (profile, index) => {
    const frame = index === 0 ? frames[0] : frames[frames.length - 1];
    let line = { points: [...profile.points], closed: profile.closed };
    if (line.closed && signedArea2d(line.points.map((p) => local(frame, p))) < 0) line.points.reverse();
    const anchors = rails.map((rail, r) => {
      const point = index === 0 ? rail.points[0] : rail.points[rail.points.length - 1];
      const found = nearest(line, point);
      if (found.gap > Math.max(0.000001, frame.width / 100)) {
        throw new SweepError(`Rail ${r + 1} doesn't touch the ${index === 0 ? "start" : "end"} profile.`);
      }
      return found.along;
    });
    const s = stations(line);
    const total = s[s.length - 1];
    if (!line.closed && anchors[0] > anchors[1]) {
      line = { points: [...line.points].reverse(), closed: false };
      anchors[0] = total - anchors[0];
      anchors[1] = total - anchors[1];
    }
    const inner = (from, to) => {
      const list = [];
      const stationsOf = line.closed ? [...s, ...s.map((d) => d + total)] : s;
      for (const d of stationsOf) {
        if (d > from + kEpsilon && d < to - kEpsilon) list.push((d - from) / (to - from));
      }
      return list;
    };
    let parts;
    if (line.closed) {
      const [a1, a2] = anchors;
      const a2f = a2 >= a1 ? a2 : a2 + total;
      parts = [{ from: a1, to: a2f }, { from: a2f, to: a1 + total }];
    } else {
      parts = [{ from: 0, to: anchors[0] }, { from: anchors[0], to: anchors[1] }, { from: anchors[1], to: total }];
    }
    return { line, frame, parts: parts.map((part) => ({ ...part, inner: inner(part.from, part.to) })) };
  };
  const first = prepare(start, 0);
  const last = single ? first : prepare(end, 1);
  const samplesOf = [[], []];
  const closed = start.closed;
  for (let k = 0; k < first.parts.length; k += 1) {
    const pa = first.parts[k];
    const pb = last.parts[k];
    let list = (pa.to - pa.from <= kEpsilon && pb.to - pb.from <= kEpsilon)
      ? [0] : mergeFractions([0, 1], pa.inner, pb.inner);
    if (k > 0) list = list.slice(1);
    if (closed && k === first.parts.length - 1) list = list.slice(0, -1);
    for (const f of list) {
      samplesOf[0].push(pointAt(first.line, pa.from + f * (pa.to - pa.from)));
      samplesOf[1].push(pointAt(last.line, pb.from + f * (pb.to - pb.from)));
    }
  }
  const startFrame = frames[0];
  const endFrame = single ? frames[0] : frames[frames.length - 1];
  const localStart = samplesOf[0].map((p) => local(startFrame, p));
  const localEnd = samplesOf[1].map((p) => local(endFrame, p));
  const sections = frames.map((frame) => localStart.map((ls, i) => {
    const [u, v, w] = lerp(ls, localEnd[i], frame.t);
    const h = heightOf(frame);
    return add(add(add(frame.origin, scale(frame.xAxis, u * frame.width)), scale(frame.up, v * h)),
      scale(frame.along, w * h));
  }));

  const polygons = [];
  const count = localStart.length;
  const pushPolygon = (corners) => {
    const kept = [];
    for (const corner of corners) if (!kept.some((p) => distance(p, corner) <= kEpsilon)) kept.push(corner);
    if (kept.length >= 3) polygons.push(kept);
  };
  for (let k = 0; k + 1 < sections.length; k += 1) {
    const a = sections[k];
    const b = sections[k + 1];
    const limit = closed ? count : count - 1;
    for (let i = 0; i < limit; i += 1) {
      const j = (i + 1) % count;
      pushPolygon([a[i], a[j], b[j], b[i]]);
    }
  }
  if (closed && options.cap) {
    pushPolygon([...sections[0]].reverse());
    pushPolygon(sections[sections.length - 1]);
    let six = 0;
    for (const polygon of polygons) {
      for (let i = 1; i + 1 < polygon.length; i += 1) six += dot(polygon[0], cross(polygon[i], polygon[i + 1]));
    }
    if (six < 0) for (const polygon of polygons) polygon.reverse();
  }
  return { sections, polygons };
}

// ---- The tool ---------------------------------------------------------------------------------

export function activate(context) {
  let picks = [null, null, null, null];
  let highlight = null;
  let result = null;
  let ignoreRelease = false;

  const options = () => ({
    sections: context.settings.get("sections", 0),
    scaleHeight: context.settings.get("scaleHeight", true),
    cap: context.settings.get("cap", true),
    smooth: context.settings.get("smooth", true),
  });
  const nextSlot = () => picks.findIndex((pick) => pick === null);
  const startOver = () => {
    picks = [null, null, null, null];
    highlight = null;
    result = null;
  };
  const compute = () => {
    if (result !== null) return result;
    if (nextSlot() !== -1) return null;
    const lines = picks.map((pick) => polylineOf(pick));
    const end = samePick(picks[0], picks[1]) ? lines[0] : lines[1];
    try {
      result = { ok: true, ...sweep(lines[0], end, lines[2], lines[3], options()) };
    } catch (error) {
      if (!(error instanceof SweepError)) throw error;
      result = { ok: false, message: error.message };
    }
    return result;
  };

  // The pick under the pointer, or null.
  const candidateOf = (event) => {
    const slot = nextSlot();
    if (slot === -1 || event.picked === null || event.picked.entity === null || event.picked.path.length > 0) return null;
    const entity = event.picked.entity;
    if (!entity.isValid) return null;
    if (entity.type === "Face") {
      if (slot > 1) return null;
      return { face: entity };
    }
    if (entity.type !== "Edge") return null;
    const made = picks.filter((pick) => pick !== null);
    const owner = made.find((pick) => pick.edges !== undefined && pick.edges.includes(entity));
    if (owner !== undefined) return owner === picks[0] && slot === 1 ? picks[0] : null;
    const excluded = new Set(made.flatMap((pick) => (pick.edges !== undefined ? pick.edges.map((e) => e.entityId) : [])));
    return { edges: chainThrough(entity, excluded, plenora.activeModel.selection.toArray()) };
  };

  const apply = () => {
    const sweepResult = compute();
    if (sweepResult === null || !sweepResult.ok) return;
    const model = plenora.activeModel;
    const mesh = new MeshBuilder();
    for (const polygon of sweepResult.polygons) mesh.addPolygon(polygon);
    let group;
    try {
      model.operation("Rail Sweep", () => {
        group = model.activeEntities.addGroup();
        group.entities.addMesh(mesh, { smoothAngle: options().smooth ? kSmoothAngle : 0 });
      });
    } catch (error) {
      context.showMessage(`Can't sweep: ${error.message}`);
      return;
    }
    startOver();
    model.selection.clear();
    model.selection.add(group);
  };

  const tool = context.registerTool({
    id: "rail-sweep", title: "Rail Sweep", tip: "Sweeps between two profiles along two rails.", snap: false,
    activate() {
      startOver();
    },
    deactivate() {
      startOver();
    },
    onMouseMove(event) {
      highlight = candidateOf(event);
    },
    onMouseUp(event) {
      if (ignoreRelease) {
        ignoreRelease = false;
        return;
      }
      const candidate = candidateOf(event);
      const slot = nextSlot();
      if (candidate === null || slot === -1) return;
      picks[slot] = candidate;
      highlight = null;
      result = null;
    },
    onDoubleClick() {
      const before = compute();
      if (before !== null && before.ok) {
        apply();
        ignoreRelease = true;
      }
    },
    onKeyDown(event) {
      if (event.key !== "enter") return;
      if (nextSlot() === 1) {
        picks[1] = picks[0];
        result = null;
      } else {
        apply();
      }
    },
    onValue(text) {
      const match = /^(\d+)\s*s?$/i.exec(text);
      if (match === null) {
        context.showMessage(`Can't use "${text}" as a number of sections`);
        return;
      }
      context.settings.set("sections", Math.min(Number(match[1]), 1000));
      result = null;
    },
    onCancel() {
      startOver();
    },
    draw(view) {
      const slot = nextSlot();
      const sweepResult = compute();
      if (slot === 1) {
        tool.status = "Click the end profile, or click the start profile again or press Enter to sweep one profile.";
      } else if (slot !== -1) {
        tool.status = `Click ${kSlotNames[slot]}: ${slot === 0 ? "a face, curve or chain of edges" : "a curve or chain of edges"}.`;
      } else if (!sweepResult.ok) {
        tool.status = `${sweepResult.message} Press Escape to start over.`;
      } else {
        tool.status = "Press Enter or double-click to add the sweep. Type a number of sections like 24s.";
      }
      tool.measurement = { label: "Sections",
        value: sweepResult !== null && sweepResult.ok ? String(sweepResult.sections.length - 1) : "" };
      picks.forEach((pick, i) => {
        if (pick === null || !isValidPick(pick) || (i === 1 && samePick(pick, picks[0]))) return;
        const line = polylineOf(pick);
        const points = line.closed ? [...line.points, line.points[0]] : line.points;
        view.polyline(points, { color: kSlotColors[i], width: 3 });
        view.text(line.points[Math.floor((line.points.length - 1) / 2)], kSlotLabels[i], { color: kSlotColors[i] });
      });
      if (highlight !== null && isValidPick(highlight)) {
        const line = polylineOf(highlight);
        view.polyline(line.closed ? [...line.points, line.points[0]] : line.points, { color: kPointer, width: 3 });
      }
      if (sweepResult !== null && sweepResult.ok) {
        for (const section of sweepResult.sections) view.polyline(section, { color: kPreview });
        const count = sweepResult.sections[0].length;
        for (let i = 0; i < count; i += 1) {
          view.polyline(sweepResult.sections.map((section) => section[i]), { color: kPreview, stipple: "dotted" });
        }
      }
    },
    options(ui) {
      const current = options();
      const sections = ui.integer("Sections", current.sections, { min: 0, max: 1000, tip: "0 places a section at each rail point." });
      if (sections !== current.sections) {
        context.settings.set("sections", sections);
        result = null;
      }
      const toggles = [
        ["scaleHeight", "Scale height with width", "Scale each section evenly, or only across the rails."],
        ["cap", "Cap ends", "Close the ends of a sweep of closed profiles."],
        ["smooth", "Smooth", "Soften the edges between sections."],
      ];
      for (const [key, label, tip] of toggles) {
        const value = ui.checkbox(label, current[key], { tip });
        if (value !== current[key]) {
          context.settings.set(key, value);
          result = null;
        }
      }
      const slot = nextSlot();
      picks.forEach((pick, i) => {
        let text = "";
        if (i === 1 && pick !== null && samePick(pick, picks[0])) text = "Same as start";
        else if (pick !== null) text = "Picked";
        else if (i === slot) text = "Click to pick";
        ui.readOnly(kSlotLabels[i], text);
      });
      const sweepResult = compute();
      if (sweepResult !== null && !sweepResult.ok) ui.text(sweepResult.message, { tone: "error" });
      let over = false;
      let go = false;
      ui.row(() => {
        over = ui.button("Start Over", { disabled: picks.every((pick) => pick === null) });
        go = ui.button("Sweep", { primary: true, disabled: sweepResult === null || !sweepResult.ok });
      });
      if (over) startOver();
      if (go) apply();
    },
  });

  context.onModelChanged(() => {
    if (picks.some((pick) => pick !== null && !isValidPick(pick))) startOver();
    highlight = null;
    result = null;
  });
  context.onActiveContextChanged(startOver);
  context.onDocumentOpened(startOver);
}
