// Clean Up: purges what nothing uses, merges coplanar faces and identical materials, joins
// split edges, erases stray edges and hidden geometry, and smooths edges, in one undo step.

const kWholeModel = "Whole model";
const kActiveContext = "Context being edited";

const kDefaults = Object.freeze({
  scope: kWholeModel,
  purge: true,
  eraseHidden: false,
  mergeFaces: true,
  ignoreMaterials: false,
  mergeMaterials: false,
  repairEdges: true,
  strayEdges: true,
  smoothAngle: 0,
});

const kSchema = {
  scope: { type: "radio", label: "Scope", choices: [kWholeModel, kActiveContext] },
  purge: { type: "checkbox", label: "Purge unused components and materials" },
  eraseHidden: { type: "checkbox", label: "Erase hidden geometry" },
  mergeFaces: { type: "checkbox", label: "Merge coplanar faces" },
  ignoreMaterials: {
    type: "checkbox", label: "Merge faces with different materials",
    tip: "Coplanar faces merge even when their materials differ",
  },
  mergeMaterials: {
    type: "checkbox", label: "Merge identical materials",
    tip: "Materials with the same color and image become one, across the whole model",
  },
  repairEdges: { type: "checkbox", label: "Repair split edges" },
  strayEdges: { type: "checkbox", label: "Erase stray edges", tip: "Edges that bound no face" },
  smoothAngle: {
    type: "angle", label: "Smooth edges below", min: 0, max: Math.PI / 2,
    tip: "Softens and smooths edges between faces that meet at less than this angle; 0 smooths none",
  },
};

const kSingleSteps = [
  ["purge", "Purge Unused", "Removes components and materials nothing uses.", "purge"],
  ["merge-faces", "Merge Coplanar Faces", "Erases edges between coplanar faces with the same materials.", "mergeFaces"],
  ["merge-materials", "Merge Identical Materials", "Makes identical materials one.", "mergeMaterials"],
  ["repair-edges", "Repair Split Edges", "Joins collinear edges split by an unneeded vertex.", "repairEdges"],
  ["stray-edges", "Erase Stray Edges", "Erases edges that bound no face.", "strayEdges"],
  ["erase-hidden", "Erase Hidden Geometry", "Erases hidden faces, edges, groups and components.", "eraseHidden"],
];

/// The stored options over the defaults; a stored member of the wrong kind counts as absent.
function readOptions(settings) {
  const stored = settings.get("options", null);
  const options = { ...kDefaults };
  if (stored === null || typeof stored !== "object") return options;
  for (const key of Object.keys(kDefaults)) {
    if (typeof stored[key] === typeof kDefaults[key]) options[key] = stored[key];
  }
  if (options.scope !== kWholeModel && options.scope !== kActiveContext) options.scope = kDefaults.scope;
  if (!(options.smoothAngle >= 0 && options.smoothAngle <= Math.PI / 2)) options.smoothAngle = 0;
  return options;
}

/// Counts under their names, in the order first met.
class Statistics {
  constructor() { this.counts = new Map(); }
  add(name, count) { this.counts.set(name, (this.counts.get(name) ?? 0) + count); }
  describe() {
    const lines = [...this.counts].filter(([, count]) => count > 0).map(([name, count]) => `${name}: ${count}`);
    return lines.length === 0 ? "The model was already clean." : lines.join("\n");
  }
}

function contextsInScope(model, scope) {
  if (scope === kActiveContext) return [model.activeEntities];
  return [model.entities, ...model.definitions.map((definition) => definition.entities)];
}

/// Erases the chosen edges but those of a curve not chosen whole; how many went.
function eraseEdgeSet(entities, chosen) {
  const ids = new Set(chosen.map((edge) => edge.entityId));
  const wholeCurve = new Map();
  const kept = chosen.filter((edge) => {
    const curve = edge.curve;
    if (curve === null) return true;
    let whole = wholeCurve.get(curve.entityId);
    if (whole === undefined) {
      whole = curve.edges.every((member) => ids.has(member.entityId));
      wholeCurve.set(curve.entityId, whole);
    }
    return whole;
  });
  if (kept.length > 0) entities.eraseEdges(kept);
  return kept.length;
}

function eraseHidden(entities) {
  let erased = 0;
  for (const element of entities.toArray()) {
    if (element.type === "Edge" || !element.isValid || !element.hidden) continue;
    entities.erase(element);
    ++erased;
  }
  const edges = entities.ofType("Edge").filter((edge) => edge.isValid && (edge.hidden || edge.soft) &&
    edge.faces.every((face) => face.hidden));
  return erased + eraseEdgeSet(entities, edges);
}

function strayEdges(entities) {
  return eraseEdgeSet(entities, entities.ofType("Edge").filter((edge) => edge.isValid && edge.faces.length === 0));
}

