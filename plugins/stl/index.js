// STL export: the triangles of the visible faces of the active context or the selection, in
// binary or ASCII STL, in the model's unit or a chosen one.

const kModelUnits = "Model Units";
const kUnitChoices = [kModelUnits, "Millimeters", "Centimeters", "Meters", "Inches", "Feet"];
const kFormats = ["Binary", "ASCII"];
const kMetersPerUnit = { Millimeters: 0.001, Centimeters: 0.01, Meters: 1, Inches: 0.0254, Feet: 0.3048 };
const kModelUnitNames = { mm: "Millimeters", cm: "Centimeters", m: "Meters", in: "Inches", ft: "Feet", yd: "Feet" };
const kDefaults = Object.freeze({ exportUnits: kModelUnits, format: "Binary", selectionOnly: false });
// The largest file a plugin may write.
const kFileLimit = 268435456;
// Triangles per block of collected corners: twelve floats each, the normal then the corners.
const kBlockTriangles = 65536;

function readOptions(settings) {
  const stored = settings.get("options", null);
  const options = { ...kDefaults };
  if (stored !== null && typeof stored === "object") {
    if (kUnitChoices.includes(stored.exportUnits)) options.exportUnits = stored.exportUnits;
    if (kFormats.includes(stored.format)) options.format = stored.format;
    if (typeof stored.selectionOnly === "boolean") options.selectionOnly = stored.selectionOnly;
  }
  return options;
}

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
function activeMatrix(model) {
  let m = kIdentity;
  for (const container of model.activePath) m = compose(m, container.transformation.toArray());
  return m;
}

/// Triangles in blocks of Float32Arrays: the unit normal and three scaled corners each.
class Triangles {
  constructor(scale) {
    this.scale = scale;
    this.blocks = [];
    this.length = 0;
  }
  add(a, b, c) {
    const slot = this.length % kBlockTriangles;
    if (slot === 0) this.blocks.push(new Float32Array(kBlockTriangles * 12));
    const block = this.blocks[this.blocks.length - 1];
    const ux = b[0] - a[0];
    const uy = b[1] - a[1];
    const uz = b[2] - a[2];
    const vx = c[0] - a[0];
    const vy = c[1] - a[1];
    const vz = c[2] - a[2];
    let nx = uy * vz - uz * vy;
    let ny = uz * vx - ux * vz;
    let nz = ux * vy - uy * vx;
    const length = Math.hypot(nx, ny, nz);
    if (length > 0 && Number.isFinite(length)) {
      nx /= length;
      ny /= length;
      nz /= length;
    } else {
      nx = 0;
      ny = 0;
      nz = 0;
    }
    const at = slot * 12;
    block[at] = nx;
    block[at + 1] = ny;
    block[at + 2] = nz;
    for (let i = 0; i < 3; ++i) {
      block[at + 3 + i] = a[i] * this.scale;
      block[at + 6 + i] = b[i] * this.scale;
      block[at + 9 + i] = c[i] * this.scale;
    }
    ++this.length;
  }
  /// Calls visit with each triangle's block and offset, in order.
  forEach(visit) {
    for (let i = 0; i < this.length; ++i) visit(this.blocks[Math.floor(i / kBlockTriangles)], (i % kBlockTriangles) * 12);
  }
}

