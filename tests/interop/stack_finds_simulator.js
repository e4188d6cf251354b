'use strict';
// The independent stack finds our simulator (ktosim, with a device instance
// and name of its own) with Who-Is and reads its device object-name: once by a broadcast to 127.255.255.255 on the
// simulator's port, from a second loopback address (127.0.0.2, since a
// socket on 127.0.0.1 and that port is the simulator's own), and once by
// unicast with a range that leaves the device out, which must stay silent.
// Usage: node stack_finds_simulator.js KTOSIM

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { freeUdpPort, requireStack, waitForLine, withTimeout } = require('./lib/interop');

const Bacnet = requireStack();
const BacnetClient = Bacnet.default;
const { ObjectType, PropertyIdentifier } = Bacnet;

const DEVICE = 2024;
const NAME = 'desk probe';

// The I-Am answers that arrive within waitMs of a Who-Is.
async function whoIs(client, receiver, options, waitMs) {
  const found = [];
  const onIAm = (content) => found.push({ ...content.payload, from: content.header.sender.address });
  client.on('iAm', onIAm);
  client.whoIs(receiver, options);
  await new Promise((resolve) => setTimeout(resolve, waitMs));
  client.off('iAm', onIAm);
  return found;
}

async function main() {
  const ktosim = spawn(process.argv[2], ['--bind', '127.0.0.1', '--port', '0',
                                         '--device-instance', String(DEVICE), '--device-name', NAME], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => ktosim.once('exit', (code, signal) => resolve({ code, signal })));
  let client;
  try {
    const [, port] = await waitForLine(ktosim, /^ktosim: serving on 127\.0\.0\.1:(\d+)$/, 10000);
    const simulator = `127.0.0.1:${port}`;
    client = new BacnetClient({
      port: await freeUdpPort(),
      interface: '127.0.0.2',
      broadcastAddress: `127.255.255.255:${port}`,
      reuseAddr: false,
      apduTimeout: 2000,
    });
    client.on('error', (error) => console.error('stack error:', error.message));
    await withTimeout(new Promise((resolve) => client.once('listening', resolve)), 5000, 'listen');

    const broadcast = await whoIs(client, undefined, undefined, 1000);
    assert.equal(broadcast.length, 1, `I-Am answers to the broadcast: ${JSON.stringify(broadcast)}`);
    assert.equal(broadcast[0].deviceId, DEVICE);
    assert.equal(broadcast[0].from, simulator, 'the answer comes from the simulator\'s own address');
    assert.equal(broadcast[0].maxApdu, 1476);
    assert.equal(broadcast[0].segmentation, 3);
    console.log(`broadcast Who-Is: I-Am device ${broadcast[0].deviceId} from ${broadcast[0].from}, ` +
                `max APDU ${broadcast[0].maxApdu}, vendor ${broadcast[0].vendorId}`);

    const outside = await whoIs(client, { address: simulator }, { lowLimit: 0, highLimit: DEVICE - 1 }, 500);
    assert.equal(outside.length, 0, 'no I-Am to a range without the device');
    const inside = await whoIs(client, { address: simulator }, { lowLimit: DEVICE, highLimit: DEVICE }, 1000);
    assert.equal(inside.length, 1, 'one I-Am to a range of the device alone');
    console.log(`unicast Who-Is: silent for 0..${DEVICE - 1}, I-Am for ${DEVICE}..${DEVICE}`);

    const name = await withTimeout(
      client.readProperty({ address: simulator }, { type: ObjectType.DEVICE, instance: DEVICE },
                          PropertyIdentifier.OBJECT_NAME),
      5000, 'read object-name');
    assert.equal(name.values[0].value, NAME);
    console.log(`device ${DEVICE} object-name "${name.values[0].value}"`);
  } finally {
    if (client) client.close();
    ktosim.kill('SIGTERM');
  }
  const { code, signal } = await withTimeout(exited, 5000, 'ktosim stop');
  assert.equal(code, 0, `ktosim stopped with code ${code} signal ${signal}`);
}

// The stack keeps a timer per broadcast for ten seconds; the test is done.
main().then(
  () => {
    console.log('stack_finds_simulator: passed');
    process.exit(0);
  },
  (error) => {
    console.error('stack_finds_simulator: FAILED:', error.message);
    process.exit(1);
  });
