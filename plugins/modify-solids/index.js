// Modify Solids: changes the selected solids in place with marked modifier solids, by union,
// subtraction, trimming or intersection, so they keep their names, paint and placement.

const kOperations = [
  ["union", "Union", "Adds the modifiers to the selected solids, which keep their names and paint.", "union", true, false],
  ["subtract", "Subtract", "Cuts the modifiers out of the selected solids and erases them, unless Keep Modifiers is on.", "subtract", false, true],
  ["trim", "Trim", "Cuts the modifiers out of the selected solids and keeps them.", "subtract", false, false],
  ["intersect", "Intersect", "Keeps only the parts of the selected solids that lie inside the modifiers.", "intersect", true, false],
];

const isContainer = (element) => element.type === "Group" || element.type === "ComponentInstance";
const count = (number, noun) => `${number} ${noun}${number === 1 ? "" : "s"}`;

/// Solidity and volume of containers, kept while the model stays as it was: every change of
/// the model, another model or a closed one starts afresh.
class SolidCache {
  constructor() {
    this.entries = new Map();
    this.active = null;
  }
  clear() {
    this.entries.clear();
    this.active = null;
  }
  /// The ids of the active context's groups and instances, the only elements marks can be.
  activeIds() {
    if (this.active === null) {
      const entities = plenora.activeModel.activeEntities;
      this.active = new Set([...entities.ofType("Group"), ...entities.ofType("ComponentInstance")]
        .map((element) => element.entityId));
    }
    return this.active;
  }
  entry(element) {
    let entry = this.entries.get(element.entityId);
    if (entry === undefined) {
      entry = { solid: element.isSolid, volume: null };
      this.entries.set(element.entityId, entry);
    }
    return entry;
  }
  isSolid(element) { return isContainer(element) && this.entry(element).solid; }
  /// Measured only when asked for: the enabled states never need it.
  volume(element) {
    const entry = this.entry(element);
    if (entry.volume === null) entry.volume = entry.solid ? element.volume ?? 0 : 0;
    return entry.volume;
  }
}

export function activate(context) {
  const marks = [];
  const cache = new SolidCache();
  // The cache is only trusted between the change events that would make it stale.
  const forget = () => cache.clear();
  context.onModelChanged(forget);
  context.onDocumentOpened(forget);
  context.onDocumentClosed(forget);
  context.onActiveContextChanged(forget);

  const selectedSolids = (solids) => plenora.activeModel.selection.toArray().filter((element) => solids.isSolid(element));
  // The selected solids as the enabled states see them, in no particular order: the active
  // context's selected groups and instances, found without reading a large selection of edges
  // and faces. Read once for all the commands of one run and let go when the run's code has
  // finished.
  const selectedContainers = (solids) => {
    const { activeEntities, selection } = plenora.activeModel;
    return [...activeEntities.ofType("Group"), ...activeEntities.ofType("ComponentInstance")]
      .filter((element) => selection.has(element) && solids.isSolid(element));
  };
  let enabledSolids = null;
  const selectedForStates = () => {
    if (enabledSolids === null) {
      enabledSolids = selectedContainers(cache);
      Promise.resolve().then(() => { enabledSolids = null; });
    }
    return enabledSolids;
  };
  const liveModifiers = (solids) => {
    if (marks.length === 0) return [];
    const active = solids.activeIds();
    return marks.filter((mark) => mark.isValid && active.has(mark.entityId));
  };
  const unmarked = (solids) => {
    const marked = new Set(marks.map((mark) => mark.entityId));
    return solids.filter((solid) => !marked.has(solid.entityId));
  };
  const targetsOf = (solids) => unmarked(selectedSolids(solids));

  context.registerCommand({
    id: "mark-modifiers", title: "Mark Modifiers",
    tip: "Remembers the selected solids as the modifiers the other commands change targets with.",
    when: "selection", contextMenu: true,
    isEnabled: () => selectedForStates().length > 0,
    run() {
      const solids = selectedSolids(new SolidCache());
      marks.splice(0, marks.length, ...solids);
      context.showMessage(`Marked ${count(marks.length, "modifier")}. Now select the targets.`);
    },
  });
  context.registerCommand({
    id: "keep-modifiers", title: "Keep Modifiers", tip: "Keeps the modifiers after Subtract instead of erasing them.",
    isChecked: () => context.settings.get("keepModifiers", false) === true,
    run() { context.settings.set("keepModifiers", context.settings.get("keepModifiers", false) !== true); },
  });

  for (const [id, title, tip, operation, instant, erases] of kOperations) {
    context.registerCommand({
      id, title, tip, when: "selection", contextMenu: true,
      isEnabled() {
        const targets = unmarked(selectedForStates());
        if (targets.length === 0) return false;
        return liveModifiers(cache).length > 0 || (instant && targets.length > 1);
      },
      run() {
        const model = plenora.activeModel;
        const solids = new SolidCache();
        let targets = targetsOf(solids);
        let modifiers = liveModifiers(solids);
        if (modifiers.length === 0 && instant && targets.length > 1) {
          const sorted = [...targets].sort((a, b) => solids.volume(b) - solids.volume(a));
          targets = [sorted[0]];
          modifiers = sorted.slice(1);
        }
        if (targets.length === 0 || modifiers.length === 0) {
          context.showMessage("Mark modifiers first, then select the solids to change.");
          return;
        }
        const erase = erases && context.settings.get("keepModifiers", false) !== true;
        model.operation(title, () => {
          const entities = model.activeEntities;
          for (const target of targets) {
            for (const modifier of modifiers) entities.modifySolid(target, modifier, operation);
          }
          if (erase) {
            for (const modifier of modifiers) if (modifier.isValid) entities.erase(modifier);
            marks.length = 0;
          }
        });
        const selection = model.selection;
        selection.clear();
        for (const target of targets) if (target.isValid) selection.add(target);
        context.showMessage(`${title}: changed ${count(targets.length, "solid")} with ${count(modifiers.length, "modifier")}.`);
      },
    });
  }
}
