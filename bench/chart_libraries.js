// The chart libraries that Debian packages for a page, measured as the live
// page would use them, in headless chromium: loading the library, drawing a
// device's history of four series on one axis per unit (the page's most,
// 10000 rounds, and a week of 5-second rounds, 120960), then adding one
// round after another as the event stream brings them. Each library is
// served from where its package installs it (/usr/share/javascript); one
// that is not installed is left out. Prints the median of RUNS runs per
// library and figure, in milliseconds.
// Usage: node bench/chart_libraries.js [RUNS]
// (puppeteer-core comes from tests/web: scripts/install-browser-test-deps.sh;
// the libraries: apt-get install libjs-chart.js libjs-dygraphs libjs-jquery-flot)
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { launchBrowser } = require('../tests/web/lib/desk_page');

const runs = Number(process.argv[2] || 5);
const SHARED = '/usr/share/javascript';
const ROWS = [10000, 7 * 24 * 720];
const APPENDS = 20;

// How each library draws the four series on three axes (°C, %, %RH) and
// takes a new round: the code runs in the page, with `rows` as the history
// API gives them ({ time, values }).
const libraries = {
  'chart.js': {
    scripts: ['chart.js/chart.min.js'],
    draw: `(container, rows) => {
      const canvas = document.createElement('canvas');
      container.append(canvas);
      const units = ['°C', '%', '%RH', '%'];
      const scales = { x: { type: 'linear', ticks: { callback: (t) => new Date(t * 1000).toLocaleTimeString() } } };
      units.forEach((unit, i) => { scales[unit] = scales[unit] || { position: i ? 'right' : 'left', title: { display: true, text: unit } }; });
      const chart = new Chart(canvas, {
        type: 'line',
        data: { datasets: units.map((unit, i) => ({
          label: 'value ' + i, yAxisID: unit, borderWidth: 1.5, pointRadius: 0,
          data: rows.map((row) => ({ x: row.time, y: row.values[i] })),
        })) },
        options: {
          animation: false, parsing: false, normalized: true, spanGaps: true, responsive: false,
          plugins: { decimation: { enabled: true, algorithm: 'min-max' } }, scales,
        },
      });
      return (row) => {
        chart.data.datasets.forEach((set, i) => set.data.push({ x: row.time, y: row.values[i] }));
        chart.update('none');
      };
    }`,
  },
  dygraphs: {
    scripts: ['dygraphs/dygraph.min.js'],
    styles: ['dygraphs/dygraph.min.css'],
    // Two y axes at most: the third unit shares the second.
    draw: `(container, rows) => {
      const data = rows.map((row) => [row.time * 1000, ...row.values]);
      const graph = new Dygraph(container, data, {
        width: 1200, height: 280, labels: ['time', 'v1', 'v2', 'v3', 'v4'], strokeWidth: 1.5,
        series: { v2: { axis: 'y2' }, v3: { axis: 'y2' }, v4: { axis: 'y2' } },
        axes: { x: { ticker: Dygraph.dateTicker, axisLabelFormatter: Dygraph.dateAxisLabelFormatter } },
        ylabel: '°C', y2label: '%',
      });
      return (row) => {
        data.push([row.time * 1000, ...row.values]);
        graph.updateOptions({ file: data });
      };
    }`,
  },
  flot: {
    scripts: ['jquery/jquery.min.js', 'jquery-flot/jquery.flot.min.js', 'jquery-flot/jquery.flot.time.min.js'],
    draw: `(container, rows) => {
      container.style.width = '1200px';
      container.style.height = '280px';
      const units = [1, 2, 3, 2];
      const series = units.map((axis, i) => ({ yaxis: axis, lines: { lineWidth: 1.5 },
        data: rows.map((row) => [row.time * 1000, row.values[i]]) }));
      const options = { xaxis: { mode: 'time' }, yaxes: [{}, { position: 'right' }, { position: 'right' }] };
      let plot = $.plot(container, series, options);
      return (row) => {
        series.forEach((set, i) => set.data.push([row.time * 1000, row.values[i]]));
        plot.setData(series);
        plot.setupGrid();
        plot.draw();
      };
    }`,
  },
};

function pageOf(name) {
  const library = libraries[name];
  const styles = (library.styles || []).map((file) => `<link rel="stylesheet" href="/lib/${file}">`).join('');
  const scripts = library.scripts.map((file) => `<script src="/lib/${file}"></script>`).join('');
  return `<!doctype html><html><head><meta charset="utf-8">${styles}</head><body>
<script>window.loadStart = performance.now();</script>${scripts}
<script>window.loaded = performance.now() - window.loadStart; window.draw = ${library.draw};</script>
<div id="chart" style="width:1200px"></div></body></html>`;
}

function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    if (url.pathname.startsWith('/lib/')) {
      const file = path.join(SHARED, path.normalize(url.pathname.slice(5)));
      if (!file.startsWith(SHARED + '/') || !fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      const type = file.endsWith('.css') ? 'text/css' : 'text/javascript';
      response.writeHead(200, { 'Content-Type': type }).end(fs.readFileSync(file));
      return;
    }
    const name = decodeURIComponent(url.pathname.slice(1));
    if (!libraries[name]) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html' }).end(pageOf(name));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// In the page: the history, the first draw until it is painted, and the
// mean of one round added and drawn.
async function measure(page, rowCount, appends) {
  return page.evaluate(async (rowCount, appends) => {
    const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const start = 1.7e9;
    const row = (i) => ({ time: start + 5 * i,
      values: [20 + Math.sin(i / 500), 50 + 10 * Math.cos(i / 300), 40 + (i % 97) / 10, (i * 7) % 100] });
    const rows = Array.from({ length: rowCount }, (_, i) => row(i));
    const container = document.getElementById('chart');
    container.replaceChildren();
    await painted();
    const drawStart = performance.now();
    const append = window.draw(container, rows);
    await painted();
    const drawn = performance.now() - drawStart;
    const appendStart = performance.now();
    for (let i = 0; i < appends; ++i) {
      append(row(rowCount + i));
      await painted();
    }
    return { drawn, append: (performance.now() - appendStart) / appends };
  }, rowCount, appends);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const present = Object.keys(libraries).filter((name) =>
    libraries[name].scripts.every((file) => fs.existsSync(path.join(SHARED, file))));
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchBrowser();
  try {
    console.log(`median of ${runs} runs, ms: load | draw ${ROWS.join(' rows | draw ')} rows | ` +
                `add a round (at ${ROWS[ROWS.length - 1]})`);
    for (const name of present) {
      const figures = { load: [], append: [] };
      for (const rows of ROWS) figures[rows] = [];
      for (let run = 0; run < runs; ++run) {
        const page = await browser.newPage();
        const problems = [];
        page.on('pageerror', (error) => problems.push(error.message));
        await page.goto(base + encodeURIComponent(name), { waitUntil: 'load' });
        figures.load.push(await page.evaluate(() => window.loaded));
        for (const rows of ROWS) {
          const last = rows === ROWS[ROWS.length - 1];
          const { drawn, append } = await measure(page, rows, last ? APPENDS : 0);
          figures[rows].push(drawn);
          if (last) figures.append.push(append);
        }
        await page.close();
        if (problems.length) throw new Error(`${name}: ${problems.join('; ')}`);
      }
      const cells = [figures.load, ...ROWS.map((rows) => figures[rows]), figures.append]
        .map((values) => median(values).toFixed(1).padStart(8));
      console.log(`${name.padEnd(10)} ${cells.join(' ')}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
