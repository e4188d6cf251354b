'use strict';
// Our ktohost --discover finds a device served by the independent stack on
// loopback (by unicast Who-Is: the stack's socket is bound to 127.0.0.1,
// which a broadcast does not reach) and reports its four points present,
// or the one it does not serve as missing. Its units differ from the
// probe's, so the run tells --expect-units what this device should have.
// Usage: node discover_finds_stack_device.js KTOHOST

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { freeUdpPort, loopbackOptions, requireStack, withTimeout } = require('./lib/interop');

const Bacnet = requireStack();
const BacnetClient = Bacnet.default;
const { ApplicationTag, ErrorClass, ErrorCode, ObjectType, PropertyIdentifier } = Bacnet;

const DEVICE = 1234567;
const VENDOR = 999;
// instance: [present-value, object-name, units (62 degrees-celsius, 98 percent)]
const POINTS = {
  3000367: [21.5, 'supply air', 62],
  3000368: [-4.25, 'outside air', 62],
  3000369: [55, 'humidity', 98],
  3000370: [0.5, 'damper', 98],
};

function serve(device, served) {
  device.on('whoIs', (request) => {
    const { lowLimit, highLimit } = request.payload;
    if (lowLimit !== undefined && (DEVICE < lowLimit || DEVICE > highLimit)) return;
    device.iAmResponse(request.header.sender, DEVICE, 3, VENDOR);
  });
  device.on('readProperty', (request) => {
    const { objectId, property } = request.payload;
    const point = served[objectId.instance];
    const sender = request.header.sender;
    const reply = (type, value) =>
      device.readPropertyResponse(sender, request.invokeId, objectId, property, [{ type, value }]);
    if (objectId.type !== ObjectType.ANALOG_INPUT || point === undefined) {
      device.errorResponse(sender, request.service, request.invokeId, ErrorClass.OBJECT, ErrorCode.UNKNOWN_OBJECT);
    } else if (property.id === PropertyIdentifier.PRESENT_VALUE) {
      reply(ApplicationTag.REAL, point[0]);
    } else if (property.id === PropertyIdentifier.OBJECT_NAME) {
      reply(ApplicationTag.CHARACTER_STRING, point[1]);
    } else if (property.id === PropertyIdentifier.UNITS) {
      reply(ApplicationTag.ENUMERATED, point[2]);
    } else {
      device.errorResponse(sender, request.service, request.invokeId, ErrorClass.PROPERTY, ErrorCode.UNKNOWN_PROPERTY);
    }
  });
}

// ktohost --discover's table and exit status against a device serving `served`.
async function discover(served) {
  const port = await freeUdpPort();
  const device = new BacnetClient(loopbackOptions(port));
  device.on('error', (error) => console.error('stack error:', error.message));
  try {
    await withTimeout(new Promise((resolve) => device.once('listening', resolve)), 5000, 'listen');
    serve(device, served);
    const run = new Promise((resolve) => {
      execFile(process.argv[2], ['--discover', '--bind', '127.0.0.1', '--peer', `127.0.0.1:${port}`, '--timeout', '1000',
                                 '--expect-units', '3000368=degrees-celsius', '--expect-units', '3000369=percent'],
               (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
    });
    const result = await withTimeout(run, 20000, 'ktohost --discover');
    process.stdout.write(result.stdout + result.stderr);
    return { ...result, address: `127.0.0.1:${port}`, lines: result.stdout.trim().split('\n').map((l) => l.trim().split(/ +/).join(' ')) };
  } finally {
    device.close();
  }
}

async function main() {
  const all = await discover(POINTS);
  assert.equal(all.status, 0, 'exit status with all four points');
  assert.ok(all.lines.includes(
    `${DEVICE} - ${all.address} ${VENDOR} 1482 analog-input 3000367 present 21.5 degrees-celsius (62) "supply air"`),
    'first row (this device serves no object-name of its device object)');
  assert.ok(all.lines.includes('analog-input 3000368 present -4.25 degrees-celsius (62) "outside air"'));
  assert.ok(all.lines.includes('analog-input 3000369 present 55 percent (98) "humidity"'));
  assert.ok(all.lines.includes('analog-input 3000370 present 0.5 percent (98) "damper"'));
  assert.ok(all.lines.includes('1 device found, 1 with all 4 points of the probe'));

  const three = { ...POINTS };
  delete three[3000370];
  const lacking = await discover(three);
  assert.equal(lacking.status, 1, 'exit status with a point missing');
  assert.ok(lacking.lines.includes('analog-input 3000370 missing error: object/unknown-object - -'));
  assert.ok(lacking.lines.includes(`device ${DEVICE}: object-list not read: error: object/unknown-object`));
  assert.ok(lacking.lines.includes('1 device found, 0 with all 4 points of the probe'));
}

main().then(
  () => console.log('discover_finds_stack_device: passed'),
  (error) => {
    console.error('discover_finds_stack_device: FAILED:', error.message);
    process.exit(1);
  });
