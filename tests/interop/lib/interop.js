'use strict';
// Shared by the interoperability scripts: free loopback ports, a bounded
// wait for a child's first matching output line, and the stack's options.

const dgram = require('node:dgram');
const readline = require('node:readline');

const DEFAULT_BACNET_PORT = 47808;

// A UDP port free on 127.0.0.1 now, never the BACnet default (the stack
// treats port 0 as 47808, so it needs an explicit one).
async function freeUdpPort() {
  for (let attempt = 0; attempt < 10; attempt++) {
    const port = await new Promise((resolve, reject) => {
      const socket = dgram.createSocket('udp4');
      socket.once('error', reject);
      socket.bind(0, '127.0.0.1', () => {
        const { port } = socket.address();
        socket.close(() => resolve(port));
      });
    });
    if (port !== DEFAULT_BACNET_PORT) return port;
  }
  throw new Error('no free UDP port');
}

// Options for the stack on loopback only.
function loopbackOptions(port) {
  return {
    port,
    interface: '127.0.0.1',
    broadcastAddress: '127.255.255.255',
    reuseAddr: false,
    apduTimeout: 2000,
  };
}

// Resolves with the match of pattern on the child's first matching stdout
// line; rejects when the child exits first or timeoutMs passes.
function waitForLine(child, pattern, timeoutMs) {
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => {
      reject(new Error(`no line matching ${pattern} within ${timeoutMs} ms`));
    }, timeoutMs);
    lines.on('line', (line) => {
      const match = pattern.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`child exited with ${code} before printing ${pattern}`));
    });
  });
}

// The independent stack, with a hint when its package is not installed.
function requireStack() {
  try {
    return require('@bacnet-js/client');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    throw new Error('@bacnet-js/client is not installed: run scripts/install-interop-deps.sh');
  }
}

function withTimeout(promise, timeoutMs, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no result within ${timeoutMs} ms`)), timeoutMs);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

module.exports = { freeUdpPort, loopbackOptions, requireStack, waitForLine, withTimeout };
