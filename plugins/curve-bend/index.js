// Bends a group or component around a circle, to a typed angle or a dragged amount, along a
// true or segmented curve.

const { Point3d, Vector3d } = plenora;

const kEpsilon = 0.000000001;
const kReference = { r: 0, g: 0.6, b: 0, a: 1 };
const kHandle = { r: 0.9, g: 0, b: 0, a: 1 };
const kPreview = { r: 0.5, g: 0, b: 0, a: 1 };

const isContainer = (element) =>
  element !== null && element !== undefined && (element.type === "Group" || element.type === "ComponentInstance");
const contentsOf = (container) => (container.type === "Group" ? container.entities : container.definition.entities);

// Every visible edge inside the container and the containers nested in it, as point pairs in
// the container's parent's coordinates; walked with an explicit stack.
function visibleEdges(container) {
  const pairs = [];
  const stack = [{ entities: contentsOf(container), transformation: container.transformation }];
  while (stack.length > 0) {
    const { entities, transformation } = stack.pop();
    for (const element of entities.toArray()) {
      if (element.hidden) continue;
      if (element.type === "Edge") {
        pairs.push([element.start.position.transform(transformation), element.end.position.transform(transformation)]);
      } else if (isContainer(element)) {
        stack.push({ entities: contentsOf(element), transformation: transformation.multiply(element.transformation) });
      }
    }
  }
  return pairs;
}

function setUpFrom(container) {
  if (!isContainer(container) || !container.isValid) return null;
  const bounds = contentsOf(container).bounds;
  if (bounds === null) return null;
  const t = container.transformation;
  const clamp = (value, low, high) => Math.min(Math.max(value, low), high);
  const y = clamp(0, bounds.min.y, bounds.max.y);
  const z = clamp(0, bounds.min.z, bounds.max.z);
  const start = new Point3d(bounds.min.x, y, z).transform(t);
  const end = new Point3d(bounds.max.x, y, z).transform(t);
  const line = start.vectorTo(end);
  const length = line.length;
  if (length <= kEpsilon) return null;
  const xAxis = line.normalize();
  const front = new Vector3d(0, -1, 0).transform(t);
  const square = front.subtract(xAxis.scale(front.dot(xAxis)));
  if (square.length <= kEpsilon) return null;
  const normal = square.normalize();
  return {
    container,
    middle: start.offset(line.scale(0.5)),
    xAxis,
    normal,
    zAxis: xAxis.cross(normal),
    length,
    handle: new Point3d((bounds.min.x + bounds.max.x) / 2, bounds.min.y, (bounds.min.z + bounds.max.z) / 2).transform(t),
    size: bounds.min.transform(t).distance(bounds.max.transform(t)),
    edges: visibleEdges(container),
  };
}

