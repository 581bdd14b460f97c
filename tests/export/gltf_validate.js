// Runs the pinned glTF validator on each file given after the validator's module path;
// prints every error and warning and exits with 1 when there is any.
const fs = require('fs');
const path = require('path');
const validator = require(process.argv[2]);

(async () => {
  let failed = false;
  for (const file of process.argv.slice(3)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      maxIssues: 100,
    });
    for (const message of report.issues.messages) {
      if (message.severity <= 1) {
        failed = true;
        console.log(`${file}: ${message.code} ${message.message} ${message.pointer || ''}`);
      }
    }
  }
  process.exit(failed ? 1 : 0);
})().catch((error) => {
  console.log(String(error));
  process.exit(1);
});
