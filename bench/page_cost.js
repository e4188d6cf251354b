// The cost of ktohost's live page: the runner's CPU time per round with
// 1000 devices against ktosim (another process), without --http and with
// --http and one page open in headless chromium (following the events, the
// chart of one device shown). Runs alternate, three of each by default;
// prints each run and the ratio of the medians.
// Usage: node bench/page_cost.js KTOHOST KTOSIM WORK_DIR [DEVICES [PAIRS]]
// (puppeteer-core comes from tests/web: scripts/install-browser-test-deps.sh)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { launchBrowser } = require('../tests/web/lib/desk_page');

const [ktohost, ktosim, workDir, devicesText, pairsText] = process.argv.slice(2);
const devices = Number(devicesText || 1000);
const pairs = Number(pairsText || 3);
const SETTLE_MS = 7500;    // after the last device started: the page loads, rounds settle
const WINDOW_MS = 30000;   // six pass periods
const TICKS = 100;         // clock ticks per second of /proc/PID/stat (USER_HZ)

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS;  // utime + stime
}

function lines(child, onLine) {
  readline.createInterface({ input: child.stdout }).on('line', onLine);
}

async function startSimulator() {
  const child = spawn(ktosim, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const peer = await new Promise((resolve, reject) => {
    lines(child, (line) => {
      const match = line.match(/^ktosim: serving on (\S+)$/);
      if (match) resolve(match[1]);
    });
    child.on('exit', () => reject(new Error('ktosim ended')));
  });
  return { child, peer };
}

async function measure(peer, withPage, run) {
  const history = path.join(workDir, `page-cost-${run}.db`);
  for (const suffix of ['', '-wal', '-shm']) fs.rmSync(history + suffix, { force: true });
  const args = ['--peer', peer, '--devices', String(devices), '--history', history];
  if (withPage) args.push('--http', '127.0.0.1:0');
  const runner = spawn(ktohost, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  let started = 0;
  let rounds = 0;
  let counting = false;
  let url = null;
  const allStarted = new Promise((resolve) => {
    lines(runner, (line) => {
      if (line.startsWith('InitSetting ') && ++started === devices) resolve();
      else if (counting && line.includes(' history saved as row ')) rounds += 1;
      else if (!url && line.startsWith('host: live page at ')) url = line.split(' ').pop();
    });
  });
  await allStarted;
  let browser = null;
  if (withPage) {
    browser = await launchBrowser();
    const page = await browser.newPage();
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForSelector('#devices tbody tr[data-id="1"]', { timeout: 30000 });
    await page.click('#devices tbody tr[data-id="1"]');
    await page.waitForSelector('#chart canvas', { timeout: 30000 });
  }
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  const cpuAtStart = cpuSeconds(runner.pid);
  counting = true;
  await new Promise((resolve) => setTimeout(resolve, WINDOW_MS));
  counting = false;
  const cpu = cpuSeconds(runner.pid) - cpuAtStart;
  if (browser) await browser.close();
  runner.kill('SIGTERM');
  await new Promise((resolve) => runner.on('exit', resolve));
  for (const suffix of ['', '-wal', '-shm']) fs.rmSync(history + suffix, { force: true });
  return { cpu, rounds, perRound: cpu / rounds };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const simulator = await startSimulator();
  const results = { without: [], with: [] };
  try {
    for (let pair = 0; pair < pairs; ++pair) {
      for (const withPage of [false, true]) {
        const result = await measure(simulator.peer, withPage, `${pair}-${withPage ? 'page' : 'plain'}`);
        results[withPage ? 'with' : 'without'].push(result.perRound);
        console.log(`${devices} devices, ${withPage ? 'with --http and one open page' : 'without --http'}: ` +
          `${result.cpu.toFixed(2)} s CPU for ${result.rounds} rounds in ${WINDOW_MS / 1000} s, ` +
          `${(result.perRound * 1e6).toFixed(1)} us per round`);
      }
    }
  } finally {
    simulator.child.kill('SIGTERM');
  }
  const ratio = median(results.with) / median(results.without);
  console.log(`CPU per round, with the page / without: ${ratio.toFixed(3)} (medians of ${pairs} runs each)`);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
