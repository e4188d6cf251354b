// ktohost's live page in headless chromium: a site of three devices on the
// built-in simulator, two of them with a label, whose point 3000370 does not
// answer for the first 8 seconds (passes at 0 and 5 s fail, at 10 and 15 s
// succeed). The header names the points with their units; the rows appear
// with their labels (as text), show failing since when with the reason and
// object, then the values of the next rounds; the chart draws the selected
// device's four series from its history on one axis per unit; the settings
// panel shows the selected device's settings, whose signal names stay text.
// Saves a screenshot.
// When the run ends the rows show stopped; a new run on the same address
// with fewer devices drops the missing row. Beside the page, a raw event
// stream carries the events file's text, event for event, up to the stop
// and then "run-ended".
// Usage: node page_test.js KTOHOST BUILD_DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { startRunner, launchBrowser } = require('./lib/desk_page');

const [ktohost, buildDir] = process.argv.slice(2);
const settings = path.join(__dirname, 'settings-escaping.json');
const otherSettings = path.join(__dirname, '..', '..', 'examples', 'settings-mode5.json');
const LABELS = ['supply <b>air</b>', 'east', ''];

// Devices 11 and 13 with the escaping settings, 12 with the example's.
function writeSite(folder) {
  fs.mkdirSync(folder, { recursive: true });
  const site = path.join(folder, 'site-labels.json');
  fs.writeFileSync(site, JSON.stringify({
    devices: [
      { data_id: 11, label: LABELS[0], settings },
      { data_id: 12, label: LABELS[1], settings: otherSettings },
      { data_id: 13, settings },
    ],
  }));
  return site;
}
const SERIES_COLORS = [[0x3b, 0x6f, 0xd8], [0xd8, 0x70, 0x3b], [0x2f, 0x9e, 0x62], [0x9b, 0x4d, 0xca]];

async function waitForPage(page, test, timeoutMs, what) {
  try {
    await page.waitForFunction(test, { timeout: timeoutMs, polling: 100 });
  } catch (error) {
    throw new Error(`the page did not show ${what} within ${timeoutMs} ms`);
  }
}

// /api/events as it comes, one text per event, until the server ends it.
function openStream(url) {
  return new Promise((resolve, reject) => {
    const stream = { events: [], openedAt: null };
    const request = http.get(`${url}api/events`, (response) => {
      let buffer = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => {
        buffer += chunk;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const message = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          if (message.startsWith('retry:')) {
            stream.openedAt = Date.now() / 1000;
            resolve(stream);
          } else if (message.startsWith('data: ')) {
            stream.events.push(message.slice('data: '.length));
          }
        }
      });
      // Whether the response ended with its last chunk, once the connection closed.
      stream.ended = new Promise((done) => response.on('close', () => done(response.complete)));
    });
    request.on('error', reject);
    request.setTimeout(30000, () => request.destroy(new Error('the event stream stalled')));
  });
}

function rowTexts(page) {
  return page.$$eval('#devices tbody tr', (rows) => rows.map((row) =>
    [...row.children].map((cell) => cell.textContent)));
}