function smooth(entities, angle) {
  let count = 0;
  for (const edge of entities.ofType("Edge")) {
    const faces = edge.faces;
    if (faces.length !== 2 || (edge.soft && edge.smooth)) continue;
    const a = faces[0].normal;
    const b = faces[1].normal;
    if (a === null || b === null || a.angleBetween(b) > angle) continue;
    edge.soft = true;
    edge.smooth = true;
    ++count;
  }
  return count;
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

/// A key two identical materials share; textures compared by bytes only when sizes match.
function materialKey(material) {
  const { r, g, b, a } = material.color;
  const texture = material.texture;
  return texture === null ? `${r},${g},${b},${a}` : `${r},${g},${b},${a},${texture.width},${texture.height},${texture.image.length}`;
}

function mergeMaterials(model) {
  const materials = model.materials;
  const replacement = new Map();
  const candidates = new Map();
  const textures = new Map();
  const imageOf = (material) => {
    let image = textures.get(material.entityId);
    if (image === undefined) {
      image = material.texture?.image ?? null;
      textures.set(material.entityId, image);
    }
    return image;
  };
  for (const material of materials) {
    const key = materialKey(material);
    const earlier = candidates.get(key) ?? [];
    const image = imageOf(material);
    const keeper = earlier.find((kept) => image === null || sameBytes(imageOf(kept), image));
    if (keeper !== undefined) replacement.set(material.entityId, keeper);
    else candidates.set(key, [...earlier, material]);
  }
  if (replacement.size === 0) return 0;
  const swap = (element) => {
    const material = element.material;
    if (material !== null && replacement.has(material.entityId)) element.material = replacement.get(material.entityId);
  };
  for (const entities of contextsInScope(model, kWholeModel)) {
    for (const element of entities) {
      const type = element.type;
      if (type === "Face" || type === "Edge" || type === "Group" || type === "ComponentInstance") swap(element);
    }
  }
  for (const material of materials) {
    if (replacement.has(material.entityId)) model.removeMaterial(material);
  }
  return replacement.size;
}

function clean(options) {
  const model = plenora.activeModel;
  const statistics = new Statistics();
  model.operation("Clean Up", () => {
    if (options.eraseHidden) {
      let erased = 0;
      for (const entities of contextsInScope(model, options.scope)) erased += eraseHidden(entities);
      statistics.add("Hidden elements erased", erased);
    }
    const purge = () => {
      const purged = model.purgeUnused();
      statistics.add("Components purged", purged.definitions);
      statistics.add("Materials purged", purged.materials);
    };
    if (options.purge) purge();
    if (options.mergeMaterials) statistics.add("Materials merged", mergeMaterials(model));
    for (const entities of contextsInScope(model, options.scope)) {
      if (options.mergeFaces) {
        statistics.add("Edges between coplanar faces erased",
          entities.mergeCoplanarFaces({ sameMaterials: !options.ignoreMaterials }));
      }
      if (options.strayEdges) statistics.add("Stray edges erased", strayEdges(entities));
      if (options.repairEdges) statistics.add("Split edges repaired", entities.mergeCollinearEdges());
      if (options.smoothAngle > 0) statistics.add("Edges smoothed", smooth(entities, options.smoothAngle));
    }
    if (options.purge) purge();
  });
  return statistics.describe();
}

export function activate(context) {
  const runWith = (options) => {
    try {
      context.settings.set("options", options);
    } catch (error) {
      console.warn(`Could not remember the cleanup options: ${error.message}`);
    }
    context.alert(clean(options), { title: "Clean Up" });
  };

  context.registerCommand({
    id: "clean", title: "Clean Up...", tip: "Chooses what to clean, then cleans the model in one undo step.",
    run() {
      let values = readOptions(context.settings);
      context.showDialog({
        id: "options", title: "Clean Up", modal: true,
        draw(ui) {
          values = ui.form(values, kSchema);
          ui.spacing();
          ui.row(() => {
            if (ui.button("Clean Up", { primary: true })) {
              ui.close();
              runWith(values);
            }
            if (ui.button("Cancel")) ui.close();
          });
        },
      });
    },
  });
  context.registerCommand({
    id: "clean-again", title: "Clean Up with Last Settings", tip: "Cleans the model with the options used last time.",
    run() { runWith(readOptions(context.settings)); },
  });
  for (const [id, title, tip, option] of kSingleSteps) {
    context.registerCommand({
      id, title, tip,
      run() {
        const options = { scope: kActiveContext, smoothAngle: 0 };
        for (const [, , , other] of kSingleSteps) options[other] = other === option;
        options.ignoreMaterials = false;
        context.showMessage(clean(options).replaceAll("\n", "; "));
      },
    });
  }
}