/// Triangle corners in blocks of Float64Arrays, nine numbers a triangle, so that a million
/// triangles take eight bytes a number and are never copied to grow. Blocks start small and
/// double up to a fixed size, as most parts hold few triangles.
class Corners {
  constructor() {
    this.blocks = [];
    this.counts = [];
    this.length = 0;
  }
  add(p, q, r) {
    let last = this.blocks.length - 1;
    if (last < 0 || this.counts[last] * 9 === this.blocks[last].length) {
      const size = last < 0 ? 16 : Math.min(kBlockTriangles, 2 * this.blocks[last].length / 9);
      this.blocks.push(new Float64Array(size * 9));
      this.counts.push(0);
      ++last;
    }
    const block = this.blocks[last];
    const at = this.counts[last]++ * 9;
    block[at] = p.x;
    block[at + 1] = p.y;
    block[at + 2] = p.z;
    block[at + 3] = q.x;
    block[at + 4] = q.y;
    block[at + 5] = q.z;
    block[at + 6] = r.x;
    block[at + 7] = r.y;
    block[at + 8] = r.z;
    ++this.length;
  }
  /// Calls visit with each block and the number of triangles it holds.
  forEachBlock(visit) {
    for (let i = 0; i < this.blocks.length; ++i) visit(this.blocks[i], this.counts[i]);
  }
}

/// What a list of elements holds, read once per definition: the corners of its visible faces'
/// triangles in its own coordinates (nine numbers each), its visible containers, and the
/// number of triangles inside it, nested ones included. The elements are iterated, not
/// listed, so that a large context never holds a wrapper for each of its elements.
function readPart(elements) {
  const corners = new Corners();
  const children = [];
  for (const element of elements) {
    if (element.hidden) continue;
    if (element.type === "Face") {
      for (const [p, q, r] of element.triangles) corners.add(p, q, r);
    } else if (element.type === "Group" || element.type === "ComponentInstance") {
      children.push({ definition: element.definition, matrix: element.transformation.toArray() });
    }
  }
  return { corners, children, count: null };
}

/// The parts of the elements and of every definition they place, each read once and counted
/// after the parts it places, without recursion; the elements' own part.
function readParts(elements, parts) {
  const top = readPart(elements);
  const unread = [top];
  while (unread.length > 0) {
    for (const child of unread.pop().children) {
      const id = child.definition.entityId;
      if (parts.has(id)) continue;
      const read = readPart(child.definition.entities);
      parts.set(id, read);
      unread.push(read);
    }
  }
  const stack = [{ part: top, expanded: false }];
  while (stack.length > 0) {
    const entry = stack[stack.length - 1];
    if (entry.part.count !== null) {
      stack.pop();
      continue;
    }
    if (!entry.expanded) {
      entry.expanded = true;
      for (const child of entry.part.children) {
        const placed = parts.get(child.definition.entityId);
        if (placed.count === null) stack.push({ part: placed, expanded: false });
      }
      continue;
    }
    stack.pop();
    let count = entry.part.corners.length;
    for (const child of entry.part.children) count += parts.get(child.definition.entityId).count;
    entry.part.count = count;
  }
  return top;
}

