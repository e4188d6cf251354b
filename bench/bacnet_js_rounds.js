'use strict';
// The independent BACnet client's cost for what one runner round reads:
// present-value of analog-input 3000367..3000370 from one device, ROUNDS
// times after one warm-up round, back to back. Prints the process CPU time
// (user + system, all threads) of those rounds, and of the whole process
// from its start:
//   rounds=N cpu_us=X wall_ms=Y process_cpu_us=Z
// Usage: node bacnet_js_rounds.js HOST:PORT ROUNDS INTEROP_DIR
// (INTEROP_DIR: where @bacnet-js/client is installed, tests/interop)

const path = require('node:path');
const { createRequire } = require('node:module');

const [address, roundsText, interopDir] = process.argv.slice(2);
const requireInterop = createRequire(path.join(interopDir, 'package.json'));
const { freeUdpPort, loopbackOptions, requireStack, withTimeout } = requireInterop('./lib/interop');

const INSTANCES = [3000367, 3000368, 3000369, 3000370];

async function readRound(client, stack, device) {
  for (const instance of INSTANCES) {
    const result = await withTimeout(
      client.readProperty(device, { type: stack.ObjectType.ANALOG_INPUT, instance },
                          stack.PropertyIdentifier.PRESENT_VALUE),
      5000, `read ${instance}`);
    if (result.values.length !== 1 || result.values[0].type !== stack.ApplicationTag.REAL)
      throw new Error(`analog-input ${instance}: no REAL present-value`);
  }
}

async function main() {
  const rounds = Number(roundsText);
  if (!address || !Number.isInteger(rounds) || rounds < 1) throw new Error('usage: HOST:PORT ROUNDS INTEROP_DIR');
  const stack = requireStack();
  const client = new stack.default(loopbackOptions(await freeUdpPort()));
  client.on('error', (error) => console.error('stack error:', error.message));
  try {
    const device = { address };
    await readRound(client, stack, device);
    const cpuBefore = process.cpuUsage();
    const wallBefore = process.hrtime.bigint();
    for (let round = 0; round < rounds; round++) await readRound(client, stack, device);
    const cpu = process.cpuUsage(cpuBefore);
    const whole = process.cpuUsage();
    const wallMs = Number(process.hrtime.bigint() - wallBefore) / 1e6;
    console.log(`rounds=${rounds} cpu_us=${cpu.user + cpu.system} wall_ms=${wallMs.toFixed(1)} ` +
                `process_cpu_us=${whole.user + whole.system}`);
  } finally {
    client.close();
  }
}

main().catch((error) => {
  console.error('bacnet_js_rounds:', error.message);
  process.exit(1);
});
