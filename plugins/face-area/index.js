// Face Area: totals the area of the selected faces, those inside groups and components
// included, each measured in its own context.

/// The area and face count of every face a definition holds, nested containers included. Each
/// definition is totalled once, its containers' definitions first, without recursion.
function definitionTotals(root, totals) {
  if (totals.has(root.entityId)) return totals.get(root.entityId);
  const stack = [{ definition: root, total: null, children: null }];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    if (top.total === null) {
      if (totals.has(top.definition.entityId)) {
        stack.pop();
        continue;
      }
      top.total = { area: 0, faces: 0 };
      top.children = [];
      for (const element of top.definition.entities) {
        if (element.type === "Face") {
          top.total.area += element.area;
          ++top.total.faces;
        } else if (element.type === "Group" || element.type === "ComponentInstance") {
          top.children.push(element.definition);
        }
      }
      const pushed = new Set();
      for (const child of top.children) {
        if (totals.has(child.entityId) || pushed.has(child.entityId)) continue;
        pushed.add(child.entityId);
        stack.push({ definition: child, total: null, children: null });
      }
      continue;
    }
    stack.pop();
    for (const child of top.children) {
      const total = totals.get(child.entityId);
      top.total.area += total.area;
      top.total.faces += total.faces;
    }
    totals.set(top.definition.entityId, top.total);
  }
  return totals.get(root.entityId);
}

export function activate(context) {
  context.registerCommand({
    id: "total-area", title: "Total Face Area",
    tip: "Shows the total area of the selected faces, including those inside groups and components.",
    when: "selection", contextMenu: true,
    run() {
      const model = plenora.activeModel;
      const totals = new Map();
      let area = 0;
      let faces = 0;
      for (const element of model.selection) {
        if (element.type === "Face") {
          area += element.area;
          ++faces;
        } else if (element.type === "Group" || element.type === "ComponentInstance") {
          const total = definitionTotals(element.definition, totals);
          area += total.area;
          faces += total.faces;
        }
      }
      if (faces === 0) {
        context.showMessage("The selection has no faces.");
        return;
      }
      context.showMessage(`${model.formatArea(area)} in ${faces} ${faces === 1 ? "face" : "faces"}`);
    },
  });
}