export function activate(context) {
  let setup = null;
  let amount = 0;
  let drag = null;
  let ignoreRelease = false;

  const subdivisions = () => context.settings.get("subdivisions", 24);
  const segmented = () => context.settings.get("segmented", true);
  const largest = () => setup.length / Math.PI;
  const angle = () => (setup === null ? 0 : (2 * Math.PI * Math.min(Math.abs(amount), largest())) / largest());
  const bending = () => angle() > kEpsilon;

  // The bent position of a point of the active context.
  const bend = (point, options = { segmented: segmented(), subdivisions: subdivisions() }) => {
    const p = Point3d.from(point);
    const side = amount > 0 ? 1 : -1;
    const turn = angle();
    const radius = setup.length / turn;
    const o = setup.middle.vectorTo(p);
    const along = o.dot(setup.xAxis) / radius;
    let distance = radius - side * o.dot(setup.normal);
    if (options.segmented) {
      const step = turn / options.subdivisions;
      const k = Math.min(Math.max(Math.floor((along + turn / 2) / step), 0), options.subdivisions - 1);
      const chord = -turn / 2 + (k + 0.5) * step;
      distance = (distance * Math.cos(step / 2)) / Math.cos(along - chord);
    }
    const centre = setup.middle.offset(setup.normal.scale(side * radius));
    return centre
      .offset(setup.normal.scale(-side * distance * Math.cos(along)))
      .offset(setup.xAxis.scale(distance * Math.sin(along)))
      .offset(setup.zAxis.scale(o.dot(setup.zAxis)));
  };

  const planes = () => {
    const count = subdivisions();
    const list = [];
    for (let i = 0; i < count - 1; i += 1) {
      list.push(setup.middle.offset(setup.xAxis.scale(-setup.length / 2 + ((i + 1) * setup.length) / count)));
    }
    return list;
  };

  const setUp = (container) => {
    setup = setUpFrom(container);
    amount = 0;
    drag = null;
  };

  const apply = () => {
    if (setup === null || !bending()) return;
    const model = plenora.activeModel;
    const container = setup.container;
    const isSegmented = segmented();
    const soften = !isSegmented || context.settings.get("softSmooth", true);
    try {
      model.operation("Bend", () => {
        // The container and everything inside made unique, each context with its placement.
        container.makeUnique();
        const contexts = [];
        const stack = [{ entities: contentsOf(container), transformation: container.transformation }];
        while (stack.length > 0) {
          const at = stack.pop();
          contexts.push(at);
          for (const element of at.entities.toArray()) {
            if (!isContainer(element)) continue;
            element.makeUnique();
            stack.push({ entities: contentsOf(element), transformation: at.transformation.multiply(element.transformation) });
          }
        }
        const cutPoints = planes();
        const cutter = model.activeEntities.addGroup();
        const squares = cutPoints.map((centre) => {
          const n = setup.normal.scale(setup.size);
          const z = setup.zAxis.scale(setup.size);
          return cutter.entities.addFace([
            centre.offset(n).offset(z), centre.offset(n.negate()).offset(z),
            centre.offset(n.negate()).offset(z.negate()), centre.offset(n).offset(z.negate()),
          ]);
        });
        for (const { entities, transformation } of contexts) {
          const inverse = transformation.inverse();
          const faces = entities.ofType("Face");
          const cut = faces.length === 0 || squares.length === 0 ? [] : entities.intersectFaces(faces,
            squares.map((face) => ({ face, transformation: inverse })));
          const cutIds = new Set(cut.map((edge) => edge.entityId));
          for (const face of entities.ofType("Face")) {
            if (face.loops.every((loop) => loop.edges.every((edge) => cutIds.has(edge.entityId)))) entities.erase(face);
          }
          if (soften) {
            for (const edge of cut) {
              if (!edge.isValid) continue;
              edge.soft = true;
              edge.smooth = true;
            }
          }
          // Loose edges are split where they cross the planes, the last crossing first.
          const localPlanes = cutPoints.map((point) => ({
            point: point.transform(inverse), normal: setup.xAxis.transform(inverse),
          }));
          for (const edge of entities.ofType("Edge")) {
            if (edge.faces.length > 0) continue;
            const a = edge.start.position;
            const run = a.vectorTo(edge.end.position);
            const crossings = [];
            for (const plane of localPlanes) {
              const across = run.dot(plane.normal);
              if (Math.abs(across) <= kEpsilon) continue;
              const t = a.vectorTo(plane.point).dot(plane.normal) / across;
              if (t > kEpsilon && t < 1 - kEpsilon) crossings.push(t);
            }
            crossings.sort((x, y) => y - x);
            let piece = edge;
            for (const t of crossings) piece = entities.splitEdge(piece, a.offset(run.scale(t)))[0];
          }
        }
        model.activeEntities.erase(cutter);
        for (const { entities, transformation } of contexts) {
          const inverse = transformation.inverse();
          const vertices = new Map();
          for (const edge of entities.ofType("Edge")) {
            vertices.set(edge.start.entityId, edge.start);
            vertices.set(edge.end.entityId, edge.end);
          }
          const list = [...vertices.values()];
          const offsets = list.map((vertex) => {
            const old = vertex.position;
            return old.vectorTo(bend(old.transform(transformation)).transform(inverse));
          });
          if (list.length > 0) entities.moveVertices(list, offsets);
        }
      });
    } catch (error) {
      context.showMessage(`Can't bend it: ${error.message}`);
    }
    setUp(container.isValid ? container : null);
  };

  const angleText = () => `${((angle() * 180) / Math.PI).toFixed(1)}°`;

  const tool = context.registerTool({
    id: "bend", title: "Curve Bend", tip: "Bends a group or component to an angle, along a true or segmented curve.",
    snap: true,
    activate() {
      const first = plenora.activeModel.selection.toArray().find(isContainer);
      setUp(first === undefined ? null : first);
    },
    deactivate() {
      setup = null;
      drag = null;
    },
    onMouseUp(event) {
      if (ignoreRelease) {
        ignoreRelease = false;
        return;
      }
      if (drag !== null) {
        drag = null;
        return;
      }
      const picked = event.picked;
      const element = picked === null || picked.entity === null ? null
        : picked.path.length > 0 ? picked.path[0] : picked.entity;
      if (setup === null || (amount === 0 && element !== setup.container)) {
        const selection = plenora.activeModel.selection;
        selection.clear();
        if (element !== null && element.isValid) selection.add(element);
        setUp(isContainer(element) ? element : null);
        return;
      }
      if (event.point !== null) drag = { start: event.point.position, base: amount };
    },
    onMouseMove(event) {
      if (drag === null || setup === null || event.point === null) return;
      const moved = drag.start.vectorTo(event.point.position).dot(setup.normal);
      amount = Math.min(Math.max(drag.base + moved, -largest()), largest());
    },
    onDoubleClick() {
      const was = bending();
      apply();
      ignoreRelease = was;
    },
    onKeyDown(event) {
      if (event.key === "enter") apply();
    },
    onCancel() {
      if (drag !== null) {
        amount = drag.base;
        drag = null;
      } else {
        amount = 0;
      }
    },
    onValue(text) {
      const sections = /^(\d+)\s*s$/i.exec(text);
      if (sections !== null) {
        context.settings.set("subdivisions", Math.min(Math.max(Number(sections[1]), 2), 360));
        return;
      }
      if (setup !== null) {
        const side = amount < 0 ? -1 : 1;
        const degrees = /^(-?[\d.,]+)\s*(deg|°)?$/i.exec(text);
        if (degrees !== null) {
          const value = Number(degrees[1].replace(",", "."));
          if (Number.isFinite(value) && value > 0 && value <= 360) {
            amount = (side * largest() * value) / 360;
            return;
          }
        } else {
          const typed = plenora.activeModel.parseLength(text);
          if (typed !== null && typed > 0) {
            amount = side * Math.min(typed, largest());
            return;
          }
        }
      }
      context.showMessage(`Can't bend by "${text}"`);
    },
    draw(view) {
      if (setup === null) {
        tool.status = "Click a group or component to bend it.";
        tool.measurement = { label: "Angle", value: "" };
        tool.reference = null;
        return;
      }
      tool.status = drag !== null
        ? "Move to adjust the bend, then click. Type an angle, a distance, or segments like 24s."
        : "Click and move to bend, or type an angle. Press Enter or double-click to apply.";
      tool.measurement = { label: "Angle", value: angleText() };
      tool.reference = drag !== null ? setup.handle.offset(setup.normal.scale(amount)) : null;
      const half = setup.normal.scale(setup.size / 2);
      view.lines([setup.handle.offset(half.negate()), setup.handle.offset(half)], { color: kHandle, stipple: "dashed" });
      const tip = setup.handle.offset(setup.normal.scale(amount));
      view.lines([setup.handle, tip], { color: kHandle, width: 2 });
      view.points([tip], { color: kHandle, width: 10 });
      const count = subdivisions();
      const line = [];
      for (let i = 0; i <= count; i += 1) {
        const point = setup.middle.offset(setup.xAxis.scale(-setup.length / 2 + (i * setup.length) / count));
        line.push(bending() ? bend(point) : point);
      }
      view.polyline(line, { color: kReference, width: 2 });
      view.points(line, { color: kReference, width: 5 });
      if (!bending()) return;
      const cuts = [];
      const offsets = planes().map((point) => setup.middle.vectorTo(point).dot(setup.xAxis));
      for (const [a, b] of setup.edges) {
        const run = a.vectorTo(b);
        const from = setup.middle.vectorTo(a).dot(setup.xAxis);
        const across = run.dot(setup.xAxis);
        const ts = [0, 1];
        if (Math.abs(across) > kEpsilon) {
          for (const offset of offsets) {
            const t = (offset - from) / across;
            if (t > 0 && t < 1) ts.push(t);
          }
        }
        ts.sort((x, y) => x - y);
        for (let i = 0; i + 1 < ts.length; i += 1) cuts.push(bend(a.offset(run.scale(ts[i]))), bend(a.offset(run.scale(ts[i + 1]))));
      }
      if (cuts.length > 0) view.lines(cuts, { color: kPreview, width: 1 });
    },
    options(ui) {
      if (setup === null) {
        ui.text("Click a group or component to bend it.", { tone: "muted" });
        return;
      }
      const count = ui.integer("Segments", subdivisions(), { min: 2, max: 360 });
      if (count !== subdivisions()) context.settings.set("subdivisions", count);
      const isSegmented = ui.checkbox("Segmented", segmented(), { tip: "Bend along one straight segment per slice." });
      if (isSegmented !== segmented()) context.settings.set("segmented", isSegmented);
      const soft = context.settings.get("softSmooth", true);
      const softNow = ui.checkbox("Soften segment edges", isSegmented ? soft : true, { disabled: !isSegmented });
      if (isSegmented && softNow !== soft) context.settings.set("softSmooth", softNow);
      ui.readOnly("Angle", angleText());
      ui.readOnly("Radius", bending() ? plenora.activeModel.formatLength(setup.length / angle()) : "Straight");
      let reset = false;
      let bendNow = false;
      ui.row(() => {
        reset = ui.button("Reset", { disabled: !bending() });
        bendNow = ui.button("Bend", { primary: true, disabled: !bending() });
      });
      if (reset) amount = 0;
      if (bendNow) apply();
    },
  });

  context.onModelChanged(() => {
    if (setup === null || drag !== null) return;
    const kept = amount;
    setup = setUpFrom(setup.container.isValid ? setup.container : null);
    amount = setup === null ? 0 : Math.min(Math.max(kept, -largest()), largest());
  });
  context.onActiveContextChanged(() => {
    const first = plenora.activeModel.selection.toArray().find(isContainer);
    setUp(first === undefined ? null : first);
  });
  context.onDocumentOpened(() => {
    setup = null;
    drag = null;
  });
}
