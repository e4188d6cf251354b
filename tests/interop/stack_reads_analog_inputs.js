'use strict';
// The independent stack reads every property BACnet requires of an analog
// input from our simulator's four points (object-identifier, object-name,
// object-type, present-value, status-flags, event-state, out-of-service,
// units, and property-list, which lists the rest), with the two point
// states ktosim --fault sets: out-of-service and fault:no-sensor; and the
// device properties a device must have beyond those an engineering tool
// reads after an I-Am.
// Usage: node stack_reads_analog_inputs.js KTOSIM

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { freeUdpPort, loopbackOptions, requireStack, waitForLine, withTimeout } = require('./lib/interop');

const Bacnet = requireStack();
const BacnetClient = Bacnet.default;
const { ApplicationTag, ObjectType, PropertyIdentifier } = Bacnet;

const DEVICE = 2100;
const NO_SENSOR = 1;  // reliability
// instance: [object-name, units, out-of-service, reliability]
const POINTS = {
  3000367: ['probe temperature', 62, false, 0],
  3000368: ['probe ramp', 98, true, 0],
  3000369: ['probe humidity', 29, false, NO_SENSOR],
  3000370: ['probe level', 98, false, 0],
};
const LISTED = ['PRESENT_VALUE', 'STATUS_FLAGS', 'EVENT_STATE', 'OUT_OF_SERVICE', 'UNITS', 'RELIABILITY'];
const REQUIRED_OF_A_DEVICE = ['FIRMWARE_REVISION', 'APPLICATION_SOFTWARE_VERSION', 'PROTOCOL_SERVICES_SUPPORTED',
                              'PROTOCOL_OBJECT_TYPES_SUPPORTED', 'APDU_TIMEOUT', 'NUMBER_OF_APDU_RETRIES',
                              'DEVICE_ADDRESS_BINDING', 'DATABASE_REVISION'];

// status-flags as [in-alarm, fault, overridden, out-of-service].
function flags(value) {
  assert.equal(value.type, ApplicationTag.BIT_STRING);
  assert.equal(value.value.bitsUsed, 4);
  const octet = value.value.value[0];
  return [0, 1, 2, 3].map((bit) => Boolean(octet & (1 << bit)));
}

async function main() {
  const ktosim = spawn(process.argv[2], ['--bind', '127.0.0.1', '--port', '0', '--device-instance', String(DEVICE),
                                         '--fault', '3000368=out-of-service', '--fault', '3000369=fault:no-sensor'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => ktosim.once('exit', (code, signal) => resolve({ code, signal })));
  const client = new BacnetClient(loopbackOptions(await freeUdpPort()));
  client.on('error', (error) => console.error('stack error:', error.message));
  try {
    const serving = await waitForLine(ktosim, /^ktosim: serving on (127\.0\.0\.1:\d+)$/, 10000);
    const receiver = { address: serving[1] };
    const read = (objectId, name, options) =>
      withTimeout(client.readProperty(receiver, objectId, PropertyIdentifier[name], options), 5000, name);
    const one = async (objectId, name) => {
      const result = await read(objectId, name);
      assert.equal(result.values.length, 1, `${name}: one value`);
      return result.values[0];
    };

    for (const [instance, [name, units, outOfService, reliability]] of Object.entries(POINTS)) {
      const point = { type: ObjectType.ANALOG_INPUT, instance: Number(instance) };
      assert.deepEqual((await one(point, 'OBJECT_IDENTIFIER')).value, point);
      assert.deepEqual(await one(point, 'OBJECT_NAME'), { type: ApplicationTag.CHARACTER_STRING, value: name, encoding: 0 });
      assert.deepEqual(await one(point, 'OBJECT_TYPE'), { type: ApplicationTag.ENUMERATED, value: ObjectType.ANALOG_INPUT });
      assert.equal((await one(point, 'PRESENT_VALUE')).type, ApplicationTag.REAL);
      assert.deepEqual(flags(await one(point, 'STATUS_FLAGS')), [false, reliability !== 0, false, outOfService]);
      assert.deepEqual(await one(point, 'EVENT_STATE'), { type: ApplicationTag.ENUMERATED, value: 0 });
      assert.deepEqual(await one(point, 'OUT_OF_SERVICE'), { type: ApplicationTag.BOOLEAN, value: outOfService });
      assert.deepEqual(await one(point, 'UNITS'), { type: ApplicationTag.ENUMERATED, value: units });
      assert.deepEqual(await one(point, 'RELIABILITY'), { type: ApplicationTag.ENUMERATED, value: reliability });
      const list = await read(point, 'PROPERTY_LIST');
      assert.deepEqual(list.values.map((v) => v.value), LISTED.map((p) => PropertyIdentifier[p]), 'property-list');
      console.log(`analog-input ${instance}: every required property, out-of-service ${outOfService}, reliability ${reliability}`);
    }

    const device = { type: ObjectType.DEVICE, instance: DEVICE };
    for (const name of REQUIRED_OF_A_DEVICE) {
      const result = await read(device, name);
      assert.deepEqual(result.objectId, device, name);
      console.log(`device ${name}: ${JSON.stringify(result.values.map((v) => v.value))}`);
    }
    const services = (await one(device, 'PROTOCOL_SERVICES_SUPPORTED')).value;
    assert.equal(services.bitsUsed, 41, 'services of revision 14');
    const bit = (octets, n) => Boolean(octets[n >> 3] & (1 << (n & 7)));
    assert.ok(bit(services.value, 12) && bit(services.value, 26) && bit(services.value, 34),
              'ReadProperty, I-Am and Who-Is');
    const listed = (await read(device, 'PROPERTY_LIST')).values.map((v) => v.value);
    for (const name of REQUIRED_OF_A_DEVICE) assert.ok(listed.includes(PropertyIdentifier[name]), `property-list has ${name}`);
    const length = await read(device, 'PROPERTY_LIST', { arrayIndex: 0 });
    assert.equal(length.values[0].value, listed.length, 'property-list[0] is its length');
  } finally {
    client.close();
    ktosim.kill('SIGTERM');
  }
  const { code, signal } = await withTimeout(exited, 5000, 'ktosim stop');
  assert.equal(code, 0, `ktosim stopped with code ${code} signal ${signal}`);
}

main().then(
  () => console.log('stack_reads_analog_inputs: passed'),
  (error) => {
    console.error('stack_reads_analog_inputs: FAILED:', error.message);
    process.exit(1);
  });
