// Runs the Khronos glTF validator on each file named: prints one line per file with its counts and
// every error, and exits 1 when any file has an error. The validator's folder is NODE_PATH.
//   node validate_gltf.js FILE.glb|FILE.gltf...
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const folder = path.dirname(file);
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    // A .gltf names its buffer and images beside it.
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(folder, decodeURIComponent(uri)), (error, data) =>
          error ? reject(error.toString()) : resolve(new Uint8Array(data)));
      }),
  });
  const issues = report.issues;
  const info = report.info || {};
  const images = (info.resources || []).filter((resource) => resource.pointer.startsWith('/images/')).length;
  console.log(`${file}: errors=${issues.numErrors} warnings=${issues.numWarnings} ` +
              `infos=${issues.numInfos} hints=${issues.numHints} materials=${info.materialCount || 0} ` +
              `images=${images} primitives=${info.drawCallCount || 0} triangles=${info.totalTriangleCount || 0}`);
  for (const message of issues.messages) {
    if (message.severity <= 1) console.log(`  ${message.severity === 0 ? 'error' : 'warning'} ${message.code}: ` +
                                           `${message.message} at ${message.pointer || ''}`);
  }
  return issues.numErrors;
}

(async () => {
  let errors = 0;
  for (const file of process.argv.slice(2)) {
    try {
      errors += await validate(file);
    } catch (failure) {
      console.log(`${file}: the validator failed: ${failure}`);
      errors += 1;
    }
  }
  process.exit(errors > 0 ? 1 : 0);
})();
