// OBJ export: the active context as a Wavefront OBJ file, each group and component as an
// object, in the chosen units and optionally with y up.

const kUnits = ["Meters", "Centimeters", "Millimeters", "Inches", "Feet"];
const kMetersPerUnit = { Millimeters: 0.001, Centimeters: 0.01, Meters: 1, Inches: 0.0254, Feet: 0.3048 };
const kDefaults = Object.freeze({ units: "Meters", yUp: true });

function readOptions(settings) {
  const stored = settings.get("options", null);
  const options = { ...kDefaults };
  if (stored !== null && typeof stored === "object") {
    if (kUnits.includes(stored.units)) options.units = stored.units;
    if (typeof stored.yUp === "boolean") options.yUp = stored.yUp;
  }
  return options;
}

/// Row-major 3-by-4 matrices as plain arrays: a times b, b applied first.
function compose(a, b) {
  const m = new Array(12);
  for (let row = 0; row < 3; ++row) {
    for (let column = 0; column < 4; ++column) {
      let value = column === 3 ? a[row * 4 + 3] : 0;
      for (let k = 0; k < 3; ++k) value += a[row * 4 + k] * b[k * 4 + column];
      m[row * 4 + column] = value;
    }
  }
  return m;
}
const kIdentity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0];
function determinant(m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
}

/// The transformation of the active context into the model's coordinates.
function activeMatrix(model) {
  let m = kIdentity;
  for (const container of model.activePath) m = compose(m, container.transformation.toArray());
  return m;
}

/// The Newell normal of a polygon of points.
function newell(points) {
  let x = 0;
  let y = 0;
  let z = 0;
  for (let i = 0; i < points.length; ++i) {
    const p = points[i];
    const q = points[(i + 1) % points.length];
    x += (p.y - q.y) * (p.z + q.z);
    y += (p.z - q.z) * (p.x + q.x);
    z += (p.x - q.x) * (p.y + q.y);
  }
  return { x, y, z };
}

/// The OBJ text of the active context and the number of faces it holds.
function writeObj(model, options) {
  const scale = 1 / kMetersPerUnit[options.units];
  const lines = ["# Exported by Plenora"];
  const indices = new Map();
  let faces = 0;
  const vertexIndex = (m, p) => {
    const x = (m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) * scale;
    const y = (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) * scale;
    const z = (m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]) * scale;
    const text = options.yUp ? `v ${String(x)} ${String(z)} ${String(-y)}` : `v ${String(x)} ${String(y)} ${String(z)}`;
    let index = indices.get(text);
    if (index === undefined) {
      index = indices.size + 1;
      indices.set(text, index);
      lines.push(text);
    }
    return index;
  };
  const polygon = (m, mirrored, points) => {
    const corners = points.map((p) => vertexIndex(m, p));
    if (mirrored) corners.reverse();
    lines.push(`f ${corners.join(" ")}`);
  };

  // Objects in the order a depth-first visit meets them, without recursion.
  const stack = [{ entities: model.activeEntities, matrix: activeMatrix(model), name: "Model" }];
  while (stack.length > 0) {
    const { entities, matrix, name } = stack.pop();
    const mirrored = determinant(matrix) < 0;
    const containers = [];
    let named = false;
    // Iterated rather than listed, so that a large context never holds a wrapper for each of
    // its elements.
    for (const element of entities) {
      if (element.hidden) continue;
      if (element.type === "Face") {
        if (!named) {
          lines.push(`o ${name}`);
          named = true;
        }
        ++faces;
        const loops = element.loops;
        if (loops.length === 1) {
          const points = loops[0].edgeUses.map((use) => use.start.position);
          const normal = element.normal;
          const around = newell(points);
          if (normal !== null && around.x * normal.x + around.y * normal.y + around.z * normal.z < 0) points.reverse();
          polygon(matrix, mirrored, points);
        } else {
          for (const triangle of element.triangles) polygon(matrix, mirrored, [...triangle]);
        }
      } else if (element.type === "Group") {
        containers.push({ entities: element.entities, matrix: compose(matrix, element.transformation.toArray()),
          name: element.name || "Group" });
      } else if (element.type === "ComponentInstance") {
        containers.push({ entities: element.definition.entities,
          matrix: compose(matrix, element.transformation.toArray()),
          name: element.name || element.definition.name });
      }
    }
    for (let i = containers.length - 1; i >= 0; --i) stack.push(containers[i]);
  }
  return { text: lines.join("\n") + "\n", faces };
}

export function activate(context) {
  context.registerExporter({
    id: "obj", name: "OBJ Model", extensions: ["obj"],
    export(file) {
      const { text, faces } = writeObj(plenora.activeModel, readOptions(context.settings));
      file.writeText(text);
      context.showMessage(`Exported ${faces} faces to ${file.name}`);
    },
  });
  context.registerCommand({
    id: "options", title: "OBJ Options...", tip: "Sets the units and up axis OBJ export uses.",
    run() {
      let values = readOptions(context.settings);
      context.showDialog({
        id: "options", title: "OBJ Options", modal: true,
        draw(ui) {
          values = ui.form(values, {
            units: { type: "dropdown", label: "Units", choices: kUnits, tip: "OBJ files have no units; this says which to write" },
            yUp: { type: "checkbox", label: "Y is up", tip: "As most other tools write OBJ files" },
          });
          ui.spacing();
          ui.row(() => {
            if (ui.button("OK", { primary: true })) {
              context.settings.set("options", values);
              ui.close();
            }
            if (ui.button("Cancel")) ui.close();
          });
        },
      });
    },
  });
}
