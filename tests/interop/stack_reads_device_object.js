'use strict';
// The independent stack reads what an engineering tool reads after an I-Am
// from our simulator's device object: ktosim with two devices (instances
// 2024 and 2025, each on its own port), the second read by its own
// instance and by the wildcard instance 4194303; and the errors for a
// property the device object lacks, an array index on a property that is
// no array, and an object-list index past the end.
// Usage: node stack_reads_device_object.js KTOSIM

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { freeUdpPort, loopbackOptions, requireStack, withTimeout } = require('./lib/interop');

const Bacnet = requireStack();
const BacnetClient = Bacnet.default;
const { ApplicationTag, ErrorClass, ErrorCode, ObjectType, PropertyIdentifier } = Bacnet;

const FIRST = 2024;
const DEVICE = FIRST + 1;
const WILDCARD = 4194303;
const VENDOR = 42;
const POINTS = [3000367, 3000368, 3000369, 3000370];

const device = (instance) => ({ type: ObjectType.DEVICE, instance });
const point = (instance) => ({ type: ObjectType.ANALOG_INPUT, instance });

// Property, the application tag and value of its answer.
const PROPERTIES = [
  ['OBJECT_IDENTIFIER', ApplicationTag.OBJECTIDENTIFIER, [device(DEVICE)]],
  ['OBJECT_NAME', ApplicationTag.CHARACTER_STRING, ['desk probe 2']],
  ['OBJECT_TYPE', ApplicationTag.ENUMERATED, [ObjectType.DEVICE]],
  ['SYSTEM_STATUS', ApplicationTag.ENUMERATED, [0]],
  ['VENDOR_NAME', ApplicationTag.CHARACTER_STRING, ['kto desk tools']],
  ['VENDOR_IDENTIFIER', ApplicationTag.UNSIGNED_INTEGER, [VENDOR]],
  ['MODEL_NAME', ApplicationTag.CHARACTER_STRING, ['ktosim']],
  ['PROTOCOL_VERSION', ApplicationTag.UNSIGNED_INTEGER, [1]],
  ['PROTOCOL_REVISION', ApplicationTag.UNSIGNED_INTEGER, [14]],
  ['OBJECT_LIST', ApplicationTag.OBJECTIDENTIFIER, [device(DEVICE), ...POINTS.map(point)]],
  ['MAX_APDU_LENGTH_ACCEPTED', ApplicationTag.UNSIGNED_INTEGER, [1476]],
  ['SEGMENTATION_SUPPORTED', ApplicationTag.ENUMERATED, [3]],
];

// The "ktosim: serving on ADDRESS:PORT (device N)" lines, by device.
function servingLines(child, count, timeoutMs) {
  return new Promise((resolve, reject) => {
    const found = new Map();
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`${found.size} of ${count} devices serving`)), timeoutMs);
    lines.on('line', (line) => {
      const match = /^ktosim: serving on (127\.0\.0\.1:\d+) \(device (\d+)\)$/.exec(line);
      if (match) found.set(Number(match[2]), match[1]);
      if (found.size === count) {
        clearTimeout(timer);
        resolve(found);
      }
    });
    child.once('exit', (code) => reject(new Error(`ktosim exited with ${code}`)));
  });
}

async function main() {
  const ktosim = spawn(process.argv[2], ['--bind', '127.0.0.1', '--port', '0', '--devices', '2',
                                         '--device-instance', String(FIRST), '--device-name', 'desk probe',
                                         '--vendor-id', String(VENDOR)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => ktosim.once('exit', (code, signal) => resolve({ code, signal })));
  const client = new BacnetClient(loopbackOptions(await freeUdpPort()));
  client.on('error', (error) => console.error('stack error:', error.message));
  try {
    const serving = await servingLines(ktosim, 2, 10000);
    assert.notEqual(serving.get(FIRST), serving.get(DEVICE), 'each device on its own port');
    const receiver = { address: serving.get(DEVICE) };
    const read = (objectId, name, options) =>
      withTimeout(client.readProperty(receiver, objectId, PropertyIdentifier[name], options), 5000, name);

    for (const instance of [DEVICE, WILDCARD]) {
      for (const [name, tag, expected] of PROPERTIES) {
        const result = await read(device(instance), name);
        assert.deepEqual(result.objectId, device(DEVICE), `${name} of ${instance}: the answer names the device`);
        assert.deepEqual(result.values.map((v) => v.type), expected.map(() => tag), `${name}: types`);
        assert.deepEqual(result.values.map((v) => v.value), expected, `${name}: values`);
      }
      console.log(`device ${instance}: ${PROPERTIES.length} properties as expected`);
    }

    const length = await read(device(DEVICE), 'OBJECT_LIST', { arrayIndex: 0 });
    assert.equal(length.values[0].value, 5);
    const second = await read(device(DEVICE), 'OBJECT_LIST', { arrayIndex: 2 });
    assert.deepEqual(second.values[0].value, point(POINTS[0]));
    console.log('object-list[0] 5, object-list[2] analog-input 3000367');

    const refusals = [
      ['PRESENT_VALUE', undefined, ErrorClass.PROPERTY, ErrorCode.UNKNOWN_PROPERTY],
      ['OBJECT_NAME', 1, ErrorClass.PROPERTY, ErrorCode.PROPERTY_IS_NOT_AN_ARRAY],
      ['OBJECT_LIST', 6, ErrorClass.PROPERTY, ErrorCode.INVALID_ARRAY_INDEX],
    ];
    for (const [name, arrayIndex, errorClass, errorCode] of refusals) {
      await assert.rejects(read(device(WILDCARD), name, arrayIndex === undefined ? undefined : { arrayIndex }),
                           new RegExp(`Class:${errorClass} - Code:${errorCode}$`), name);
      console.log(`${name}${arrayIndex === undefined ? '' : `[${arrayIndex}]`}: error ${errorClass}/${errorCode}`);
    }
  } finally {
    client.close();
    ktosim.kill('SIGTERM');
  }
  const { code, signal } = await withTimeout(exited, 5000, 'ktosim stop');
  assert.equal(code, 0, `ktosim stopped with code ${code} signal ${signal}`);
}

main().then(
  () => console.log('stack_reads_device_object: passed'),
  (error) => {
    console.error('stack_reads_device_object: FAILED:', error.message);
    process.exit(1);
  });