/// The triangles of the part and of the parts it places, in the model's coordinates (the
/// part's own mapped by `matrix`), turned to stay counterclockwise around their outside.
function collect(top, matrix, parts, scale) {
  const triangles = new Triangles(scale);
  const a = [0, 0, 0];
  const b = [0, 0, 0];
  const c = [0, 0, 0];
  const place = (m, corners, at, into) => {
    const x = corners[at];
    const y = corners[at + 1];
    const z = corners[at + 2];
    into[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
    into[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
    into[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
  };
  const stack = [{ part: top, matrix }];
  while (stack.length > 0) {
    const { part, matrix: m } = stack.pop();
    const mirrored = determinant(m) < 0;
    part.corners.forEachBlock((corners, count) => {
      for (let at = 0; at < count * 9; at += 9) {
        place(m, corners, at, a);
        place(m, corners, at + 3, b);
        place(m, corners, at + 6, c);
        if (mirrored) triangles.add(a, c, b);
        else triangles.add(a, b, c);
      }
    });
    for (let i = part.children.length - 1; i >= 0; --i) {
      const child = part.children[i];
      stack.push({ part: parts.get(child.definition.entityId), matrix: compose(m, child.matrix) });
    }
  }
  return triangles;
}

function binaryStl(triangles, name) {
  const bytes = new Uint8Array(84 + 50 * triangles.length);
  const header = `Plenora STL ${name}`.slice(0, 80);
  for (let i = 0; i < header.length; ++i) {
    const code = header.charCodeAt(i);
    bytes[i] = code > 127 ? 0x3f : code;
  }
  const view = new DataView(bytes.buffer);
  view.setUint32(80, triangles.length, true);
  let at = 84;
  triangles.forEach((block, offset) => {
    for (let i = 0; i < 12; ++i) view.setFloat32(at + 4 * i, block[offset + i], true);
    at += 50;
  });
  return bytes;
}

/// Nine significant digits, which read back as the same single-precision number.
const floatText = (value) => String(Number(value.toPrecision(9)));

function facetText(block, offset) {
  const v = (i) => `${floatText(block[offset + i])} ${floatText(block[offset + i + 1])} ${floatText(block[offset + i + 2])}`;
  return `facet normal ${v(0)}\n  outer loop\n    vertex ${v(3)}\n    vertex ${v(6)}\n    vertex ${v(9)}\n  endloop\nendfacet\n`;
}

/// The fewest bytes a facet takes in the ASCII form: its fixed text and one digit a number.
const kLeastFacetBytes = 90 + 12;

/// The ASCII form. Its size is measured before the text is built, so a file past the write
/// limit fails with the size message without holding the text.
function asciiStl(triangles, name, fileName) {
  const opening = `solid ${name}\n`;
  const closing = `endsolid ${name}\n`;
  let size = utf8(opening) + utf8(closing);
  triangles.forEach((block, offset) => {
    if (size <= kFileLimit) size += facetText(block, offset).length;
  });
  if (size > kFileLimit) throw tooLarge(fileName);
  const parts = [opening];
  triangles.forEach((block, offset) => parts.push(facetText(block, offset)));
  parts.push(closing);
  return parts.join("");
}

const tooLarge = (fileName) => new RangeError(`${fileName} would be larger than ${kFileLimit} bytes`);

/// The UTF-8 length of a text.
function utf8(text) {
  let length = 0;
  for (const character of text) {
    const code = character.codePointAt(0);
    length += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return length;
}

export function activate(context) {
  context.registerExporter({
    id: "stl", name: "STL Model", extensions: ["stl"],
    export(file) {
      const model = plenora.activeModel;
      const options = readOptions(context.settings);
      const selection = model.selection;
      const elements = options.selectionOnly && selection.length > 0 ? selection : model.activeEntities;
      const unit = options.exportUnits === kModelUnits ? kModelUnitNames[model.units.lengthUnit] ?? "Millimeters"
        : options.exportUnits;
      const parts = new Map();
      const top = readParts(elements, parts);
      // Files that could never be written fail before their triangles are gathered.
      const least = options.format === "ASCII" ? kLeastFacetBytes * top.count : 84 + 50 * top.count;
      if (least > kFileLimit) throw tooLarge(file.name);
      const triangles = collect(top, activeMatrix(model), parts, 1 / kMetersPerUnit[unit]);
      const dot = file.name.lastIndexOf(".");
      const name = (dot > 0 ? file.name.slice(0, dot) : file.name) || "Untitled";
      if (options.format === "ASCII") file.writeText(asciiStl(triangles, name, file.name));
      else file.writeBytes(binaryStl(triangles, name));
      context.showMessage(`Exported ${triangles.length} triangles to ${file.name}, in ${unit.toLowerCase()}`);
    },
  });
  context.registerCommand({
    id: "options", title: "STL Options...", tip: "Sets the units, format and scope STL export uses.",
    run() {
      let values = readOptions(context.settings);
      context.showDialog({
        id: "options", title: "STL Options", modal: true,
        draw(ui) {
          values = ui.form(values, {
            exportUnits: { type: "dropdown", label: "Units", choices: kUnitChoices },
            format: { type: "dropdown", label: "Format", choices: kFormats },
            selectionOnly: { type: "checkbox", label: "Export only the selection" },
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
