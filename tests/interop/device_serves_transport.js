'use strict';
// The independent stack as device: serves present-value of four analog
// inputs as REAL; our UdpBacnetTransport (bacnet_interop_read) reads them and
// an unknown one, or the plug-in (bacnet_plugin_pass) reads them in one pass.
// Usage: node device_serves_transport.js BACNET_INTEROP_READ
//        node device_serves_transport.js BACNET_PLUGIN_PASS --plugin PLUGIN

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const { freeUdpPort, loopbackOptions, requireStack, withTimeout } = require('./lib/interop');

const Bacnet = requireStack();
const BacnetClient = Bacnet.default;
const { ApplicationTag, ErrorClass, ErrorCode, ObjectType, PropertyIdentifier } = Bacnet;

const SERVED = { 3000367: 21.5, 3000368: -4.25, 3000369: 1013.25, 3000370: 0.5 };

function serve(device) {
  device.on('readProperty', (request) => {
    const { objectId, property } = request.payload;
    const value = SERVED[objectId.instance];
    const sender = request.header.sender;
    if (objectId.type !== ObjectType.ANALOG_INPUT || value === undefined) {
      device.errorResponse(sender, request.service, request.invokeId,
                           ErrorClass.OBJECT, ErrorCode.UNKNOWN_OBJECT);
    } else if (property.id !== PropertyIdentifier.PRESENT_VALUE) {
      device.errorResponse(sender, request.service, request.invokeId,
                           ErrorClass.PROPERTY, ErrorCode.UNKNOWN_PROPERTY);
    } else {
      device.readPropertyResponse(sender, request.invokeId, objectId, property,
                                  [{ type: ApplicationTag.REAL, value }]);
    }
  });
}

// One sampling pass of the plug-in: its own value lines, then the record's values.
async function readThroughPlugin(port) {
  const { stdout } = await withTimeout(
    promisify(execFile)(process.argv[2], [process.argv[4], `127.0.0.1:${port}`]),
    20000, 'bacnet_plugin_pass');
  process.stdout.write(stdout);
  const lines = stdout.trim().split('\n');
  for (const [instance, value] of Object.entries(SERVED)) {
    assert.ok(lines.includes(`127.0.0.1:${port} get 0 ${instance} value:${value}`), `plug-in line for ${instance}`);
    assert.ok(lines.includes(`${instance} ok ${value}`), `${instance} recorded as ${value}`);
  }
}

async function main() {
  const port = await freeUdpPort();
  const device = new BacnetClient(loopbackOptions(port));
  device.on('error', (error) => console.error('stack error:', error.message));
  try {
    await withTimeout(new Promise((resolve) => device.once('listening', resolve)), 5000, 'listen');
    serve(device);
    if (process.argv[3] === '--plugin') return await readThroughPlugin(port);
    const instances = [...Object.keys(SERVED), '3000371'];
    const { stdout } = await withTimeout(
      promisify(execFile)(process.argv[2], [`127.0.0.1:${port}`, '2000', ...instances]),
      20000, 'bacnet_interop_read');
    process.stdout.write(stdout);
    const lines = stdout.trim().split('\n');
    assert.equal(lines.length, instances.length);
    for (const [instance, value] of Object.entries(SERVED))
      assert.ok(lines.includes(`${instance} ok ${value}`), `${instance} read as ${value}`);
    assert.ok(lines.includes('3000371 fail error: object/unknown-object'), 'unknown object');
  } finally {
    device.close();
  }
}

main().then(
  () => console.log('device_serves_transport: passed'),
  (error) => {
    console.error('device_serves_transport: FAILED:', error.message);
    process.exit(1);
  });