async function main() {
  const runner = await startRunner(ktohost, path.join(buildDir, 'page-test'), [
    '--http', '127.0.0.1:0', '--site', writeSite(path.join(buildDir, 'page-test')),
    '--apdu-timeout', '400', '--sim-fault', '3000370=no-answer:8', '--events', 'events.jsonl',
  ]);
  const stream = await openStream(runner.url);
  const browser = await launchBrowser();
  let next = null;
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`${message.text()} ${message.location().url || ''}`);
    });
    await page.goto(runner.url, { waitUntil: 'load' });

    await waitForPage(page, () => document.querySelectorAll('#devices tbody tr').length === 3, 10000,
      'three rows');
    await waitForPage(page, () => document.querySelectorAll('#devices .state-failing').length > 0,
      10000, 'a failing device');
    const failing = await page.$eval('#devices tbody tr', (row) => row.children[2].textContent);
    const apiDevices = await (await fetch(`${runner.url}api/devices`)).json();
    const first = apiDevices.devices[0];
    assert.equal(first.object, 'analog-input 3000370');
    assert.match(failing, /^failing/);
    assert.ok(failing.includes(
      `since ${await page.evaluate((t) => new Date(t * 1000).toLocaleTimeString(), first.failing_since)}: ` +
      `${first.reason} (analog-input 3000370)`), failing);

    const header = await page.$$eval('#devices thead th.point', (cells) => cells.map((cell) =>
      [cell.querySelector('span').textContent, cell.querySelector('small').textContent]));
    assert.deepEqual(header, [
      ['probe temperature (°C)', 'analog-input 3000367'], ['probe ramp (%)', 'analog-input 3000368'],
      ['probe humidity (%RH)', 'analog-input 3000369'], ['probe level (%)', 'analog-input 3000370'],
    ]);
    assert.deepEqual(first.points.map((point) => `${point.name} (${point.symbol})`), header.map(([name]) => name));
    await waitForPage(page, () => [...document.querySelectorAll('#log li')]
      .some((line) => line.textContent.includes('exchange-failed')), 10000, 'a failure as it came');

    await waitForPage(page, () => [...document.querySelectorAll('#devices tbody tr')]
      .every((row) => row.children[8].textContent === '1'), 20000, 'a round of every device');
    const before = await rowTexts(page);
    assert.deepEqual(before.map((cells) => cells[0]), ['11', '12', '13']);
    assert.deepEqual(before.map((cells) => cells[1]), LABELS);
    assert.equal(await page.$$eval('#devices tbody b', (nodes) => nodes.length), 0);
    for (const cells of before) assert.match(cells[2], /^sampling/);
    await waitForPage(page, () => [...document.querySelectorAll('#devices tbody tr')]
      .every((row) => row.children[8].textContent === '2'), 10000, 'the next round of every device');
    const after = await rowTexts(page);
    for (let i = 0; i < 3; ++i) {
      assert.notDeepEqual(after[i].slice(3, 7), before[i].slice(3, 7), `values of device ${11 + i}`);
      assert.equal(after[i][9], '2', `failed passes of device ${11 + i}`);
    }
    // Each device's two failed passes, alike, are one line of the log that
    // counts them.
    const failures = await page.$$eval('#log li', (lines) => lines.map((line) => line.textContent));
    for (const id of [11, 12, 13]) {
      const lines = failures.filter((text) => new RegExp(`device ${id}( "[^"]*")? exchange-failed`).test(text));
      assert.equal(lines.length, 1, `device ${id}: ${lines.join(' | ')}`);
      assert.match(lines[0], /\(2 times\)$/);
    }

    await page.click('#devices tbody tr[data-id="12"]');
    await waitForPage(page, () => typeof chart === 'object' && chart !== null &&
      chart.data.datasets.length === 4 && chart.data.datasets.every((set) => set.data.length > 0),
      10000, 'the chart with its four series');
    // Each series' colour inside the plot area (the legend above it shows
    // the colours whether or not the lines are drawn).
    const drawn = await page.$eval('#chart canvas', (canvas, colors) => {
      const ratio = canvas.width / canvas.clientWidth;
      const area = chart.chartArea;
      const { data } = canvas.getContext('2d').getImageData(area.left * ratio, area.top * ratio,
        (area.right - area.left) * ratio, (area.bottom - area.top) * ratio);
      const seen = colors.map(() => 0);
      let painted = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] === 0) continue;
        painted += 1;
        colors.forEach(([r, g, b], s) => {
          if (Math.abs(data[i] - r) < 12 && Math.abs(data[i + 1] - g) < 12 && Math.abs(data[i + 2] - b) < 12) seen[s] += 1;
        });
      }
      return { painted, seen };
    }, SERIES_COLORS);
    assert.deepEqual(await page.evaluate(() => chart.data.datasets.map((set) => set.label)), [
      'probe temperature (3000367) (°C)', 'probe ramp (3000368) (%)', 'probe humidity (3000369) (%RH)',
      'probe level (3000370) (%)',
    ]);
    assert.deepEqual(await page.evaluate(() => Object.values(chart.scales)
      .filter((scale) => scale.axis === 'y').map((scale) => scale.options.title.text)), ['°C', '%', '%RH']);
    assert.ok(drawn.painted > 0, 'the chart canvas is blank');
    drawn.seen.forEach((pixels, s) => assert.ok(pixels > 0, `series ${s + 1} is not drawn`));

    await waitForPage(page, () => document.getElementById('settings-file').textContent
      .startsWith('device 12 "east": '), 10000, 'the settings of device 12');
    assert.match(await page.$eval('#settings-file', (node) => node.textContent), /settings-mode5\.json, mode 5$/);
    assert.equal(await page.$eval('#chart-title', (node) => node.textContent), 'History of device 12 "east"');
    assert.ok([...await page.$$eval('#log li', (items) => items.map((item) => item.textContent))]
      .some((line) => line.includes(' device 11 "supply <b>air</b>" ')), 'an event of device 11 with its label');

    await page.click('#devices tbody tr[data-id="11"]');
    await waitForPage(page, () => document.getElementById('settings-file').textContent
      .startsWith('device 11 "supply <b>air</b>": '), 10000, 'the settings of device 11');
    const key = '<script>window.injected = 1</script>';
    const name = '"><img src=x onerror="window.injected = 2">';
    const signal = await page.$eval('#signals tbody tr', (row) => [...row.children].map((cell) => cell.textContent));
    assert.deepEqual(signal, [key, '101000001', name]);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    assert.equal(await page.$$eval('#signals img, #signals script', (nodes) => nodes.length), 0);

    const screenshot = path.join(buildDir, 'ktohost-page.png');
    await page.screenshot({ path: screenshot, fullPage: true });
    assert.ok(fs.statSync(screenshot).size > 10000);

    // The run ends: every row shows stopped, and the page stays.
    await runner.stop();
    await waitForPage(page, () => [...document.querySelectorAll('#devices tbody tr')]
      .every((row) => row.children[2].textContent === 'stopped'), 10000, 'every row stopped');
    await waitForPage(page, () => document.getElementById('status').textContent.startsWith('run ended'),
      10000, 'the run ended');
    assert.ok(await stream.ended, 'the event stream broke off instead of ending');
    checkStreamAgainstFile(stream, path.join(runner.folder, 'events.jsonl'));

    // A new run on the same address, with two of the three devices.
    next = await startRunner(ktohost, path.join(buildDir, 'page-test'), [
      '--http', new URL(runner.url).host, '--devices', '2', '--data-id', '11', '--settings', settings,
    ]);
    await waitForPage(page, () => document.getElementById('status').textContent === 'live', 15000,
      'the new run live');
    await waitForPage(page, () => {
      const rows = [...document.querySelectorAll('#devices tbody tr')];
      return rows.map((row) => row.dataset.id).join() === '11,12' &&
        rows.every((row) => row.children[2].textContent === 'sampling');
    }, 10000, 'only the new run\'s two rows, sampling');
    assert.match(await page.$eval('#summary', (node) => node.textContent), /^2 device\(s\): 2 sampling/);
    // Between the runs the stream is refused, as it should be.
    assert.deepEqual(problems.filter((text) => !/\/api\/events/.test(text)), []);
    console.log(`page test passed; screenshot ${screenshot}`);
  } finally {
    await browser.close();
    await runner.stop();
    if (next) await next.stop();
  }
}

// Each event of the stream is a line of the events file, byte for byte;
// every line written after the stream opened reached it, up to the
// devices' stops; "run-ended" comes last.
function checkStreamAgainstFile(stream, eventsFile) {
  const lines = fs.readFileSync(eventsFile, 'utf8').split('\n').filter((line) => line);
  const written = new Set(lines);
  const events = stream.events.slice(0, -1);
  const last = JSON.parse(stream.events[stream.events.length - 1]);
  assert.equal(last.event, 'run-ended');
  for (const event of events) assert.ok(written.has(event), `not in the events file: ${event}`);
  const carried = new Set(events);
  const after = lines.filter((line) => JSON.parse(line).time > stream.openedAt);
  const missing = after.filter((line) => !carried.has(line));
  assert.deepEqual(missing, [], `${missing.length} of ${after.length} events not in the stream`);
  const stops = events.filter((event) => JSON.parse(event).event === 'device-stopped');
  assert.equal(stops.length, 3);
  assert.ok(after.length > 50, `only ${after.length} events after the stream opened`);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
