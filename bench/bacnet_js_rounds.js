'use strict';
// The independent BACnet client doing what a runner with LOOPS devices does:
// LOOPS loops, each reading the present-value of analog-input
// 3000367..3000370 from one device every 5 s, their phases spread evenly over
// the period, one client (one UDP socket) for all of them. Prints
// "started loops=N" once every loop has begun, and on each SIGUSR2 the counts
// so far:
//   rounds=N failed=M
// Runs until SIGTERM or SIGINT.
// Usage: node bacnet_js_rounds.js HOST:PORT LOOPS INTEROP_DIR
// (INTEROP_DIR: where @bacnet-js/client is installed, tests/interop)

const path = require('node:path');
const { createRequire } = require('node:module');

const [address, loopsText, interopDir] = process.argv.slice(2);
const requireInterop = createRequire(path.join(interopDir, 'package.json'));
const { freeUdpPort, loopbackOptions, requireStack, withTimeout } = requireInterop('./lib/interop');

const INSTANCES = [3000367, 3000368, 3000369, 3000370];
const PERIOD_MS = 5000;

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
  const loops = Number(loopsText);
  if (!address || !Number.isInteger(loops) || loops < 1) throw new Error('usage: HOST:PORT LOOPS INTEROP_DIR');
  const stack = requireStack();
  const client = new stack.default(loopbackOptions(await freeUdpPort()));
  client.on('error', (error) => console.error('stack error:', error.message));
  const device = { address };
  const counts = { rounds: 0, failed: 0 };
  let stopping = false;
  const timers = new Set();

  // Each loop keeps to its own 5-second grid; a round that overruns skips
  // the ticks it missed.
  function runLoop(firstAt) {
    let due = firstAt;
    const next = () => {
      while (due <= Date.now()) due += PERIOD_MS;
      const timer = setTimeout(() => { timers.delete(timer); round(); }, due - Date.now());
      timers.add(timer);
    };
    const round = () => {
      if (stopping) return;
      readRound(client, stack, device)
        .then(() => { counts.rounds++; }, () => { counts.failed++; })
        .finally(() => { if (!stopping) next(); });
    };
    const timer = setTimeout(() => { timers.delete(timer); round(); }, firstAt - Date.now());
    timers.add(timer);
  }

  const start = Date.now() + 100;
  for (let loop = 0; loop < loops; loop++) runLoop(start + Math.floor((loop * PERIOD_MS) / loops));
  setTimeout(() => console.log(`started loops=${loops}`), PERIOD_MS + 100);

  process.on('SIGUSR2', () => console.log(`rounds=${counts.rounds} failed=${counts.failed}`));
  const stop = () => {
    stopping = true;
    for (const timer of timers) clearTimeout(timer);
    client.close();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((error) => {
  console.error('bacnet_js_rounds:', error.message);
  process.exit(1);
});
