'use strict';
// The independent stack as client: reads the four analog inputs of our
// simulator (ktosim, frozen at t = 15 s) and checks that an unknown object
// gets the standard error. Usage: node client_reads_simulator.js KTOSIM

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { freeUdpPort, loopbackOptions, requireStack, waitForLine, withTimeout } = require('./lib/interop');

const Bacnet = requireStack();
const BacnetClient = Bacnet.default;
const { ApplicationTag, ErrorClass, ErrorCode, ObjectType, PropertyIdentifier } = Bacnet;

// Profiles of ktosim at t = 15 s: constant, ramp, sine at a quarter period, falling ramp.
const EXPECTED = { 3000367: 21.5, 3000368: 17.5, 3000369: 55, 3000370: 96.25 };

async function main() {
  const ktosim = spawn(process.argv[2], ['--bind', '127.0.0.1', '--port', '0', '--at', '15'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => ktosim.once('exit', (code, signal) => resolve({ code, signal })));
  const client = new BacnetClient(loopbackOptions(await freeUdpPort()));
  client.on('error', (error) => console.error('stack error:', error.message));
  try {
    const [, port] = await waitForLine(ktosim, /^ktosim: serving on 127\.0\.0\.1:(\d+)$/, 10000);
    const device = { address: `127.0.0.1:${port}` };

    for (const [instance, expected] of Object.entries(EXPECTED)) {
      const objectId = { type: ObjectType.ANALOG_INPUT, instance: Number(instance) };
      const result = await withTimeout(
        client.readProperty(device, objectId, PropertyIdentifier.PRESENT_VALUE),
        5000, `read ${instance}`);
      assert.deepEqual(result.objectId, objectId);
      assert.equal(result.property.id, PropertyIdentifier.PRESENT_VALUE);
      assert.equal(result.values.length, 1);
      assert.equal(result.values[0].type, ApplicationTag.REAL, `type of ${instance}`);
      assert.equal(result.values[0].value, Math.fround(expected), `value of ${instance}`);
      console.log(`analog-input ${instance} present-value ${result.values[0].value}`);
    }

    await assert.rejects(
      withTimeout(client.readProperty(device, { type: ObjectType.ANALOG_INPUT, instance: 3000371 },
                                      PropertyIdentifier.PRESENT_VALUE), 5000, 'read 3000371'),
      new RegExp(`Class:${ErrorClass.OBJECT} - Code:${ErrorCode.UNKNOWN_OBJECT}$`));
    console.log('analog-input 3000371: unknown-object error');
  } finally {
    client.close();
    ktosim.kill('SIGTERM');
  }
  const { code, signal } = await withTimeout(exited, 5000, 'ktosim stop');
  assert.equal(code, 0, `ktosim stopped with code ${code} signal ${signal}`);
}

main().then(
  () => console.log('client_reads_simulator: passed'),
  (error) => {
    console.error('client_reads_simulator: FAILED:', error.message);
    process.exit(1);
  });
