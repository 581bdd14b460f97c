// The published MCP client drives plenora --mcp=agent over stdio: every answer must pass the
// client's own checks, output schemas included.
// Usage: node sdk_client.mjs SDK_DIR PLENORA WRITE_BOX (WRITE_BOX writes the one-box project).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [sdkDir, plenora, writeBox] = process.argv.slice(2);
const load = (file) => import(pathToFileURL(path.join(sdkDir, "dist/esm", file)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");
const { McpError } = await load("types.js");

const data = fs.mkdtempSync(path.join(os.tmpdir(), "plenora-sdk-"));
const box = path.join(data, "box.plen");
execFileSync(writeBox, [box]);
const transport = new StdioClientTransport({
  command: plenora,
  args: ["--mcp=agent", "--app-data", data, box],
  env: process.env,
  stderr: fs.openSync(path.join(data, "stderr.txt"), "w"),
});
const client = new Client({ name: "plenora-tests", version: "1.0.0" });
// A hang fails the run instead of stalling it.
const guard = setTimeout(() => {
  console.error("no answer within the bound");
  process.exit(1);
}, 240000);

try {
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "plenora");
  const { tools } = await client.listTools();
  assert.equal(tools.length, 22);

  const state = await client.callTool({ name: "state_get", arguments: {} });
  assert.equal(state.isError, undefined);
  assert.equal(state.structuredContent.committed, false);
  assert.equal(state.structuredContent.state.editPath, "Model");

  const script = await client.callTool({
    name: "run_script",
    arguments: {
      source:
        "const m = plenora.activeModel; m.operation('Add face', () => m.entities.addFace([[3,0,0],[4,0,0],[4,1,0]]));" +
        "console.log('faces ' + m.entities.ofType('Face').length);",
    },
  });
  assert.equal(script.isError, undefined);
  assert.equal(script.structuredContent.committed, true);
  assert.match(script.content[0].text, /faces 7/);

  await assert.rejects(
    client.callTool({ name: "run_script", arguments: { source: "1", timeoutMs: 0 } }),
    (error) => {
      assert.ok(error instanceof McpError, String(error));
      assert.equal(error.code, -32602);
      assert.match(error.message, /Invalid arguments for tool run_script: `timeoutMs` must be at least 1, not 0/);
      return true;
    },
  );
  // The session goes on after the refused call.
  const again = await client.callTool({ name: "camera_get", arguments: {} });
  assert.equal(again.structuredContent.camera.fieldOfView, 45);
  console.log("sdk client: every answer accepted");
} finally {
  clearTimeout(guard);
  await client.close();
  fs.rmSync(data, { recursive: true, force: true });
}
