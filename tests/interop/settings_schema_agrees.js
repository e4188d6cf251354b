'use strict';
// The settings schema (examples/settings.schema.json, draft 2020-12) and
// ktohost --check-settings agree on the table of settings files: a file is
// valid by the schema exactly when the check finds nothing to warn about.
// Cases that need more than a schema sees say why in schema-blind.txt; for
// them the schema must accept the file and the check must warn. Every
// example validates.
// Usage: node settings_schema_agrees.js KTOHOST SCHEMA CASES_DIR EXAMPLES_DIR

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [ktohost, schemaPath, casesDir, examplesDir] = process.argv.slice(2);

function validator() {
  let Ajv2020, addFormats;
  try {
    Ajv2020 = require('ajv/dist/2020');
    addFormats = require('ajv-formats');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    throw new Error('ajv is not installed: run scripts/install-interop-deps.sh');
  }
  const ajv = new Ajv2020({ allErrors: true, allowUnionTypes: true, strict: true, strictRequired: false });
  addFormats(ajv);
  return ajv.compile(JSON.parse(fs.readFileSync(schemaPath, 'utf8')));
}

// Exit status of ktohost --check-settings run in the case's folder, where
// mode 1 finds the case's ./ini/.
function checkStatus(folder) {
  try {
    execFileSync(ktohost, ['--check-settings', 'settings.json'], { cwd: folder, stdio: 'pipe' });
    return 0;
  } catch (error) {
    if (typeof error.status !== 'number') throw error;
    return error.status;
  }
}

function schemaVerdict(validate, file) {
  let value;
  try {
    value = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    return { valid: false, why: `not JSON to JSON.parse: ${error.message}` };
  }
  const valid = validate(value);
  return { valid, why: valid ? '' : validate.errors.map((e) => `${e.instancePath} ${e.message}`).join('; ') };
}

function main() {
  const validate = validator();
  const cases = fs.readdirSync(casesDir).filter((name) => fs.statSync(path.join(casesDir, name)).isDirectory()).sort();
  assert.ok(cases.length >= 20, `only ${cases.length} cases`);
  for (const name of cases) {
    const folder = path.join(casesDir, name);
    const status = checkStatus(folder);
    const verdict = schemaVerdict(validate, path.join(folder, 'settings.json'));
    const blindFile = path.join(folder, 'schema-blind.txt');
    if (fs.existsSync(blindFile)) {
      const why = fs.readFileSync(blindFile, 'utf8').trim();
      assert.ok(verdict.valid, `${name}: marked as beyond the schema (${why}) but invalid: ${verdict.why}`);
      assert.equal(status, 1, `${name}: marked as beyond the schema but the check gives ${status}`);
      console.log(`${name}: check ${status}, schema valid (beyond the schema: ${why})`);
      continue;
    }
    assert.equal(verdict.valid, status === 0,
                 `${name}: check gives ${status} but the schema says ${verdict.valid ? 'valid' : `invalid: ${verdict.why}`}`);
    console.log(`${name}: check ${status}, schema ${verdict.valid ? 'valid' : `invalid (${verdict.why})`}`);
  }
  for (const name of fs.readdirSync(examplesDir).filter((n) => /^settings-.*\.json$/.test(n))) {
    const verdict = schemaVerdict(validate, path.join(examplesDir, name));
    assert.ok(verdict.valid, `example ${name}: ${verdict.why}`);
    console.log(`example ${name}: schema valid`);
  }
}

try {
  main();
  console.log('settings_schema_agrees: passed');
} catch (error) {
  console.error('settings_schema_agrees: FAILED:', error.message);
  process.exit(1);
}
