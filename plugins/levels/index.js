// A building's floor levels, kept in the model's document data: a panel to edit them, dashed
// lines across side views, snapping to their heights and deletion by picking their lines.

const { Camera } = plenora;

const kStorey = 3;
const kColor = { r: 0.15, g: 0.42, b: 0.82, a: 0.95 };
const kSideways = 0.5;
const kLabelX = 12;

function readLevels(context) {
  const data = context.documentData.get();
  const list = data !== null && typeof data === "object" && Array.isArray(data.levels) ? data.levels : [];
  return list
    .filter((level) => level !== null && typeof level === "object" && typeof level.id === "string" &&
      typeof level.name === "string" && Number.isFinite(level.elevation))
    .map(({ id, name, elevation }) => ({ id, name, elevation }))
    .sort((a, b) => a.elevation - b.elevation);
}

// The unit direction across a sideways view, or null.
function acrossOf(camera) {
  const forward = camera.eye.vectorTo(camera.target);
  if (forward.length === 0) return null;
  const unit = forward.normalize();
  if (Math.abs(unit.z) > kSideways) return null;
  const flat = Math.hypot(unit.x, unit.y);
  return flat === 0 ? null : [unit.y / flat, -unit.x / flat, 0];
}

function lineOf(camera, across, elevation) {
  const reach = Math.max(100, 20 * camera.eye.distance(camera.target));
  const { x, y } = camera.target;
  return [
    [x - across[0] * reach, y - across[1] * reach, elevation],
    [x + across[0] * reach, y + across[1] * reach, elevation],
  ];
}

