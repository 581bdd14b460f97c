export function activate(context) {}
