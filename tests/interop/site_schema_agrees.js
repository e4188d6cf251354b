'use strict';
// The site file's schema (examples/site.schema.json, draft 2020-12) and
// ktohost agree on a table of site files: the schema accepts a file exactly
// when ktohost --check-settings reads it as a site (status 0 or 1, not the
// refusal's 2). The example site validates and is read.
// Usage: node site_schema_agrees.js KTOHOST EXAMPLES_DIR

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [ktohost, examplesDir] = process.argv.slice(2);

function validator() {
  let Ajv2020;
  try {
    Ajv2020 = require('ajv/dist/2020');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    throw new Error('ajv is not installed: run scripts/install-interop-deps.sh');
  }
  const ajv = new Ajv2020({ allErrors: true, strict: true });
  return ajv.compile(JSON.parse(fs.readFileSync(path.join(examplesDir, 'site.schema.json'), 'utf8')));
}

const device = (fields) => ({ data_id: 1, settings: 'settings-mode5.json', ...fields });
const CASES = [
  ['one device', { devices: [device({})] }, true],
  ['every key', { $schema: 'site.schema.json', devices: [device({ peer: '127.0.0.1:47808', label: 'north' })] }, true],
  ['a peer by instance', { devices: [device({ peer: 'device:2024' })] }, true],
  ['no devices', { devices: [] }, false],
  ['an unknown key', { devices: [device({})], device: 1 }, false],
  ['an unknown device key', { devices: [device({ dataid: 1 })] }, false],
  ['no settings', { devices: [{ data_id: 1 }] }, false],
  ['empty settings', { devices: [device({ settings: '' })] }, false],
  ['a negative data id', { devices: [device({ data_id: -1 })] }, false],
  ['a data id past 32 bits', { devices: [device({ data_id: 4294967296 })] }, false],
  ['a real data id', { devices: [device({ data_id: 1.5 })] }, false],
  ['a peer without port', { devices: [device({ peer: '127.0.0.1' })] }, false],
  ['an IPv6 peer', { devices: [device({ peer: '[::1]:47808' })] }, false],
  ['a label with a control character', { devices: [device({ label: 'a\u001bb' })] }, false],
  ['a label with a C1 control', { devices: [device({ label: 'a\u0085b' })] }, false],
  ['a label that turns the text around', { devices: [device({ label: 'a\u202eb' })] }, false],
  ['a label with a line separator', { devices: [device({ label: 'a\u2028b' })] }, false],
  ['a label in another script', { devices: [device({ label: 'Z\u00fcrich \u6e29\u5ea6' })] }, true],
];

function main() {
  const validate = validator();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'site-schema-'));
  try {
    fs.copyFileSync(path.join(examplesDir, 'settings-mode5.json'), path.join(folder, 'settings-mode5.json'));
    for (const [name, site, valid] of CASES) {
      fs.writeFileSync(path.join(folder, 'site.json'), JSON.stringify(site));
      assert.equal(validate(site), valid, `${name}: the schema says ${JSON.stringify(validate.errors)}`);
      const check = spawnSync(ktohost, ['--check-settings', 'site.json'], { cwd: folder, encoding: 'utf8' });
      if (check.error) throw check.error;
      assert.equal(check.status !== 2, valid, `${name}: ktohost exits ${check.status}: ${check.stderr}`);
      console.log(`${name}: ${valid ? 'valid, read' : 'invalid, refused'}`);
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  const example = JSON.parse(fs.readFileSync(path.join(examplesDir, 'site-three-probes.json'), 'utf8'));
  assert.ok(validate(example), JSON.stringify(validate.errors));
  const check = spawnSync(ktohost, ['--check-settings', path.join(examplesDir, 'site-three-probes.json')],
                          { encoding: 'utf8' });
  assert.equal(check.status, 0, check.stderr);
  console.log('site-three-probes.json: valid, every device clean');
}

try {
  main();
  console.log('site_schema_agrees: passed');
} catch (error) {
  console.error('site_schema_agrees: FAILED:', error.message);
  process.exit(1);
}