export function activate(context) {
  let levels = readLevels(context);
  let chosen = null;
  let lastPicked = "";

  const signed = (elevation) =>
    `${elevation < 0 ? "-" : "+"}${plenora.activeModel.formatLength(Math.abs(elevation))}`;

  const store = (next, name) => {
    plenora.activeModel.operation(name, () => context.documentData.set({ levels: next }));
    levels = readLevels(context);
  };

  const addLevel = () => {
    const taken = new Set(levels.map((level) => level.id));
    let number = levels.length + 1;
    while (taken.has(`level-${number}`)) number += 1;
    const id = `level-${number}`;
    const level = levels.length === 0
      ? { id, name: "Ground Floor", elevation: 0 }
      : { id, name: `Level ${levels.length}`, elevation: Math.max(...levels.map((l) => l.elevation)) + kStorey };
    store([...levels, level], "Add Level");
    return id;
  };

  const frontElevation = () => {
    const bounds = plenora.activeModel.entities.bounds;
    const heights = levels.map((level) => level.elevation);
    const top = Math.max(bounds === null ? 0 : bounds.max.z, heights.length === 0 ? 0 : Math.max(...heights));
    const bottom = Math.min(bounds === null ? 0 : bounds.min.z, heights.length === 0 ? 0 : Math.min(...heights));
    const centreX = bounds === null ? 0 : bounds.center.x;
    const centreY = bounds === null ? 0 : bounds.center.y;
    const centre = [centreX, centreY, (top + bottom) / 2];
    const viewport = context.viewport;
    const aspect = viewport.width / Math.max(1, viewport.height);
    const half = 0.9 * Math.max(top - bottom, (bounds === null ? 0 : bounds.width) / aspect, 1);
    const distance = half / Math.tan((22.5 * Math.PI) / 180) + (bounds === null ? 0 : bounds.depth);
    const eye = [centre[0], centre[1] - distance, centre[2]];
    viewport.setCamera(new Camera(eye, centre, { perspective: false, fieldOfView: 45 }), { duration: 0.6 });
  };

  const panel = context.addPanel({
    id: "levels", title: "Levels",
    draw(ui) {
      const picked = context.selectedItems;
      const pickedText = picked.join("\n");
      if (pickedText !== lastPicked) {
        lastPicked = pickedText;
        if (picked.length > 0) chosen = picked[picked.length - 1];
      }
      if (chosen !== null && !levels.some((level) => level.id === chosen)) chosen = null;
      if (levels.length === 0) {
        ui.text("No levels yet. Add the ground floor to start.", { tone: "muted" });
      } else {
        const rows = [...levels].reverse().map((level) => ({ id: level.id, cells: [level.name, signed(level.elevation)] }));
        const picked = ui.table("Levels", ["Name", { title: "Elevation", numeric: true }], rows, chosen,
          { visibleRows: 6 });
        if (typeof picked === "string") chosen = picked;
      }
      const level = levels.find((l) => l.id === chosen);
      if (level !== undefined) {
        const name = ui.textField("Name", level.name, { id: "name" });
        const elevation = ui.length("Elevation", level.elevation, { id: "elevation" });
        if (name !== level.name || elevation !== level.elevation) {
          store(levels.map((l) => (l.id === level.id ? { ...l, name, elevation } : l)), "Change Level");
        }
      }
      let add = false;
      let remove = false;
      let front = false;
      ui.row(() => {
        add = ui.button("Add Level", { primary: true });
        remove = ui.button("Remove", { disabled: level === undefined, tip: "Removes the chosen level" });
        front = ui.button("Front Elevation", { tip: "Glides to a parallel view of the model from the front" });
      }, { id: "actions" });
      if (add) chosen = addLevel();
      if (remove && level !== undefined) {
        store(levels.filter((l) => l.id !== level.id), "Remove Level");
        chosen = null;
      }
      if (front) frontElevation();
      ui.separator("Display");
      const lines = context.settings.get("showLines", true);
      const linesNow = ui.checkbox("Show level lines", lines,
        { tip: "Dashed lines across elevations and sections, which the Select tool picks" });
      if (linesNow !== lines) context.settings.set("showLines", linesNow);
      const snap = context.settings.get("snap", true);
      const snapNow = ui.checkbox("Snap to levels", snap, { tip: "Points snap to level heights, seen from the side" });
      if (snapNow !== snap) context.settings.set("snap", snapNow);
      if (acrossOf(context.viewport.camera) === null) {
        ui.text("Level lines show in front, back and side views.", { tone: "muted" });
      }
    },
  });

  context.registerCommand({ id: "open", title: "Levels", tip: "Opens the building levels.", run() { panel.show(); } });

  context.addOverlay((view) => {
    if (!context.settings.get("showLines", true)) return;
    const viewport = context.viewport;
    const camera = viewport.camera;
    for (const level of levels) {
      const across = acrossOf(camera);
      if (across === null) return;
      const [a, b] = lineOf(camera, across, level.elevation);
      const pa = viewport.project(a);
      const pb = viewport.project(b);
      if (pa === null || pb === null || pa[0] === pb[0]) continue;
      const heightAt = (x) => pa[1] + ((pb[1] - pa[1]) * (x - pa[0])) / (pb[0] - pa[0]);
      const left = heightAt(0);
      const right = heightAt(viewport.width);
      if ((left < 0 && right < 0) || (left > viewport.height && right > viewport.height)) continue;
      view.lines([[0, left], [viewport.width, right]], { screen: true, color: kColor, width: 1.5, stipple: "dashed" });
      view.text([kLabelX, heightAt(kLabelX) - 18], `${level.name}  ${signed(level.elevation)}`,
        { screen: true, color: kColor });
    }
  });

  context.addSnapProvider(() => {
    if (!context.settings.get("snap", true)) return [];
    return levels.map((level) => ({
      plane: { point: [0, 0, level.elevation], normal: [0, 0, 1] },
      label: `${level.name} (${signed(level.elevation)})`,
    }));
  });

  context.addPickableItems({
    items(viewport) {
      if (!context.settings.get("showLines", true)) return [];
      const across = acrossOf(viewport.camera);
      if (across === null) return [];
      return levels.map((level) => ({ id: level.id, lines: [lineOf(viewport.camera, across, level.elevation)] }));
    },
    onDelete(ids) {
      const gone = new Set(ids);
      context.documentData.set({ levels: levels.filter((level) => !gone.has(level.id)) });
      levels = readLevels(context);
    },
  });

  const reread = () => {
    levels = readLevels(context);
  };
  context.onModelChanged(reread);
  context.onDocumentOpened(reread);
}
