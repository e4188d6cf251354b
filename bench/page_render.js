// How long ktohost's live page takes to show in headless chromium with
// DEVICES devices against ktosim (another process): from the page's
// request until every device has its row with values, and from a click on
// the first device until its history chart is drawn. Prints each of RUNS
// page loads and the medians, in ms.
// Usage: node bench/page_render.js KTOHOST KTOSIM WORK_DIR [DEVICES [RUNS]]
// (puppeteer-core comes from tests/web: scripts/install-browser-test-deps.sh)
'use strict';

const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { startRunner, launchBrowser } = require('../tests/web/lib/desk_page');

const [ktohost, ktosim, workDir, devicesText, runsText] = process.argv.slice(2);
const devices = Number(devicesText || 1000);
const runs = Number(runsText || 5);

function startSimulator() {
  const child = spawn(ktosim, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const match = line.match(/^ktosim: serving on (\S+)$/);
      if (match) resolve({ child, peer: match[1] });
    });
    child.on('exit', () => reject(new Error('ktosim ended')));
  });
}

function median(values) {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

// A chart of either library this page has had: a canvas with something
// painted on it.
function chartDrawn() {
  const canvas = document.querySelector('#chart canvas');
  if (!canvas || !canvas.width) return false;
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
  return false;
}

async function main() {
  const simulator = await startSimulator();
  const runner = await startRunner(ktohost, workDir, [
    '--peer', simulator.peer, '--devices', String(devices), '--http', '127.0.0.1:0', '--quiet',
  ]);
  const browser = await launchBrowser();
  try {
    // Every device through its first round before the page is measured.
    const probe = await browser.newPage();
    await probe.goto(runner.url, { waitUntil: 'load' });
    await probe.waitForFunction((count) => [...document.querySelectorAll('#devices tbody tr')]
      .filter((row) => row.children[7].textContent !== '0').length === count,
    { timeout: 120000, polling: 500 }, devices);
    await probe.close();
    const shown = [];
    const charted = [];
    for (let run = 0; run < runs; ++run) {
      const page = await browser.newPage();
      const started = Date.now();
      await page.goto(runner.url, { waitUntil: 'load' });
      await page.waitForFunction((count) => {
        const rows = document.querySelectorAll('#devices tbody tr');
        return rows.length === count && rows[count - 1].children[2].textContent !== '';
      }, { timeout: 60000, polling: 'raf' }, devices);
      shown.push(Date.now() - started);
      const clicked = Date.now();
      await page.click('#devices tbody tr');
      await page.waitForFunction(chartDrawn, { timeout: 60000, polling: 'raf' });
      charted.push(Date.now() - clicked);
      console.log(`run ${run + 1}: ${shown[run]} ms to ${devices} rows, ${charted[run]} ms to the chart`);
      await page.close();
    }
    console.log(`median: ${median(shown)} ms to ${devices} rows, ${median(charted)} ms to the chart`);
  } finally {
    await browser.close();
    await runner.stop();
    simulator.child.kill('SIGTERM');
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
